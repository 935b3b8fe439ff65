// The interface's files, compressed with Brotli at build time and compiled
// into the program. No interface file is read from disk at run time.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace qf::assets {

struct Asset {
    std::string_view path;         // "/index.html", "/assets/index-1a2b.js"
    std::string_view content_type; // "text/html; charset=utf-8"
    const unsigned char* data;     // Brotli-compressed bytes
    std::size_t size;
    std::size_t raw_size;
};

std::span<const Asset> all();
const Asset* find(std::string_view path);
// The asset's bytes as the page sees them.
std::string expand(const Asset& asset);

struct Served {
    const Asset* asset; // never null while the page itself is embedded
    std::string body;
};
// A path that names no embedded file is answered with the page: the
// interface routes inside itself. A query or fragment is ignored.
Served serve(std::string_view path);

} // namespace qf::assets
