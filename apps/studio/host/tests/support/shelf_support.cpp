/*
 * Implements the shelf's test helpers: a folder made by mkdtemp and removed with its content on
 * destruction, an in-memory key store whose set, get and erase each hold its mutex, a prefix check
 * on addresses, and file helpers. read_file and write_file throw on failure, while mode_of gives
 * 0.
 */
#include "support/shelf_support.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>

namespace qf::test {

TempFolder::TempFolder() {
    // mkdtemp replaces the trailing XXXXXX in place, so afterwards pattern holds the name of the
    // folder it made.
    std::string pattern = (std::filesystem::temp_directory_path() / "qf-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a temporary folder");
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // Errors are dropped so the destructor never throws, even if the test already removed the
    // folder.
    std::filesystem::remove_all(path_, ignored);
}

bool MemoryKeys::set(const std::string& account, const std::string& secret) {
    std::lock_guard g(lock);
    // Only set looks at refuse; get and erase behave the same either way.
    if (refuse) return false;
    secrets[account] = secret;
    return true;
}

std::expected<std::string, std::string> MemoryKeys::get(const std::string& account) {
    std::lock_guard g(lock);
    auto it = secrets.find(account);
    if (it == secrets.end())
        return std::unexpected(std::string(
            "the station's key is not in the keychain: No matching entry found in secure storage"));
    return it->second;
}

void MemoryKeys::erase(const std::string& account) {
    std::lock_guard g(lock);
    secrets.erase(account);
}

std::optional<std::string> test_allowed(std::string_view address) {
    for (std::string_view prefix :
         {"https://", "http://localhost", "http://127.", "http://192.168."})
        if (address.starts_with(prefix) && address.size() > prefix.size()) return std::string(address);
    return std::nullopt;
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_file(const std::filesystem::path& path, std::string_view text) {
    // Missing parent folders are made first; create_directories throws if it cannot make them.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

unsigned mode_of(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return 0;
    // Keeps the permission bits along with setuid, setgid and sticky, so a regular file with
    // st_mode 0100644 gives 0644.
    return info.st_mode & 07777;
}

} // namespace qf::test
