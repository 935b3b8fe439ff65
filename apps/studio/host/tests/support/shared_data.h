// The conformance data kept beside the repository rather than in it (the
// web-platform-tests URL cases, an iCalendar corpus, the minisign test
// vectors), at QF_TESTDATA_DIR. CI has it; a clone on its own does not. A
// test that reads it skips with one line saying so, and each such test also
// carries small fixtures of its own (tests/data) that run in every clone.
//
// Header only: QF_TESTDATA and QF_REPO_ROOT are defined for each test
// program, not for the support library.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace qf::test {

// The folder name of the shared data, or none when it is not there.
inline std::optional<std::filesystem::path> shared_data(const std::string& name) {
    std::filesystem::path folder = std::filesystem::path(QF_TESTDATA) / name;
    std::error_code ignored;
    if (!std::filesystem::is_directory(folder, ignored)) return std::nullopt;
    return folder;
}

// The one line a test skips with when shared_data(name) is none.
inline std::string no_shared_data(const std::string& name) {
    return "the shared test data " + name + " is not at " +
           std::filesystem::path(QF_TESTDATA).lexically_normal().string() +
           " (configure QF_TESTDATA_DIR to run it); this test's own fixtures still ran";
}

// This repository's own test fixtures: apps/studio/host/tests/data/name.
inline std::filesystem::path fixtures(const std::string& name) {
    return std::filesystem::path(QF_REPO_ROOT) / "apps/studio/host/tests/data" / name;
}

} // namespace qf::test
