// Where the settings folder is, whatever the environment says.
#include "platform/folders.h"

#include <gtest/gtest.h>

#include <map>
#include <pwd.h>
#include <unistd.h>

namespace qf {
namespace {

TEST(SettingsFolder, FollowsTheXdgRules) {
    const passwd* account = ::getpwuid(::getuid());
    ASSERT_NE(account, nullptr);
    const std::string own_home = account->pw_dir;
    struct Case {
        std::map<std::string, std::string> env;
        std::string want;
    };
    const Case cases[] = {
        {{{"XDG_CONFIG_HOME", "/x/conf"}, {"HOME", "/home/ann"}}, "/x/conf/app.quillfern.studio"},
        {{{"HOME", "/home/ann"}}, "/home/ann/.config/app.quillfern.studio"},
        // Empty or relative values are ignored, as the XDG rules say.
        {{{"XDG_CONFIG_HOME", ""}, {"HOME", "/home/ann"}},
         "/home/ann/.config/app.quillfern.studio"},
        {{{"XDG_CONFIG_HOME", "conf"}, {"HOME", "/home/ann"}},
         "/home/ann/.config/app.quillfern.studio"},
        // No HOME: the account's home folder.
        {{}, own_home + "/.config/app.quillfern.studio"},
        {{{"HOME", ""}}, own_home + "/.config/app.quillfern.studio"},
    };
    for (const Case& c : cases) {
        auto folder = platform::settings_folder([&c](const char* name) -> const char* {
            auto it = c.env.find(name);
            return it == c.env.end() ? nullptr : it->second.c_str();
        });
        ASSERT_TRUE(folder.has_value()) << folder.error();
        EXPECT_EQ(folder->string(), c.want);
    }
}

} // namespace
} // namespace qf
