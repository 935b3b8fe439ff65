// commands/ owns the host command table and how a call runs: argument
// decoding, dispatch to the main thread or the runtime, the Reply of an
// asynchronous command (commands.cpp), and the runtime's worker pool
// (runtime.h). Each command's own code lives with its subsystem; ARCHITECTURE.md
// lists the file of every command.
//
// The host command table: every name the page may invoke, how its arguments
// are decoded and refused, and where it runs. Tests and tools call commands
// through dispatch() without a window.
#pragma once

#include "shell/shell.h"

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qf {

class StationLink;
class Updates;
class Runtime;
struct Command;

// The shared state every command may use; created once at start.
struct Host {
    StationLink& link;
    Updates& updates;
    Shell& shell;
    Runtime& runtime;
    // Tests of the shell may answer with a table of their own.
    const std::vector<Command>* commands = nullptr;
};

// One call from the page, as the shell received it.
struct Invoke {
    std::string name;
    std::string payload;                        // the raw request body
    std::map<std::string, std::string> headers; // names in lower case, values as received
    // Binds a channel number to the page that made the call; empty when the
    // caller has no page (then every channel argument is refused).
    std::function<ChannelPtr(std::uint32_t)> open_channel;
};

// Results keep the member order their records give.
using Answer = std::expected<nlohmann::ordered_json, std::string>;

enum class Arg { text, text_or_null, u32, channel };
enum class Runs { main_thread, async };

// How an asynchronous command answers: once, from any thread, as soon as its
// answer is known. A command that waits on the network starts its request
// and returns; the request's completion answers through a copy of this, so
// no worker of the runtime waits while a station or a server is silent.
//
// While any copy lives, the Call it came with stays alive, so a
// continuation that holds one may still use the call's arguments. When the
// last copy goes without an answer (a continuation that was dropped), the
// command fails with "the command failed" rather than never answering.
class Reply {
  public:
    Reply() = default;
    Reply(std::function<void(Answer)> send, std::shared_ptr<void> keep_alive = nullptr);
    // The first answer goes to the page; any later one is ignored.
    void operator()(Answer answer) const;

  private:
    struct State;
    std::shared_ptr<State> state_;
};

struct Call;
// A command that answers before it returns.
using Handler = Answer (*)(Call&);
// A command that answers through its Reply, possibly after it returned.
using LaterHandler = void (*)(Call&, Reply);

struct ArgSpec {
    const char* name;
    Arg type;
};

struct Command {
    const char* name;
    std::vector<ArgSpec> args;
    Runs runs;
    bool raw_payload; // the payload is the argument itself (station_fetch)
    Handler handler = nullptr;
    LaterHandler later = nullptr; // instead of handler, for commands that wait on the network
};

// What a command's code receives: the decoded arguments, never undecodable.
struct Call {
    Host& host;
    const Invoke& invoke;
    const Command& command;
    nlohmann::json args = nlohmann::json::object();
    std::map<std::string, ChannelPtr> channels;

    const std::string& text(const char* name) const { return args.at(name).get_ref<const std::string&>(); }
    std::optional<std::string> text_or_null(const char* name) const;
    std::uint32_t u32(const char* name) const { return args.at(name).get<std::uint32_t>(); }
    ChannelPtr channel(const char* name) const { return channels.at(name); }
};

const std::vector<Command>& command_table();
const Command* find_command(std::string_view name, const std::vector<Command>& table = command_table());

// Decodes the arguments of invoke for command; the failure is the text the
// page receives.
std::expected<Call, std::string> decode_call(Host& host, const Invoke& invoke, const Command& command);

// Runs one invoke: main-thread commands directly on the calling thread, async
// commands on the runtime. reply is called exactly once, on the calling thread
// or on a runtime worker.
void dispatch(Host& host, Invoke invoke, std::function<void(Answer)> reply);

// Runs one invoke and waits for its answer, whatever thread the command runs
// on. For tests and tools; never call it on the main thread of a window.
Answer call_command(Host& host, Invoke invoke);

// The answer as the page receives it: compact JSON text.
std::string answer_json(const nlohmann::ordered_json& value);

} // namespace qf
