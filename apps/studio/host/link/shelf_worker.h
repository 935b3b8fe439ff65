// The shelf worker: every read or change of the shelf runs on a fresh
// operating-system thread of its own, under the one shelf lock. The main
// thread and the runtime's workers never hold that lock; they wait for the
// worker, holding nothing, and no other lock is taken while it is held.
#pragma once

#include "link/station_link.h"
#include "shelf/shelf.h"

#include <cstdio>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace qf {

// A stored or given address as the address rules clean it; none when it no
// longer passes them.
std::optional<std::string> allowed(std::string_view address);

template <class T>
std::expected<T, std::string> with_shelf(StationLink& link,
                                         const std::function<std::expected<T, std::string>(Shelf&)>& body) {
    std::expected<T, std::string> result{std::unexpect, std::string()};
    std::thread worker([&] {
        // The folder is found on this thread too: the system's folder lookup
        // and the key store may both be slow.
        auto folder = link.settings_folder();
        if (!folder) {
            result = std::unexpected("no folder for the app's settings: " + folder.error());
            return;
        }
        try {
            std::lock_guard hold(link.shelf_lock);
            Shelf shelf(*folder, link.keys(), allowed);
            result = body(shelf);
        } catch (const std::exception& e) {
            // The lock is released on the way out, so the next access finds
            // the shelf as the files say; the window goes on.
            result = std::unexpected(std::string("the keychain thread: ") + e.what());
        } catch (...) {
            result = std::unexpected(std::string("the keychain thread"));
        }
    });
    worker.join();
    return result;
}

} // namespace qf
