// Calendar files: what a pasted path may look like, which files are read and
// which refused, and how saving finds the folder and never overwrites a file.
// Every case works on real files in a temporary folder; the home and settings
// folders are handed in, so the tests never depend on the real user's.
#include "files/calendar.h"
#include "commands/commands.h"
#include "support/host_rig.h"
#include "support/shared_data.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <future>
#include <latch>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

namespace qf {
namespace {

namespace fs = std::filesystem;

// The texts a reader sees, named once so that a table reads as prose.
const std::string paste_a_path = "Paste the path of a calendar file (.ics).";
const std::string not_a_path = "That is not a path.";
const std::string no_home = "This computer names no home folder: give the whole path.";
const std::string not_absolute = "Give the whole path of the file, from the top folder or from ~.";
const std::string not_ics = "Only a calendar file is read: its name must end in .ics.";
const std::string no_file = "No file is at that path.";
const std::string unreadable = "That file could not be read.";
const std::string not_a_file = "That is not a file that can be read.";
const std::string a_folder = "That is a folder, not a file.";
const std::string too_large =
    "That file is larger than 1 MB. Export a shorter range of dates, or one calendar at a time.";
const std::string empty_file = "That file is empty.";
const std::string not_utf8 =
    "That file is not text in UTF-8, so it is not a calendar file we can read.";
const std::string not_vcalendar =
    "That is not a calendar file: it does not begin with BEGIN:VCALENDAR.";
const std::string named_for = "a calendar file is named for the schedule or a show's path";
const std::string ends_in_ics = "a calendar file's name ends in .ics";

const std::string calendar = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nEND:VCALENDAR\r\n";

class TempDir {
  public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "qf-calendar-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

void write_file(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Runs work on its own thread and fails the whole run if it does not end in
// time: a read that blocks on a FIFO or device would otherwise hang forever.
template <class Work> auto within_seconds(int seconds, Work work) {
    using Result = decltype(work());
    auto done = std::make_shared<std::promise<Result>>();
    auto future = done->get_future();
    std::thread([done, work] { done->set_value(work()); }).detach();
    if (future.wait_for(std::chrono::seconds(seconds)) != std::future_status::ready) {
        ADD_FAILURE() << "still waiting after " << seconds << " s";
        std::_Exit(1);
    }
    return future.get();
}

// A home folder and an empty settings folder in a temporary folder.
struct Folders {
    TempDir tmp;
    fs::path home = tmp.path() / "home";
    fs::path config = tmp.path() / "config";
    UserDirs dirs;

    Folders() {
        fs::create_directories(home);
        fs::create_directories(config);
        dirs = UserDirs{home, config};
    }
    UserDirs without_home() const {
        return UserDirs{
            std::unexpected(std::string("the system names no home folder for this user")), config};
    }
};

// --- reading ---

struct ReadCase {
    const char* what;
    std::string given;    // {dir} is the folder of the sample files
    std::string expected; // the name read, or the failure text
    bool ok;
    bool has_home = true;
};

TEST(CalendarRead, InterpretsWhatPeoplePaste) {
    Folders f;
    const fs::path dir = f.tmp.path() / "files";
    fs::create_directories(dir);
    for (const char* name :
         {"show.ics", "with space.ics", "a%FFb.ics", "UPPER.ICS", ".ics", "show.ics.txt", "noext"})
        write_file(dir / name, calendar);
    write_file(f.home / "x.ics", calendar);

    const ReadCase cases[] = {
        {"a plain path", "{dir}/show.ics", "show.ics", true},
        {"double quotes and white space", "  \"{dir}/show.ics\"\r\n", "show.ics", true},
        {"single quotes", "'{dir}/with space.ics'", "with space.ics", true},
        {"white space inside the quotes", "\" {dir}/show.ics \"", "show.ics", true},
        {"Unicode white space", "\u3000\u00A0{dir}/show.ics\u2029", "show.ics", true},
        {"pasted back with the saved words", "Saved as {dir}/with space.ics", "with space.ics",
         true},
        {"saved words and quotes", "  Saved as  '{dir}/show.ics' ", "show.ics", true},
        {"quotes that do not match", "'{dir}/show.ics\"", not_absolute, false},
        {"a lone quote", "\"", not_absolute, false},
        {"nothing", "", paste_a_path, false},
        {"only quotes", "  ''  ", paste_a_path, false},
        {"the saved words and empty quotes", "Saved as ''", paste_a_path, false},
        {"the saved words alone lose their space", "Saved as ", not_absolute, false},
        {"a NUL", std::string("{dir}/show.ics\0.txt", 19), not_a_path, false},
        {"a file address with %20", "file://{dir}/with%20space.ics", "with space.ics", true},
        {"a localhost file address", "file://localhost{dir}/with%20space.ics", "with space.ics",
         true},
        {"a file address in quotes", "\"file://{dir}/show.ics\"", "show.ics", true},
        {"a file address not UTF-8 once decoded", "file://{dir}/a%FFb.ics", "a%FFb.ics", true},
        {"a file address with a drive letter", "file:///C:/show.ics", not_absolute, false},
        // Cut at the NUL the path would name show.ics, not the file given.
        {"a file address hiding a NUL", "file://{dir}/show.ics%00/x.ics", unreadable, false},
        {"the home folder alone", "~", not_ics, false},
        {"the home folder with a slash", "~/", not_ics, false},
        {"a file in the home folder", "~/x.ics", "x.ics", true},
        {"a file in the home folder, Windows slash", "~\\x.ics", "x.ics", true},
        {"another user's home", "~root/x.ics", not_absolute, false},
        {"~ with no home folder", "~", no_home, false, false},
        {"~/x.ics with no home folder", "~/x.ics", no_home, false, false},
        {"a whole path with no home folder", "{dir}/show.ics", "show.ics", true, false},
        {"a bare file name", "show.ics", not_absolute, false},
        {"a path from here", "./show.ics", not_absolute, false},
        {"an upper-case extension", "{dir}/UPPER.ICS", "UPPER.ICS", true},
        {"nothing before the extension", "{dir}/.ics", not_ics, false},
        {"a second extension", "{dir}/show.ics.txt", not_ics, false},
        {"no extension", "{dir}/noext", not_ics, false},
        {"a parent folder", "{dir}/show.ics/..", not_ics, false},
        {"no file there", "{dir}/missing.ics", no_file, false},
        {"a file where a folder should be", "{dir}/show.ics.txt/x.ics", unreadable, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string given = replace_all(c.given, "{dir}", dir.string());
        auto got = read_calendar(given, c.has_home ? f.dirs : f.without_home());
        if (c.ok) {
            ASSERT_TRUE(got.has_value()) << got.error();
            EXPECT_EQ(got->name, c.expected);
            EXPECT_EQ(got->text, calendar);
        } else {
            ASSERT_FALSE(got.has_value()) << got->name;
            EXPECT_EQ(got.error(), c.expected);
        }
    }
}

TEST(CalendarRead, ReadsOnlyRegularCalendarFilesBehindLinks) {
    TempDir tmp;
    const fs::path d = tmp.path();
    write_file(d / "show.ics", calendar);
    write_file(d / "notes.txt", calendar);
    fs::create_directory(d / "folder.ics");
    fs::create_symlink(d / "show.ics", d / "link.ics");
    fs::create_symlink(d / "notes.txt", d / "disguised.ics");
    fs::create_symlink(d / "show.ics", d / "link.txt");
    fs::create_symlink(d / "gone.ics", d / "dangling.ics");
    fs::create_symlink(d / "folder.ics", d / "folder-link.ics");
    fs::create_symlink("/dev/zero", d / "zero-link.ics");
    ASSERT_EQ(::mkfifo((d / "pipe.ics").c_str(), 0600), 0);
    // A device named .ics; only a privileged user may make one.
    bool have_device = ::mknod((d / "zero.ics").c_str(), S_IFCHR | 0600, makedev(1, 5)) == 0;

    struct Case {
        const char* what;
        const char* name;
        std::string expected; // the name read, or the failure text
        bool ok;
    };
    std::vector<Case> cases = {
        {"a link to a calendar file keeps the name given", "link.ics", "link.ics", true},
        {"a link named .ics to another kind", "disguised.ics", not_ics, false},
        {"a link not named .ics", "link.txt", not_ics, false},
        {"a link to nothing", "dangling.ics", no_file, false},
        {"a folder named .ics", "folder.ics", a_folder, false},
        {"a link to a folder named .ics", "folder-link.ics", a_folder, false},
        {"a link to a device", "zero-link.ics", not_ics, false},
        {"a FIFO named .ics", "pipe.ics", not_a_file, false},
    };
    if (have_device) cases.push_back({"a device named .ics", "zero.ics", not_a_file, false});

    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = (d / c.name).string();
        auto got = within_seconds(10, [path] { return read_calendar(path, UserDirs{}); });
        if (c.ok) {
            ASSERT_TRUE(got.has_value()) << got.error();
            EXPECT_EQ(got->name, c.expected);
            EXPECT_EQ(got->text, calendar);
        } else {
            ASSERT_FALSE(got.has_value());
            EXPECT_EQ(got.error(), c.expected);
        }
    }
    if (!have_device) GTEST_SKIP() << "no device named .ics could be made here (needs privilege)";
}

TEST(CalendarRead, ChecksSizeEncodingAndBeginning) {
    TempDir tmp;
    auto padded = [](std::size_t size) {
        std::string text = "BEGIN:VCALENDAR\r\n";
        text.resize(size, 'x');
        return text;
    };
    struct Case {
        const char* what;
        std::string bytes;
        std::string failure; // empty when the file is read
    };
    const Case cases[] = {
        {"exactly 1 MiB", padded(1'048'576), ""},
        {"one byte more", padded(1'048'577), too_large},
        {"empty", "", empty_file},
        {"a byte-order mark, a blank line, lower case",
         "\xEF\xBB\xBF\r\nbegin:vcalendar\r\nEND:VCALENDAR\r\n", ""},
        {"marks, then Unicode white space",
         "\xEF\xBB\xBF\xEF\xBB\xBF \u00A0\t\u3000BEGIN:VCALENDAR\n", ""},
        {"a mark after the white space",
         " \xEF\xBB\xBF"
         "BEGIN:VCALENDAR\n",
         not_vcalendar},
        {"another component first", "BEGIN:VEVENT\r\nEND:VEVENT\r\n", not_vcalendar},
        {"the begin line cut short", "BEGIN:VCALENDA", not_vcalendar},
        {"Latin-1", "BEGIN:VCALENDAR\r\nSUMMARY:Caf\xE9\r\n", not_utf8},
        {"an overlong slash", "BEGIN:VCALENDAR\r\n\xC0\xAF\r\n", not_utf8},
        {"a surrogate", "BEGIN:VCALENDAR\r\n\xED\xA0\x80\r\n", not_utf8},
        {"a character cut at the end", "BEGIN:VCALENDAR\r\n\xE2\x82", not_utf8},
        {"white space only", " \r\n\t", not_vcalendar},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::path path = tmp.path() / ("case" + std::to_string(n++) + ".ics");
        write_file(path, c.bytes);
        auto got = read_calendar(path.string(), UserDirs{});
        if (c.failure.empty()) {
            ASSERT_TRUE(got.has_value()) << got.error();
            EXPECT_EQ(got->text, c.bytes); // exactly as stored, marks included
        } else {
            ASSERT_FALSE(got.has_value());
            EXPECT_EQ(got.error(), c.failure);
        }
    }
}

// Calendar files as exporters write them, made here (tests/data/calendars):
// each is read byte for byte or refused for its content.
TEST(CalendarRead, ReadsItsOwnSampleFiles) {
    const fs::path folder = test::fixtures("calendars");
    const std::pair<const char*, std::string> cases[] = {
        {"weekly-show.ics", ""},              // CRLF, a time zone, folded lines, UTF-8 text
        {"exported-with-bom.ics", ""},        // a byte-order mark and LF line endings
        {"bare-cr-line-endings.ics", ""},     // line endings are the importer's business
        {"latin1-export.ics", not_utf8},
        {"nul-in-component-name.ics", not_vcalendar},
        {"event-without-calendar.ics", not_vcalendar},
    };
    std::set<std::string> named;
    for (const auto& [name, failure] : cases) {
        SCOPED_TRACE(name);
        named.insert(name);
        auto got = read_calendar((folder / name).string(), UserDirs{});
        if (failure.empty()) {
            ASSERT_TRUE(got.has_value()) << got.error();
            EXPECT_EQ(got->name, name);
            EXPECT_EQ(got->text, read_file(folder / name));
        } else {
            ASSERT_FALSE(got.has_value());
            EXPECT_EQ(got.error(), failure);
        }
    }
    // Every sample there has its line above.
    EXPECT_EQ(names_in(folder), named);
}

TEST(CalendarRead, ReadsTheSampleCorpus) {
    auto data = test::shared_data("ics");
    if (!data) GTEST_SKIP() << test::no_shared_data("ics");
    const fs::path ics = *data;
    const fs::path calendars = ics / "collective-icalendar/src/icalendar/tests/calendars";
    const fs::path fuzz = ics / "collective-icalendar/src/icalendar/fuzzing/corpus";

    struct Case {
        fs::path path;
        std::string failure; // empty when the file is read
    };
    const Case cases[] = {
        {calendars / "bom_calendar.ics", ""},
        {fuzz / "Index_Error.ics", not_utf8},
        {fuzz / "Type_Error.ics", not_utf8},
        {calendars / "fuzz_testcase_0_char_in_component_name.ics", not_vcalendar},
        {calendars / "fuzz_testcase_vtimezone_lone_cr.ics", not_vcalendar},
        {ics / "ical.js/test/parser/rfc.ics", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        auto got = read_calendar(c.path.string(), UserDirs{});
        if (c.failure.empty()) {
            ASSERT_TRUE(got.has_value()) << got.error();
            EXPECT_EQ(got->name, c.path.filename().string());
            EXPECT_EQ(got->text, read_file(c.path));
        } else {
            ASSERT_FALSE(got.has_value());
            EXPECT_EQ(got.error(), c.failure);
        }
    }

    // Every sample is either read byte for byte or refused for its content.
    int read = 0, files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(ics)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".ics") continue;
        ++files;
        SCOPED_TRACE(entry.path().string());
        auto got = read_calendar(entry.path().string(), UserDirs{});
        if (got) {
            ++read;
            EXPECT_EQ(got->text, read_file(entry.path()));
        } else {
            EXPECT_TRUE(got.error() == not_utf8 || got.error() == not_vcalendar) << got.error();
        }
    }
    EXPECT_GT(files, 200);
    EXPECT_GT(read, files / 2);
}

TEST(CalendarNames, TellCalendarFilesByTheirLastComponent) {
    const std::pair<const char*, bool> cases[] = {
        {"/a/show.ics", true}, {"/a/SHOW.ICS", true},
        {"/a/Show.Ics", true}, {"/a/..ics", true},
        {"/a/x.ics/", true},   {"/a/x.ics/.", true},
        {"/a/.ics", false},    {"/a/x.ics.txt", false},
        {"/a/x", false},       {"/a/x.ics/..", false},
        {"/", false},          {"/a/x.icsx", false},
        {"/a.ics/x", false},   {"", false},
    };
    for (const auto& [path, ok] : cases)
        EXPECT_EQ(is_ics(path), ok) << path;
}

// --- saving ---

TEST(CalendarSave, NumbersRepeatedNamesAndReadsBack) {
    Folders f;
    const fs::path downloads = f.home / "Downloads";
    std::vector<std::string> paths;
    for (int i = 1; i <= 3; ++i) {
        std::string text = calendar + "X-SAVE:" + std::to_string(i) + "\r\n";
        auto got = save_calendar("schedule.ics", text, f.dirs);
        ASSERT_TRUE(got.has_value()) << got.error();
        paths.push_back(*got);
        EXPECT_EQ(read_file(*got), text);
    }
    EXPECT_EQ(paths, (std::vector<std::string>{(f.home / "schedule.ics").string(),
                                               (f.home / "schedule (2).ics").string(),
                                               (f.home / "schedule (3).ics").string()}));

    // What the person sees after saving can be pasted straight back.
    auto back = read_calendar("Saved as " + paths[1], f.dirs);
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_EQ(back->name, "schedule (2).ics");
    EXPECT_EQ(back->text, calendar + "X-SAVE:2\r\n");
}

// A download the page starts: a chatter's file name never leaves the folder
// and never replaces a file.
TEST(PageDownload, ReservesAPlainNewNameInDownloads) {
    Folders f;
    fs::create_directories(f.home / "Downloads");
    const fs::path downloads = f.home / "Downloads";
    write_file(downloads / "setlist.txt", "kept");
    const std::pair<std::string, std::string> cases[] = {
        {"setlist.txt", "setlist (2).txt"}, {"../x", "x"},          {"..\\..\\evil.exe", "evil.exe"},
        {".bashrc", "bashrc"},              {"a\x01" "b\x1f.pdf", "ab.pdf"}, {"", "download"},
        {"../", "download (2)"},                {"x", "x (2)"},
    };
    for (const auto& [given, made] : cases) {
        auto got = reserve_download(given, f.dirs);
        ASSERT_TRUE(got.has_value()) << given << ": " << got.error();
        EXPECT_EQ(*got, (downloads / made).string()) << given;
        EXPECT_TRUE(fs::is_regular_file(*got)) << given;
    }
    EXPECT_EQ(read_file(downloads / "setlist.txt"), "kept");
}

TEST(CalendarSave, RefusesWhatIsNotACalendarOrItsName) {
    Folders f;
    std::string big = "BEGIN:VCALENDAR\r\n";
    big.resize(8'388'608, 'x');
    struct Case {
        const char* what;
        std::string name;
        std::string text;
        std::string failure; // empty when saved
    };
    const Case cases[] = {
        {"an upper-case letter", "Schedule.ics", calendar, named_for},
        {"a space", "my show.ics", calendar, named_for},
        {"a leading hyphen", "-show.ics", calendar, named_for},
        {"an upper-case extension", "show.ICS", calendar, ends_in_ics},
        {"no extension", "show", calendar, ends_in_ics},
        {"nothing before the extension", ".ics", calendar, named_for},
        {"a folder in the name", "../show.ics", calendar, named_for},
        {"a slash in the name", "a/show.ics", calendar, named_for},
        {"two extensions", "show.ics.ics", calendar, named_for},
        {"101 characters", std::string(101, 'a') + ".ics", calendar, named_for},
        {"100 characters", std::string(100, 'a') + ".ics", calendar, ""},
        {"digits and hyphens", "late-night-2.ics", calendar, ""},
        {"exactly 8 MiB", "big.ics", big, ""},
        {"one byte more", "bigger.ics", big + "x", "that is too large to be a calendar file"},
        {"not a calendar", "show.ics", "<html></html>", "that is not a calendar file"},
        {"a byte-order mark and lower case", "marked.ics", "\xEF\xBB\xBF\nbegin:vcalendar\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto before = names_in(f.home);
        auto got = save_calendar(c.name, c.text, f.dirs);
        if (c.failure.empty()) {
            ASSERT_TRUE(got.has_value()) << got.error();
            EXPECT_EQ(*got, (f.home / c.name).string());
            EXPECT_TRUE(read_file(*got) == c.text);
        } else {
            ASSERT_FALSE(got.has_value());
            EXPECT_EQ(got.error(), c.failure);
            EXPECT_EQ(names_in(f.home), before); // nothing left behind
        }
    }
}

TEST(CalendarSave, TriesNinetyNineNamesAndNeverFollowsALink) {
    Folders f;
    const fs::path d = f.home;
    // A link in the way is a name taken, never a way to write elsewhere.
    fs::create_symlink(f.tmp.path() / "elsewhere.ics", d / "schedule.ics");
    for (int n = 2; n <= 99; ++n)
        if (n != 57) write_file(d / ("schedule (" + std::to_string(n) + ").ics"), "taken");

    auto got = save_calendar("schedule.ics", calendar, f.dirs);
    ASSERT_TRUE(got.has_value()) << got.error();
    EXPECT_EQ(*got, (d / "schedule (57).ics").string());
    EXPECT_FALSE(fs::exists(f.tmp.path() / "elsewhere.ics"));

    auto full = save_calendar("schedule.ics", calendar, f.dirs);
    ASSERT_FALSE(full.has_value());
    EXPECT_EQ(full.error(), "there are already 99 files named schedule.ics in " + d.string());
    EXPECT_EQ(read_file(d / "schedule (2).ics"), "taken");
}

TEST(CalendarSave, SavesAtTheSameTimeNeverOverwriteEachOther) {
    Folders f;
    constexpr int savers = 12;
    std::latch start(savers);
    std::vector<std::expected<std::string, std::string>> results(savers);
    std::vector<std::thread> threads;
    for (int i = 0; i < savers; ++i)
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            results[i] = save_calendar("schedule.ics",
                                       calendar + "X-SAVER:" + std::to_string(i) + "\r\n", f.dirs);
        });
    for (auto& t : threads)
        t.join();

    std::set<std::string> paths;
    for (int i = 0; i < savers; ++i) {
        ASSERT_TRUE(results[i].has_value()) << results[i].error();
        paths.insert(*results[i]);
        EXPECT_EQ(read_file(*results[i]), calendar + "X-SAVER:" + std::to_string(i) + "\r\n");
    }
    EXPECT_EQ(paths.size(), std::size_t(savers));
    EXPECT_EQ(names_in(f.home).size(), std::size_t(savers));
}

// Lowers the largest file this process may write, so that a write fails for
// real, and puts the limit back afterwards.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN); // the write fails with EFBIG instead
        rlimit lower = old_;
        lower.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &lower);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, old_handler_);
    }

  private:
    rlimit old_{};
    void (*old_handler_)(int) = nullptr;
};

TEST(CalendarSave, AFailedWriteLeavesNoFile) {
    Folders f;
    std::string text = calendar;
    text.resize(64 * 1024, 'x');
    std::expected<std::string, std::string> got;
    {
        FileSizeLimit limit(4096);
        got = save_calendar("schedule.ics", text, f.dirs);
    }
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error(),
              "the file could not be written: " + std::generic_category().message(EFBIG));
    EXPECT_TRUE(names_in(f.home).empty());
}

TEST(CalendarSave, FindsTheDownloadsFolder) {
    struct Case {
        const char* what;
        std::string user_dirs; // the settings file's content; {tmp} is the temporary folder
        bool make_downloads;   // whether ~/Downloads exists
        bool has_home;
        bool has_config;
        std::string expected; // the folder written to, below {tmp}, or the failure
        bool ok = true;
    };
    const Case cases[] = {
        {"the XDG folder under the home folder",
         "# written by "
         "xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOWNLOAD_DIR=\"$HOME/"
         "Fetched\"\n",
         true, true, true, "home/Fetched"},
        {"an absolute XDG folder", "XDG_DOWNLOAD_DIR=\"{tmp}/elsewhere/dl\"\n", false, true, true,
         "elsewhere/dl"},
        {"escapes, blanks and a trailing slash", "  XDG_DOWNLOAD_DIR = \"$HOME/My \\\"DL\\\"/\"\n",
         false, true, true, "home/My \"DL\""},
        {"the last definition wins", "XDG_DOWNLOAD_DIR=\"$HOME/a\"\nXDG_DOWNLOAD_DIR=\"$HOME/b\"\n",
         false, true, true, "home/b"},
        {"$HOME/ alone is the home folder", "XDG_DOWNLOAD_DIR=\"$HOME/\"\n", true, true, true,
         "home"},
        {"an entry of another form is ignored", "XDG_DOWNLOAD_DIR=\"Downloads\"\n", true, true,
         true, "home/Downloads"},
        {"a commented entry is ignored", "#XDG_DOWNLOAD_DIR=\"$HOME/x\"\n", false, true, true,
         "home"},
        {"no settings file, ~/Downloads exists", "", true, true, true, "home/Downloads"},
        {"no settings file, no ~/Downloads", "", false, true, true, "home"},
        {"no settings folder given: ~/.config", "XDG_DOWNLOAD_DIR=\"$HOME/Dot\"\n", false, true,
         false, "home/Dot"},
        {"no home folder, an absolute XDG folder", "XDG_DOWNLOAD_DIR=\"{tmp}/dl\"\n", false, false,
         true, "dl"},
        {"no home folder, an XDG folder under it", "XDG_DOWNLOAD_DIR=\"$HOME/dl\"\n", false, false,
         true, "no Downloads folder was found: the system names no home folder for this user",
         false},
        {"neither folder", "", false, false, false,
         "no Downloads folder was found: the system names no home folder for this user", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Folders f;
        const fs::path tmp = f.tmp.path();
        fs::path settings = c.has_config ? f.config : f.home / ".config";
        fs::create_directories(settings);
        if (!c.user_dirs.empty())
            write_file(settings / "user-dirs.dirs",
                       replace_all(c.user_dirs, "{tmp}", tmp.string()));
        if (c.make_downloads) fs::create_directories(f.home / "Downloads");
        UserDirs dirs = c.has_home ? f.dirs : f.without_home();
        if (!c.has_config) dirs.config_home.reset();

        auto got = save_calendar("schedule.ics", calendar, dirs);
        if (c.ok) {
            ASSERT_TRUE(got.has_value()) << got.error();
            EXPECT_EQ(*got, (tmp / c.expected / "schedule.ics").string());
            EXPECT_EQ(read_file(*got), calendar);
        } else {
            ASSERT_FALSE(got.has_value());
            EXPECT_EQ(got.error(), c.expected);
        }
    }
}

TEST(CalendarSave, SaysWhenTheFolderCannotBeMade) {
    Folders f;
    write_file(f.config / "user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/blocked/dl\"\n");
    write_file(f.home / "blocked", "a file, not a folder");
    auto got = save_calendar("schedule.ics", calendar, f.dirs);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error(), (f.home / "blocked/dl").string() +
                               " could not be made: " + std::generic_category().message(ENOTDIR));
}

// --- the commands as the page calls them ---

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(CalendarCommands, UseTheSystemFoldersAndAnswerJson) {
    Folders f;
    write_file(f.config / "user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n");
    ScopedEnv home("HOME", f.home.string());
    ScopedEnv config("XDG_CONFIG_HOME", f.config.string());

    test::HostRig rig;
    auto call = [&](const char* name, nlohmann::json args) { return rig.call(name, args); };

    auto saved = call("calendar_save", {{"name", "schedule.ics"}, {"text", calendar}});
    ASSERT_TRUE(saved.has_value()) << saved.error();
    EXPECT_EQ(*saved, (f.home / "Fetched/schedule.ics").string());

    auto read = call("calendar_read", {{"path", "~/Fetched/schedule.ics"}});
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(answer_json(*read),
              nlohmann::json::object({{"name", "schedule.ics"}, {"text", calendar}}).dump());
    EXPECT_TRUE(answer_json(*read).starts_with("{\"name\":"));

    auto refused = call("calendar_read", {{"path", "schedule.ics"}});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), not_absolute);
    auto bad_name = call("calendar_save", {{"name", "Schedule.ics"}, {"text", calendar}});
    ASSERT_FALSE(bad_name.has_value());
    EXPECT_EQ(bad_name.error(), named_for);
}

} // namespace
} // namespace qf
