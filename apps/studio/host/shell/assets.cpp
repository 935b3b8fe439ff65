/*
 * Serves the interface files compiled into the program: find scans the generated table in order,
 * expand decompresses an asset's Brotli bytes into a buffer of its recorded raw size, and serve
 * cleans a request path, falling back to the page.
 */
#include "shell/assets.h"

#include <brotli/decode.h>

#include <stdexcept>

namespace qf::assets {

// Provided by the generated assets_data.cpp.
extern const Asset table[];
extern const std::size_t table_size;

std::span<const Asset> all() { return {table, table_size}; }

const Asset* find(std::string_view path) {
    for (const auto& a : all())
        if (a.path == path) return &a;
    return nullptr;
}

std::string expand(const Asset& asset) {
    std::string out(asset.raw_size, '\0');
    std::size_t out_size = out.size();
    auto rc = BrotliDecoderDecompress(asset.size, asset.data, &out_size,
                                      reinterpret_cast<std::uint8_t*>(out.data()));
    // A failed decode, or one yielding a size other than raw_size, means the embedded data is
    // damaged.
    if (rc != BROTLI_DECODER_RESULT_SUCCESS || out_size != asset.raw_size)
        throw std::runtime_error("an embedded file is damaged: " + std::string(asset.path));
    return out;
}

Served serve(std::string_view path) {
    if (auto cut = path.find_first_of("?#"); cut != std::string_view::npos) path = path.substr(0, cut);
    if (path.empty() || path == "/") path = "/index.html";
    const Asset* a = find(path);
    // "/notes?x=1" trims to "/notes", finds nothing, and gets the page.
    if (!a) a = find("/index.html");
    if (!a) return {nullptr, {}};
    return {a, expand(*a)};
}

} // namespace qf::assets
