// files/ owns the interface's ways out to the user's files and browser:
// calendar files (calendar.h) and opening links (open_link.h).
//
// Calendar files: reading a .ics file the user names by its path, and saving
// a calendar fetched from the station into the user's Downloads folder.
//
// These are the interface's only way to the user's files, so each accepts
// exactly what it must and no more: only paths to .ics files, at most 1 MiB
// read; only names made from a schedule or show path, at most 8 MiB written,
// never over an existing file.
#pragma once

#include "commands/commands.h"
#include "platform/user_dirs.h"

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace qf {

inline constexpr std::size_t calendar_read_limit = 1'048'576; // the texts say "1 MB"
inline constexpr std::size_t calendar_save_limit = 8'388'608;
inline constexpr int calendar_save_variants = 99; // the name itself, then (2) to (99)

// The name test on a path: a last component other than "..", with something
// before its last "." and "ics" after it in any letter case.
bool is_ics(std::string_view path);

// The content test on a text: after any byte-order marks and then any white
// space, it begins with BEGIN:VCALENDAR in any ASCII letter case.
bool is_calendar(std::string_view text);

struct CalendarFile {
    std::string name; // the last component of the path as the user gave it
    std::string text; // the content exactly as stored, byte-order mark included
};

// Reads the calendar file at a path the user pasted or dropped. Fails with the
// sentence shown to the person.
std::expected<CalendarFile, std::string> read_calendar(std::string_view given,
                                                       const UserDirs& dirs);

// Writes text as a new file in the Downloads folder, under name or the first
// free numbered variant of it, and gives the full path written. Fails with the
// lower-case phrase the interface puts inside its own sentence.
std::expected<std::string, std::string> save_calendar(std::string_view name, std::string_view text,
                                                      const UserDirs& dirs);

// A download the page starts: a plain base name of the name given (no
// folders, control characters or leading dots; "download" when nothing is
// left), made as a new empty file in the Downloads folder under that name or
// the first free numbered variant, so nothing is ever written over. Gives the
// full path, for the download to fill.
std::expected<std::string, std::string> reserve_download(std::string_view name, const UserDirs& dirs);

// The host commands: the folders come from the system at each call.
Answer calendar_read(Call& call);
Answer calendar_save(Call& call);

} // namespace qf
