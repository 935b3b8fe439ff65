// The shelf's operations, its files, and the migration from the older
// single-station form.
#include "shelf/shelf.h"

#include "platform/file_io.h"

#include <system_error>

namespace qf {

namespace fs = std::filesystem;

namespace {

const char* const book_file = "stations.json";
const char* const book_tmp = "stations.json.tmp";
const char* const lock_file = "stations.lock";
const char* const legacy_file = "station.json";
const char* const legacy_last = "last-station.txt";
const char* const legacy_key = "station.key";

const char* const not_listed = "That station is not in the list.";

// Holds the advisory lock that every copy of the program takes around a
// read-change-write of the shelf. Without it two processes write the same
// stations.json.tmp at once, and one can move the other's half-written text
// into place; they would also lose each other's changes.
//
// The lock is a courtesy between processes, not a condition of working: when
// the lock file cannot be opened the operation goes on, and fails with its
// own words if the folder really cannot be written.
class ShelfLock {
  public:
    ShelfLock(const fs::path& folder, bool create_folder) {
        std::error_code ignored;
        if (create_folder) fs::create_directories(folder, ignored);
        if (fs::is_directory(folder, ignored)) lock_.emplace(folder / lock_file);
    }

  private:
    std::optional<platform::FileLock> lock_;
};

// A station id from the document becomes part of a file name; one that could
// lead outside the keys folder (a hand-edited or damaged document) gets no
// key file at all.
std::optional<fs::path> key_path(const fs::path& folder, std::string_view id) {
    if (id.find('/') != std::string_view::npos || id.find('\0') != std::string_view::npos)
        return std::nullopt;
    return key_file(folder, id);
}

// Key files hold keys in the clear, so only their owner may enter the folder.
std::error_code make_keys_folder(const fs::path& folder) {
    std::error_code error;
    fs::create_directories(folder / "keys", error);
    if (error) return error;
    fs::permissions(folder / "keys", fs::perms::owner_all, error);
    return {};
}

fs::path temporary(const fs::path& path) { return path.string() + ".tmp"; }

void delete_key_file(const fs::path& folder, std::string_view id) {
    std::error_code ignored;
    if (auto path = key_path(folder, id)) fs::remove(*path, ignored);
}

// A key file's temporary left by a copy that died while writing it holds part
// of a key; under the shelf's lock no other copy is writing one, so it goes.
void sweep_key_temporaries(const fs::path& folder) {
    std::error_code error;
    for (fs::directory_iterator it(folder / "keys", error), end; !error && it != end; it.increment(error)) {
        std::error_code ignored;
        if (it->path().extension() == ".tmp") fs::remove(it->path(), ignored);
    }
}

// The book a document holds; one that cannot be read is an empty shelf.
Book opened(std::string_view text, const AddressCheck& allowed) {
    Book book = read_book(text).value_or(Book{});
    if (const Station* current = book.current_station(); current != nullptr && !allowed(current->url))
        book.current.reset();
    return book;
}

} // namespace

fs::path key_file(const fs::path& folder, std::string_view id) {
    return folder / "keys" / (std::string(id) + ".key");
}

std::expected<void, std::string> same_station(std::optional<std::string_view> sent,
                                              std::optional<std::string_view> current) {
    if (!sent) return std::unexpected(std::string("The request names no station."));
    if (sent != current)
        return std::unexpected(std::string("This window has moved to another station."));
    return {};
}

Shelf::Shelf(fs::path folder, KeyStore& keys, AddressCheck allowed)
    : folder_(std::move(folder)), keys_(keys), allowed_(std::move(allowed)) {}

Book Shelf::load() {
    // The document is replaced whole by a rename, so reading it needs no
    // lock; only a migration, which writes, does.
    if (auto text = platform::read_file(folder_ / book_file)) return opened(*text, allowed_);
    ShelfLock lock(folder_, false);
    return load_unlocked(); // reads again: another copy may have just migrated
}

Book Shelf::load_unlocked() {
    auto text = platform::read_file(folder_ / book_file);
    if (!text) return migrate();
    return opened(*text, allowed_);
}

Book Shelf::migrate() {
    std::optional<Legacy> legacy;
    if (auto text = platform::read_file(folder_ / legacy_file)) {
        if (auto read = read_legacy(*text); read && allowed_(read->url)) legacy = std::move(*read);
    }
    std::optional<std::string> last;
    if (auto text = platform::read_file(folder_ / legacy_last)) {
        if (auto address = allowed_(trim_white_space(*text))) last = std::move(*address);
    }

    Station station{.id = "s1"};
    if (legacy) {
        station.url = legacy->url;
        if (legacy->kept == Kept::keychain) {
            station.kept = Kept::keychain;
        } else {
            fs::path target = key_file(folder_, station.id);
            std::error_code ignored;
            bool moved = false;
            if (!make_keys_folder(folder_)) {
                std::error_code renamed;
                fs::rename(folder_ / legacy_key, target, renamed);
                moved = !renamed;
            }
            if (moved || fs::exists(target, ignored)) {
                fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write, ignored);
                station.kept = Kept::file;
            }
        }
    } else if (last) {
        station.url = *last;
    } else {
        return Book{};
    }

    Book book{.next = 2, .current = station.id, .stations = {station}};
    // A failed write is not reported: the book is still right for this call,
    // and the older files are still there to migrate from next time.
    std::error_code ignored;
    if (store_unlocked(book)) fs::remove(folder_ / legacy_file, ignored);
    return book;
}

std::expected<void, std::string> Shelf::store(const Book& book) {
    ShelfLock lock(folder_, true);
    return store_unlocked(book);
}

std::expected<void, std::string> Shelf::store_unlocked(const Book& book) {
    std::error_code error;
    fs::create_directories(folder_, error);
    if (error) return std::unexpected(error.message());
    if (error = platform::replace_file(folder_ / book_file, folder_ / book_tmp, write_book(book), 0644); error)
        return std::unexpected("the list of stations could not be written: " + error.message());
    return {};
}

std::expected<KeptStation, std::string> Shelf::keep(std::string_view address,
                                                    std::string_view key) {
    if (key.empty()) return std::unexpected(std::string("The key is empty."));
    ShelfLock lock(folder_, true);
    Book book = load_unlocked();

    Station* station = nullptr;
    for (Station& known : book.stations)
        if (known.url == address) station = &known;
    // The same address under an older spelling (an earlier program kept white
    // space the rules now drop): the station takes the clean one, and its key
    // leaves the old spelling's entry once the new key is kept.
    std::optional<std::string> old_spelling;
    for (Station& known : book.stations) {
        if (station != nullptr) break;
        if (auto cleaned = allowed_(known.url); cleaned && *cleaned == address) {
            old_spelling = known.url;
            known.url = std::string(address);
            station = &known;
        }
    }
    if (station == nullptr) {
        std::uint32_t n = book.next == 0 ? 1 : book.next;
        // A document edited by hand (or one missing its next) can name an id
        // that next would hand out again; two stations with one id would
        // share one key file.
        while (book.find("s" + std::to_string(n)) != nullptr)
            ++n;
        book.next = n + 1;
        book.stations.push_back(
            Station{.id = "s" + std::to_string(n), .url = std::string(address)});
        station = &book.stations.back();
    }

    Kept kept = Kept::keychain;
    if (keys_.set(station->url, std::string(key))) {
        delete_key_file(folder_, station->id);
    } else {
        kept = Kept::file;
        if (std::error_code error = make_keys_folder(folder_))
            return std::unexpected(error.message());
        sweep_key_temporaries(folder_);
        // Written beside its place and renamed over it: a kill half-way
        // leaves the old key or the new one, never an empty file that
        // stations.json says holds the key.
        auto path = key_path(folder_, station->id);
        std::error_code error = path ? platform::replace_file(*path, temporary(*path), key, 0600, key_write_hook)
                                     : std::make_error_code(std::errc::invalid_argument);
        if (error) return std::unexpected("the key could not be kept: " + error.message());
    }
    if (old_spelling) keys_.erase(*old_spelling);

    const Station* current = book.current_station();
    if (current == nullptr || current->id == station->id || !current->kept) book.current = station->id;
    station->kept = kept;
    station->who.reset();

    KeptStation result{*station, book.current == station->id};
    if (auto stored = store_unlocked(book); !stored) return std::unexpected(stored.error());
    return result;
}

std::expected<Book, std::string> Shelf::note(std::string_view id,
                                             const std::optional<std::string>& name,
                                             const std::optional<std::string>& who,
                                             const std::optional<std::string>& version) {
    ShelfLock lock(folder_, true);
    Book book = load_unlocked();
    if (book.current != id)
        return std::unexpected(std::string("This window has moved to another station."));
    Station* station = book.find(id);
    if (station == nullptr) return std::unexpected(std::string(not_listed));
    // A member can be changed here but never cleared.
    auto apply = [](std::optional<std::string>& member, const std::optional<std::string>& given) {
        if (!given) return;
        std::string value = first_chars(trim_white_space(*given), note_limit);
        if (!value.empty()) member = std::move(value);
    };
    apply(station->name, name);
    apply(station->who, who);
    apply(station->version, version);
    if (auto stored = store_unlocked(book); !stored) return std::unexpected(stored.error());
    return book;
}

std::expected<Book, std::string> Shelf::rename(std::string_view id, std::string_view label) {
    ShelfLock lock(folder_, true);
    Book book = load_unlocked();
    Station* station = book.find(id);
    if (station == nullptr) return std::unexpected(std::string(not_listed));
    std::string normal = collapse_white_space(label);
    if (count_chars(normal) > label_limit)
        return std::unexpected("A name here is at most " + std::to_string(label_limit) +
                               " characters.");
    station->label = normal.empty() ? std::nullopt : std::optional<std::string>(std::move(normal));
    if (auto stored = store_unlocked(book); !stored) return std::unexpected(stored.error());
    return book;
}

std::expected<Book, std::string> Shelf::switch_to(std::string_view id) {
    ShelfLock lock(folder_, true);
    Book book = load_unlocked();
    const Station* station = book.find(id);
    if (station == nullptr) return std::unexpected(std::string(not_listed));
    if (!allowed_(station->url))
        return std::unexpected(std::string(
            "That station's address is no longer allowed. Remove it and add it again over https."));
    book.current = std::string(id);
    if (auto stored = store_unlocked(book); !stored) return std::unexpected(stored.error());
    return book;
}

std::expected<Dropped, std::string> Shelf::sign_out(std::string_view id) {
    ShelfLock lock(folder_, true);
    return sign_out_unlocked(id);
}

std::expected<Dropped, std::string> Shelf::sign_out_unlocked(std::string_view id) {
    Book book = load_unlocked();
    Station* station = book.find(id);
    if (station == nullptr) return std::unexpected(std::string(not_listed));
    std::optional<StationKey> had;
    if (auto key = key_of(*station)) had = StationKey{*station, std::move(*key)};
    // The key goes first: should the document then fail to be written, the
    // station still reads as kept, and the next use of its key says the key
    // is gone rather than quietly using one the user meant to drop.
    keys_.erase(station->url);
    delete_key_file(folder_, station->id);
    station->kept.reset();
    station->who.reset();
    if (auto stored = store_unlocked(book); !stored) return std::unexpected(stored.error());
    return Dropped{std::move(book), std::move(had)};
}

std::expected<Dropped, std::string> Shelf::remove(std::string_view id) {
    ShelfLock lock(folder_, true);
    auto dropped = sign_out_unlocked(id);
    if (!dropped) return dropped;
    Book& book = dropped->book;
    std::erase_if(book.stations, [id](const Station& station) { return station.id == id; });
    if (book.current == id) book.current.reset();
    if (auto stored = store_unlocked(book); !stored) return std::unexpected(stored.error());
    return dropped;
}

std::expected<std::string, std::string> Shelf::key_of(const Station& station) {
    if (!station.kept)
        return std::unexpected(std::string("this computer is signed out of that station"));
    if (*station.kept == Kept::keychain) return keys_.get(station.url);
    auto path = key_path(folder_, station.id);
    auto text = path ? platform::read_file(*path)
                     : std::unexpected(std::make_error_code(std::errc::invalid_argument));
    if (!text)
        return std::unexpected("the station's key file cannot be read: " + text.error().message());
    return std::string(trim_white_space(*text));
}

} // namespace qf
