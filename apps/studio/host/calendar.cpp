/*
 * Reads a calendar file from a path a person pasted, and creates calendar or download files in the
 * Downloads folder, answering every failure with a sentence meant for the person. Reading turns
 * the pasted text into a path, requires it to be absolute and end in .ics, and resolves it with
 * realpath. It then opens the result without following a final link, checks with fstat that it is
 * a regular file within calendar_read_limit, and requires UTF-8 text beginning with
 * BEGIN:VCALENDAR. Saving and reserving both create a new file with O_EXCL, trying numbered names
 * up to calendar_save_variants.
 */
#include "calendar.h"
#include "platform/fd.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace qf {

namespace {

namespace fs = std::filesystem;

// --- text helpers: the page's texts are UTF-8 and so are calendar files ---

// Decodes the code point at s[i] and moves i past it; on bytes that are not
// UTF-8 (overlong forms and surrogates included) gives none and moves i by one.
std::optional<char32_t> next_code_point(std::string_view s, std::size_t& i) {
    // Precondition: i < s.size(). A byte below 0x80 is a whole character by itself.
    auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    // len is the byte count of the sequence, cp gathers its bits, and least is the smallest code
    // point that length may carry, so longer-than-needed encodings are refused.
    std::size_t len = 0;
    char32_t cp = 0, least = 0;
    // Lead bytes C0 and C1 are left out because they could only start overlong two-byte forms; F5
    // and above would go past U+10FFFF.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2, cp = b0 & 0x1F, least = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, cp = b0 & 0x0F, least = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4, cp = b0 & 0x07, least = 0x10000;
    } else {
        ++i;
        return std::nullopt;
    }
    // A sequence cut off by the end of the text counts as one bad byte.
    if (s.size() - i < len) {
        ++i;
        return std::nullopt;
    }
    for (std::size_t k = 1; k < len; ++k) {
        auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80) {
            ++i;
            return std::nullopt;
        }
        // Each continuation byte adds six bits: for C3 A9, cp starts at 0x03 and becomes (0x03 <<
        // 6) | 0x29 = 0xE9.
        cp = (cp << 6) | (c & 0x3F);
    }
    // Rejects overlong forms (E0 80 80 decodes to 0, below 0x800), values above U+10FFFF, and
    // UTF-16 surrogates.
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return std::nullopt;
    }
    i += len;
    return cp;
}

// The empty text counts as UTF-8.
bool is_utf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();)
        if (!next_code_point(s, i)) return false;
    return true;
}

// The text with every byte that is not part of a UTF-8 character shown as U+FFFD.
std::string shown(std::string_view s) {
    // A bad byte moves i by only one, so each bad byte gets its own U+FFFD and a valid character
    // right after it is kept.
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        std::size_t at = i;
        if (next_code_point(s, i))
            out.append(s.substr(at, i - at));
        else
            out.append("\xEF\xBF\xBD");
    }
    return out;
}

// The Unicode White_Space characters.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

std::string_view trim(std::string_view s) {
    // start stays at s.size() until the first character that is not white space; end tracks the
    // byte after the last such character. A byte that is not UTF-8 counts as not white space, so
    // it is kept.
    std::size_t start = s.size(), end = 0;
    for (std::size_t i = 0; i < s.size();) {
        std::size_t at = i;
        auto cp = next_code_point(s, i);
        if (cp && is_white_space(*cp)) continue;
        if (start == s.size()) start = at;
        end = i;
    }
    // Text that is empty or all white space gives an empty view.
    return start < end ? s.substr(start, end - start) : std::string_view{};
}

// Only A to Z are folded, so non-ASCII letters must match byte for byte; lengths are compared in
// bytes.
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

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Each %XX with two hex digits becomes one byte, so "a%20b" gives "a b", while "%zz" is copied as
// it stands.
std::string percent_decode(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && hex_value(s[i + 1]) >= 0 &&
            hex_value(s[i + 2]) >= 0) {
            // The decoded byte may have any value, NUL included, which is why canonical refuses a
            // NUL and interpret checks the result for UTF-8.
            out += static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// The last component of a path; trailing slashes and "." name the same file
// as the path without them.
std::string_view last_component(std::string_view path) {
    // Example: "/a/b.ics/./" loses its trailing slash, finds ".", steps back to "/a/b.ics" and
    // gives "b.ics". Both "/" and "." give an empty view.
    for (;;) {
        while (!path.empty() && path.back() == '/')
            path.remove_suffix(1);
        std::size_t slash = path.rfind('/');
        std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
        if (last != ".") return last;
        path = path.substr(0, slash == std::string_view::npos ? 0 : slash);
    }
}

// --- files ---


std::string system_text(int error) {
    // The system's text for an errno value.
    return std::generic_category().message(error);
}

// The canonical form of path, or the errno of the failure.
std::expected<std::string, int> canonical(const std::string& path) {
    // The system cuts a path at a NUL, which would name another file than the
    // one given (a NUL can arrive percent-encoded in a file address).
    if (path.find('\0') != std::string::npos) return std::unexpected(EINVAL);
    // realpath with a null buffer allocates its result with malloc, so the unique_ptr releases it
    // with free; it resolves every link, "." and "..", and fails if any part of the path is
    // missing.
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                         &std::free);
    if (!resolved) return std::unexpected(errno);
    return std::string(resolved.get());
}

// Both mean the app lacks permission, and both are shown as not_allowed.
bool access_denied(int error) {
    return error == EACCES || error == EPERM;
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
    // The steps run in order: trim, drop a leading "Saved as ", drop one pair of matching quotes,
    // then trim again. For example, ` "~/week.ics" ` becomes ~/week.ics.
    std::string_view text = trim(given);
    constexpr std::string_view saved_as = "Saved as ";
    if (text.starts_with(saved_as)) text = trim(text.substr(saved_as.size()));
    if (text.size() >= 2 && (text.front() == '\'' || text.front() == '"') &&
        text.back() == text.front())
        text = trim(text.substr(1, text.size() - 2));
    if (text.empty()) return std::unexpected(paste_a_path);
    // A NUL would cut the path short at the system call.
    if (text.find('\0') != std::string_view::npos) return std::unexpected(not_a_path);

    for (std::string_view prefix :
         {std::string_view("file://localhost/"), std::string_view("file:///")}) {
        if (!text.starts_with(prefix)) continue;
        std::string_view rest = text.substr(prefix.size());
        std::string path = percent_decode(rest);
        // If decoding produced bytes that are not UTF-8, the still-encoded text is used as the
        // path instead.
        if (!is_utf8(path)) path = std::string(rest);
        // A drive letter ("C:/...") keeps its form; anything else is from the top folder.
        std::size_t second = 0;
        bool drive = !path.empty() && next_code_point(path, second) && second < path.size() &&
                     path[second] == ':';
        return drive ? path : "/" + path;
    }

    // "~" alone is the home folder; after "~/" or "~\" the rest is joined to it, so home /home/u
    // with "~/cal.ics" gives "/home/u/cal.ics".
    if (text == "~" || text.starts_with("~/") || text.starts_with("~\\")) {
        if (!dirs.home) return std::unexpected(no_home);
        std::string path = dirs.home->string();
        if (text.size() > 1) {
            if (!path.ends_with('/')) path += '/';
            path += text.substr(2);
        }
        return path;
    }
    // Any other text is taken as the path itself; read_calendar decides whether it is absolute.
    return std::string(text);
}

} // namespace

// The last component needs a dot after its first byte and must end in ics in any ASCII case:
// "Week.ICS" passes, while ".ics", "week" and "/" do not.
bool is_ics(std::string_view path) {
    std::string_view name = last_component(path);
    if (name.empty() || name == "..") return false;
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return false;
    return equal_ignoring_ascii_case(name.substr(dot + 1), "ics");
}

// Skips any number of leading U+FEFF, then any White_Space, then compares the next fifteen bytes
// to BEGIN:VCALENDAR ignoring ASCII case; text too short for that gives false.
bool is_calendar(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t at = i;
        // A byte that is not UTF-8 also stops the skipping, at its own position.
        if (next_code_point(text, i) != U'\uFEFF') {
            i = at;
            break;
        }
    }
    while (i < text.size()) {
        std::size_t at = i;
        auto cp = next_code_point(text, i);
        if (!cp || !is_white_space(*cp)) {
            i = at;
            break;
        }
    }
    constexpr std::string_view begin = "BEGIN:VCALENDAR";
    return equal_ignoring_ascii_case(text.substr(i, begin.size()), begin);
}

// Each check answers with its own text, in this order: the form of the path, whether the file
// exists and may be read, then its kind, size and content.
std::expected<CalendarFile, std::string> read_calendar(std::string_view given,
                                                       const UserDirs& dirs) {
    auto interpreted = interpret(given, dirs);
    if (!interpreted) return std::unexpected(interpreted.error());
    const std::string& path = *interpreted;
    if (!path.starts_with('/')) return std::unexpected(not_absolute);
    if (!is_ics(path)) return std::unexpected(not_ics);

    // ENOENT covers a missing file or a missing folder anywhere along the path.
    auto real = canonical(path);
    if (!real) {
        if (real.error() == ENOENT) return std::unexpected(no_file);
        if (access_denied(real.error())) return std::unexpected(not_allowed);
        return std::unexpected(unreadable);
    }
    // A link named .ics may lead to a file of another kind.
    if (!is_ics(*real)) return std::unexpected(not_ics);

    // No following a link swapped in since resolving, and no waiting on a FIFO
    // or device: only a regular file is read.
    Fd fd(::open(real->c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    // O_NOFOLLOW makes a final link fail with ELOOP, which is shown as not_a_file.
    if (fd.get() < 0) {
        int error = errno;
        if (access_denied(error)) return std::unexpected(not_allowed);
        if (error == ELOOP) return std::unexpected(not_a_file);
        return std::unexpected(unreadable);
    }
    // The checks run on the open descriptor, so they describe the very file that is then read.
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return std::unexpected(unreadable);
    if (S_ISDIR(info.st_mode)) return std::unexpected(a_folder);
    if (!S_ISREG(info.st_mode)) return std::unexpected(not_a_file);
    // A size exactly at calendar_read_limit is accepted.
    if (static_cast<std::uintmax_t>(info.st_size) > calendar_read_limit)
        return std::unexpected(too_large);

    // One byte past the limit tells a file that grew since fstat.
    std::string bytes(calendar_read_limit + 1, '\0');
    std::size_t got = 0;
    // Reads until end of file or until the buffer of limit-plus-one bytes is full; a read
    // interrupted by a signal is retried.
    while (got < bytes.size()) {
        ssize_t n = ::read(fd.get(), bytes.data() + got, bytes.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(unreadable);
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    // Catches a file that grew past the limit after fstat reported a smaller size.
    if (got > calendar_read_limit) return std::unexpected(too_large);
    if (got == 0) return std::unexpected(empty_file);
    if (!is_utf8(bytes)) return std::unexpected(not_utf8);
    if (!is_calendar(bytes)) return std::unexpected(not_vcalendar);
    // The name comes from the path as given, not the resolved one, so a link shows its own name;
    // any bytes in it that are not UTF-8 become U+FFFD.
    return CalendarFile{shown(last_component(path)), std::move(bytes)};
}

std::expected<std::string, std::string> save_calendar(std::string_view name, std::string_view text,
                                                      const UserDirs& dirs) {
    // Fails if no Downloads folder can be named; a missing folder is created along with its
    // parents.
    auto folder = downloads_folder(dirs);
    if (!folder) return std::unexpected("no Downloads folder was found: " + folder.error());
    std::error_code ec;
    fs::create_directories(*folder, ec);
    if (ec) return std::unexpected(folder->string() + " could not be made: " + ec.message());

    constexpr std::string_view extension = ".ics";
    // The suffix check is case-sensitive, so "week.ICS" is refused here.
    if (!name.ends_with(extension)) return std::unexpected("a calendar file's name ends in .ics");
    std::string_view stem = name.substr(0, name.size() - extension.size());
    // The stem must be 1 to 100 bytes of a-z, 0-9 and '-', not starting with '-', as in
    // "spring-tour"; spaces, capitals and dots are refused.
    bool stem_ok = !stem.empty() && stem.size() <= 100 && stem.front() != '-';
    for (char c : stem)
        stem_ok = stem_ok && ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-');
    if (!stem_ok)
        return std::unexpected("a calendar file is named for the schedule or a show's path");
    if (text.size() > calendar_save_limit)
        return std::unexpected("that is too large to be a calendar file");
    if (!is_calendar(text)) return std::unexpected("that is not a calendar file");

    // Create-new, never replace: a file of the same name, even one made a
    // moment ago by another save, moves us on to the next number.
    for (int n = 1; n <= calendar_save_variants; ++n) {
        // Candidates run "week.ics", "week (2).ics", "week (3).ics" and so on; only the first
        // keeps the name as given.
        std::string candidate =
            n == 1 ? std::string(name)
                   : std::string(stem) + " (" + std::to_string(n) + ")" + std::string(extension);
        std::string path = (*folder / candidate).string();
        // O_EXCL makes creation fail with EEXIST when the name is taken, so an existing file is
        // never opened for writing; O_NOFOLLOW refuses a link in its place.
        Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (fd.get() < 0) {
            int error = errno;
            if (error == EEXIST) continue;
            return std::unexpected("the file could not be written in " + folder->string() + ": " +
                                   system_text(error));
        }

        int error = 0;
        // write may store fewer bytes than asked, so the loop continues from done, retrying on
        // EINTR, until every byte is written or an error is recorded.
        for (std::size_t done = 0; done < text.size() && error == 0;) {
            ssize_t wrote = ::write(fd.get(), text.data() + done, text.size() - done);
            if (wrote < 0) {
                if (errno != EINTR) error = errno;
            } else {
                done += static_cast<std::size_t>(wrote);
            }
        }
        // Errors from fsync and close count as well, and the first error found is the one
        // reported.
        if (error == 0 && ::fsync(fd.get()) != 0) error = errno;
        if (fd.close() != 0 && error == 0) error = errno;
        if (error != 0) {
            ::unlink(path.c_str()); // half a calendar is worse than none
            return std::unexpected("the file could not be written: " + system_text(error));
        }
        return path;
    }
    return std::unexpected("there are already " + std::to_string(calendar_save_variants) +
                           " files named " + std::string(name) + " in " + folder->string());
}

// Example: "../.hidden  " keeps ".hidden  " after the last slash, loses the leading dot and the
// trailing spaces, and gives "hidden". A name with nothing left gives "download".
static std::string plain_download_name(std::string_view name) {
    auto slash = name.find_last_of("/\\");
    if (slash != std::string_view::npos) name = name.substr(slash + 1);
    std::string clean;
    for (unsigned char c : name)
        if (c >= 0x20 && c != 0x7f) clean += static_cast<char>(c);
    std::size_t lead = clean.find_first_not_of(". ");
    clean = lead == std::string::npos ? std::string() : clean.substr(lead);
    while (!clean.empty() && clean.back() == ' ') clean.pop_back();
    // The length limit is counted in bytes.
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
    auto dot = name.find_last_of('.');
    // The last dot splits stem from extension: "report.tar.gz" gives "report.tar" and ".gz", so
    // the second candidate is "report.tar (2).gz". A name without a dot gets no extension.
    const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    const std::string extension = dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
    for (int n = 1; n <= calendar_save_variants; ++n) {
        std::string candidate = n == 1 ? name : stem + " (" + std::to_string(n) + ")" + extension;
        std::string path = (*folder / candidate).string();
        Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        // Success returns the path of a newly created empty file, which holds that name for this
        // download.
        if (fd.get() >= 0) return path;
        int error = errno;
        // Only EEXIST moves on to the next number; any other failure ends the search.
        if (error != EEXIST)
            return std::unexpected("the file could not be made in " + folder->string() + ": " + system_text(error));
    }
    return std::unexpected("there are already " + std::to_string(calendar_save_variants) + " files named " + name);
}

// Uses the system's user folders; the answer is an object whose keys stay in the order name, then
// text.
Answer calendar_read(Call& call) {
    auto file = read_calendar(call.text("path"), user_dirs_from_system());
    if (!file) return std::unexpected(file.error());
    nlohmann::ordered_json answer = nlohmann::ordered_json::object();
    answer["name"] = std::move(file->name);
    answer["text"] = std::move(file->text);
    return answer;
}

// Answers with the saved file's full path as a JSON string.
Answer calendar_save(Call& call) {
    auto path = save_calendar(call.text("name"), call.text("text"), user_dirs_from_system());
    if (!path) return std::unexpected(path.error());
    return nlohmann::ordered_json(std::move(*path));
}

} // namespace qf
