// What the shelf's tests share: a throw-away settings folder, a key store in
// memory, and a simple address check.
#pragma once

#include "platform/keychain.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace qf::test {

// A fresh folder under the system's temporary folder, removed with its
// content at the end of the test.
class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// A key store that keeps its secrets in memory, or refuses every key (as a
// computer without a credential store does). Safe from any thread; a test
// reads or sets the members directly only while no command runs.
class MemoryKeys final : public KeyStore {
  public:
    bool refuse = false;
    std::map<std::string, std::string> secrets;
    std::mutex lock;

    bool set(const std::string& account, const std::string& secret) override;
    std::expected<std::string, std::string> get(const std::string& account) override;
    void erase(const std::string& account) override;
};

// https to anywhere, plain http only to localhost, 127.x and 192.168.x: enough
// of the address rules to tell an allowed address from a refused one. An
// allowed address is its own clean spelling.
std::optional<std::string> test_allowed(std::string_view address);

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view text);
// The permission bits of a file or folder.
unsigned mode_of(const std::filesystem::path& path);

} // namespace qf::test
