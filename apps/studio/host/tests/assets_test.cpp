// The embedded interface: every built file is inside the program, comes back
// byte for byte, and is served with its content type; unknown paths get the page.
#include "shell/assets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace qf::assets {
namespace {

namespace fs = std::filesystem;
const fs::path dist = fs::path(QF_REPO_ROOT) / "apps/studio/interface/dist";

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(Assets, HoldEveryBuiltFileByteForByte) {
    std::set<std::string> on_disk;
    for (auto& e : fs::recursive_directory_iterator(dist))
        if (e.is_regular_file() && e.path().extension() != ".map")
            on_disk.insert("/" + fs::relative(e.path(), dist).generic_string());
    std::set<std::string> embedded;
    for (const auto& a : all()) {
        embedded.insert(std::string(a.path));
        EXPECT_LT(a.size, a.raw_size + 64) << a.path;
        EXPECT_EQ(expand(a), read_file(dist / std::string(a.path).substr(1))) << a.path;
    }
    EXPECT_EQ(embedded, on_disk);
    EXPECT_TRUE(embedded.contains("/index.html"));
}

TEST(Assets, ServeTypesAndFallBackToThePage) {
    struct Case {
        std::string path;
        std::string type_prefix;
        bool is_page;
    };
    std::string script, style;
    for (const auto& a : all()) {
        if (a.path.ends_with(".js")) script = a.path;
        if (a.path.ends_with(".css")) style = a.path;
    }
    const Case cases[] = {
        {"/", "text/html", true},
        {"/index.html", "text/html", true},
        {"/index.html?x=1#y", "text/html", true},
        {script, "text/javascript", false},
        {style, "text/css", false},
        {"/app-icon.svg", "image/svg+xml", false},
        {"/app-icon.png", "image/png", false},
        {"/studio/desk", "text/html", true},
        {"/nothing.js", "text/html", true},
        {"/../../etc/passwd", "text/html", true},
        {"", "text/html", true},
    };
    const std::string page = read_file(dist / "index.html");
    for (const auto& c : cases) {
        auto served = serve(c.path);
        ASSERT_NE(served.asset, nullptr) << c.path;
        EXPECT_TRUE(served.asset->content_type.starts_with(c.type_prefix)) << c.path;
        EXPECT_EQ(served.body == page, c.is_page) << c.path;
    }
}

} // namespace
} // namespace qf::assets
