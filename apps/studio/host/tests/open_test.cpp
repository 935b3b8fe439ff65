// Opening links: what is handed to the browser, and how the handler is
// started. The real handler is replaced by a script on PATH that records how
// it was started and then waits to be released.
#include "commands/commands.h"
#include "files/open_link.h"
#include "support/host_rig.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace qf {
namespace {

namespace fs = std::filesystem;

TEST(WebAddress, HandsOverOnlySerialisedHttpAddresses) {
    struct Case {
        const char* typed;
        const char* expected; // the address handed over, or the refusal
    };
    const char* not_web = "that is not a web address";
    const char* only_http = "only http and https addresses are opened";
    const Case cases[] = {
        {"http://example.org/a b", "http://example.org/a%20b"},
        {"  HTTPS://Example.ORG/Show Notes?q=a b#p 2 ", "https://example.org/Show%20Notes?q=a%20b#p%202"},
        {"https://example.org/\"<>`{}^|", "https://example.org/%22%3C%3E%60%7B%7D%5E|"},
        {"https://b\u00FCcher.example/\u00FC", "https://xn--bcher-kva.example/%C3%BC"},
        {"http://0x7f.1:80", "http://127.0.0.1/"},
        {"https://[0:0::1]:443/", "https://[::1]/"},
        {"https://example.org/../a/./b/%2e%2E/c", "https://example.org/a/c"},
        {"ftp://example.org/file", only_http},
        {"mailto:dj@example.org", only_http},
        {"file:///etc/passwd", only_http},
        {"javascript:alert(1)", only_http},
        {"data:text/html,hi", only_http},
        {"example.org", not_web},
        {"", not_web},
        {"https://", not_web},
        {"http://exa mple.org/", not_web},
        {"https://[::1", not_web},
    };
    for (const auto& c : cases) {
        auto got = web_address(c.typed);
        EXPECT_EQ(got ? *got : got.error(), c.expected) << "typed: " << c.typed;
    }
}

struct Fixture : test::HostRig {

    Answer open(const std::string& url) {
        Invoke i;
        i.name = "open_link";
        i.payload = nlohmann::json{{"url", url}}.dump();
        return call_command(host, std::move(i));
    }
};

// A folder of its own put first on PATH for one test, holding the handler.
class HandlerOnPath : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/qf-open-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
        record = (dir / "record").string();
        setenv("QF_OPEN_RECORD", record.c_str(), 1);
    }
    void TearDown() override {
        setenv("PATH", old_path.c_str(), 1);
        fs::remove_all(dir);
    }

    void install_recording_handler() {
        const fs::path script = dir / "xdg-open";
        std::ofstream(script) << R"(#!/bin/sh
# Records how it was started, then waits until the test releases it.
out="$QF_OPEN_RECORD"
s0=$(readlink /proc/$$/fd/0); s1=$(readlink /proc/$$/fd/1); s2=$(readlink /proc/$$/fd/2)
printf '%s\n%s\n%s\n' "$s0" "$s1" "$s2" > "$out.streams"
ls /proc/$$/fd > "$out.fds"
{ printf '%s\n' "$#"; for a in "$@"; do printf '%s\0' "$a"; done; } > "$out.args"
echo $$ > "$out.tmp" && mv "$out.tmp" "$out.pid"
while [ ! -e "$out.release" ]; do sleep 0.05; done
)";
        fs::permissions(script, fs::perms::owner_all);
        setenv("PATH", (dir.string() + ":" + old_path).c_str(), 1);
    }

    static std::string read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Waits for a condition; the bound only proves "does not hang".
    template <class F> static bool eventually(F done) {
        for (int i = 0; i < 1200; ++i) {
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return done();
    }

    static bool gone_or_zombie(pid_t pid, bool& zombie) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        if (!stat) return true;
        std::string line;
        std::getline(stat, line);
        auto close = line.rfind(')');
        zombie = close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
        return zombie;
    }

    fs::path dir;
    std::string old_path;
    std::string record;
};

TEST_F(HandlerOnPath, StartsTheHandlerDirectlyWithTheExactAddress) {
    install_recording_handler();
    // A descriptor without close-on-exec, as a library might leave one.
    const int leaked = 77;
    ASSERT_EQ(dup2(STDERR_FILENO, leaked), leaked);

    // Were a shell to read the address, "$(...)" would run and ";", "|", "&"
    // and the back quotes would split it. A query keeps all of them as typed.
    const std::string marker = (dir / "a-shell-ran").string();
    const std::string typed = "http://Example.ORG/a b?$(touch${IFS}" + marker + ");x|y&z`id`";
    const std::string expected = "http://example.org/a%20b?$(touch${IFS}" + marker + ");x|y&z`id`";

    Fixture f;
    auto answer = f.open(typed);
    close(leaked);
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_TRUE(answer->is_null());

    ASSERT_TRUE(eventually([&] { return fs::exists(record + ".pid"); })) << "the handler never ran";
    EXPECT_EQ(read(record + ".args"), "1\n" + expected + std::string(1, '\0'));
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_EQ(read(record + ".streams"), "/dev/null\n/dev/null\n/dev/null\n");
    std::istringstream fds(read(record + ".fds"));
    for (std::string fd; fds >> fd;) EXPECT_NE(fd, std::to_string(leaked)) << "descriptor left open in the handler";

    // The command answered while the handler was still running; once it ends
    // it is reaped, not left a zombie.
    const pid_t pid = std::stoi(read(record + ".pid"));
    bool zombie = false;
    EXPECT_FALSE(gone_or_zombie(pid, zombie)) << "the handler ended before it was released";
    std::ofstream(record + ".release").put('x');
    EXPECT_TRUE(eventually([&] { return gone_or_zombie(pid, zombie) && !zombie; }))
        << (zombie ? "the handler was never reaped" : "the handler never ended");
}

TEST_F(HandlerOnPath, RefusesOtherSchemesWithoutStartingAnything) {
    install_recording_handler();
    Fixture f;
    for (const char* url : {"ftp://example.org/file", "mailto:dj@example.org"}) {
        auto answer = f.open(url);
        EXPECT_EQ(answer ? answer->dump() : answer.error(), "only http and https addresses are opened") << url;
    }
    auto answer = f.open("not an address");
    EXPECT_EQ(answer ? answer->dump() : answer.error(), "that is not a web address");
    // Any handler started by the refused calls would have recorded before
    // this one, which is released at once.
    std::ofstream(record + ".release").put('x');
    ASSERT_TRUE(f.open("https://example.org/"));
    ASSERT_TRUE(eventually([&] { return fs::exists(record + ".pid"); }));
    EXPECT_EQ(read(record + ".args"), std::string("1\nhttps://example.org/") + '\0');
}

TEST_F(HandlerOnPath, SaysSoWhenThereIsNoHandler) {
    setenv("PATH", dir.c_str(), 1); // an empty folder: no xdg-open anywhere
    Fixture f;
    auto answer = f.open("https://example.org/");
    EXPECT_EQ(answer ? answer->dump() : answer.error(),
              std::string("no browser could be opened: ") + std::strerror(ENOENT));
}

} // namespace
} // namespace qf
