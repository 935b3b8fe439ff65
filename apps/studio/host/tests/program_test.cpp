// The program as a process: the version flag and the start-up failures.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// status stays -1 when the pipes cannot be made or the child did not end with an exit of its own
// (for example, killed by a signal); out and err hold everything the program wrote to stdout and
// stderr.
struct Outcome {
    int status = -1;
    std::string out, err;
};

// Reads until end of file or a read error, appending exactly n bytes each time, so NUL bytes
// survive. It then closes the descriptor. End of file comes only once every write end of the pipe
// is closed.
std::string drain(int fd) {
    std::string s;
    char buf[4096];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) s.append(buf, static_cast<std::size_t>(n));
    close(fd);
    return s;
}

// Runs the program with only the given environment: no display, and home and
// XDG folders in `home`.
Outcome run_program(const std::vector<std::string>& args, const fs::path& home) {
    int out[2], err[2];
    // If either pipe fails the default Outcome is returned, with status -1.
    if (pipe(out) != 0 || pipe(err) != 0) return {};
    std::vector<std::string> env = {"HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / "config").string(),
                                    "XDG_DATA_HOME=" + (home / "data").string(),
                                    "XDG_CACHE_HOME=" + (home / "cache").string(), "PATH=/usr/bin:/bin"};
    pid_t pid = fork();
    // In the child, stdout and stderr become the pipes' write ends. The read ends are closed so
    // only the parent reads.
    if (pid == 0) {
        dup2(out[1], 1);
        dup2(err[1], 2);
        close(out[0]);
        close(err[0]);
        std::vector<char*> argv{const_cast<char*>(QF_PROGRAM)};
        for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        // execve passes only the env built above, with no DISPLAY. If it returns at all the child
        // exits 127.
        execve(QF_PROGRAM, argv.data(), envp.data());
        _exit(127);
    }
    // The parent must close its own copies of the write ends, or drain would never see end of
    // file.
    close(out[1]);
    close(err[1]);
    Outcome r;
    r.out = drain(out[0]);
    r.err = drain(err[0]);
    int st = 0;
    waitpid(pid, &st, 0);
    // A signal death reports -1 rather than a code.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

class Program : public ::testing::Test {
  protected:
    void SetUp() override {
        // The folder name carries this process's id. remove_all clears anything a crashed run left
        // there.
        home_ = fs::temp_directory_path() / ("qf-program-" + std::to_string(::getpid()));
        fs::remove_all(home_);
        fs::create_directories(home_);
    }
    void TearDown() override { fs::remove_all(home_); }
    bool home_untouched() const { return fs::is_empty(home_); }
    fs::path home_;
};

TEST_F(Program, VersionFlagPrintsAndEndsBeforeAnythingElse) {
    const std::vector<std::vector<std::string>> cases = {
        {"--version"}, {"-V"}, {"--other", "-V"}, {"-v", "--version"}, {"--version", "--version"}};
    for (const auto& args : cases) {
        Outcome r = run_program(args, home_);
        EXPECT_EQ(r.status, 0) << args.back();
        EXPECT_EQ(r.out, "quillfern-studio 1.1.0\n") << args.back();
        EXPECT_EQ(r.err, "") << args.back();
        EXPECT_TRUE(home_untouched()) << "no file is made";
    }
}

TEST_F(Program, OtherFlagsAreIgnoredAndTheProgramTriesToStart) {
    // Without a display the start itself fails, which shows that these flags
    // did not end it.
    const std::vector<std::vector<std::string>> cases = {{"-v"}, {"--Version"}, {"--version=1"}, {"-VV"}, {"version"}};
    for (const auto& args : cases) {
        Outcome r = run_program(args, home_);
        // 101 is the status the program ends with when its start fails.
        EXPECT_EQ(r.status, 101) << args[0];
        EXPECT_EQ(r.out, "") << args[0];
        EXPECT_TRUE(r.err.starts_with("the studio app could not start: ")) << args[0] << ": " << r.err;
    }
}

} // namespace
