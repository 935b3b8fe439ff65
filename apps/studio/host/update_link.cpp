// The updater's requests on libcurl's easy interface: one blocking transfer
// per request on the calling worker thread. No redirects are followed, so the
// address checked is the address fetched.
#include "update_link.h"

#include "config.h"

#include <curl/curl.h>

#include <memory>

namespace qf {

namespace {

// One deleter overloaded for both curl resource kinds, so CurlPtr and ListPtr share a type;
// unique_ptr calls it only for non-null pointers.
struct CurlFree {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using CurlPtr = std::unique_ptr<CURL, CurlFree>;
using ListPtr = std::unique_ptr<curl_slist, CurlFree>;

// Applies to connection setup in both get and download, apart from get's whole-exchange limit.
constexpr long connect_limit_ms = 10'000;

bool curl_ready() {
    // The function-local static runs curl_global_init once, on the first call; a failure is
    // remembered, and every later prepare then fails.
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}

std::string user_agent() { return std::string(config::package_name) + "/" + config::version; }

// Keeps the handle, header list and error buffer alive together until curl_easy_perform returns,
// since curl holds pointers to the list and the buffer.
struct Transfer {
    CurlPtr handle{curl_easy_init()};
    ListPtr headers;
    char error[CURL_ERROR_SIZE] = {};

    // The reason for a failed transfer, as curl words it.
    std::string reason(CURLcode code) const {
        // curl fills the buffer only on some failures; when it stays empty, the generic text for
        // the code is used.
        return error[0] ? std::string(error) : std::string(curl_easy_strerror(code));
    }
};

// Sets the options shared by get and download; a caller adds its write callback and limits
// afterwards.
std::expected<void, std::string> prepare(Transfer& t, const std::string& url, bool https_only,
                                         const std::optional<std::filesystem::path>& ca_file) {
    // The handle is null when curl_easy_init failed.
    if (!curl_ready() || !t.handle) return std::unexpected(std::string("the HTTP client could not start"));
    CURL* c = t.handle.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, https_only ? "https" : "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    // Stops curl from using signals for timeouts, which matters because transfers run on worker
    // threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, connect_limit_ms);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, t.error);
    curl_easy_setopt(c, CURLOPT_USERAGENT, user_agent().c_str());
    if (ca_file) curl_easy_setopt(c, CURLOPT_CAINFO, ca_file->c_str());
    return {};
}

class CurlUpdateLink final : public UpdateLink {
  public:
    CurlUpdateLink(std::optional<std::filesystem::path> ca_file, std::function<std::optional<StationHere>()> here)
        : ca_file_(std::move(ca_file)), here_(std::move(here)) {}

    std::expected<SmallAnswer, std::string> get(const SmallGet& request) override {
        Transfer t;
        if (auto ready = prepare(t, request.url, request.https_only, ca_file_); !ready)
            return std::unexpected(ready.error());
        CURL* c = t.handle.get();

        struct Sink {
            std::string body;
            std::size_t limit;
            bool too_large = false;
        } sink{{}, request.limit};
        // The unary plus turns the captureless lambda into a plain function pointer, as curl's C
        // interface needs; noexcept keeps exceptions from crossing curl. Returning anything other
        // than n makes curl abort with a write error.
        auto write = +[](char* data, size_t size, size_t count, void* user) noexcept -> size_t {
            auto* s = static_cast<Sink*>(user);
            std::size_t n = size * count;
            // With the default limit of 1'000'000, a body of 999'000 and a piece of 2'000 gives
            // 1'001'000, so the piece is refused; a body exactly at the limit is kept.
            if (s->body.size() + n > s->limit) {
                s->too_large = true;
                return 0;
            }
            try {
                s->body.append(data, n);
            } catch (...) {
                return 0;
            }
            return n;
        };
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, write);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
        // Unlike download, get bounds the whole exchange, not only the connection.
        curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(request.time_limit.count()));
        if (request.bearer) {
            std::string auth = "Authorization: Bearer " + *request.bearer;
            t.headers.reset(curl_slist_append(nullptr, auth.c_str()));
            curl_easy_setopt(c, CURLOPT_HTTPHEADER, t.headers.get());
        }

        CURLcode code = curl_easy_perform(c);
        long status = 0;
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
        // Checked before the code, because the refusal makes curl report a write error; the
        // cut-off answer comes back with the status seen and an empty body.
        if (sink.too_large) return SmallAnswer{status, {}, true};
        if (code != CURLE_OK) return std::unexpected(t.reason(code));
        return SmallAnswer{status, std::move(sink.body), false};
    }

    std::expected<void, std::string> download(const StreamGet& request) override {
        Transfer t;
        if (auto ready = prepare(t, request.url, true, ca_file_); !ready) return std::unexpected(ready.error());
        CURL* c = t.handle.get();

        struct Sink {
            CURL* handle;
            const StreamGet& request;
            bool head_sent = false;
            bool stopped = false;

            // Sends the head at most once, lazily, from the first piece or after the transfer.
            bool head() {
                if (head_sent) return true;
                head_sent = true;
                long status = 0;
                curl_off_t length = -1;
                curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
                curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
                std::optional<std::uint64_t> total;
                // curl reports -1 when the server gave no Content-Length, which becomes none.
                if (length >= 0) total = static_cast<std::uint64_t>(length);
                return request.on_head(status, total);
            }
        } sink{c, request};
        auto write = +[](char* data, size_t size, size_t count, void* user) noexcept -> size_t {
            auto* s = static_cast<Sink*>(user);
            std::size_t n = size * count;
            try {
                if (!s->head() ||
                    !s->request.on_piece({reinterpret_cast<const std::uint8_t*>(data), n})) {
                    s->stopped = true;
                    return 0;
                }
            } catch (...) {
                s->stopped = true;
                return 0;
            }
            return n;
        };
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, write);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
        // A download may take long on a slow line, but not stall for ever.
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 60L);

        CURLcode code = curl_easy_perform(c);
        // Checked first, since a callback's refusal also surfaces from curl as a write error.
        if (sink.stopped) return std::unexpected(std::string(stopped_by_caller));
        if (code != CURLE_OK) return std::unexpected(t.reason(code));
        // An answer without a body still has a head.
        if (!sink.head()) return std::unexpected(std::string(stopped_by_caller));
        return {};
    }

    // here_ may be an empty function, which answers none.
    std::optional<StationHere> here() override { return here_ ? here_() : std::nullopt; }

  private:
    std::optional<std::filesystem::path> ca_file_;
    std::function<std::optional<StationHere>()> here_;
};

} // namespace

// The concrete class stays in the anonymous namespace; callers see only the UpdateLink interface.
std::shared_ptr<UpdateLink> make_curl_update_link(std::optional<std::filesystem::path> ca_file,
                                                  std::function<std::optional<StationHere>()> here) {
    return std::make_shared<CurlUpdateLink>(std::move(ca_file), std::move(here));
}

} // namespace qf
