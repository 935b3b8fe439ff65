// The desktop shell on GTK 3 and WebKitGTK 4.1: the one window, the embedded
// page served from our own scheme, the bridge for host commands, and channels
// from host to page.
#pragma once

#include "commands/commands.h"
#include "platform/glib_ptr.h"
#include "shell/shell.h"

#include <atomic>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitWebContext WebKitWebContext;

namespace qf {

// Whether a window of outer size (frame included) should be maximised on a
// monitor of the given size, both in the same units. A window exactly as
// large as the monitor keeps its size.
bool window_should_maximise(int outer_width, int outer_height, int monitor_width, int monitor_height);

// Whether the bridge answers a caller: it names this start's bridge word, which
// only the window's top-level page is given, and the window shows the app's
// own page.
bool caller_allowed(std::string_view given_word, std::string_view bridge_word, std::string_view page_uri);

// Whether the window may show this address: only the app's own pages.
bool navigation_allowed(std::string_view uri);
// A blob: address of the page's own origin, which the window saves as a download.
bool page_download(std::string_view uri);

// The local files of a text/uri-list (RFC 2483) as paths: one address a
// line, comments and addresses of other kinds left out.
std::vector<std::string> dropped_paths(std::string_view uri_list);
// The script that hands the page the paths dropped on the window.
std::string drop_script(const std::vector<std::string>& paths);

class GtkShell final : public Shell {
  public:
    // Initialises GTK; fails with GTK's word when there is no display.
    static std::expected<std::unique_ptr<GtkShell>, std::string> create(int* argc, char*** argv);
    ~GtkShell() override;

    void post(std::function<void()> work) override;
    void set_title(const std::string& title) override;

    // Creates window "main" on the embedded page; once the window is on
    // screen it is fitted to its monitor (the window-fit step). The host must
    // outlive the shell.
    std::expected<void, std::string> open(Host& host);
    // What the window-fit step chose: true when it maximised the window;
    // none until the step has run (the window is not on screen yet).
    std::optional<bool> fit_maximised() const { return fit_maximised_; }
    // Runs the event loop until the window is closed.
    void run();

    WebKitWebView* view() const { return view_; }
    GtkWidget* window() const { return window_.get(); }
    // Changes whenever the window commits a new page; channels belong to one.
    unsigned page_generation() const { return generation_.load(); }
    // Files dropped on the window, as the text/uri-list the drop carried: the
    // page hears their paths as channel messages arrive (main thread only).
    void files_dropped(std::string_view uri_list);

    struct Impl;

  private:
    GtkShell();

    // The window is a top-level widget, which GTK holds until it is
    // destroyed: by the user closing it (then the destroy handler lets go
    // of it) or by this shell going.
    struct Destroy {
        void operator()(GtkWidget* widget) const;
    };

    Host* host_ = nullptr;
    glib::Object<WebKitWebContext> context_;
    std::unique_ptr<GtkWidget, Destroy> window_;
    WebKitWebView* view_ = nullptr; // the window's child, which the window holds
    std::atomic<unsigned> generation_{0};
    std::string bridge_word_;
    std::optional<bool> fit_maximised_;
    // A drop of files is under way: the text/uri-list asked for is the drop's.
    bool drop_pending_ = false;

    struct Posted;
    std::shared_ptr<Posted> posted_;
};

} // namespace qf
