// The window-fit step on a monitor smaller than the window (1366 × 768, see
// CMakeLists.txt): once the window is on screen the step maximises it.
#include "config.h"
#include "shell/gtk/gtk_shell.h"
#include "support/host_rig.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace qf {
namespace {

TEST(WindowFit, MaximisesAWindowThatDoesNotFitItsMonitor) {
    test::TempFolder home;
    // The page's storage goes to folders of the test's own.
    ::setenv("XDG_DATA_HOME", (home.path() / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home.path() / "cache").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home.path() / "config").c_str(), 1);
    test::HostRig rig;
    auto shell = GtkShell::create(nullptr, nullptr);
    ASSERT_TRUE(shell.has_value()) << shell.error();
    GdkRectangle area{};
    gdk_monitor_get_geometry(gdk_display_get_primary_monitor(gdk_display_get_default()), &area);
    ASSERT_LT(area.width, config::window::width) << "the test needs a screen narrower than the window";

    Host host{*rig.link, rig.updates, **shell, rig.runtime};
    ASSERT_TRUE((*shell)->open(host).has_value());
    // The step waits for the window to be on screen; nothing is decided before.
    for (int i = 0; i < 5000 && !(*shell)->fit_maximised(); ++i) {
        while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE((*shell)->fit_maximised().has_value());
    EXPECT_TRUE(*(*shell)->fit_maximised());
}

} // namespace
} // namespace qf
