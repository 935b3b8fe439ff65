#include "shell/gtk/gtk_shell.h"

#include "config.h"
#include "files/calendar.h"
#include "platform/user_dirs.h"
#include "shell/assets.h"
#include "shell/gtk/page_channel.h"

#include <gtk/gtk.h>
#include <nlohmann/json.hpp>
#include <sodium.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>

namespace qf {

namespace {

struct HeadersFree {
    void operator()(SoupMessageHeaders* headers) const { soup_message_headers_unref(headers); }
};
struct ScriptFree {
    void operator()(WebKitUserScript* script) const { webkit_user_script_unref(script); }
};

constexpr const char* bridge_header = "x-quillfern-bridge";

std::string page_url() { return std::string(config::origin) + "/" + config::window::page; }

std::string lower(std::string s) {
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

void finish(WebKitURISchemeRequest* request, int status, const char* reason, std::string body,
            std::string_view content_type, bool page) {
    // The body's bytes go to GLib, which frees them with the GBytes.
    auto owned = std::make_unique<std::string>(std::move(body));
    const std::string& text = *owned;
    glib::Bytes bytes(g_bytes_new_with_free_func(text.data(), text.size(),
                                                 [](gpointer p) { delete static_cast<std::string*>(p); },
                                                 owned.release()));
    auto size = static_cast<gint64>(g_bytes_get_size(bytes.get()));
    glib::Object<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
    glib::Object<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), size));
    webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status), reason);
    std::string type(content_type);
    webkit_uri_scheme_response_set_content_type(response.get(), type.c_str());
    std::unique_ptr<SoupMessageHeaders, HeadersFree> headers(soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE));
    soup_message_headers_append(headers.get(), "Content-Type", type.c_str());
    soup_message_headers_append(headers.get(), "Cache-Control", "no-store");
    soup_message_headers_append(headers.get(), "X-Content-Type-Options", "nosniff");
    if (page) soup_message_headers_append(headers.get(), "Content-Security-Policy", config::content_security_policy);
    webkit_uri_scheme_response_set_http_headers(response.get(), headers.release()); // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

std::string read_body(WebKitURISchemeRequest* request) {
    std::string body;
    glib::Object<GInputStream> in(webkit_uri_scheme_request_get_http_body(request));
    if (!in) return body;
    char buffer[65536];
    for (;;) {
        gssize n = g_input_stream_read(in.get(), buffer, sizeof buffer, nullptr, nullptr);
        if (n <= 0) break;
        body.append(buffer, static_cast<std::size_t>(n));
    }
    return body;
}

std::map<std::string, std::string> read_headers(WebKitURISchemeRequest* request) {
    std::map<std::string, std::string> out;
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    if (!headers) return out;
    soup_message_headers_foreach(
        headers,
        [](const char* name, const char* value, gpointer data) {
            (*static_cast<std::map<std::string, std::string>*>(data))[lower(name)] = value;
        },
        &out);
    return out;
}

} // namespace

bool window_should_maximise(int outer_width, int outer_height, int monitor_width, int monitor_height) {
    return outer_width > monitor_width || outer_height > monitor_height;
}

bool caller_allowed(std::string_view given_word, std::string_view bridge_word, std::string_view page_uri) {
    const std::string_view origin = config::origin;
    if (bridge_word.empty() || given_word != bridge_word) return false;
    return page_uri.size() > origin.size() && page_uri.starts_with(origin) && page_uri[origin.size()] == '/';
}

bool page_download(std::string_view uri) {
    // A file the page made for itself (a document it fetched to save): blob:quillfern://app/…
    const std::string_view origin = config::origin;
    constexpr std::string_view blob = "blob:";
    if (!uri.starts_with(blob)) return false;
    uri.remove_prefix(blob.size());
    return uri.size() > origin.size() && uri.starts_with(origin) && uri[origin.size()] == '/';
}

bool navigation_allowed(std::string_view uri) {
    const std::string_view origin = config::origin;
    if (uri.size() > origin.size() && uri.starts_with(origin) && uri[origin.size()] == '/') return true;
    // Frames the page makes for itself start out blank.
    return uri == "about:blank" || uri == "about:srcdoc";
}

struct GtkShell::Posted {
    std::mutex lock;
    std::deque<std::function<void()>> queue;
    bool scheduled = false;

    static gboolean drain(gpointer data) {
        auto& self = *static_cast<std::shared_ptr<Posted>*>(data);
        std::deque<std::function<void()>> work;
        {
            std::lock_guard g(self->lock);
            work.swap(self->queue);
            self->scheduled = false;
        }
        for (auto& w : work) {
            try {
                w();
            } catch (...) {
                // Work handed to the main thread reports its own failures.
            }
        }
        return G_SOURCE_REMOVE;
    }
    // The idle source owns its reference to the queue and lets it go when
    // the source is done.
    static void release(gpointer data) { delete static_cast<std::shared_ptr<Posted>*>(data); }
};

struct GtkShell::Impl {
    static void on_scheme(WebKitURISchemeRequest* request, gpointer data) {
        auto* shell = static_cast<GtkShell*>(data);
        try {
            handle(shell, request);
        } catch (const std::exception& e) {
            finish(request, 500, "Internal Server Error", e.what(), "text/plain; charset=utf-8", false);
        } catch (...) {
            finish(request, 500, "Internal Server Error", "the request failed", "text/plain; charset=utf-8", false);
        }
    }

    static void handle(GtkShell* shell, WebKitURISchemeRequest* request) {
        std::string path = webkit_uri_scheme_request_get_path(request);
        if (!path.starts_with(config::ipc_path)) {
            auto served = assets::serve(path);
            if (!served.asset) {
                finish(request, 404, "Not Found", "", "text/plain", false);
                return;
            }
            finish(request, 200, "OK", std::move(served.body), served.asset->content_type,
                   served.asset->content_type.starts_with("text/html"));
            return;
        }
        invoke(shell, request, path.substr(std::string_view(config::ipc_path).size()));
    }

    static void invoke(GtkShell* shell, WebKitURISchemeRequest* request, std::string name) {
        auto headers = read_headers(request);
        WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
        const char* page = view ? webkit_web_view_get_uri(view) : nullptr;
        const char* method = webkit_uri_scheme_request_get_http_method(request);
        // Only the app's own top-level page in our window may call the host:
        // the bridge word is given to the top frame alone, so a frame of
        // another origin cannot name it, and a page the window was somehow
        // sent to is refused by its address.
        auto word = headers.find(bridge_header);
        if (view != shell->view_ || !method || std::string_view(method) != "POST" || word == headers.end() ||
            !caller_allowed(word->second, shell->bridge_word_, page ? page : "")) {
            finish(request, 403, "Forbidden", "this page may not call the host", "text/plain; charset=utf-8", false);
            return;
        }
        if (!shell->host_) {
            finish(request, 503, "Service Unavailable", "the host is not ready", "text/plain; charset=utf-8", false);
            return;
        }

        Invoke call;
        call.name = std::move(name);
        call.payload = read_body(request);
        call.headers = std::move(headers);
        unsigned generation = shell->page_generation();
        call.open_channel = [shell, generation](std::uint32_t id) -> ChannelPtr {
            return make_page_channel(*shell, generation, id);
        };

        // The request stays alive until its answer is finished on the main
        // thread: the reference moves with the answer, and lets go there.
        // Should dispatch throw, the reference goes with the callback.
        dispatch(*shell->host_, std::move(call), [shell, held = glib::shared_ref(request)](Answer answer) mutable {
            shell->post([held = std::move(held), answer = std::move(answer)] {
                if (answer)
                    finish(held.get(), 200, "OK", answer_json(*answer), "application/json", false);
                else
                    finish(held.get(), 400, "Bad Request", answer.error(), "text/plain; charset=utf-8", false);
            });
        });
    }

    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer) {
        if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
            // Links to the outside go through open_link; the window opens no others.
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
            auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
            WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
            const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
            if (uri && page_download(uri)) {
                // The page saves a file of its own: it lands in Downloads, never in the window.
                webkit_policy_decision_download(decision);
                return TRUE;
            }
            if (!uri || !navigation_allowed(uri)) {
                webkit_policy_decision_ignore(decision);
                return TRUE;
            }
        }
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
            auto* resp = WEBKIT_RESPONSE_POLICY_DECISION(decision);
            const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(resp));
            if (!uri || !navigation_allowed(uri)) {
                webkit_policy_decision_ignore(decision);
                return TRUE;
            }
        }
        return FALSE;
    }

    static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

    // Downloads the page starts go to the Downloads folder under a name of
    // their own that no file has yet; a failure is told to the page.
    static void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
        g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
        g_signal_connect(download, "failed", G_CALLBACK(on_download_failed), nullptr);
    }

    static gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer) {
        auto path = reserve_download(suggested ? suggested : "", user_dirs_from_system());
        if (!path) {
            webkit_download_cancel(download);
            return TRUE;
        }
        g_object_set_data_full(G_OBJECT(download), "qf-path", g_strdup(path->c_str()), g_free);
        // The file is this download's own, made empty a moment ago.
        webkit_download_set_allow_overwrite(download, TRUE);
        gchar* uri = g_filename_to_uri(path->c_str(), nullptr, nullptr);
        if (uri) webkit_download_set_destination(download, uri);
        g_free(uri);
        return TRUE;
    }

    static void on_download_failed(WebKitDownload* download, GError*, gpointer) {
        if (auto* path = static_cast<const char*>(g_object_get_data(G_OBJECT(download), "qf-path"))) {
            struct stat st {};
            if (::stat(path, &st) == 0 && st.st_size == 0) ::unlink(path);
        }
        if (WebKitWebView* view = webkit_download_get_web_view(download))
            webkit_web_view_evaluate_javascript(
                view, "window.__quillfern_download_failed && window.__quillfern_download_failed()", -1, nullptr,
                nullptr, nullptr, nullptr, nullptr);
    }

    // A drop of files on the window: the shell asks for the text/uri-list
    // itself and hands the paths to the page instead of WebKit's own drop.
    static GdkAtom uri_list() { return gdk_atom_intern_static_string("text/uri-list"); }

    static gboolean on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time, gpointer data) {
        bool files = false;
        for (GList* t = gdk_drag_context_list_targets(context); t; t = t->next)
            files = files || GDK_POINTER_TO_ATOM(t->data) == uri_list();
        if (!files) return FALSE;
        static_cast<GtkShell*>(data)->drop_pending_ = true;
        gtk_drag_get_data(widget, context, uri_list(), time);
        return TRUE;
    }

    static void on_drag_data(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* selection,
                             guint, guint time, gpointer data) {
        auto* shell = static_cast<GtkShell*>(data);
        if (!shell->drop_pending_ || gtk_selection_data_get_target(selection) != uri_list()) return;
        shell->drop_pending_ = false;
        const gint length = gtk_selection_data_get_length(selection);
        const auto* bytes = reinterpret_cast<const char*>(gtk_selection_data_get_data(selection));
        shell->files_dropped(length > 0 && bytes ? std::string_view(bytes, static_cast<std::size_t>(length)) : "");
        gtk_drag_finish(context, TRUE, FALSE, time);
        g_signal_stop_emission_by_name(widget, "drag-data-received");
    }

    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        if (event == WEBKIT_LOAD_COMMITTED) static_cast<GtkShell*>(data)->generation_.fetch_add(1);
    }

    static WebKitWebView* on_automation_view(WebKitAutomationSession*, gpointer data) {
        return static_cast<GtkShell*>(data)->view_;
    }

    static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
        g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_view), data);
    }

    // The window-fit step: once the window is on screen, framed and placed
    // by the window manager, a window that would not fit on the monitor it
    // opened on is maximised. Before that the frame and the monitor are not
    // known yet.
    static gboolean on_mapped(GtkWidget* widget, GdkEvent*, gpointer data) {
        g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(&Impl::on_mapped), data);
        fit(static_cast<GtkShell*>(data));
        return FALSE;
    }

    static void fit(GtkShell* shell) {
        GdkWindow* gdk = gtk_widget_get_window(shell->window_.get());
        if (!gdk) return;
        GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_window_get_display(gdk), gdk);
        if (!monitor) return;
        GdkRectangle area{}, frame{};
        gdk_monitor_get_geometry(monitor, &area);
        gdk_window_get_frame_extents(gdk, &frame);
        // A window manager may already have shrunk a window that did not fit:
        // what counts is the size asked for with the frame put around it.
        int border_width = std::max(0, frame.width - gdk_window_get_width(gdk));
        int border_height = std::max(0, frame.height - gdk_window_get_height(gdk));
        int outer_width = std::max(frame.width, config::window::width + border_width);
        int outer_height = std::max(frame.height, config::window::height + border_height);
        // GDK gives the monitor and the frame in the same units (physical
        // pixels divided by the monitor's scale), so comparing them compares
        // physical pixels: a 1440-wide window on a monitor at twice the scale
        // is 2880 pixels wide against the monitor's own width.
        bool maximise = window_should_maximise(outer_width, outer_height, area.width, area.height);
        shell->fit_maximised_ = maximise;
        if (maximise) gtk_window_maximize(GTK_WINDOW(shell->window_.get()));
    }
};

void GtkShell::Destroy::operator()(GtkWidget* widget) const { gtk_widget_destroy(widget); }

GtkShell::GtkShell() : posted_(std::make_shared<Posted>()) {}

// The window goes before the context its view uses.
GtkShell::~GtkShell() { window_.reset(); }

std::expected<std::unique_ptr<GtkShell>, std::string> GtkShell::create(int* argc, char*** argv) {
    if (!gtk_init_check(argc, argv)) return std::unexpected(std::string("no display could be opened"));
    return std::unique_ptr<GtkShell>(new GtkShell());
}

void GtkShell::post(std::function<void()> work) {
    bool schedule = false;
    {
        std::lock_guard g(posted_->lock);
        posted_->queue.push_back(std::move(work));
        if (!posted_->scheduled) schedule = posted_->scheduled = true;
    }
    // At the default priority, not as an idle task: while the page loads the
    // loop is never idle, and a command's answer would wait behind the whole
    // load (the first screen waits for `station_info`).
    if (schedule)
        g_idle_add_full(G_PRIORITY_DEFAULT, &Posted::drain, new std::shared_ptr<Posted>(posted_), &Posted::release);
}

void GtkShell::set_title(const std::string& title) {
    if (window_) gtk_window_set_title(GTK_WINDOW(window_.get()), title.c_str());
}

std::expected<void, std::string> GtkShell::open(Host& host) {
    host_ = &host;

    // The page's own storage lives in the app's data folder.
    const char* data_home = g_get_user_data_dir();
    const char* cache_home = g_get_user_cache_dir();
    std::string data_dir = std::string(data_home) + "/" + config::app_id + "/webview";
    std::string cache_dir = std::string(cache_home) + "/" + config::app_id + "/webview";
    glib::Object<WebKitWebsiteDataManager> data(webkit_website_data_manager_new(
        "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr));
    context_.reset(webkit_web_context_new_with_website_data_manager(data.get()));
    if (!context_) return std::unexpected(std::string("the web view could not be set up"));

    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_.get());
    webkit_security_manager_register_uri_scheme_as_secure(security, config::scheme);
    webkit_web_context_register_uri_scheme(context_.get(), config::scheme, &Impl::on_scheme, this, nullptr);
    g_signal_connect(context_.get(), "download-started", G_CALLBACK(Impl::on_download_started), this);

    // Automation only when WebKitWebDriver started us (it sets this).
    bool automated = std::getenv("WEBKIT_INSPECTOR_SERVER") != nullptr;
    if (automated) {
        webkit_web_context_set_automation_allowed(context_.get(), TRUE);
        g_signal_connect(context_.get(), "automation-started", G_CALLBACK(Impl::on_automation_started), this);
    }

    glib::Object<WebKitSettings> settings(webkit_settings_new());
    webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), FALSE);
    bool inspector = false;
#ifdef QF_DEVELOPER
    inspector = std::getenv("QUILLFERN_INSPECTOR") != nullptr;
#endif
    webkit_settings_set_enable_developer_extras(settings.get(), inspector);
    if (std::getenv("QUILLFERN_CONSOLE"))
        webkit_settings_set_enable_write_console_messages_to_stdout(settings.get(), TRUE);

    // The bridge word: random for each start, handed to the top frame only.
    if (sodium_init() < 0) return std::unexpected(std::string("no source of random numbers"));
    unsigned char random[24];
    randombytes_buf(random, sizeof random);
    bridge_word_.clear();
    for (unsigned char b : random) {
        static const char hex[] = "0123456789abcdef";
        bridge_word_ += hex[b >> 4];
        bridge_word_ += hex[b & 15];
    }
    glib::Object<WebKitUserContentManager> content(webkit_user_content_manager_new());
    std::string boot = "Object.defineProperty(window,'__quillfern_bridge',{value:'" + bridge_word_ +
                       "',writable:false,configurable:false});";
    std::unique_ptr<WebKitUserScript, ScriptFree> script(
        webkit_user_script_new(boot.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    webkit_user_content_manager_add_script(content.get(), script.get());

    // A new view is a floating reference, which the window takes when the
    // view is added to it.
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(), "settings",
                                         settings.get(), "user-content-manager", content.get(),
                                         "is-controlled-by-automation", automated ? TRUE : FALSE, nullptr));
    g_signal_connect(view_, "decide-policy", G_CALLBACK(Impl::on_decide_policy), this);
    g_signal_connect(view_, "create", G_CALLBACK(Impl::on_create), this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(Impl::on_load_changed), this);
    g_signal_connect(view_, "drag-drop", G_CALLBACK(Impl::on_drag_drop), this);
    g_signal_connect(view_, "drag-data-received", G_CALLBACK(Impl::on_drag_data), this);

    window_.reset(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    GtkWindow* window = GTK_WINDOW(window_.get());
    gtk_window_set_title(window, config::window::title);
    gtk_window_set_role(window, config::window::label);
    gtk_window_set_default_size(window, config::window::width, config::window::height);
    GdkGeometry hints{};
    hints.min_width = config::window::min_width;
    hints.min_height = config::window::min_height;
    gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
    if (const auto* icon = assets::find("/app-icon.png")) {
        std::string png = assets::expand(*icon);
        glib::Object<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
        if (gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(png.data()), png.size(), nullptr) &&
            gdk_pixbuf_loader_close(loader.get(), nullptr)) {
            if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get())) gtk_window_set_icon(window, pixbuf);
        }
    }
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view_));
    g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                         // GTK has destroyed the window (and the view in it).
                         auto* shell = static_cast<GtkShell*>(data);
                         (void)shell->window_.release();
                         shell->view_ = nullptr;
                         if (gtk_main_level() > 0) gtk_main_quit();
                     }),
                     this);

    g_signal_connect(window, "map-event", G_CALLBACK(Impl::on_mapped), this);
    webkit_web_view_load_uri(view_, page_url().c_str());
    gtk_widget_show_all(GTK_WIDGET(window));
    return {};
}

void GtkShell::run() { gtk_main(); }

std::vector<std::string> dropped_paths(std::string_view uri_list) {
    std::vector<std::string> paths;
    std::size_t at = 0;
    while (at < uri_list.size()) {
        std::size_t end = uri_list.find('\n', at);
        if (end == std::string_view::npos) end = uri_list.size();
        std::string line(uri_list.substr(at, end - at));
        at = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (line.empty() || line.front() == '#') continue;
        glib::Chars path(g_filename_from_uri(line.c_str(), nullptr, nullptr));
        if (path) paths.emplace_back(path.get());
    }
    return paths;
}

std::string drop_script(const std::vector<std::string>& paths) {
    std::string list = nlohmann::json(paths).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return "window.__quillfern_dropped && window.__quillfern_dropped(" + list + ")";
}

void GtkShell::files_dropped(std::string_view uri_list) {
    if (!view_) return;
    std::string script = drop_script(dropped_paths(uri_list));
    webkit_web_view_evaluate_javascript(view_, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
}

} // namespace qf
