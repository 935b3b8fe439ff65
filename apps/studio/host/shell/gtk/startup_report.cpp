/*
 * Measures the time from program start to the first drawn frame with the interface mounted. Arming
 * connects a load-changed handler that carries a heap Report. When the load finishes, the handler
 * disconnects itself and runs an async script, and its completion prints the elapsed milliseconds
 * and ends the process.
 */
#include "shell/gtk/startup_report.h"

#include "platform/glib_ptr.h"
#include "shell/gtk/gtk_shell.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>

namespace qf {

namespace {

// Passed as raw signal data, then as the async call's data; drawn frees it.
struct Report {
    std::chrono::steady_clock::time_point started;
};

// Resolves after the interface has mounted and two frames have been drawn.
constexpr const char* first_frame = R"(
  return await new Promise((done) => {
    const check = () => {
      if (document.querySelector('#app')?.childElementCount > 0)
        requestAnimationFrame(() => requestAnimationFrame(() => done(true)));
      else setTimeout(check, 5);
    };
    check();
  });)";

void drawn(GObject* view, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Report> report(static_cast<Report*>(data));
    GError* raw = nullptr;
    glib::Object<JSCValue> value(
        webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &raw));
    glib::Error error(raw);
    // Measured on completion, so it includes the two animation frames the script waits for.
    auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - report->started).count();
    if (error) {
        std::fprintf(stderr, "startup report: %s\n", error->message);
        // A script failure ends the run with status 1.
        std::exit(1);
    }
    std::printf("first frame %.1f ms\n", ms);
    std::fflush(stdout);
    // _Exit skips exit handlers and stdio flushing, hence the explicit flush first.
    std::_Exit(0);
}

void loaded(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    // Earlier load events leave the handler connected.
    if (event != WEBKIT_LOAD_FINISHED) return;
    // Disconnected so a later load cannot reuse the report that drawn now owns.
    g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(loaded), data);
    webkit_web_view_call_async_javascript_function(view, first_frame, -1, nullptr, nullptr, nullptr, nullptr, drawn,
                                                   data);
}

} // namespace

bool arm_startup_report(GtkShell& shell, std::chrono::steady_clock::time_point started) {
    // Nothing is allocated or connected when there is no view yet.
    if (!std::getenv("QUILLFERN_STARTUP_REPORT") || !shell.view()) return false;
    // The report goes with the load handler to the script call, whose
    // completion owns it.
    auto report = std::make_unique<Report>(Report{started});
    g_signal_connect(shell.view(), "load-changed", G_CALLBACK(loaded), report.release());
    return true;
}

} // namespace qf
