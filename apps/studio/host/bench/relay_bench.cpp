// What the relay costs, measured side by side in one run against the same
// loopback server: its throughput against a direct libcurl download, the time
// it adds to a small JSON request, and the host's memory while a long answer
// streams to a page that reads slowly. Exits 1 when a figure misses its mark.
#include "commands/commands.h"
#include "commands/runtime.h"
#include "shell/headless.h"
#include "link/station_link.h"
#include "support/host_rig.h"
#include "support/loopback_server.h"
#include "update/update.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using qf::test::LoopbackServer;
using qf::test::Received;
using qf::test::Script;

constexpr std::uint64_t big_size = 64ull * 1024 * 1024;
constexpr std::uint64_t huge_size = 1024ull * 1024 * 1024;
constexpr std::string_view small_json = R"({"carts":[{"id":1,"label":"Jingle","colour":3}],"version":"1.0.5"})";

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }
double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double median(std::vector<double> v) {
    std::ranges::sort(v);
    return v[v.size() / 2];
}

// The page's end of the channel: counts the body and waits for the end.
class Sink final : public qf::Channel {
  public:
    bool send_bytes(std::span<const std::uint8_t> bytes) override {
        received_ += bytes.size();
        return true;
    }
    bool send_text(std::string_view) override {
        std::lock_guard g(lock_);
        ended_ = true;
        done_.notify_all();
        return true;
    }
    std::uint64_t wait_end() {
        std::unique_lock g(lock_);
        done_.wait(g, [this] { return ended_; });
        return received_;
    }

  private:
    std::atomic<std::uint64_t> received_{0};
    std::mutex lock_;
    std::condition_variable done_;
    bool ended_ = false;
};

// A page that reads slowly: messages queue up until a reader thread takes
// them, at most rate bytes a second.
class SlowPage final : public qf::Channel {
  public:
    explicit SlowPage(std::uint64_t rate) : rate_(rate), reader_([this] { read(); }) {}
    ~SlowPage() override {
        {
            std::lock_guard g(lock_);
            closing_ = true;
        }
        changed_.notify_all();
        reader_.join();
    }
    bool send_bytes(std::span<const std::uint8_t> bytes) override {
        std::lock_guard g(lock_);
        queue_.emplace_back(bytes.begin(), bytes.end());
        pending_ += bytes.size();
        changed_.notify_all();
        return true;
    }
    bool send_text(std::string_view) override {
        std::lock_guard g(lock_);
        ended_ = true;
        changed_.notify_all();
        return true;
    }
    std::size_t pending_bytes() const override {
        std::lock_guard g(lock_);
        return pending_;
    }
    // Waits until the reader has taken everything up to the end.
    std::uint64_t wait_read() {
        std::unique_lock g(lock_);
        changed_.wait(g, [this] { return ended_ && queue_.empty(); });
        return read_;
    }

  private:
    void read() {
        auto start = Clock::now();
        for (;;) {
            std::vector<std::uint8_t> piece;
            {
                std::unique_lock g(lock_);
                changed_.wait(g, [this] { return closing_ || !queue_.empty(); });
                if (queue_.empty()) return;
                piece = std::move(queue_.front());
                queue_.pop_front();
                pending_ -= piece.size();
                read_ += piece.size();
                changed_.notify_all();
            }
            // Keep to the rate: the page is busy drawing, not reading.
            auto due = start + std::chrono::duration_cast<Clock::duration>(
                                   std::chrono::duration<double>(static_cast<double>(read_) / rate_));
            std::this_thread::sleep_until(due);
        }
    }
    std::uint64_t rate_;
    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::deque<std::vector<std::uint8_t>> queue_;
    std::size_t pending_ = 0;
    std::uint64_t read_ = 0;
    bool ended_ = false;
    bool closing_ = false;
    std::thread reader_;
};

struct Host {
    explicit Host(std::string url) {
        link->set_current_station([url] { return std::expected<qf::CurrentStation, std::string>(qf::CurrentStation{"s1", url, "bench-key"}); });
    }
    qf::test::TempFolder folder;
    std::unique_ptr<qf::StationLink> link = std::move(*qf::StationLink::create());
    qf::Updates updates{qf::test::updates_off(link->client(), folder.path())};
    qf::HeadlessShell shell;
    qf::Runtime runtime{4};
    qf::Host host{*link, updates, shell, runtime};

    bool fetch(const std::string& path, qf::ChannelPtr channel) {
        qf::Invoke i;
        i.name = "station_fetch";
        i.headers = {{"content-type", "application/octet-stream"},
                     {"x-station-id", "s1"},
                     {"x-station-path", path},
                     {"x-station-channel", "__CHANNEL__:1"}};
        i.open_channel = [channel](std::uint32_t) { return channel; };
        auto answer = qf::call_command(host, std::move(i));
        if (!answer) std::fprintf(stderr, "relay failed: %s\n", answer.error().c_str());
        return answer.has_value();
    }
};

size_t discard(char*, size_t, size_t n, void* counter) {
    *static_cast<std::uint64_t*>(counter) += n;
    return n;
}

// A direct download with one reused easy handle and libcurl's defaults, as a
// program without the relay would make it.
struct Direct {
    CURL* easy = curl_easy_init();
    std::uint64_t received = 0;
    ~Direct() { curl_easy_cleanup(easy); }
    bool get(const std::string& url) {
        received = 0;
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &discard);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &received);
        return curl_easy_perform(easy) == CURLE_OK;
    }
};

} // namespace

int main() {
    LoopbackServer server([](const Received& r) {
        std::uint64_t size = r.target == "/api/v1/huge" ? huge_size : big_size;
        if (r.target == "/api/v1/small")
            return Script::answer(200, std::string(small_json), {{"Content-Type", "application/json"}});
        return std::move(Script().send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(size) + "\r\n\r\n")
                             .send_pattern(size));
    });
    Host host(server.url());
    Direct direct;
    bool ok = true;

    // 1. Throughput: the median of seven runs each, interleaved, so that a
    // busy moment of the machine falls on both.
    std::vector<double> relay_rates, direct_rates;
    for (int run = 0; run < 7; ++run) {
        auto t0 = Clock::now();
        ok &= direct.get(server.url() + "/api/v1/big") && direct.received == big_size;
        direct_rates.push_back(big_size / seconds(Clock::now() - t0));

        auto sink = std::make_shared<Sink>();
        t0 = Clock::now();
        ok &= host.fetch("/api/v1/big", sink) && sink->wait_end() == big_size;
        relay_rates.push_back(big_size / seconds(Clock::now() - t0));
    }
    double relay_rate = median(relay_rates), direct_rate = median(direct_rates);
    double throughput_ratio = relay_rate / direct_rate;

    // 2. A small JSON request, from the call to the end of its body.
    std::vector<double> relay_ms, direct_ms;
    for (int i = 0; i < 1100; ++i) {
        auto t0 = Clock::now();
        ok &= direct.get(server.url() + "/api/v1/small");
        auto direct_time = ms(Clock::now() - t0);

        auto sink = std::make_shared<Sink>();
        t0 = Clock::now();
        ok &= host.fetch("/api/v1/small", sink) && sink->wait_end() == small_json.size();
        auto relay_time = ms(Clock::now() - t0);
        if (i >= 100) { // the first ones warm up the connection and the caches
            direct_ms.push_back(direct_time);
            relay_ms.push_back(relay_time);
        }
    }
    double added_ms = median(relay_ms) - median(direct_ms);

    // 3. Memory while 1 GiB streams to a page reading 256 MiB a second.
    std::size_t baseline = qf::test::resident_bytes();
    std::atomic<std::size_t> peak{baseline};
    std::atomic<bool> sampling{true};
    std::thread sampler([&] {
        while (sampling) {
            peak = std::max(peak.load(), qf::test::resident_bytes());
            std::this_thread::sleep_for(5ms);
        }
    });
    std::uint64_t read = 0;
    auto t0 = Clock::now();
    {
        auto page = std::make_shared<SlowPage>(256ull * 1024 * 1024);
        ok &= host.fetch("/api/v1/huge", page);
        read = page->wait_read();
    }
    double slow_seconds = seconds(Clock::now() - t0);
    sampling = false;
    sampler.join();
    ok &= read == huge_size;
    double growth_mib = static_cast<double>(peak - baseline) / (1024.0 * 1024.0);

    const double mib = 1024.0 * 1024.0;
    std::printf("%-44s %14s %14s %10s %12s\n", "figure", "relay", "direct", "ratio", "target");
    std::printf("%-44s %10.0f MiB/s %8.0f MiB/s %10.2f %12s\n", "throughput, 64 MiB body to a channel sink",
                relay_rate / mib, direct_rate / mib, throughput_ratio, ">= 0.50");
    std::printf("%-44s %11.3f ms %11.3f ms %7.3f ms %12s\n", "small JSON request, median (added time)",
                median(relay_ms), median(direct_ms), added_ms, "< 1 ms");
    std::printf("%-44s %10.1f MiB %14s %10.2f %12s\n", "host memory growth, 1 GiB to a slow reader", growth_mib,
                "-", growth_mib / 32.0, "< 32 MiB");
    std::printf("(the slow reader took %.1f s for 1 GiB; memory ratio is growth / 32 MiB)\n", slow_seconds);

    bool met = throughput_ratio >= 0.5 && added_ms < 1.0 && growth_mib < 32.0;
    if (!ok) std::printf("some transfers did not complete\n");
    if (!met) std::printf("a figure misses its target\n");
    return ok && met ? 0 : 1;
}
