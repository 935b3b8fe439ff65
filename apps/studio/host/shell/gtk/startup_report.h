// For the benchmarks: when QUILLFERN_STARTUP_REPORT is set, the program
// prints how long it took from its start to the first frame drawn with the
// interface mounted, then ends. Never set in normal use.
#pragma once

#include <chrono>

namespace qf {

class GtkShell;

// Arms the report if the environment asks for it; true when armed.
bool arm_startup_report(GtkShell& shell, std::chrono::steady_clock::time_point started);

} // namespace qf
