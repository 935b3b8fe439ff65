/*
 * Reads a calendar file from a pasted path after several checks, and writes calendars and
 * downloads as new files in the Downloads folder. read_calendar runs interpret, then the .ics name
 * test on the given path and again on the resolved one, then a bounded read, then the UTF-8 and
 * BEGIN:VCALENDAR content tests. Each refusal becomes a sentence for the person. save_calendar and
 * reserve_download both find and make the Downloads folder, then pass a stem and an extension to
 * create_numbered, which tries numbered names until one file is created new.
 */
#include "files/calendar.h"

#include "link/url.h"
#include "platform/file_io.h"
#include "text.h"

#include <optional>
#include <system_error>

namespace qf {

namespace {

namespace fs = std::filesystem;

// Only A to Z are lowered, so every other byte, including those of non-ASCII letters, must match
// exactly; different lengths are never equal.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// The last component of a path; trailing slashes and "." name the same file
// as the path without them.
std::string_view last_component(std::string_view path) {
    // Example: "/a/b/./" loses its slash, yields ".", falls back to "/a/b" and gives "b". A path
    // of only "." or slashes ends empty, and ".." comes back unchanged for is_ics to refuse.
    for (;;) {
        while (!path.empty() && path.back() == '/')
            path.remove_suffix(1);
        std::size_t slash = path.rfind('/');
        std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
        if (last != ".") return last;
        path = path.substr(0, slash == std::string_view::npos ? 0 : slash);
    }
}

// Both codes mean the system refused the caller, so both give the same "not allowed" sentence.
bool access_denied(const std::error_code& error) {
    return error == std::errc::permission_denied || error == std::errc::operation_not_permitted;
}

// The texts of calendar_read.
constexpr const char* paste_a_path = "Paste the path of a calendar file (.ics).";
constexpr const char* not_a_path = "That is not a path.";
constexpr const char* no_home = "This computer names no home folder: give the whole path.";
constexpr const char* not_absolute =
    "Give the whole path of the file, from the top folder or from ~.";
constexpr const char* not_ics = "Only a calendar file is read: its name must end in .ics.";
constexpr const char* no_file = "No file is at that path.";
constexpr const char* not_allowed = "This app is not allowed to read that file.";
constexpr const char* unreadable = "That file could not be read.";
constexpr const char* not_a_file = "That is not a file that can be read.";
constexpr const char* a_folder = "That is a folder, not a file.";
constexpr const char* too_large =
    "That file is larger than 1 MB. Export a shorter range of dates, or one calendar at a time.";
constexpr const char* empty_file = "That file is empty.";
constexpr const char* not_utf8 =
    "That file is not text in UTF-8, so it is not a calendar file we can read.";
constexpr const char* not_vcalendar =
    "That is not a calendar file: it does not begin with BEGIN:VCALENDAR.";

// Turns what the person pasted into a path: quotes, the words a saved file is
// shown with, file addresses and ~ are all forms people paste.
std::expected<std::string, std::string> interpret(std::string_view given, const UserDirs& dirs) {
    // Each step works on what the last one left: trim, drop a leading "Saved as ", drop one pair
    // of matching quotes, then trim again. So "Saved as 'x.ics'" becomes x.ics.
    std::string_view text = trim_white_space(given);
    constexpr std::string_view saved_as = "Saved as ";
    if (text.starts_with(saved_as)) text = trim_white_space(text.substr(saved_as.size()));
    if (text.size() >= 2 && (text.front() == '\'' || text.front() == '"') &&
        text.back() == text.front())
        text = trim_white_space(text.substr(1, text.size() - 2));
    if (text.empty()) return std::unexpected(paste_a_path);
    if (text.find('\0') != std::string_view::npos) return std::unexpected(not_a_path);

    for (std::string_view prefix :
         {std::string_view("file://localhost/"), std::string_view("file:///")}) {
        if (!text.starts_with(prefix)) continue;
        std::string_view rest = text.substr(prefix.size());
        std::string path = url::percent_decode(rest);
        if (!is_utf8(path)) path = std::string(rest);
        // A drive letter ("C:/...") keeps its form; anything else is from the top folder.
        Decoded first = path.empty() ? Decoded{} : decode_utf8(path, 0);
        // A first character followed by ':' keeps the path without a leading slash.
        bool drive = first.valid && first.length < path.size() && path[first.length] == ':';
        return drive ? path : "/" + path;
    }

    // "~" alone gives the home folder. "~/x" or "~\x" gives home, one slash, then x; no slash is
    // doubled when home already ends in one.
    if (text == "~" || text.starts_with("~/") || text.starts_with("~\\")) {
        if (!dirs.home) return std::unexpected(no_home);
        std::string path = dirs.home->string();
        if (text.size() > 1) {
            if (!path.ends_with('/')) path += '/';
            path += text.substr(2);
        }
        return path;
    }
    // Anything else is returned as typed, so a relative path reaches the absolute test in
    // read_calendar and is refused there.
    return std::string(text);
}

} // namespace

// "/a/Week.ICS" passes. "/a/.ics" fails because nothing comes before the dot, and "/a/x.ics.txt"
// fails because only the text after the last dot counts.
bool is_ics(std::string_view path) {
    std::string_view name = last_component(path);
    if (name.empty() || name == "..") return false;
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return false;
    return equal_ignoring_ascii_case(name.substr(dot + 1), "ics");
}

bool is_calendar(std::string_view text) {
    std::size_t i = 0;
    // Byte-order marks are skipped first, then white space. Each loop stops at an invalid UTF-8
    // sequence and leaves it for the comparison to fail. A remainder shorter than the 15
    // characters of BEGIN:VCALENDAR fails on length.
    for (Decoded c; i < text.size() && (c = decode_utf8(text, i)).valid && c.code == U'\uFEFF';) i += c.length;
    for (Decoded c; i < text.size() && (c = decode_utf8(text, i)).valid && is_white_space(c.code);) i += c.length;
    constexpr std::string_view begin = "BEGIN:VCALENDAR";
    return equal_ignoring_ascii_case(text.substr(i, begin.size()), begin);
}

std::expected<CalendarFile, std::string> read_calendar(std::string_view given,
                                                       const UserDirs& dirs) {
    auto interpreted = interpret(given, dirs);
    if (!interpreted) return std::unexpected(interpreted.error());
    const std::string& path = *interpreted;
    if (!path.starts_with('/')) return std::unexpected(not_absolute);
    // This name test runs before real_path, so a path not ending in .ics is refused without
    // touching the disk.
    if (!is_ics(path)) return std::unexpected(not_ics);

    // Resolving the path first gives a missing file, or a refused one, its own sentence; every
    // other error reads as unreadable.
    auto real = platform::real_path(path);
    if (!real) {
        if (real.error() == std::errc::no_such_file_or_directory) return std::unexpected(no_file);
        if (access_denied(real.error())) return std::unexpected(not_allowed);
        return std::unexpected(unreadable);
    }
    // A link named .ics may lead to a file of another kind.
    if (!is_ics(*real)) return std::unexpected(not_ics);

    // read_regular_file is given calendar_read_limit. Its too_large refusal becomes the 1 MB
    // sentence, and the unreadable case falls through to the shared return below.
    auto read = platform::read_regular_file(*real, calendar_read_limit);
    if (!read) {
        switch (read.error()) {
        case platform::ReadRefusal::not_allowed: return std::unexpected(not_allowed);
        case platform::ReadRefusal::not_a_file: return std::unexpected(not_a_file);
        case platform::ReadRefusal::folder: return std::unexpected(a_folder);
        case platform::ReadRefusal::too_large: return std::unexpected(too_large);
        case platform::ReadRefusal::unreadable: break;
        }
        return std::unexpected(unreadable);
    }
    std::string bytes = std::move(*read);
    // In this order, an empty file gets its own sentence rather than the one about
    // BEGIN:VCALENDAR.
    if (bytes.empty()) return std::unexpected(empty_file);
    if (!is_utf8(bytes)) return std::unexpected(not_utf8);
    if (!is_calendar(bytes)) return std::unexpected(not_vcalendar);
    // The name comes from the path as interpreted, not the resolved one, so a link shows the name
    // the person gave.
    return CalendarFile{as_utf8(last_component(path)), std::move(bytes)};
}

// Makes a new file in `folder` named stem + extension, or "stem (n)" +
// extension with the first n that no file has, up to the limit; never writes
// over a file. Half a file is worse than none: one not written whole is removed.
static std::expected<std::string, std::string> create_numbered(const fs::path& folder, std::string_view stem,
                                                               std::string_view extension, std::string_view bytes) {
    // The first try uses the plain name; later tries put the number before the extension, so the
    // second try for week.ics is "week (2).ics".
    const std::string name = std::string(stem) + std::string(extension);
    for (int n = 1; n <= calendar_save_variants; ++n) {
        std::string candidate =
            n == 1 ? name : std::string(stem) + " (" + std::to_string(n) + ")" + std::string(extension);
        std::string path = (folder / candidate).string();
        auto made = platform::create_new_file(path, bytes, 0666);
        if (made) return path;
        // Only an existing file moves on to the next number. A failure after the file was made, or
        // any other error, ends the search.
        if (made.error().made)
            return std::unexpected("the file could not be written: " + made.error().error.message());
        if (made.error().error == std::errc::file_exists) continue;
        return std::unexpected("the file could not be written in " + folder.string() + ": " +
                               made.error().error.message());
    }
    // Reached when every name from the plain one to (99) already exists.
    return std::unexpected("there are already " + std::to_string(calendar_save_variants) + " files named " + name +
                           " in " + folder.string());
}

std::expected<std::string, std::string> save_calendar(std::string_view name, std::string_view text,
                                                      const UserDirs& dirs) {
    auto folder = downloads_folder(dirs);
    if (!folder) return std::unexpected("no Downloads folder was found: " + folder.error());
    std::error_code ec;
    // A folder that already exists is no error, so this runs on every call.
    fs::create_directories(*folder, ec);
    if (ec) return std::unexpected(folder->string() + " could not be made: " + ec.message());

    constexpr std::string_view extension = ".ics";
    if (!name.ends_with(extension)) return std::unexpected("a calendar file's name ends in .ics");
    std::string_view stem = name.substr(0, name.size() - extension.size());
    // The stem must be 1 to 100 lower-case ASCII letters, digits and hyphens, and not start with a
    // hyphen. "spring-season.ics" passes; "Spring.ics" and "-x.ics" are refused.
    bool stem_ok = !stem.empty() && stem.size() <= 100 && stem.front() != '-';
    for (char c : stem)
        stem_ok = stem_ok && ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-');
    if (!stem_ok)
        return std::unexpected("a calendar file is named for the schedule or a show's path");
    // Saving checks the size and the BEGIN:VCALENDAR opening but, unlike reading, makes no UTF-8
    // test.
    if (text.size() > calendar_save_limit)
        return std::unexpected("that is too large to be a calendar file");
    if (!is_calendar(text)) return std::unexpected("that is not a calendar file");

    // Create-new, never replace: a file of the same name, even one made a
    // moment ago by another save, moves us on to the next number.
    return create_numbered(*folder, stem, extension, text);
}

static std::string plain_download_name(std::string_view name) {
    // Only the part after the last '/' or '\' is kept, so the given name cannot name another
    // folder.
    auto slash = name.find_last_of("/\\");
    if (slash != std::string_view::npos) name = name.substr(slash + 1);
    std::string clean;
    // Bytes below 0x20 and 0x7f are dropped. Bytes of 0x80 and above stay, so the letters of UTF-8
    // names are kept.
    for (unsigned char c : name)
        if (c >= 0x20 && c != 0x7f) clean += static_cast<char>(c);
    // Leading dots and spaces go, then trailing spaces, so " .notes.txt " becomes "notes.txt".
    std::size_t lead = clean.find_first_not_of(". ");
    clean = lead == std::string::npos ? std::string() : clean.substr(lead);
    while (!clean.empty() && clean.back() == ' ') clean.pop_back();
    if (clean.size() > 200) clean.resize(200);
    return clean.empty() ? std::string("download") : clean;
}

std::expected<std::string, std::string> reserve_download(std::string_view given, const UserDirs& dirs) {
    auto folder = downloads_folder(dirs);
    if (!folder) return std::unexpected("no Downloads folder was found: " + folder.error());
    std::error_code ec;
    fs::create_directories(*folder, ec);
    if (ec) return std::unexpected(folder->string() + " could not be made: " + ec.message());
    const std::string name = plain_download_name(given);
    // The extension starts at the last dot. When the plain name exists, "archive.tar.gz" is made
    // as "archive.tar (2).gz"; a name with no dot gets "report (2)".
    auto dot = name.find_last_of('.');
    const bool plain = dot == std::string::npos || dot == 0;
    // Made empty here, so the download that fills it never writes over a file.
    return create_numbered(*folder, plain ? std::string_view(name) : std::string_view(name).substr(0, dot),
                           plain ? std::string_view() : std::string_view(name).substr(dot), "");
}

Answer calendar_read(Call& call) {
    auto file = read_calendar(call.text("path"), user_dirs_from_system());
    if (!file) return std::unexpected(file.error());
    // An ordered_json object keeps name before text in the answer.
    nlohmann::ordered_json answer = nlohmann::ordered_json::object();
    answer["name"] = std::move(file->name);
    answer["text"] = std::move(file->text);
    return answer;
}

Answer calendar_save(Call& call) {
    auto path = save_calendar(call.text("name"), call.text("text"), user_dirs_from_system());
    if (!path) return std::unexpected(path.error());
    return nlohmann::ordered_json(std::move(*path));
}

} // namespace qf
