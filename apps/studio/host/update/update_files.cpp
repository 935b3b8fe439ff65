/*
 * Keeps the updater's files on disk: the memory file as compact JSON, the kept copy of the running
 * package for a rollback, and the swaps of the package itself. Every write goes first to a
 * temporary name in the same folder and is renamed into place, and each failure removes that
 * temporary and returns a sentence naming the path and the system's reason. An install is meant to
 * call stage_kept_copy, then replace_package, then keep_staged_copy on success or
 * drop_staged_kept_copy on failure, so that previous.AppImage only ever holds a copy whose install
 * went through.
 */
#include "update/update_files.h"

#include "platform/file_io.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>
#include <system_error>

namespace qf {

namespace fs = std::filesystem;

namespace {

// Errors are discarded because this only cleans up after a failure that is already being reported;
// a file that was never made is not an error here.
void remove_quietly(const fs::path& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

// The file beside package with extension ext, where a new package is made
// whole before it is moved into place; never package itself.
fs::path beside(const fs::path& package, const char* ext) {
    fs::path staged = package;
    staged.replace_extension(ext);
    // Example: "q.AppImage" gives "q.update", but a package already named "q.update" would give
    // itself back, so the extension is appended instead, giving "q.update.update".
    if (staged == package) staged += std::string(".") + ext;
    return staged;
}

std::expected<void, std::string> make_folder(const fs::path& folder) {
    std::error_code ec;
    // create_directories reports no error when the folder already exists, so every save and stage
    // can call it first.
    fs::create_directories(folder, ec);
    if (ec) return std::unexpected("cannot make " + folder.string() + ": " + ec.message());
    return {};
}

} // namespace

Memory load_memory(const fs::path& folder) {
    std::ifstream file(folder / memory_name, std::ios::binary);
    if (!file) return {};
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Parsed with exceptions off, so malformed text yields a discarded value and an empty Memory
    // rather than throwing.
    auto doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return {};
    auto member = [&doc](const char* name) -> std::optional<std::string> {
        auto it = doc.find(name);
        if (it == doc.end() || !it->is_string()) return std::nullopt;
        return it->get<std::string>();
    };
    return Memory{member("previous"), member("skip")};
}

std::string memory_json(const Memory& memory) {
    nlohmann::ordered_json doc = nlohmann::ordered_json::object();
    // Both keys are always written, as null when empty: a memory with previous "1.2.0" and no skip
    // becomes {"previous":"1.2.0","skip":null}.
    doc["previous"] = memory.previous ? nlohmann::ordered_json(*memory.previous) : nullptr;
    doc["skip"] = memory.skip ? nlohmann::ordered_json(*memory.skip) : nullptr;
    // The replace handler substitutes invalid UTF-8 instead of throwing while dumping.
    return doc.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::expected<void, std::string> save_memory(const fs::path& folder, const Memory& memory) {
    if (auto made = make_folder(folder); !made) return made;
    const fs::path temp = folder / memory_temp_name;
    const fs::path final = folder / memory_name;
    std::string text = memory_json(memory);
    // Mode 0600 keeps the memory file private to the user; the rename below replaces updates.json
    // in one step, within one folder.
    if (std::error_code error = platform::write_file(temp, text, 0600)) {
        remove_quietly(temp);
        return std::unexpected("cannot write " + temp.string() + ": " + error.message());
    }
    std::error_code ec;
    fs::rename(temp, final, ec);
    if (ec) {
        remove_quietly(temp);
        return std::unexpected("cannot replace " + final.string() + ": " + ec.message());
    }
    return {};
}

std::expected<void, std::string> stage_kept_copy(const fs::path& folder, const fs::path& package) {
    if (auto made = make_folder(folder); !made) return made;
    const fs::path temp = folder / previous_package_temp_name;
    // Copied with 0700 so the copy stays runnable once a rollback puts it back; the .tmp name
    // leaves any earlier previous.AppImage untouched until the install succeeds.
    if (std::error_code error = platform::copy_file(package, temp, 0700)) {
        remove_quietly(temp);
        return std::unexpected("cannot keep " + package.string() + " for a rollback: " + error.message());
    }
    return {};
}

void drop_staged_kept_copy(const fs::path& folder) { remove_quietly(folder / previous_package_temp_name); }

std::expected<void, std::string> keep_staged_copy(const fs::path& folder) {
    std::error_code ec;
    // The rename replaces an existing previous.AppImage, so only the version the latest install
    // replaced is kept.
    fs::rename(folder / previous_package_temp_name, folder / previous_package_name, ec);
    if (ec) return std::unexpected("cannot keep the rollback copy: " + ec.message());
    return {};
}

namespace {

// The permissions of the package the program runs from.
std::expected<fs::perms, std::string> permissions_of(const fs::path& package) {
    std::error_code ec;
    fs::file_status status = fs::status(package, ec);
    if (ec) return std::unexpected("cannot read " + package.string() + ": " + ec.message());
    return status.permissions();
}

// Gives staged the permissions of package and renames it over package; the
// staged file is gone afterwards whatever happens.
std::expected<void, std::string> swap_in(const fs::path& staged, const fs::path& package, fs::perms mode) {
    std::error_code ec;
    // Only the permission bits are applied, and before the rename, so the new package appears with
    // the old mode.
    fs::permissions(staged, mode & fs::perms::mask, ec);
    if (ec) {
        remove_quietly(staged);
        return std::unexpected(ec.message());
    }
    fs::rename(staged, package, ec);
    if (ec) {
        remove_quietly(staged);
        return std::unexpected("cannot replace " + package.string() + ": " + ec.message());
    }
    return {};
}

} // namespace

std::expected<void, std::string> replace_package(const fs::path& package, std::span<const std::uint8_t> bytes) {
    // The permissions are read first, so a package that cannot be examined fails before any byte
    // is written.
    auto mode = permissions_of(package);
    if (!mode) return std::unexpected(mode.error());
    const fs::path staged = beside(package, "update");
    if (std::error_code error =
            platform::write_file(staged, {reinterpret_cast<const char*>(bytes.data()), bytes.size()}, 0700)) {
        remove_quietly(staged);
        return std::unexpected("cannot write " + staged.string() + ": " + error.message());
    }
    return swap_in(staged, package, *mode);
}

std::expected<void, std::string> restore_kept_copy(const fs::path& folder, const fs::path& package) {
    const fs::path kept = folder / previous_package_name;
    // Only a plain file of our own making counts: a folder or a link found in
    // its place is not the copy this program kept.
    std::error_code ec;
    // symlink_status does not follow links; on an error it reports no regular file either, so the
    // same refusal covers a missing copy.
    if (!fs::is_regular_file(fs::symlink_status(kept, ec)))
        return std::unexpected(std::string("the kept copy of the earlier version is gone"));
    auto mode = permissions_of(package);
    if (!mode) return std::unexpected(mode.error());
    const fs::path staged = beside(package, "rollback");
    // Copied rather than renamed, so previous.AppImage stays in the folder even if the swap below
    // fails.
    if (std::error_code error = platform::copy_file(kept, staged, 0700)) {
        remove_quietly(staged);
        return std::unexpected("cannot stage the earlier version: " + error.message());
    }
    return swap_in(staged, package, *mode);
}

} // namespace qf
