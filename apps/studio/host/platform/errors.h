// The system's own words for an error number, as every backend reports a
// failure of the operating system.
#pragma once

#include <string>
#include <system_error>

namespace qf::platform {

inline std::string system_text(int error) { return std::generic_category().message(error); }

} // namespace qf::platform
