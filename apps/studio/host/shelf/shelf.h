// shelf/ owns the station shelf: its documents and text rules (book.cpp) and
// its operations, files, lock and migration (shelf.cpp). The key store it
// keeps keys in is a platform service (platform/keychain.h).
//
// The station shelf: the stations this computer is connected to, the one
// that is current, and where each station's key is kept. It lives in
// stations.json in the settings folder, beside a folder of key files; the
// keys themselves normally sit in the system's credential store.
//
// There is no cache: every operation reads the document, changes it and
// writes it back whole before it returns.
#pragma once

#include "platform/keychain.h"
#include "text.h"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qf {

// Where a station's key is kept.
enum class Kept { keychain, file };

// "keychain" or "file", as written in the documents.
const char* kept_name(Kept kept);

// One configured station.
struct Station {
    std::string id;  // "s1", "s2"...; never reused on this computer
    std::string url; // the cleaned address; also the key's account in the key store
    std::optional<std::string> label;   // the user's own name for it
    std::optional<std::string> name;    // the station's name, as the station reports it
    std::optional<std::string> who;     // who this computer is signed in as
    std::optional<std::string> version; // the station server's version
    std::optional<Kept> kept;           // none: signed out, no key held
    bool operator==(const Station&) const = default;
};

// The shelf document.
struct Book {
    std::uint32_t next = 0; // the number of the next new id; 0 means 1
    std::optional<std::string> current;
    std::vector<Station> stations; // in the order they were added

    const Station* find(std::string_view id) const;
    Station* find(std::string_view id);
    // The current station; none when current is unset or names no station.
    const Station* current_station() const;
    bool operator==(const Book&) const = default;
};

// The older single-station document, read once to migrate it.
struct Legacy {
    std::string url;
    Kept kept;
};

// The documents. Reading is lenient about missing and unknown members but
// refuses a member given twice or a value of the wrong type; the failure
// text says what was wrong (the shelf never shows it to anyone).
std::expected<Book, std::string> read_book(std::string_view text);
std::expected<Legacy, std::string> read_legacy(std::string_view text);
// The stored form: members in order, two-space indentation, nulls written out.
std::string write_book(const Book& book);
// A station as the interface receives it: all seven members, in order.
nlohmann::ordered_json station_json(const Station& station);

// The shelf's operations trim and collapse white space and count
// characters by the rules of text.h.
inline constexpr std::size_t label_limit = 60;
inline constexpr std::size_t note_limit = 120;

// What keep answers: the station as kept, and whether it is now current.
struct KeptStation {
    Station station;
    bool current = false;
};

// A station as it was before its key was dropped, with that key.
struct StationKey {
    Station station;
    std::string key;
};

// What sign_out and remove answer: the new book, and the station with the
// key it had (none when it had no readable key), so the caller can end its
// session on the station server.
struct Dropped {
    Book book;
    std::optional<StationKey> had;
};

// A stored or given station address as the address rules clean it; none when
// it is no longer acceptable. Two spellings that clean alike are one station.
using AddressCheck = std::function<std::optional<std::string>(std::string_view address)>;

// Called while a key file is written, after its temporary file is opened and
// before a byte goes in: tests hold the process there to kill it. Unset in
// the program.
inline void (*key_write_hook)() = nullptr;

// The file of a station's key: <folder>/keys/<id>.key.
std::filesystem::path key_file(const std::filesystem::path& folder, std::string_view id);

// Whether a request that names the station id sent still belongs to the
// window's station (current).
std::expected<void, std::string> same_station(std::optional<std::string_view> sent,
                                              std::optional<std::string_view> current);

// The handle every operation runs through. Callers in this process
// serialise their access with the shelf lock of StationLink; in addition each
// operation holds an advisory lock on stations.lock in the settings folder,
// so two running copies of the program never interleave their
// read-change-write cycles or write the same temporary file at once.
class Shelf {
  public:
    Shelf(std::filesystem::path folder, KeyStore& keys, AddressCheck allowed);

    const std::filesystem::path& folder() const { return folder_; }

    // Never fails: an unreadable or unparsable document reads as empty. With
    // no document at all, the older single-station form is migrated once.
    Book load();
    std::expected<void, std::string> store(const Book& book);

    // Keeps the key for the address, adding the station when it is new. A
    // station stored under another spelling of the same address (white space
    // kept by an earlier program) is that station: it takes the address's
    // clean spelling, and its key moves with it.
    std::expected<KeptStation, std::string> keep(std::string_view address, std::string_view key);
    // Records what the interface learned about the current station.
    std::expected<Book, std::string> note(std::string_view id,
                                          const std::optional<std::string>& name,
                                          const std::optional<std::string>& who,
                                          const std::optional<std::string>& version);
    std::expected<Book, std::string> rename(std::string_view id, std::string_view label);
    std::expected<Book, std::string> switch_to(std::string_view id);
    std::expected<Dropped, std::string> sign_out(std::string_view id);
    std::expected<Dropped, std::string> remove(std::string_view id);
    std::expected<std::string, std::string> key_of(const Station& station);

  private:
    Book load_unlocked();
    Book migrate();
    std::expected<void, std::string> store_unlocked(const Book& book);
    std::expected<Dropped, std::string> sign_out_unlocked(std::string_view id);

    std::filesystem::path folder_;
    KeyStore& keys_;
    AddressCheck allowed_;
};

} // namespace qf
