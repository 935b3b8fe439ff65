// The shell in a real window (under Xvfb): the embedded page loads, calls the
// host and receives channel messages; the window stays on the app's origin
// and nothing but the app's page may call the host.
#include "commands/commands.h"
#include "config.h"
#include "commands/runtime.h"
#include "shell/gtk/gtk_shell.h"
#include "link/station_link.h"
#include "support/host_rig.h"
#include "update/update.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace qf {
namespace {

namespace fs = std::filesystem;

// A table of two commands that show the bridge at work: one answers its
// arguments back, one streams on the channel it was given.
Answer echo(Call& call) { return call.args; }
Answer fail(Call&) { return std::unexpected(std::string("The station did not answer.")); }
Answer stream(Call& call) {
    // Sends a binary message and then two text messages on the channel named by the "to" argument.
    // The page sees the bytes as kind 1 and each text as kind 0, in the order sent here. Returning
    // nullptr answers JSON null.
    auto ch = call.channel("to");
    // The values run up to 250 and 255, so the test also shows that high bytes survive the base64
    // trip the page decodes with atob.
    const std::uint8_t bytes[] = {0, 1, 2, 250, 255};
    ch->send_bytes(bytes);
    ch->send_text(R"({"done":1,"total":2})");
    ch->send_text(R"({"end":true})");
    return nullptr;
}
// Only these three commands are reachable from the page, so any other name is refused as unknown.
// Because echo's n is text_or_null, leaving it out answers "n":null rather than failing.
const std::vector<Command> test_table = {
    {"echo", {{"word", Arg::text}, {"n", Arg::text_or_null}}, Runs::main_thread, false, echo},
    {"fail", {}, Runs::async, false, fail},
    {"stream", {{"to", Arg::channel}}, Runs::async, false, stream},
};

// Spins the GTK loop until done() or the time limit.
template <class F> bool spin_until(F done, int ms = 10000) {
    // The deadline is fixed once on the steady clock, so a change to the wall clock cannot stretch
    // or cut the wait.
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        // With FALSE the iteration never blocks, so done() and the deadline are checked between
        // events. The 2 ms sleep keeps the loop from spinning flat out.
        g_main_context_iteration(nullptr, FALSE);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // True only when done() held before the deadline passed. A timeout answers false and leaves
    // any assertion to the caller.
    return true;
}

// One window, host and link are made once and shared by every test in the suite. Globals a test
// sets on the page, such as __quillfern_deliver or __quillfern_dropped, are still there for the
// tests that follow.
class ShellWindow : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // A settings world of its own: the user's folders are never touched.
        root_ = fs::temp_directory_path() / ("qf-window-" + std::to_string(::getpid()));
        fs::create_directories(root_);
        // The last argument 1 replaces any value already set. They are set before the link and
        // shell are made, so both are made after the temporary folders are in place.
        setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (root_ / "cache").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
        link_ = std::move(*StationLink::create());
        // The shelf always lives in root_/config, and keys go to a store held in memory.
        link_->set_shelf_place([] { return std::expected<fs::path, std::string>(root_ / "config"); },
                                   std::make_shared<test::MemoryKeys>());
        updates_ = new Updates(test::updates_off(link_->client(), root_ / "updates"));
        runtime_ = new Runtime(2);
        // ASSERT_TRUE inside SetUpTestSuite only returns from this function. On failure the later
        // pointers stay null.
        auto shell = GtkShell::create(nullptr, nullptr);
        ASSERT_TRUE(shell.has_value()) << shell.error();
        // release() hands the shell over as a raw pointer; TearDownTestSuite deletes it.
        shell_ = shell->release();
        host_ = new Host{*link_, *updates_, *shell_, *runtime_, &test_table};
        // The wait for loading to end means every test starts on a page that has finished its
        // first load.
        ASSERT_TRUE(shell_->open(*host_).has_value());
        ASSERT_TRUE(spin_until([] { return !webkit_web_view_is_loading(shell_->view()); }));
    }
    // The shell goes first, then the host it was opened with, then the runtime, updates and link.
    // The temporary tree, including any fixture a test copied into it, is removed last.
    static void TearDownTestSuite() {
        delete shell_;
        delete host_;
        delete runtime_;
        delete updates_;
        link_.reset();
        fs::remove_all(root_);
    }

    // Runs an async function body in the page and answers its result as JSON.
    static std::string page(const std::string& body) {
        struct Out {
            bool done = false;
            std::string json;
        } out;
        // The body runs inside an async arrow, so it may both await and return. JSON.stringify
        // turns the result into text that the C++ side compares, so page("return [1,'a']") answers
        // [1,"a"].
        webkit_web_view_call_async_javascript_function(
            shell_->view(), ("return JSON.stringify(await (async () => {" + body + "})());").c_str(), -1, nullptr,
            nullptr, nullptr, nullptr,
            [](GObject* view, GAsyncResult* result, gpointer data) {
                auto* out = static_cast<Out*>(data);
                GError* error = nullptr;
                // A thrown script or other JavaScript failure comes back as "script error: …". The
                // assertion then shows the message instead of an empty string.
                JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result,
                                                                                       &error);
                if (error) {
                    out->json = std::string("script error: ") + error->message;
                    g_error_free(error);
                } else {
                    // jsc_value_to_string allocates a copy that g_free releases. The JSCValue is
                    // unreferenced once read.
                    gchar* text = jsc_value_to_string(value);
                    out->json = text ? text : "";
                    g_free(text);
                    g_object_unref(value);
                }
                out->done = true;
            },
            &out);
        // EXPECT rather than ASSERT lets a timeout return whatever json holds, an empty string if
        // the callback never ran.
        EXPECT_TRUE(spin_until([&] { return out.done; }));
        return out.json;
    }

    // The page's own way of calling the host, without the interface's module.
    static std::string call(const std::string& name, const std::string& args) {
        // args is a JavaScript expression evaluated in the page, so call("echo", "{word: 'hi'}")
        // posts {"word":"hi"}. The header carries the word the shell left on
        // window.__quillfern_bridge. The answer is {status, text}.
        return page("const r = await fetch('/__ipc/" + name +
                    "', {method: 'POST', body: JSON.stringify(" + args +
                    "), headers: {'x-quillfern-bridge': window.__quillfern_bridge}});"
                    "return {status: r.status, text: await r.text()};");
    }

    // The inline statics give the whole suite one instance of each, set in SetUpTestSuite and
    // cleared in TearDownTestSuite.
    static inline fs::path root_;
    static inline std::unique_ptr<StationLink> link_;
    static inline Updates* updates_ = nullptr;
    static inline Runtime* runtime_ = nullptr;
    static inline GtkShell* shell_ = nullptr;
    static inline Host* host_ = nullptr;
};

TEST_F(ShellWindow, OpensOnTheEmbeddedPageAtItsConfiguredSize) {
    // Still on index.html here also shows that no earlier test moved the window away.
    EXPECT_EQ(std::string(webkit_web_view_get_uri(shell_->view())), "quillfern://app/index.html");
    EXPECT_EQ(std::string(gtk_window_get_title(GTK_WINDOW(shell_->window()))), "Quillfern");
    int w = 0, h = 0;
    gtk_window_get_size(GTK_WINDOW(shell_->window()), &w, &h);
    // 1920 × 1080 holds the window, so once it is on screen the window-fit
    // step leaves it as it is.
    EXPECT_EQ(w, 1440);
    EXPECT_EQ(h, 900);
    // fit_maximised stays empty until the window-fit step has run, so the loop waits for that step
    // before its result is read.
    ASSERT_TRUE(spin_until([] { return shell_->fit_maximised().has_value(); }));
    EXPECT_FALSE(*shell_->fit_maximised());
    EXPECT_FALSE(gtk_window_is_maximized(GTK_WINDOW(shell_->window())));
    // The interface mounts itself into the page.
    EXPECT_TRUE(spin_until([] { return page("return document.querySelector('#app')?.childElementCount > 0") == "true"; }));
}

TEST_F(ShellWindow, ServesEveryFileWithTheSecurityPolicyOnThePage) {
    auto r = page("const r = await fetch('/some/route/inside'); return [r.status, r.headers.get('content-type'),"
                  "r.headers.get('content-security-policy'), (await r.text()).includes('<div id=\"app\">')]");
    // The comparison is of exact text, so the served header must match
    // config::content_security_policy byte for byte.
    EXPECT_EQ(r, std::string("[200,\"text/html; charset=utf-8\",\"") + config::content_security_policy + "\",true]");
    // An inline script is refused by the policy.
    EXPECT_EQ(page("const s = document.createElement('script'); s.textContent = 'window.__inline = 1';"
                   "document.body.append(s); return window.__inline ?? null"),
              "null");
}

TEST_F(ShellWindow, PageCallsCommandsAndReceivesAnswersAndFailures) {
    // The answer echoes the arguments with the keys in order, n before word. The non-ASCII text
    // arrives unchanged, and the missing n is filled as null.
    EXPECT_EQ(call("echo", "{word: 'hi · ✓'}"), R"({"status":200,"text":"{\"n\":null,\"word\":\"hi · ✓\"}"})");
    // A command's failure text reaches the page as the body of a 400.
    EXPECT_EQ(call("fail", "{}"), R"({"status":400,"text":"The station did not answer."})");
    // The missing argument is reported before echo runs, naming both the command and the argument.
    EXPECT_EQ(call("echo", "{}"), R"({"status":400,"text":"command echo is missing the argument word"})");
    EXPECT_EQ(call("nothing", "{}"), R"({"status":400,"text":"unknown command: nothing"})");
}

TEST_F(ShellWindow, ChannelMessagesArriveInOrder) {
    // The page swaps its delivery hook for a recorder. Kind 1 carries base64 bytes and kind 0
    // carries JSON text. The id 7 is the number after __CHANNEL__: in the argument. It polls up to
    // 200 × 10 ms for three messages.
    auto got = page(R"(
        const seen = [];
        window.__quillfern_deliver = (id, kind, data) => {
          seen.push([id, kind, kind === 1 ? Array.from(atob(data), c => c.charCodeAt(0)) : JSON.parse(data)]);
          return true;
        };
        await fetch('/__ipc/stream', {method: 'POST', body: JSON.stringify({to: '__CHANNEL__:7'}),
                                      headers: {'x-quillfern-bridge': window.__quillfern_bridge}});
        for (let i = 0; i < 200 && seen.length < 3; i++) await new Promise(r => setTimeout(r, 10));
        return seen;)");
    // Order matters here: bytes first, then progress, then the end marker, all on channel 7.
    EXPECT_EQ(got, R"([[7,1,[0,1,2,250,255]],[7,0,{"done":1,"total":2}],[7,0,{"end":true}]])");
}

TEST_F(ShellWindow, FilesDroppedOnTheWindowReachThePageAsPaths) {
    // A calendar fixture dropped as a file manager offers it: a text/uri-list
    // with a comment, the file (its space escaped) and an address of no file.
    const fs::path folder = root_ / "My Shows";
    // The folder name and the file name both have a space, so the drop must percent-decode %20
    // back into a real path.
    fs::create_directories(folder);
    const fs::path fixture = folder / "weekly show.ics";
    fs::copy_file(fs::path(QF_REPO_ROOT) / "apps/studio/host/tests/data/calendars/weekly-show.ics", fixture,
                  fs::copy_options::overwrite_existing);
    // The hook appends each call's list, so the two drops are kept apart and in order.
    EXPECT_EQ(page("window.__quillfern_dropped = (paths) => { window.__qf_drops = (window.__qf_drops || []).concat([paths]); "
                   "return true; }; return true;"),
              "true");
    // Of the three lines, only the file: URI yields a path. The comment line and the https address
    // are dropped.
    shell_->files_dropped("# from the file manager\r\nfile://" + (folder / "weekly%20show.ics").string() +
                          "\r\nhttps://example.org/a.ics\r\n");
    // A drop with no local file still reaches the page, as an empty list.
    shell_->files_dropped("https://example.org/only.ics\r\n");
    auto got = page("for (let i = 0; i < 200 && (window.__qf_drops || []).length < 2; i++) "
                    "await new Promise(r => setTimeout(r, 10)); return window.__qf_drops;");
    // The expected value is [[fixture],[]]: one call per drop, in order.
    EXPECT_EQ(got, nlohmann::json::array({nlohmann::json::array({fixture.string()}), nlohmann::json::array()}).dump());
}

TEST(Drop, ReadsTheLocalFilesOfAUriList) {
    // Both CRLF and bare LF end a line, blank and # lines are skipped, and %C3%A9 decodes to its
    // two UTF-8 bytes. The http line gives no path.
    EXPECT_EQ(dropped_paths("file:///tmp/a.ics\r\n#comment\r\n\r\nfile:///tmp/b%C3%A9.ical\nhttp://x/c.ics"),
              (std::vector<std::string>{"/tmp/a.ics", "/tmp/b\xC3\xA9.ical"}));
    EXPECT_EQ(dropped_paths(""), std::vector<std::string>{});
    // Quotes in a path are escaped into a JSON array. The && keeps a page without the hook from
    // throwing.
    EXPECT_EQ(drop_script({"/tmp/a \"b\".ics"}),
              R"(window.__quillfern_dropped && window.__quillfern_dropped(["/tmp/a \"b\".ics"]))");
}

TEST_F(ShellWindow, RefusesCallersWithoutTheBridgeWord) {
    // With no bridge header at all, the host answers 403 with its refusal sentence and echo never
    // runs.
    EXPECT_EQ(page("const r = await fetch('/__ipc/echo', {method: 'POST', body: '{\"word\":\"x\"}'});"
                   "return [r.status, await r.text()]"),
              R"([403,"this page may not call the host"])");
    // A header with the wrong word is refused the same way, with 403.
    EXPECT_EQ(page("const r = await fetch('/__ipc/echo', {method: 'POST', body: '{\"word\":\"x\"}',"
                   "headers: {'x-quillfern-bridge': 'guess'}}); return r.status"),
              "403");
}

TEST_F(ShellWindow, NeverLeavesTheAppsOriginNorOpensWindowsNorLoadsForeignFrames) {
    // Any request that reaches the local server counts a hit, so zero hits means the frame, the
    // popup and the navigation all failed to load anything from it.
    std::atomic<int> hits{0};
    httplib::Server server;
    server.Get(".*", [&](const httplib::Request&, httplib::Response& res) {
        ++hits;
        // If the page were loaded, it would in turn try to call the host. That is a second path
        // the test closes off.
        res.set_content("<script>fetch('quillfern://app/__ipc/echo',{method:'POST',body:'{}'})</script>",
                        "text/html");
    });
    // bind_to_any_port picks a free port on the loopback address, so runs do not clash over a
    // fixed port.
    int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    std::string there = "http://127.0.0.1:" + std::to_string(port) + "/";

    page("const f = document.createElement('iframe'); f.src = '" + there + "'; document.body.append(f);"
         "window.open('" + there + "'); return 1");
    // Kept as its own page() call, after the frame and popup, so each attempt gets the chance to
    // start.
    page("location.href = '" + there + "'; return 1");
    // Give a navigation time to happen if it were going to.
    spin_until([] { return false; }, 1500);
    EXPECT_EQ(std::string(webkit_web_view_get_uri(shell_->view())), "quillfern://app/index.html");
    EXPECT_EQ(hits.load(), 0);
    // stop() must come before join(); listen_after_bind() only returns once the server is stopped.
    server.stop();
    serving.join();
}

TEST_F(ShellWindow, TakesAScreenshotOfThePage) {
    struct Out {
        bool done = false;
        cairo_surface_t* surface = nullptr;
    } out;
    webkit_web_view_get_snapshot(
        shell_->view(), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        [](GObject* view, GAsyncResult* result, gpointer data) {
            auto* out = static_cast<Out*>(data);
            // Any error is discarded here; a failed snapshot shows up as the null surface checked
            // below.
            out->surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
            out->done = true;
        },
        &out);
    ASSERT_TRUE(spin_until([&] { return out.done; }));
    ASSERT_NE(out.surface, nullptr);
    // The picture is written under build/screenshots in the repository so it can be looked at
    // after the run.
    fs::path shot = fs::path(QF_REPO_ROOT) / "build" / "screenshots";
    fs::create_directories(shot);
    EXPECT_EQ(cairo_surface_write_to_png(out.surface, (shot / "window.png").c_str()), CAIRO_STATUS_SUCCESS);
    // Not a blank window: the picture holds more than one colour.
    cairo_surface_flush(out.surface);
    unsigned char* px = cairo_image_surface_get_data(out.surface);
    int stride = cairo_image_surface_get_stride(out.surface), h = cairo_image_surface_get_height(out.surface);
    std::uint32_t first = *reinterpret_cast<std::uint32_t*>(px);
    bool varied = false;
    // The loop samples every seventh row and every seventh 32-bit word of each row. It stops at
    // the first pixel that differs from the top-left one.
    for (int y = 0; y < h && !varied; y += 7)
        for (int x = 0; x < stride / 4 && !varied; x += 7)
            varied = reinterpret_cast<std::uint32_t*>(px + y * stride)[x] != first;
    EXPECT_TRUE(varied);
    cairo_surface_destroy(out.surface);
}

// A window is maximised only when its width or its height is above the monitor's. Equal sizes stay
// as they are: 1920 × 1080 on a 1920 × 1080 monitor is false. A single extra row, as in 1440 ×
// 1081, is enough to make it true.
TEST(WindowFit, MaximisesOnlyWhenTheWindowIsLargerThanTheMonitor) {
    struct Case {
        const char* what;
        int w, h, mw, mh;
        bool maximise;
    };
    // Outer sizes include a small frame; physical pixels throughout.
    const Case cases[] = {
        {"1366 × 768 at 100 %", 1442, 937, 1366, 768, true},
        {"1920 × 1080 at 100 %", 1442, 937, 1920, 1080, false},
        {"1920 × 1080 at 150 %", 2163, 1405, 1920, 1080, true},
        {"exactly the monitor", 1920, 1080, 1920, 1080, false},
        {"one pixel too tall", 1440, 1081, 1920, 1080, true},
    };
    for (const auto& c : cases) EXPECT_EQ(window_should_maximise(c.w, c.h, c.mw, c.mh), c.maximise) << c.what;
}

TEST(Bridge, AnswersOnlyTheAppsOwnPageWithThisStartsWord) {
    struct Case {
        const char* given;
        const char* page;
        bool allowed;
    };
    const Case cases[] = {
        {"w0rd", "quillfern://app/index.html", true},
        {"w0rd", "quillfern://app/", true},
        {"w0rd", "quillfern://app", false},
        {"w0rd", "quillfern://apps/index.html", false},
        {"w0rd", "http://127.0.0.1/", false},
        {"w0rd", "about:blank", false},
        {"", "quillfern://app/index.html", false},
        {"w0rdw0rd", "quillfern://app/index.html", false},
    };
    for (const auto& c : cases) EXPECT_EQ(caller_allowed(c.given, "w0rd", c.page), c.allowed) << c.given << c.page;
    // Before the word is made nothing is allowed.
    EXPECT_FALSE(caller_allowed("", "", "quillfern://app/index.html"));
}

TEST(Navigation, StaysOnTheAppsOrigin) {
    const std::pair<const char*, bool> cases[] = {
        {"quillfern://app/index.html", true}, {"quillfern://app/x?y#z", true},  {"about:blank", true},
        {"quillfern://app", false},           {"quillfern://app.evil/", false}, {"https://example.com/", false},
        {"file:///etc/passwd", false},        {"quillfern://APP/", false},       {"data:text/html,hi", false},
    };
    for (const auto& [uri, ok] : cases) EXPECT_EQ(navigation_allowed(uri), ok) << uri;
}

// page_download accepts only blob: addresses whose origin is the app's, with a path after the
// slash.
TEST(Navigation, SavesOnlyThePagesOwnBlobs) {
    const std::pair<const char*, bool> cases[] = {
        {"blob:quillfern://app/1b2c-33", true},      {"blob:quillfern://app", false},
        {"blob:https://example.com/1b2c", false},   {"blob:quillfern://app.evil/1", false},
        {"quillfern://app/index.html", false},       {"blob:null/1b2c", false},
    };
    for (const auto& [uri, ok] : cases) {
        EXPECT_EQ(page_download(uri), ok) << uri;
        // A blob is saved, never shown in the window.
        if (std::string_view(uri).starts_with("blob:")) {
            EXPECT_FALSE(navigation_allowed(uri)) << uri;
        }
    }
}

} // namespace
} // namespace qf
