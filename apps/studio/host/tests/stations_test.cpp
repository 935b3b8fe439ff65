// The station shelf on a throw-away settings folder, with a key store in
// memory that keeps or refuses keys.
#include "link/shelf_worker.h"
#include "shelf/shelf.h"
#include "support/shelf_support.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace qf {
namespace {

namespace fs = std::filesystem;
using test::mode_of;
using test::read_file;
using test::write_file;

const char* const radio = "https://radio.example";
const char* const night = "https://night.example";
// radio and night are accepted by test::test_allowed and public_http is refused. The tests on the
// current station and on migration depend on that split.
const char* const public_http = "http://203.0.113.5";

class ShelfTest : public ::testing::Test {
  protected:
    test::TempFolder temp;
    // Not created up front: the shelf must cope with a folder that is not there yet.
    fs::path folder = temp.path() / "app.quillfern.studio";
    test::MemoryKeys keys;
    // The members are built in declaration order, so temp, folder and keys must stay above shelf,
    // which holds on to folder and keys. Googletest builds a fresh fixture for each TEST_F. Loops
    // inside one test reset the disk with fs::remove_all(folder), but keys keeps its secrets and
    // refuse flag until a test changes them.
    Shelf shelf{folder, keys, test::test_allowed};

    fs::path book_path() const { return folder / "stations.json"; }
    // Reads stations.json directly rather than through shelf.load(), so a test sees what was
    // stored and not load's adjusted answer, which may drop current. A parse failure is recorded
    // and an empty Book is returned, so the test goes on comparing.
    Book on_disk() const {
        auto book = read_book(read_file(book_path()));
        EXPECT_TRUE(book.has_value()) << book.error();
        return book.value_or(Book{});
    }
    // Keeps address under key (default "key") and returns the stored station. On failure it
    // records the error and returns a default Station, so later comparisons fail instead of
    // dereferencing an empty result.
    Station keep(std::string_view address, std::string_view key = "key") {
        auto kept = shelf.keep(address, key);
        EXPECT_TRUE(kept.has_value()) << kept.error();
        return kept ? kept->station : Station{};
    }
};

// ---- the stored form ----

Book golden_book() {
    // The stations cover all three kinds of kept: keychain, file and none. Their text holds
    // quotes, a backslash, a tab, a newline, the control byte \x01 and non-ASCII letters, and one
    // host is mixed-case with a port. The ids have gaps (s1, s3, s5) and next is 6, above all of
    // them.
    return Book{
        .next = 6,
        .current = "s3",
        .stations =
            {
                {"s1", "https://radio.example", "Morning desk", "Radio Fjörd ☕",
                 "Åsa Berg, producer", "1.0.5", Kept::keychain},
                {"s3", "http://192.168.1.20:8080", std::nullopt,
                 "Say \"hi\" \\ tab\there\nline\x01", std::nullopt, std::nullopt, Kept::file},
                {"s5", "https://Night.Example:8443", std::nullopt, std::nullopt, std::nullopt,
                 std::nullopt, std::nullopt},
            },
    };
}

TEST(BookFormat, WritesTheGoldenTextByteForByte) {
    std::string golden =
        read_file(fs::path(QF_REPO_ROOT) / "apps/studio/host/tests/data/stations.golden.json");
    // write_book must match the checked-in golden file byte for byte; QF_REPO_ROOT has to be
    // defined at build time to find it.
    EXPECT_EQ(write_book(golden_book()), golden);
    // An empty book still spells out all three fields, with a two-space indent and no trailing
    // line break.
    EXPECT_EQ(write_book(Book{}), "{\n  \"next\": 0,\n  \"current\": null,\n  \"stations\": []\n}");
    // Reading the golden text must give back the very book it was written from.
    auto back = read_book(golden);
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_EQ(*back, golden_book());
}

TEST(BookFormat, ReadsLenientlyButRefusesRepeatsAndWrongTypes) {
    struct Case {
        const char* text;
        bool reads;
    };
    // Accepted: missing fields, unknown keys at any level, and kept as null. 4294967295 is the
    // largest 32-bit unsigned value and is accepted, while 4294967296 is refused, so next has that
    // range. Refused: repeated keys at the top or inside a station, a station without id or url,
    // wrongly typed fields, negative, fractional or null numbers, a top level that is not an
    // object, trailing text, empty input, and the invalid UTF-8 byte \xff inside a string.
    const Case cases[] = {
        {"{}", true},
        {R"({"stations": [{"id": "s1", "url": "https://a.example"}]})", true},
        {R"({"next": 3, "current": null, "stations": [], "theme": {"dark": true}})", true},
        {R"({"stations": [{"id": "s1", "url": "https://a.example", "extra": [1, 2], "kept": null}]})",
         true},
        {R"({"next": 4294967295})", true},
        {R"({"next": 1, "next": 2})", false},
        {R"({"stations": [{"id": "s1", "id": "s2", "url": "https://a.example"}]})", false},
        {R"({"stations": [{"url": "https://a.example"}]})", false},
        {R"({"stations": [{"id": "s1"}]})", false},
        {R"({"stations": [{"id": 1, "url": "https://a.example"}]})", false},
        {R"({"stations": [{"id": "s1", "url": "https://a.example", "kept": "cloud"}]})", false},
        {R"({"stations": [{"id": "s1", "url": "https://a.example", "label": 7}]})", false},
        {R"({"next": -1})", false},
        {R"({"next": 4294967296})", false},
        {R"({"next": 1.5})", false},
        {R"({"next": null})", false},
        {R"({"current": 1})", false},
        {R"({"stations": null})", false},
        {R"({"stations": {}})", false},
        {R"([])", false},
        {R"({} {})", false},
        {"", false},
        {"{\"current\": \"\xff\"}", false},
    };
    for (const Case& c : cases) {
        auto book = read_book(c.text);
        EXPECT_EQ(book.has_value(), c.reads) << c.text;
    }
    // Missing fields come back as defaults: next 0, no current, and every optional station field
    // empty.
    auto missing = read_book(R"({"stations": [{"id": "s1", "url": "https://a.example"}]})");
    ASSERT_TRUE(missing.has_value());
    EXPECT_EQ(missing->next, 0u);
    EXPECT_EQ(missing->current, std::nullopt);
    EXPECT_EQ(missing->stations.at(0), (Station{.id = "s1", .url = "https://a.example"}));
}

TEST(BookFormat, ReadsTheOlderSingleStation) {
    // An older document reads only when both url and kept are present and kept is not null; token
    // is ignored.
    auto legacy = read_legacy(R"({"url": "https://radio.example", "kept": "file", "token": "x"})");
    ASSERT_TRUE(legacy.has_value());
    EXPECT_EQ(legacy->url, "https://radio.example");
    EXPECT_EQ(legacy->kept, Kept::file);
    for (const char* bad : {R"({"url": "https://radio.example"})", R"({"kept": "file"})",
                            R"({"url": "https://radio.example", "kept": null})", "nonsense"})
        EXPECT_FALSE(read_legacy(bad).has_value()) << bad;
}

// Whatever bytes stations.json holds, reading it returns, and whatever it
// reads writes back as the same book.
TEST(BookFormat, SurvivesRandomInput) {
    // The fixed seed makes every failing input come back the same on the next run.
    std::mt19937 random(20240611);
    std::string seed = write_book(golden_book());
    // Returns an index in [0, n). Each call passes a nonzero n, such as size()+1 or a constant
    // list length.
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    const std::string pieces[] = {
        "{",      "}",     "[",  "]",   "\"",      ":",    ",",    "null", "\"next\"",
        "\"id\"", "1e999", "-0", "\\u", "\\ud800", "\xc3", "\xff", "\n",   "\"kept\": \"file\""};
    // round % 4 rotates through four kinds of input, so each kind runs 5000 times.
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        switch (round % 4) {
        case 0: // random bytes
            for (std::size_t n = pick(64); n > 0; --n)
                text += static_cast<char>(random());
            break;
        case 1: // the real thing, damaged in a few places
            text = seed;
            for (std::size_t n = 1 + pick(4); n > 0; --n) {
                // at may equal text.size(). insert and erase accept that position, but plain
                // indexing does not, hence the check in the default branch.
                std::size_t at = pick(text.size() + 1);
                switch (pick(3)) {
                case 0:
                    text.insert(at, pieces[pick(std::size(pieces))]);
                    break;
                case 1:
                    text.erase(at, pick(8));
                    break;
                default:
                    if (at < text.size()) text[at] = static_cast<char>(random());
                }
            }
            break;
        case 2: // cut short anywhere
            // The cut can keep anywhere from nothing to the whole text.
            text = seed.substr(0, pick(seed.size() + 1));
            break;
        default: // grammar soup
            for (std::size_t n = pick(40); n > 0; --n)
                text += pieces[pick(std::size(pieces))];
        }
        auto book = read_book(text);
        // Only inputs that read are checked: writing one and reading it again must give an equal
        // book, so a second save never changes what a first save meant.
        if (book) {
            auto again = read_book(write_book(*book));
            ASSERT_TRUE(again.has_value()) << text;
            ASSERT_EQ(*again, *book) << text;
        }
    }
    // Deep nesting must not exhaust the stack, in either direction.
    std::string deep = "{\"x\": " + std::string(200000, '[') + std::string(200000, ']') + "}";
    // The balanced nesting sits under an unknown key. That value is ignored, so the document still
    // reads.
    EXPECT_TRUE(read_book(deep).has_value());
    // Unclosed brackets with no object at the top must fail without running out of stack.
    EXPECT_FALSE(read_book(std::string(200000, '[')).has_value());
}

TEST(TextRules, TrimCollapseAndCountInCharacters) {
    // Trimming handles Unicode white space: the no-break space at the start goes, while the
    // ideographic space between words stays, because only the ends are trimmed.
    EXPECT_EQ(trim_white_space(" \t\u00a0Radio\u3000One \n"), "Radio\u3000One");
    // Runs of white space, including the em space, become one ASCII space, and the ends are
    // trimmed.
    EXPECT_EQ(collapse_white_space("  Radio \t\n One\u2003 FM "), "Radio One FM");
    EXPECT_EQ(collapse_white_space(" \u00a0 "), "");
    // Counts code points, not bytes: F, j, ö, r, d, ☕ and 🎙 make 7, so the first 6 stop after the
    // cup.
    EXPECT_EQ(count_chars("Fjörd☕🎙"), 7u);
    EXPECT_EQ(first_chars("Fjörd☕🎙", 6), "Fjörd☕");
    EXPECT_EQ(count_chars("a\xff\xc3"), 3u); // stray bytes count one each
}

TEST(SameStation, TellsWhetherARequestBelongsToTheWindow) {
    // The first argument is the request's station and the second the window's. A request without a
    // station is refused outright; a different station, or a window with none, reads as moved.
    EXPECT_EQ(same_station(std::nullopt, "s1").error(), "The request names no station.");
    EXPECT_EQ(same_station("s2", "s1").error(), "This window has moved to another station.");
    EXPECT_EQ(same_station("s2", std::nullopt).error(),
              "This window has moved to another station.");
    EXPECT_TRUE(same_station("s1", "s1").has_value());
}

TEST(KeyFile, SitsInTheKeysFolderNamedAfterTheStation) {
    // The key file is the folder, then keys, then the id with .key added.
    EXPECT_EQ(key_file("/home/a/.config/app", "s12"), fs::path("/home/a/.config/app/keys/s12.key"));
}

// ---- load ----

TEST_F(ShelfTest, NoFilesReadAsAnEmptyShelfAndWriteNothing) {
    // Loading with nothing on disk must not even create the settings folder.
    EXPECT_EQ(shelf.load(), Book{});
    EXPECT_FALSE(fs::exists(folder));
}

// Each text, whether empty, cut in half, not JSON, with a repeated key, or {}, must read as an
// empty shelf. The file stays untouched until the next keep replaces it.
TEST_F(ShelfTest, AnUnreadableOrEmptyDocumentReadsAsEmptyUntilTheNextWriteReplacesIt) {
    std::string golden = write_book(golden_book());
    for (std::string text :
         {std::string(), golden.substr(0, golden.size() / 2), std::string("not json"),
          std::string(R"({"next": 1, "next": 2})"), std::string("{}")}) {
        SCOPED_TRACE(text);
        // The cases share one fixture, so the folder is cleared before each one.
        fs::remove_all(folder);
        write_file(book_path(), text);
        EXPECT_EQ(shelf.load(), Book{});
        EXPECT_EQ(read_file(book_path()), text);
        EXPECT_EQ(keep(radio).id, "s1");
        // Even from {}, where next reads as 0, the first station is s1 and next then becomes 2.
        EXPECT_EQ(on_disk().next, 2u);
        EXPECT_EQ(on_disk().current, "s1");
    }
}

TEST_F(ShelfTest, ACurrentStationWhoseAddressIsNoLongerAllowedStopsBeingCurrent) {
    Book stored{.next = 3,
                .current = "s2",
                .stations = {{.id = "s1", .url = radio}, {.id = "s2", .url = public_http}}};
    write_file(book_path(), write_book(stored));
    // load answers with current cleared because s2's address is refused, but the stations are
    // unchanged.
    Book loaded = shelf.load();
    EXPECT_EQ(loaded.current, std::nullopt);
    EXPECT_EQ(loaded.stations, stored.stations);
    EXPECT_EQ(on_disk(), stored); // only the answer changes, not the file

    // Switching to the refused station fails and names the way out; switching to an allowed one
    // writes current.
    EXPECT_EQ(
        shelf.switch_to("s2").error(),
        "That station's address is no longer allowed. Remove it and add it again over https.");
    EXPECT_TRUE(shelf.switch_to("s1").has_value());
    EXPECT_EQ(on_disk().current, "s1");
}

// ---- migration from the older single-station form ----

TEST_F(ShelfTest, MigratesTheOlderFormOnce) {
    struct Case {
        const char* name;
        std::optional<std::string> legacy;       // station.json
        std::optional<std::string> last;         // last-station.txt
        std::optional<std::string> legacy_key;   // station.key
        std::optional<std::string> existing_key; // keys/s1.key already there
        std::optional<Station> expected;         // none: nothing migrated
    };
    // The two older documents differ only in where the key was kept.
    const std::string keychain_doc = R"({"url": "https://radio.example", "kept": "keychain"})";
    const std::string file_doc = R"({"url": "https://radio.example", "kept": "file"})";
    // Worked cases: with kept file but no station.key and no keys/s1.key, the station migrates
    // signed out. A keys/s1.key already in place counts as moved. The older station wins over
    // last-station.txt unless its address is refused, in which case the trimmed last address is
    // used if allowed. An older document missing kept migrates nothing.
    const Case cases[] = {
        {"kept in the keychain", keychain_doc, std::nullopt, std::nullopt, std::nullopt,
         Station{.id = "s1", .url = radio, .kept = Kept::keychain}},
        {"kept in a file", file_doc, std::nullopt, "legacy-key\n", std::nullopt,
         Station{.id = "s1", .url = radio, .kept = Kept::file}},
        {"file kept, key file missing", file_doc, std::nullopt, std::nullopt, std::nullopt,
         Station{.id = "s1", .url = radio}},
        {"file kept, already moved", file_doc, std::nullopt, std::nullopt, "moved-key",
         Station{.id = "s1", .url = radio, .kept = Kept::file}},
        {"the older station wins over the last address", keychain_doc, "https://other.example",
         std::nullopt, std::nullopt, Station{.id = "s1", .url = radio, .kept = Kept::keychain}},
        {"only the last address", std::nullopt, "  https://radio.example \n", std::nullopt,
         std::nullopt, Station{.id = "s1", .url = radio}},
        {"an older station over public http",
         R"({"url": "http://203.0.113.5", "kept": "keychain"})", "https://other.example",
         std::nullopt, std::nullopt, Station{.id = "s1", .url = "https://other.example"}},
        {"a last address over public http", std::nullopt, public_http, std::nullopt, std::nullopt,
         std::nullopt},
        {"an unreadable older station", R"({"url": "https://radio.example"})", std::nullopt,
         std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty settings folder.
        fs::remove_all(folder);
        if (c.legacy) write_file(folder / "station.json", *c.legacy);
        if (c.last) write_file(folder / "last-station.txt", *c.last);
        if (c.legacy_key) write_file(folder / "station.key", *c.legacy_key);
        if (c.existing_key) write_file(key_file(folder, "s1"), *c.existing_key);

        Book book = shelf.load();
        // When nothing migrates, no stations.json is written and station.json stays exactly when
        // it was there.
        if (!c.expected) {
            EXPECT_EQ(book, Book{});
            EXPECT_FALSE(fs::exists(book_path()));
            EXPECT_EQ(fs::exists(folder / "station.json"), c.legacy.has_value());
            continue;
        }
        // A migrated station is always s1, current, with next 2.
        EXPECT_EQ(book, (Book{.next = 2, .current = "s1", .stations = {*c.expected}}));
        EXPECT_EQ(on_disk(), book);
        EXPECT_FALSE(fs::exists(folder / "station.json"));
        EXPECT_EQ(fs::exists(folder / "last-station.txt"), c.last.has_value()); // never deleted
        // The key moves out of station.key into keys/s1.key with owner-only permissions. key_of
        // hands it back without the trailing line break.
        if (c.expected->kept == Kept::file) {
            EXPECT_FALSE(fs::exists(folder / "station.key"));
            EXPECT_EQ(shelf.key_of(book.stations[0]), c.legacy_key ? "legacy-key" : "moved-key");
            EXPECT_EQ(mode_of(key_file(folder, "s1")), 0600u);
            EXPECT_EQ(mode_of(folder / "keys"), 0700u);
        }
        // Once stations.json exists the older files are not read again,
        // and the next new station is s2.
        write_file(folder / "station.json",
                   R"({"url": "https://third.example", "kept": "keychain"})");
        EXPECT_EQ(shelf.load(), book);
        EXPECT_EQ(keep(night).id, "s2");
    }
}

TEST_F(ShelfTest, AMigrationThatCannotBeWrittenKeepsTheOlderFiles) {
    write_file(folder / "station.json", R"({"url": "https://radio.example", "kept": "keychain"})");
    // A non-empty folder at the temporary path makes writing stations.json fail. The older file
    // then has to stay, or the station would be lost.
    fs::create_directories(folder / "stations.json.tmp" / "blocked");
    Book book = shelf.load();
    EXPECT_EQ(book.current, "s1"); // still the right answer for this call
    EXPECT_FALSE(fs::exists(book_path()));
    EXPECT_TRUE(fs::exists(folder / "station.json"));
}

// ---- keep ----

TEST_F(ShelfTest, KeepRefusesAnEmptyKeyBeforeReadingAnything) {
    // The check comes before any read or write, so no document appears.
    EXPECT_EQ(shelf.keep(radio, "").error(), "The key is empty.");
    EXPECT_FALSE(fs::exists(book_path()));
}

TEST_F(ShelfTest, KeepPrefersTheKeyStoreAndFallsBackToAPrivateKeyFile) {
    struct Case {
        bool first_refused;
        bool second_refused;
    };
    // All four mixes of refusal across a first keep and a second keep of the same address. The
    // second keep replaces s1's key and must clear it from wherever the first keep put it.
    for (Case c : {Case{false, false}, Case{true, true}, Case{true, false}, Case{false, true}}) {
        SCOPED_TRACE(testing::Message() << c.first_refused << c.second_refused);
        fs::remove_all(folder);
        keys.secrets.clear();
        for (auto [refused, key] :
             {std::pair{c.first_refused, "first-key"}, std::pair{c.second_refused, "second-ké"}}) {
            keys.refuse = refused;
            auto kept = shelf.keep(radio, key);
            ASSERT_TRUE(kept.has_value()) << kept.error();
            EXPECT_EQ(kept->station.id, "s1");
            EXPECT_TRUE(kept->current);
            // kept records where the key went: file when the store refused it, keychain otherwise.
            EXPECT_EQ(kept->station.kept, refused ? Kept::file : Kept::keychain);
            EXPECT_EQ(on_disk().stations, std::vector{kept->station});
            EXPECT_EQ(shelf.key_of(kept->station), key);
            // A key lives in one place only.
            EXPECT_EQ(fs::exists(key_file(folder, "s1")), refused);
            if (refused) {
                EXPECT_EQ(read_file(key_file(folder, "s1")), key); // nothing else, no line break
                EXPECT_EQ(mode_of(key_file(folder, "s1")), 0600u);
                EXPECT_EQ(mode_of(folder / "keys"), 0700u);
            }
        }
    }
}

TEST_F(ShelfTest, KeepOfAKnownAddressReplacesTheKeyButNotTheCurrentStation) {
    keep(radio, "radio-key");
    keep(night, "night-key");
    ASSERT_TRUE(shelf.switch_to("s2").has_value());
    ASSERT_TRUE(shelf.note("s2", "Night FM", "Ann, presenter", "1.0.5").has_value());
    ASSERT_TRUE(shelf.switch_to("s1").has_value());

    // Keeping a known address reuses its id and leaves current where it was.
    auto kept = shelf.keep(night, "new-night-key");
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->station.id, "s2");
    EXPECT_FALSE(kept->current);
    // who is cleared on a new key while name stays; next does not move because no station was
    // added.
    EXPECT_EQ(kept->station.who, std::nullopt);
    EXPECT_EQ(kept->station.name, "Night FM");
    Book book = on_disk();
    EXPECT_EQ(book.current, "s1");
    EXPECT_EQ(book.next, 3u);
    EXPECT_EQ(book.stations.size(), 2u);
    EXPECT_EQ(shelf.key_of(*book.find("s2")), "new-night-key");
}

TEST_F(ShelfTest, KeepTakesTheCurrentPlaceOnlyFromNoStationOrASignedOutOne) {
    struct Case {
        const char* name;
        std::optional<std::string> current;
        std::optional<Kept> current_kept;
        bool takes_it;
    };
    // keep takes the current place when there is none, when current names no station, or when the
    // current station has no kept. It does not take it from a signed-in one.
    const Case cases[] = {
        {"no current station", std::nullopt, std::nullopt, true},
        {"a current id that names no station", "s9", std::nullopt, true},
        {"a signed-out current station", "s1", std::nullopt, true},
        {"a signed-in current station", "s1", Kept::keychain, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(
            book_path(),
            write_book(Book{.next = 2,
                            .current = c.current,
                            .stations = {{.id = "s1", .url = radio, .kept = c.current_kept}}}));
        // Gives the signed-in case a key in the store under radio's address.
        keys.secrets[radio] = "radio-key";
        auto kept = shelf.keep(night, "night-key");
        ASSERT_TRUE(kept.has_value());
        EXPECT_EQ(kept->current, c.takes_it);
        // When keep does not take the place, current stays whatever the document held before.
        EXPECT_EQ(on_disk().current, c.takes_it ? std::optional<std::string>("s2") : c.current);
    }
}

TEST_F(ShelfTest, AddressesThatDifferInLetterCaseAreTwoStations) {
    // Addresses are compared byte for byte, so these become two stations in the order kept.
    keep("https://Radio.example", "upper");
    keep("https://radio.example", "lower");
    Book book = on_disk();
    ASSERT_EQ(book.stations.size(), 2u);
    EXPECT_EQ(shelf.key_of(book.stations[0]), "upper");
    EXPECT_EQ(shelf.key_of(book.stations[1]), "lower");
}

TEST_F(ShelfTest, IdsAreNeverReused) {
    keep(radio);
    keep(night);
    ASSERT_TRUE(shelf.remove("s2").has_value());
    // Removing s2 leaves next at 3, so s2 is not handed out again.
    EXPECT_EQ(on_disk().next, 3u);
    EXPECT_EQ(keep("https://third.example").id, "s3");

    // A document that lost its next (or was edited by hand) must not hand
    // out an id that is still in use: two stations would share a key file.
    write_file(book_path(),
               R"({"stations": [{"id": "s1", "url": "https://radio.example", "kept": "file"},
                                             {"id": "s2", "url": "https://night.example"}]})");
    Station added = keep("https://fourth.example");
    // Here next is missing and reads as 0, but s2 is the highest id in use, so the new station is
    // s3 and next becomes 4.
    EXPECT_EQ(added.id, "s3");
    EXPECT_EQ(on_disk().next, 4u);
}

// ---- note, rename, switch ----

TEST_F(ShelfTest, NoteTrimsCutsAndNeverClears) {
    keep(radio);
    ASSERT_TRUE(shelf.note("s1", "Radio One", "Ann, presenter", "1.0.4").has_value());
    const std::string long_name = std::string(150, 'a') + std::string(50, 'x');
    const std::string long_accented = "é" + std::string(130, 'b');
    struct Case {
        std::optional<std::string> name, who, version;
        std::optional<std::string> want_name, want_who, want_version;
    };
    // The rows run in order on the same station, so each one starts from the previous row's
    // result. Absent or blank values leave a field as it was, values are trimmed, and names are
    // cut to 120 characters. 150 a's plus 50 x's keep 120 a's; é plus 130 b's keeps é plus 119
    // b's, which is 120 characters in 121 bytes.
    const Case cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, "Radio One", "Ann, presenter", "1.0.4"},
        {"   ", "\t", "", "Radio One", "Ann, presenter", "1.0.4"},
        {"  Radio Two  ", std::nullopt, " 1.0.5\n", "Radio Two", "Ann, presenter", "1.0.5"},
        {long_name, std::nullopt, std::nullopt, std::string(120, 'a'), "Ann, presenter", "1.0.5"},
        {long_accented, std::nullopt, std::nullopt, "é" + std::string(119, 'b'), "Ann, presenter",
         "1.0.5"},
    };
    for (const Case& c : cases) {
        auto book = shelf.note("s1", c.name, c.who, c.version);
        ASSERT_TRUE(book.has_value()) << book.error();
        Book disk = on_disk();
        const Station& station = *disk.find("s1");
        EXPECT_EQ(station.name, c.want_name);
        EXPECT_EQ(station.who, c.want_who);
        EXPECT_EQ(station.version, c.want_version);
        EXPECT_EQ(*book, on_disk());
    }
}

TEST_F(ShelfTest, NoteIsOnlyForTheCurrentStation) {
    keep(radio);
    keep(night); // s1 stays current
    std::string before = read_file(book_path());
    // s1 stayed current after the second keep, so a note for s2 is refused and the file is
    // untouched.
    EXPECT_EQ(shelf.note("s2", "Night", std::nullopt, std::nullopt).error(),
              "This window has moved to another station.");
    EXPECT_EQ(read_file(book_path()), before);

    // current names a station that has gone from the list
    const char* dangling = R"({"current": "s7", "stations": []})";
    write_file(book_path(), dangling);
    // When current names a station missing from the list, the missing station is reported instead.
    EXPECT_EQ(shelf.note("s7", "Night", std::nullopt, std::nullopt).error(),
              "That station is not in the list.");
    EXPECT_EQ(read_file(book_path()), dangling);
}

TEST_F(ShelfTest, RenameNormalisesWhiteSpaceAndCountsCharacters) {
    keep(radio);
    std::string accented;
    for (int i = 0; i < 60; ++i)
        accented += "é"; // 60 characters, 120 bytes
    const std::string too_long = "A name here is at most 60 characters.";
    struct Case {
        std::string label;
        std::expected<std::optional<std::string>, std::string> want;
    };
    // Worked cases: 60 é are 120 bytes but 60 characters, so they pass. A blank name clears the
    // label. 30 y's, three spaces and 30 z's collapse to 30+1+30 = 61 characters, one too many.
    const Case cases[] = {
        {"  Morning \t  desk\n ", "Morning desk"},
        {std::string(60, 'x'), std::string(60, 'x')},
        {accented, accented},
        {"   ", std::nullopt},
        {"", std::nullopt},
        {std::string(61, 'x'), std::unexpected(too_long)},
        {accented + "e", std::unexpected(too_long)},
        {std::string(30, 'y') + "   " + std::string(30, 'z'), std::unexpected(too_long)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Resetting to "before" each round lets a refused rename show that the file kept its old
        // bytes.
        ASSERT_TRUE(shelf.rename("s1", "before").has_value());
        std::string before = read_file(book_path());
        auto book = shelf.rename("s1", c.label);
        if (!c.want) {
            EXPECT_EQ(book.error(), c.want.error());
            EXPECT_EQ(read_file(book_path()), before);
            continue;
        }
        ASSERT_TRUE(book.has_value()) << book.error();
        EXPECT_EQ(on_disk().find("s1")->label, *c.want);
        EXPECT_EQ(*book, on_disk());
    }
}

TEST_F(ShelfTest, EveryOperationOnAnUnknownIdSaysSoAndChangesNothing) {
    keep(radio);
    std::string before = read_file(book_path());
    const std::string unknown = "That station is not in the list.";
    // Each call fails on the unknown id before anything is written.
    EXPECT_EQ(shelf.rename("s9", "x").error(), unknown);
    EXPECT_EQ(shelf.switch_to("s9").error(), unknown);
    EXPECT_EQ(shelf.sign_out("s9").error(), unknown);
    EXPECT_EQ(shelf.remove("s9").error(), unknown);
    EXPECT_EQ(read_file(book_path()), before);
}

// ---- sign_out, remove, key_of ----

TEST_F(ShelfTest, SignOutDropsTheKeyWhereverItWasAndHandsItBack) {
    // Runs once with the key in the store and once with it in a file.
    for (bool refused : {false, true}) {
        SCOPED_TRACE(refused);
        fs::remove_all(folder);
        keys.refuse = refused;
        keep(radio, "radio-key");
        ASSERT_TRUE(shelf.note("s1", "Radio", "Ann, presenter", std::nullopt).has_value());
        auto dropped = shelf.sign_out("s1");
        ASSERT_TRUE(dropped.has_value()) << dropped.error();
        // had carries the key and the station as it was before signing out, so who can still be
        // read from it.
        ASSERT_TRUE(dropped->had.has_value());
        EXPECT_EQ(dropped->had->key, "radio-key");
        EXPECT_EQ(dropped->had->station.who, "Ann, presenter");
        const Station& station = *dropped->book.find("s1");
        // Signing out clears kept and who but keeps name, and the station stays current.
        EXPECT_EQ(station.kept, std::nullopt);
        EXPECT_EQ(station.who, std::nullopt);
        EXPECT_EQ(station.name, "Radio");
        EXPECT_EQ(dropped->book, on_disk());
        EXPECT_EQ(on_disk().current, "s1");
        EXPECT_TRUE(keys.secrets.empty());
        EXPECT_FALSE(fs::exists(key_file(folder, "s1")));
        EXPECT_EQ(shelf.key_of(station).error(), "this computer is signed out of that station");

        // Signing out again: nothing to hand back, and no complaint.
        auto again = shelf.sign_out("s1");
        ASSERT_TRUE(again.has_value());
        EXPECT_FALSE(again->had.has_value());
    }
}

TEST_F(ShelfTest, RemoveClearsCurrentOnlyForTheCurrentStation) {
    keep(radio, "radio-key");
    keep(night, "night-key");
    // Removing hands back the dropped key and takes it out of the store.
    auto other = shelf.remove("s2");
    ASSERT_TRUE(other.has_value());
    EXPECT_EQ(other->had->key, "night-key");
    EXPECT_EQ(on_disk().current, "s1");
    EXPECT_EQ(on_disk().stations.size(), 1u);
    EXPECT_FALSE(keys.secrets.contains(night));

    auto current = shelf.remove("s1");
    ASSERT_TRUE(current.has_value());
    // Removing the current station clears current; next stays 3 so neither id returns.
    EXPECT_EQ(current->book, (Book{.next = 3, .current = std::nullopt, .stations = {}}));
    EXPECT_EQ(on_disk(), current->book);
    EXPECT_TRUE(keys.secrets.empty());
}

TEST_F(ShelfTest, KeyOfSaysWhyThereIsNoKey) {
    // A file key written with surrounding spaces and a line break; key_of returns it trimmed.
    write_file(key_file(folder, "s2"), "  file-key \n");
    struct Case {
        Station station;
        std::expected<std::string, std::string> want;
    };
    // Each reason for a missing key has its own message: signed out, an unreadable key file (with
    // the system's error text), or no entry in the store (with the store's own message).
    const Case cases[] = {
        {{.id = "s1", .url = radio},
         std::unexpected("this computer is signed out of that station")},
        {{.id = "s2", .url = night, .kept = Kept::file}, "file-key"},
        {{.id = "s3", .url = night, .kept = Kept::file},
         std::unexpected("the station's key file cannot be read: No such file or directory")},
        {{.id = "s4", .url = "https://nowhere.example", .kept = Kept::keychain},
         std::unexpected("the station's key is not in the keychain: No matching entry found in "
                         "secure storage")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shelf.key_of(c.station), c.want) << c.station.id;
}

// An id is part of a file name; one from a damaged document must not reach
// a file outside the keys folder.
TEST_F(ShelfTest, AStationIdNeverLeadsOutOfTheKeysFolder) {
    fs::path outside = temp.path() / "outside.key";
    write_file(outside, "not a key");
    // One id climbs out with .. and the other is an absolute path. Both would name outside.key if
    // joined as they stand.
    for (std::string id : {std::string("../../outside"), (temp.path() / "outside").string()}) {
        SCOPED_TRACE(id);
        Book book{
            .next = 1, .current = id, .stations = {{.id = id, .url = radio, .kept = Kept::file}}};
        write_file(book_path(), write_book(book));
        // The unsafe id is refused as an invalid argument instead of being opened.
        EXPECT_EQ(shelf.key_of(book.stations[0]).error(),
                  "the station's key file cannot be read: Invalid argument");
        keys.refuse = true;
        // With the store refusing, keep of the known address would write a key file under that id,
        // and that is refused too.
        EXPECT_EQ(shelf.keep(radio, "key").error(), "the key could not be kept: Invalid argument");
        // Signing out still succeeds, and outside.key keeps its bytes.
        EXPECT_TRUE(shelf.sign_out(id).has_value());
        EXPECT_EQ(read_file(outside), "not a key");
    }
}

// ---- a settings folder that cannot be written ----

TEST_F(ShelfTest, WritingFailuresSayWhyAndLeaveTheFilesAsTheyWere) {
    struct Case {
        const char* name;
        void (*block)(const fs::path& folder);
        std::string want;
    };
    // Each case blocks one step of a keep that goes to a file: writing the temporary document,
    // creating the keys folder (the bare system text comes back), or writing s2.key, the next
    // station's key file.
    const Case cases[] = {
        {"the temporary file is a folder",
         [](const fs::path& f) { fs::create_directories(f / "stations.json.tmp" / "x"); },
         "the list of stations could not be written: Is a directory"},
        {"the keys folder is a file", [](const fs::path& f) { write_file(f / "keys", "x"); },
         "Not a directory"},
        {"the key file is a folder",
         [](const fs::path& f) { fs::create_directories(f / "keys" / "s2.key" / "x"); },
         "the key could not be kept: Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder);
        keys.refuse = false;
        // The first keep goes to the store, so no keys folder exists before the block is set up.
        keep(radio);
        c.block(folder);
        std::string before = read_file(book_path());
        keys.refuse = true;
        EXPECT_EQ(shelf.keep(night, "night-key").error(), c.want);
        EXPECT_EQ(read_file(book_path()), before);
        // A blocked write must not leave a regular temporary file. In the first case the path is
        // the blocking folder, which is not a regular file.
        EXPECT_FALSE(
            fs::is_regular_file(folder / "stations.json.tmp")); // no half-written leftovers
    }

    // A settings folder that cannot even be created.
    write_file(temp.path() / "blocked", "a file where a folder should be");
    // The settings folder sits under a regular file, so it can never be created.
    Shelf nowhere(temp.path() / "blocked" / "app", keys, test::test_allowed);
    EXPECT_EQ(nowhere.store(Book{}).error(), "Not a directory");
    // Loading fails quietly to an empty shelf, so any id reads as unknown.
    EXPECT_EQ(nowhere.rename("s1", "x").error(), "That station is not in the list.");
    EXPECT_EQ(nowhere.load(), Book{});
}

// ---- a copy of the program killed at the worst moment ----

// Keeps address with key in a copy of this process that is killed while it
// writes the key file (held there by the write hook); true once it was.
bool killed_while_writing_a_key(const fs::path& folder, const std::string& address, const std::string& key) {
    // The pipe tells the parent the child has reached the key write.
    int ready[2];
    if (::pipe(ready) != 0) return false;
    pid_t pid = fork();
    if (pid == 0) {
        // Static storage lets the captureless hook read the pipe end.
        static int tell = -1;
        tell = ready[1];
        // Writes one byte, then blocks forever, holding the child in the middle of writing the key
        // file.
        key_write_hook = [] {
            char held = '!';
            [[maybe_unused]] auto n = ::write(tell, &held, 1);
            for (;;) ::pause();
        };
        test::MemoryKeys child_keys;
        child_keys.refuse = true; // the key goes to a file
        Shelf own(folder, child_keys, test::test_allowed);
        (void)own.keep(address, key);
        // _exit ends the child without running exit handlers or the forked copy of the test
        // runner's teardown.
        _exit(3); // the hook never let it get here
    }
    ::close(ready[1]);
    char held = 0;
    // The parent closed its own write end first, so if the child dies without writing, read
    // returns 0 instead of blocking.
    bool at_write = ::read(ready[0], &held, 1) == 1;
    ::close(ready[0]);
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // True only if the child reached the hook and then died by the signal.
    return at_write && WIFSIGNALED(status);
}

TEST_F(ShelfTest, AKillWhileAKeyIsWrittenLeavesTheOldKeyOrTheNewNeverAnEmptyOne) {
    // Refusal sends every key to a file, so the kill lands in a key file write.
    keys.refuse = true;
    // A first save killed at the write: no key file for a station the
    // document does not hold.
    ASSERT_TRUE(killed_while_writing_a_key(folder, radio, "first-key"));
    // A first save killed at the write leaves no key file for a station the document does not
    // hold.
    EXPECT_FALSE(fs::exists(folder / "keys" / "s1.key"));
    EXPECT_TRUE(shelf.load().stations.empty());

    Station station = keep(radio, "old-key");
    ASSERT_EQ(station.kept, Kept::file);
    // Killing the replacement write must leave the old key readable.
    ASSERT_TRUE(killed_while_writing_a_key(folder, radio, "new-key"));
    Book book = shelf.load();
    ASSERT_EQ(book.stations.size(), 1u);
    EXPECT_EQ(book.stations[0].kept, Kept::file);
    EXPECT_EQ(shelf.key_of(book.stations[0]), "old-key");

    // The next keep goes through, and leaves nothing half-written behind.
    keep(radio, "new-key");
    EXPECT_EQ(shelf.key_of(shelf.load().stations[0]), "new-key");
    // After a successful keep, keys holds only s1.key, with no leftover temporary file.
    std::set<std::string> files;
    for (const auto& entry : fs::directory_iterator(folder / "keys")) files.insert(entry.path().filename());
    EXPECT_EQ(files, std::set<std::string>{"s1.key"});
    EXPECT_EQ(mode_of(folder / "keys" / "s1.key"), 0600u);
}

// ---- stored addresses under the real address rules ----

TEST(ShelfAddresses, AStationStoredUnderAnOlderSpellingIsKeptAsOneAndReadsAsItWas) {
    test::TempFolder temp;
    test::MemoryKeys keys;
    // Uses the real address rules instead of test::test_allowed.
    Shelf shelf(temp.path(), keys, allowed);
    // An earlier program kept the white space it was given, and a text with
    // a tab in its host; both still read.
    write_file(temp.path() / "stations.json", R"({"next":3,"current":"s2","stations":[
        {"id":"s1","url":"https://radio.example.org ","kept":"keychain"},
        {"id":"s2","url":"https://night.exa\tmple.org","kept":"keychain"}]})");
    // The old key sits in the store under the old spelling, trailing space included.
    keys.secrets["https://radio.example.org "] = "old-key";
    Book book = shelf.load();
    ASSERT_EQ(book.stations.size(), 2u);
    // load keeps the stored text as it is and does not rewrite it.
    EXPECT_EQ(book.stations[1].url, "https://night.exa\tmple.org");
    // The tab makes it an address the rules no longer allow: not current.
    EXPECT_EQ(book.current, std::nullopt);
    EXPECT_EQ(shelf.switch_to("s2").error(),
              "That station's address is no longer allowed. Remove it and add it again over https.");

    // Saved again in its clean spelling, the first is the same station.
    auto kept = shelf.keep("https://radio.example.org", "new-key");
    ASSERT_TRUE(kept.has_value()) << kept.error();
    EXPECT_EQ(kept->station.id, "s1");
    EXPECT_EQ(kept->station.url, "https://radio.example.org");
    book = shelf.load();
    ASSERT_EQ(book.stations.size(), 2u);
    EXPECT_EQ(book.stations[0].url, "https://radio.example.org");
    EXPECT_EQ(keys.secrets, (std::map<std::string, std::string>{{"https://radio.example.org", "new-key"}}));
}

// ---- two copies of the program at once ----

// Each process keeps 250 stations of its own and renames each right after
// keeping it. Without a lock between processes they write the same
// temporary file at once and lose each other's changes.
TEST_F(ShelfTest, TwoProcessesNeverTearOrLoseTheDocument) {
    // Child 1 refuses store keys, so one child writes key files and the other does not.
    constexpr int per_process = 250;
    fs::create_directories(folder);
    std::vector<pid_t> children;
    for (int p = 0; p < 2; ++p) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            test::MemoryKeys child_keys;
            child_keys.refuse = p == 1; // one keeps key files, the other does not
            Shelf own(folder, child_keys, test::test_allowed);
            int failures = 0;
            for (int i = 0; i < per_process; ++i) {
                std::string address =
                    "https://p" + std::to_string(p) + "-" + std::to_string(i) + ".example";
                auto kept = own.keep(address, "key-" + std::to_string(i));
                if (!kept) {
                    ++failures;
                    continue;
                }
                if (!own.rename(kept->station.id,
                                "p" + std::to_string(p) + " " + std::to_string(i)))
                    ++failures;
            }
            // _exit reports success only if every keep and rename worked.
            _exit(failures == 0 ? 0 : 1);
        }
        children.push_back(pid);
    }
    // Meanwhile, every read of the document finds a whole one.
    int reads = 0, torn = 0;
    std::map<pid_t, int> status;
    // Polls with WNOHANG so the parent keeps reading the document while the children run.
    while (status.size() < children.size()) {
        for (pid_t pid : children)
            if (int code = 0; !status.contains(pid) && waitpid(pid, &code, WNOHANG) == pid)
                status[pid] = code;
        // Until the first write lands there is nothing to read.
        if (!fs::exists(book_path())) continue;
        ++reads;
        // A read that does not parse counts as torn.
        if (!read_book(read_file(book_path()))) ++torn;
    }
    EXPECT_EQ(torn, 0) << "of " << reads << " reads";
    for (auto [pid, code] : status)
        EXPECT_TRUE(WIFEXITED(code) && WEXITSTATUS(code) == 0) << "a writer failed";

    Book book = on_disk();
    // 500 stations with ids s1 to s500, so next is one past them: 501.
    EXPECT_EQ(book.stations.size(), 2u * per_process);
    EXPECT_EQ(book.next, 2u * per_process + 1);
    std::set<std::string> ids, labels;
    for (const Station& station : book.stations) {
        ids.insert(station.id);
        if (station.label) labels.insert(*station.label);
    }
    EXPECT_EQ(ids.size(), 2u * per_process);
    // Unique labels show that no rename was lost to the other process.
    EXPECT_EQ(labels.size(), 2u * per_process);
    EXPECT_TRUE(read_book(read_file(book_path())).has_value());
}

} // namespace
} // namespace qf
