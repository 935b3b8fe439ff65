// The key store on the Secret Service (GNOME Keyring, KWallet...) through
// libsecret.
#include "platform/keychain.h"

#include "platform/glib_ptr.h"

#include <libsecret/secret.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

namespace qf {

namespace {

const char* const not_found = "No matching entry found in secure storage";
const char* const too_slow = "The Secret Service did not answer in time";
const char* const no_bus = "No D-Bus session bus to reach the Secret Service";

// Lookups match on the attributes only, so an item is found whatever schema
// name wrote it.
const SecretSchema* schema() {
    static const SecretSchema value = {
        "app.quillfern.studio.StationKey",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
    };
    return &value;
}

using Attributes = glib::HashTable;

// The table borrows account's text: keep the string alive while it is used.
Attributes attributes(const std::string& account) {
    Attributes table(g_hash_table_new(g_str_hash, g_str_equal));
    g_hash_table_insert(table.get(), const_cast<char*>("service"),
                        const_cast<char*>(keychain_service));
    g_hash_table_insert(table.get(), const_cast<char*>("account"),
                        const_cast<char*>(account.c_str()));
    return table;
}

struct PasswordFree {
    void operator()(gchar* password) const { secret_password_free(password); }
};
using Password = std::unique_ptr<gchar, PasswordFree>;

// GLib would autolaunch a session bus when none is named, and the keyring
// that bus then starts waits on an unlock prompt nobody can see. With no bus
// named, there is no Secret Service to talk to.
bool session_bus_named() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address != nullptr) return address[0] != '\0';
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || runtime[0] == '\0') return false;
    std::error_code ignored;
    return std::filesystem::exists(std::filesystem::path(runtime) / "bus", ignored);
}

// Runs body on a thread of its own and waits for its answer until the time
// limit. When the limit passes, the body's cancellable is cancelled and the
// caller goes on without it: libsecret honours a cancel, but after one it can
// still wait a long while (a dismissed unlock prompt waits on the prompter),
// and the window must not wait with it. The late body finishes on its own
// thread and frees what it shares with the caller.
template <class T>
std::optional<T> bounded(std::chrono::milliseconds limit, std::function<T(GCancellable*)> body) {
    struct Job {
        std::mutex lock;
        std::condition_variable finished;
        std::optional<T> answer;
        glib::Object<GCancellable> cancellable{g_cancellable_new()};
    };
    auto job = std::make_shared<Job>();
    try {
        std::thread([job, body = std::move(body)] {
            T answer = body(job->cancellable.get());
            std::lock_guard hold(job->lock);
            job->answer = std::move(answer);
            job->finished.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return std::nullopt; // no thread, no answer: the same as no answer in time
    }
    std::unique_lock hold(job->lock);
    if (!job->finished.wait_for(hold, limit, [&] { return job->answer.has_value(); })) {
        g_cancellable_cancel(job->cancellable.get());
        return std::nullopt;
    }
    return std::move(job->answer);
}

// The secret under account, or the store's description of why there is none.
std::expected<std::string, std::string> lookup(const std::string& account,
                                               GCancellable* cancellable) {
    Attributes query = attributes(account);
    GError* raw = nullptr;
    Password password(secret_password_lookupv_sync(schema(), query.get(), cancellable, &raw));
    glib::Error error(raw);
    // Only the time limit cancels.
    if (error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED))
        return std::unexpected(std::string(too_slow));
    if (error) return std::unexpected(std::string(error->message));
    // A secret that is not UTF-8 text also comes back empty-handed.
    if (!password) return std::unexpected(std::string(not_found));
    return std::string(password.get());
}

} // namespace

// The store's C interface ends an account at its first NUL, so "https://a"
// and "https://a" followed by a NUL would name one entry, and forgetting one
// station would delete the other's key. Such an account is not the store's:
// set answers no (the shelf keeps the key in a file), get finds nothing, and
// erase touches nothing.
namespace {
bool whole_account(const std::string& account) { return account.find('\0') == std::string::npos; }
} // namespace

bool Keychain::set(const std::string& account, const std::string& secret) {
    if (!session_bus_named() || !whole_account(account)) return false;
    // A secret with a NUL in it would be cut short by the C interface.
    if (secret.find('\0') != std::string::npos) return false;
    std::function<bool(GCancellable*)> body = [account, secret](GCancellable* cancellable) {
        Attributes item = attributes(account);
        std::string label = account + "." + keychain_service;
        GError* raw = nullptr;
        bool stored = secret_password_storev_sync(schema(), item.get(), SECRET_COLLECTION_DEFAULT,
                                                  label.c_str(), secret.c_str(), cancellable, &raw);
        glib::Error ignored(raw);
        if (!stored) return false;
        auto back = lookup(account, cancellable);
        return back && *back == secret;
    };
    return bounded(time_limit_, std::move(body)).value_or(false);
}

std::expected<std::string, std::string> Keychain::get(const std::string& account) {
    const std::string prefix = "the station's key is not in the keychain: ";
    if (!session_bus_named()) return std::unexpected(prefix + no_bus);
    if (!whole_account(account)) return std::unexpected(prefix + not_found);
    std::function<std::expected<std::string, std::string>(GCancellable*)> body =
        [account](GCancellable* cancellable) { return lookup(account, cancellable); };
    auto secret =
        bounded(time_limit_, std::move(body)).value_or(std::unexpected(std::string(too_slow)));
    if (!secret) return std::unexpected(prefix + secret.error());
    return secret;
}

void Keychain::erase(const std::string& account) {
    if (!session_bus_named() || !whole_account(account)) return;
    std::function<bool(GCancellable*)> body = [account](GCancellable* cancellable) {
        Attributes item = attributes(account);
        GError* raw = nullptr;
        bool cleared = secret_password_clearv_sync(schema(), item.get(), cancellable, &raw);
        glib::Error ignored(raw);
        return cleared;
    };
    bounded(time_limit_, std::move(body));
}

} // namespace qf
