// Where the settings folder and the home folder are, whatever the
// environment says.
#include "platform/folders.h"
#include "platform/user_dirs.h"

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

// Every lookup of the home folder (the settings folder, the user's folders
// for the calendar files, the updater's data folder) follows one rule: $HOME
// when it is an absolute path, else the account's home folder.
TEST(HomeFolder, OneRuleForARelativeOrMissingHome) {
    const passwd* account = ::getpwuid(::getuid());
    ASSERT_NE(account, nullptr);
    const std::string own_home = account->pw_dir;
    const std::pair<std::map<std::string, std::string>, std::string> cases[] = {
        {{{"HOME", "/home/ann"}}, "/home/ann"},
        {{{"HOME", "ann"}}, own_home},
        {{{"HOME", "./ann"}}, own_home},
        {{{"HOME", ""}}, own_home},
        {{}, own_home},
    };
    for (const auto& [env, want] : cases) {
        platform::EnvLookup lookup = [&env](const char* name) -> const char* {
            auto it = env.find(name);
            return it == env.end() ? nullptr : it->second.c_str();
        };
        auto home = platform::home_folder(lookup);
        ASSERT_TRUE(home.has_value()) << home.error();
        EXPECT_EQ(home->string(), want);
        auto dirs = user_dirs_from_system(lookup);
        ASSERT_TRUE(dirs.home.has_value()) << dirs.home.error();
        EXPECT_EQ(dirs.home->string(), want);
        EXPECT_EQ(platform::settings_folder(lookup)->string(), want + "/.config/app.quillfern.studio");
    }
}

} // namespace
} // namespace qf
