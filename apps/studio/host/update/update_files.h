// The updater's files: its memory file, the kept copy of the version an
// install replaced, and the package swaps of an install and a rollback.
//
// Every file is made whole beside its final place and then renamed over it, so
// a crash or a full disk leaves either the old file or the new one, never half
// of one.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace qf {

// updates.json: the version kept for rollback and the version rolled back from.
struct Memory {
    std::optional<std::string> previous;
    std::optional<std::string> skip;
};

inline constexpr const char* memory_name = "updates.json";
inline constexpr const char* memory_temp_name = "updates.tmp";
inline constexpr const char* previous_package_name = "previous.AppImage";
inline constexpr const char* previous_package_temp_name = "previous.AppImage.tmp";

// A missing, unreadable or unparsable file is an empty memory; a missing member
// or one that is not text counts as none.
Memory load_memory(const std::filesystem::path& folder);
std::string memory_json(const Memory& memory); // compact
std::expected<void, std::string> save_memory(const std::filesystem::path& folder, const Memory& memory);

// Install, before: copies the running package to previous.AppImage.tmp.
std::expected<void, std::string> stage_kept_copy(const std::filesystem::path& folder,
                                                 const std::filesystem::path& package);
// Install, after a failure: drops the staged copy (failures ignored).
void drop_staged_kept_copy(const std::filesystem::path& folder);
// Install, after success: previous.AppImage.tmp becomes previous.AppImage.
std::expected<void, std::string> keep_staged_copy(const std::filesystem::path& folder);

// Install: writes bytes beside package, gives them package's permissions and
// renames them over it. On failure package is untouched and nothing is left.
std::expected<void, std::string> replace_package(const std::filesystem::path& package,
                                                 std::span<const std::uint8_t> bytes);

// Rollback: puts previous.AppImage in place of package, with package's
// permissions. On failure package is untouched and nothing is left.
std::expected<void, std::string> restore_kept_copy(const std::filesystem::path& folder,
                                                   const std::filesystem::path& package);

} // namespace qf
