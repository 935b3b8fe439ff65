// Helpers for the updater's tests: a temporary folder, running a tool with
// its own arguments, keys and signatures made by the real minisign tool, and a
// loopback HTTPS server with a certificate made at test time by openssl.
// Header-only: only the tests that include it link cpp-httplib.
#pragma once

#include <httplib.h>
#include <sodium.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace qf::test {

namespace fs = std::filesystem;

class TempDir {
  public:
    explicit TempDir(const char* name = "qf-update") {
        std::string pattern = (fs::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        // A test may have left a folder without write permission.
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }

  private:
    fs::path path_;
};

inline std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void write_file(const fs::path& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

inline std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// Runs a tool with these arguments, standard input empty and output discarded;
// gives its exit status.
inline int run_tool(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        int null = ::open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::string base64(std::string_view bytes) {
    std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.pop_back(); // the terminating zero
    return out;
}

// A key pair made by the minisign tool, without a password.
struct MinisignKey {
    fs::path public_file, secret_file;

    static MinisignKey make(const fs::path& dir, const std::string& name) {
        MinisignKey k{dir / (name + ".pub"), dir / (name + ".key")};
        if (run_tool({"minisign", "-G", "-W", "-p", k.public_file, "-s", k.secret_file}) != 0)
            throw std::runtime_error("minisign could not make a key");
        return k;
    }
    // The form the build carries: Base64 of the public key file.
    std::string compiled() const { return base64(read_file(public_file)); }

    // Signs file with this trusted comment; gives the signature file's text.
    std::string sign(const fs::path& file, const std::string& trusted_comment, bool legacy = false) const {
        fs::path sig = file.string() + ".minisig";
        std::vector<std::string> args = {"minisign", "-S", "-s", secret_file, "-m", file, "-x", sig,
                                         "-t", trusted_comment};
        if (legacy) args.push_back("-l");
        if (run_tool(args) != 0) throw std::runtime_error("minisign could not sign");
        return read_file(sig);
    }
};

// A self-signed certificate for 127.0.0.1 and localhost, made by openssl.
struct TestCertificate {
    fs::path cert, key;

    static TestCertificate make(const fs::path& dir) {
        TestCertificate c{dir / "cert.pem", dir / "key.pem"};
        if (run_tool({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                      "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                      "subjectAltName=IP:127.0.0.1,DNS:localhost", "-keyout", c.key, "-out", c.cert}) != 0)
            throw std::runtime_error("openssl could not make a certificate");
        return c;
    }
};

// An HTTP or HTTPS server on a free loopback port, listening from construction
// until destruction.
template <class Server>
class Loopback {
  public:
    template <class... Args>
    explicit Loopback(Args&&... args) : server_(std::forward<Args>(args)...) {}
    ~Loopback() { stop(); }

    Server& server() { return server_; }
    // Call once the routes are in place.
    void start() {
        port_ = server_.bind_to_any_port("127.0.0.1");
        if (port_ <= 0) throw std::runtime_error("no loopback port");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        for (int i = 0; i < 500 && !server_.is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    void stop() {
        if (thread_.joinable()) {
            server_.stop();
            thread_.join();
        }
    }
    int port() const { return port_; }
    std::string url(const std::string& scheme, const std::string& path) const {
        return scheme + "://127.0.0.1:" + std::to_string(port_) + path;
    }

  private:
    Server server_;
    int port_ = 0;
    std::thread thread_;
};

using LoopbackHttps = Loopback<httplib::SSLServer>;
using LoopbackHttp = Loopback<httplib::Server>;

} // namespace qf::test
