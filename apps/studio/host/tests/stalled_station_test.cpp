// A station that takes the connection and never answers freezes nothing but
// its own requests: with more of them open than the runtime has workers,
// every other command still answers, and stopping ends them.
#include "commands/commands.h"
#include "relay/relay.h"
#include "support/host_rig.h"
#include "support/loopback_server.h"
#include "support/test_channel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace qf {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using test::LoopbackServer;
using test::Received;
using test::Script;
using test::TestChannel;

constexpr unsigned workers = 8; // the program's runtime
constexpr int stalled_fetches = workers + 4;

bool eventually(const std::function<bool()>& done) {
    for (int i = 0; i < 5000 && !done(); ++i) std::this_thread::sleep_for(2ms);
    return done();
}

bool answered(std::future<Answer>& answer) { return answer.wait_for(0s) == std::future_status::ready; }

std::map<std::string, std::string> fetch_headers(const std::string& path) {
    return {{"x-station-id", "s1"}, {"x-station-path", path}, {"x-station-channel", "__CHANNEL__:1"}};
}

TEST(StalledStation, FreezesNothingButItsOwnRequests) {
    // The current station holds /api/v1/stall for ever and answers the rest.
    LoopbackServer station([](const Received& r) {
        if (r.target == "/api/v1/stall") return std::move(Script().hold());
        return Script::answer(200, R"({"carts":[]})", {{"Content-Type", "application/json"}});
    });
    // Another address takes connections and never reads a byte.
    auto silent = LoopbackServer::silent();

    test::HostRig rig({}, workers);
    // The one-shot limit, shortened from its 30 seconds.
    rig.link->set_answer_limit(1500ms);
    rig.ok("station_save", {{"url", "https://b.example"}, {"key", "typed-b"}});
    rig.ok("station_save", {{"url", station.url()}, {"key", "typed-a"}});
    rig.ok("stations_switch", {{"id", "s2"}});
    // s2 is the loopback station; the page names it.
    auto headers = [](const std::string& path) {
        auto h = fetch_headers(path);
        h["x-station-id"] = "s2";
        return h;
    };

    std::vector<std::shared_ptr<TestChannel>> channels;
    std::vector<std::future<Answer>> stalled;
    for (int i = 0; i < stalled_fetches; ++i) {
        channels.push_back(std::make_shared<TestChannel>());
        stalled.push_back(rig.start(test::HostRig::invoke("station_fetch", {}, headers("/api/v1/stall"), channels.back())));
    }
    ASSERT_TRUE(station.wait_received(stalled_fetches));
    ASSERT_TRUE(eventually([&] { return rig.link->relay().waiting_count() == stalled_fetches; }));
    auto check = rig.start(test::HostRig::invoke("station_check", {{"url", silent->url()}, {"key", "k"}}));
    auto sign_in = rig.start(test::HostRig::invoke(
        "station_sign_in", {{"url", silent->url()}, {"username", "ada"}, {"password", "pw"}}));
    ASSERT_TRUE(eventually([&] { return silent->accepted() >= 2; }));

    // Everything else answers while all of them wait.
    auto list = rig.start(test::HostRig::invoke("stations_list"));
    auto sign_out = rig.start(test::HostRig::invoke("stations_sign_out", {{"id", "s1"}}));
    auto update = rig.start(test::HostRig::invoke("update_check"));
    auto healthy_channel = std::make_shared<TestChannel>();
    auto healthy = rig.start(test::HostRig::invoke("station_fetch", {}, headers("/api/v1/carts"), healthy_channel));
    std::vector<Answer> answers;
    for (auto* answer : {&list, &sign_out, &update, &healthy}) {
        ASSERT_TRUE(test::answers_within(*answer));
        answers.push_back(answer->get());
        ASSERT_TRUE(answers.back().has_value()) << answers.back().error();
    }
    EXPECT_EQ((*answers[1])["stations"][0]["kept"], nullptr) << "the other station was signed out";
    EXPECT_EQ((*answers[2])["enabled"], false);
    EXPECT_EQ((*answers[3])["status"], 200);
    EXPECT_TRUE(healthy_channel->wait_closed());
    EXPECT_EQ(healthy_channel->body(), R"({"carts":[]})");

    // The one-shot requests give up at their limit, in the desk's words.
    for (auto* answer : {&check, &sign_in}) {
        ASSERT_TRUE(test::answers_within(*answer));
        auto a = answer->get();
        ASSERT_FALSE(a.has_value());
        EXPECT_EQ(a.error(), "No station answered at that address.");
    }

    // The relayed requests have no limit (an answer may stream for hours),
    // so they are still waiting; stopping everything ends them.
    for (auto& answer : stalled) EXPECT_FALSE(answered(answer));
    rig.link->stop_all();
    for (auto& answer : stalled) {
        ASSERT_TRUE(test::answers_within(answer));
        auto a = answer.get();
        ASSERT_FALSE(a.has_value());
        EXPECT_EQ(a.error(), "The request was stopped.");
    }
    for (const auto& channel : channels) EXPECT_EQ(channel->count(), 0u);
    EXPECT_EQ(rig.link->relay().waiting_count(), 0u);
    EXPECT_TRUE(eventually([&] { return rig.link->client().running() == 0; }));
}

TEST(StalledStation, ASwitchEndsTheRequestsStillWaitingForTheirHeads) {
    LoopbackServer station([](const Received&) { return std::move(Script().hold()); });
    test::HostRig rig({}, workers);
    rig.ok("station_save", {{"url", station.url()}, {"key", "typed-a"}});
    rig.ok("station_save", {{"url", "https://b.example"}, {"key", "typed-b"}});
    std::vector<std::future<Answer>> stalled;
    for (int i = 0; i < stalled_fetches; ++i)
        stalled.push_back(rig.start(test::HostRig::invoke("station_fetch", {}, fetch_headers("/api/v1/studio/events"),
                                                          std::make_shared<TestChannel>())));
    ASSERT_TRUE(station.wait_received(stalled_fetches));
    rig.ok("stations_switch", {{"id", "s2"}});
    for (auto& answer : stalled) {
        ASSERT_TRUE(test::answers_within(answer));
        EXPECT_EQ(answer.get().error(), "The request was stopped.");
    }
    EXPECT_TRUE(eventually([&] { return station.open() == 0; }));
}

} // namespace
} // namespace qf
