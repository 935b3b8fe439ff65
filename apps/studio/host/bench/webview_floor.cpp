// The floor for the start-up figure: a bare GTK window with a WebKit view
// that loads a one-line page and reports its first drawn frame the same way
// the program does. The program's start-up is read against this.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {
std::chrono::steady_clock::time_point started;

void drawn(GObject* view, GAsyncResult* result, gpointer) {
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
    if (error) std::exit(1);
    g_object_unref(value);
    std::printf("first frame %.1f ms\n",
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
    std::fflush(stdout);
    std::_Exit(0);
}

void loaded(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
    if (event != WEBKIT_LOAD_FINISHED) return;
    webkit_web_view_call_async_javascript_function(
        view, "return await new Promise(d => requestAnimationFrame(() => requestAnimationFrame(() => d(true))))", -1,
        nullptr, nullptr, nullptr, nullptr, drawn, nullptr);
}
} // namespace

int main(int argc, char** argv) {
    started = std::chrono::steady_clock::now();
    if (!gtk_init_check(&argc, &argv)) return 1;
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1440, 900);
    GtkWidget* view = webkit_web_view_new();
    g_signal_connect(view, "load-changed", G_CALLBACK(loaded), nullptr);
    gtk_container_add(GTK_CONTAINER(window), view);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), "<!doctype html><div id=app><p>Quillfern</p></div>", nullptr);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
