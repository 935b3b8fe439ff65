/*
 * Maps command names from the page to handlers and runs them, turning every outcome into exactly
 * one Answer. dispatch looks the name up in host.commands when that is set, or else in the
 * built-in table. It runs main_thread commands on the caller's thread and all others as tasks on
 * host.runtime. run decodes the JSON payload against the command's argument list into a Call, then
 * either returns the handler's result at once or hands a later handler a Reply, which sends only
 * its first answer and sends "the command failed" if every copy is dropped unanswered.
 */
#include "commands/commands.h"

#include "files/calendar.h"
#include "signin/leave.h"
#include "files/open_link.h"
#include "relay/relay.h"
#include "commands/runtime.h"
#include "signin/signin.h"
#include "link/station_commands.h"
#include "update/update.h"

#include <future>
#include <mutex>

namespace qf {

namespace {

using enum Arg;
constexpr Runs main_thread = Runs::main_thread;
constexpr Runs async = Runs::async;

// Every asynchronous command waits on the network, so each answers through
// its Reply (the sixth member) rather than before it returns.
std::vector<Command> make_table() {
    // Entries marked main_thread give a handler in the fifth place; async entries leave it nullptr
    // and give the sixth. station_fetch is the only entry with true in the fourth place.
    return {
        {"stations_list", {}, main_thread, false, stations_list},
        {"stations_switch", {{"id", text}}, main_thread, false, stations_switch},
        {"stations_rename", {{"id", text}, {"label", text}}, main_thread, false, stations_rename},
        {"stations_note", {{"id", text}, {"name", text_or_null}, {"who", text_or_null}, {"version", text_or_null}},
         main_thread, false, stations_note},
        {"stations_sign_out", {{"id", text}}, async, false, nullptr, stations_sign_out},
        {"stations_remove", {{"id", text}}, async, false, nullptr, stations_remove},
        {"station_info", {}, main_thread, false, station_info},
        {"station_last", {}, main_thread, false, station_last},
        {"station_save", {{"url", text}, {"key", text}}, main_thread, false, station_save},
        {"station_check", {{"url", text}, {"key", text}}, async, false, nullptr, station_check},
        {"station_forget", {}, async, false, nullptr, station_forget},
        {"station_sign_in", {{"url", text}, {"username", text}, {"password", text}}, async, false, nullptr,
         station_sign_in},
        {"station_code_ask", {{"url", text}, {"username", text}, {"email", text}}, async, false, nullptr,
         station_code_ask},
        {"station_code_finish", {{"url", text}, {"username", text}, {"email", text}, {"code", text}}, async, false,
         nullptr, station_code_finish},
        {"station_sign_out", {}, async, false, nullptr, station_sign_out},
        {"station_fetch", {}, async, true, nullptr, station_fetch},
        {"station_stop", {{"id", u32}}, main_thread, false, station_stop},
        {"update_check", {}, async, false, nullptr, update_check},
        {"update_download", {{"progress", channel}}, async, false, nullptr, update_download},
        {"update_install", {}, async, false, nullptr, update_install},
        {"update_rollback", {}, async, false, nullptr, update_rollback},
        {"calendar_read", {{"path", text}}, main_thread, false, calendar_read},
        {"calendar_save", {{"name", text}, {"text", text}}, main_thread, false, calendar_save},
        {"open_link", {{"url", text}}, main_thread, false, open_link},
    };
}

// The words that follow "expected" in an argument error.
const char* type_words(Arg type) {
    switch (type) {
    case text: return "a text";
    case text_or_null: return "a text or null";
    case u32: return "a whole number from 0 to 4294967295";
    case channel: return "a channel reference";
    }
    return "a value";
}

std::string arg_error(const Command& command, const ArgSpec& arg, bool missing) {
    // Produces, for example, "command calendar_read is missing the argument path", or for a wrong
    // type "invalid argument path for command calendar_read: expected a text".
    if (missing)
        return std::string("command ") + command.name + " is missing the argument " + arg.name;
    return std::string("invalid argument ") + arg.name + " for command " + command.name + ": expected " +
           type_words(arg.type);
}

} // namespace

// Both an absent key and JSON null give nullopt; decode_call stores text_or_null arguments as
// either a string or null.
std::optional<std::string> Call::text_or_null(const char* name) const {
    auto it = args.find(name);
    if (it == args.end() || it->is_null()) return std::nullopt;
    return it->get<std::string>();
}

const std::vector<Command>& command_table() {
    // Built once, on first use; the static's initialisation is thread-safe, and the returned
    // reference stays valid for the rest of the program.
    static const std::vector<Command> table = make_table();
    return table;
}

// A linear search: if two entries share a name, the first one wins.
const Command* find_command(std::string_view name, const std::vector<Command>& table) {
    for (const auto& c : table)
        if (name == c.name) return &c;
    return nullptr;
}

std::expected<Call, std::string> decode_call(Host& host, const Invoke& invoke, const Command& command) {
    Call call{host, invoke, command};
    // A raw_payload command gets no argument parsing; its payload is left for the handler.
    if (command.raw_payload) return call;

    nlohmann::json given = nlohmann::json::object();
    // An empty payload counts as an empty object, so a command with no arguments needs nothing
    // sent.
    if (!invoke.payload.empty()) {
        // With exceptions off, invalid JSON comes back as a discarded value instead of throwing.
        given = nlohmann::json::parse(invoke.payload, nullptr, false);
        if (given.is_discarded() || !given.is_object())
            return std::unexpected(std::string("the arguments of command ") + command.name +
                                   " are not a JSON object");
    }
    // Only the declared arguments are read; any extra keys in the payload are ignored.
    for (const auto& arg : command.args) {
        auto it = given.find(arg.name);
        bool absent = it == given.end();
        switch (arg.type) {
        case text:
            if (absent) return std::unexpected(arg_error(command, arg, true));
            if (!it->is_string()) return std::unexpected(arg_error(command, arg, false));
            call.args[arg.name] = *it;
            break;
        case text_or_null:
            // A missing text_or_null argument is stored as null, so it never fails as missing.
            if (absent || it->is_null()) {
                call.args[arg.name] = nullptr;
            } else if (it->is_string()) {
                call.args[arg.name] = *it;
            } else {
                return std::unexpected(arg_error(command, arg, false));
            }
            break;
        case u32:
            if (absent) return std::unexpected(arg_error(command, arg, true));
            // is_number_unsigned refuses negatives and fractions, and 4294967296 is refused as
            // above the range.
            if (!it->is_number_unsigned() || it->get<std::uint64_t>() > 0xFFFFFFFFull)
                return std::unexpected(arg_error(command, arg, false));
            call.args[arg.name] = it->get<std::uint64_t>();
            break;
        case channel: {
            if (absent) return std::unexpected(arg_error(command, arg, true));
            std::uint32_t id = 0;
            // The value must be a text that parse_channel_ref turns into an id; the invoke's
            // open_channel then supplies the channel for that id.
            if (!it->is_string() || !parse_channel_ref(it->get_ref<const std::string&>(), id))
                return std::unexpected(arg_error(command, arg, false));
            ChannelPtr ch = invoke.open_channel ? invoke.open_channel(id) : nullptr;
            // Either no open_channel was supplied, or it returned no channel for that id.
            if (!ch) return std::unexpected(std::string("no page to receive channel ") + std::to_string(id));
            call.channels[arg.name] = std::move(ch);
            break;
        }
        }
    }
    return call;
}

std::string answer_json(const nlohmann::ordered_json& value) {
    // Text that is not valid UTF-8 is shown with replacement characters rather
    // than failing the whole answer.
    return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

struct Reply::State {
    std::mutex lock;
    // The first answer takes this out under the lock, so any later answer, or the destructor,
    // finds it empty and sends nothing.
    std::function<void(Answer)> send; // empty once answered
    // Holds whatever the command's data must outlive; it is released along with the last Reply.
    std::shared_ptr<void> keep_alive;

    void answer(Answer answer) {
        std::function<void(Answer)> once;
        {
            std::lock_guard g(lock);
            once = std::move(send);
            send = nullptr;
        }
        // send is called outside the lock, so it may take time, or answer again, without
        // deadlocking.
        if (once) once(std::move(answer));
    }
    // Runs when the last Reply copy is gone, so the page still gets an answer if none was sent.
    ~State() { answer(std::unexpected(std::string(command_failed))); }

    static constexpr const char* command_failed = "the command failed";
};

Reply::Reply(std::function<void(Answer)> send, std::shared_ptr<void> keep_alive)
    : state_(std::make_shared<State>()) {
    state_->send = std::move(send);
    state_->keep_alive = std::move(keep_alive);
}

// With no state, nothing is sent.
void Reply::operator()(Answer answer) const {
    if (state_) state_->answer(std::move(answer));
}

namespace {

Answer failed(const std::exception* e) {
    return std::unexpected(e ? std::string("the command failed: ") + e->what() : std::string("the command failed"));
}

// Any exception from the handler becomes an error answer, carrying its what() text when it is a
// std::exception.
Answer run_guarded(Call& call) {
    try {
        return call.command.handler(call);
    } catch (const std::exception& e) {
        return failed(&e);
    } catch (...) {
        return failed(nullptr);
    }
}

// Runs a command, whichever way it answers; reply is called once.
void run(Host& host, std::shared_ptr<Invoke> invoke, const Command& command, std::function<void(Answer)> reply) {
    // A decoding error is answered at once, and no handler runs.
    auto call = decode_call(host, *invoke, command);
    if (!call) {
        reply(std::unexpected(call.error()));
        return;
    }
    if (!command.later) {
        reply(run_guarded(*call));
        return;
    }
    // The call and its invoke live as long as any copy of the Reply.
    auto held = std::make_shared<Call>(std::move(*call));
    // Type-erased to shared_ptr<void>, so Reply can own both without knowing their types.
    std::shared_ptr<void> keep_alive = std::make_shared<std::pair<std::shared_ptr<Invoke>, std::shared_ptr<Call>>>(
        std::move(invoke), held);
    Reply answer(std::move(reply), std::move(keep_alive));
    try {
        // If later throws after it has already answered, the failure answer is dropped by the
        // once-only Reply.
        command.later(*held, answer);
    } catch (const std::exception& e) {
        answer(failed(&e));
    } catch (...) {
        answer(failed(nullptr));
    }
}

} // namespace

void dispatch(Host& host, Invoke invoke, std::function<void(Answer)> reply) {
    // A host-supplied table replaces the built-in one entirely rather than adding to it.
    const Command* command = find_command(invoke.name, host.commands ? *host.commands : command_table());
    if (!command) {
        reply(std::unexpected("unknown command: " + invoke.name));
        return;
    }
    auto shared = std::make_shared<Invoke>(std::move(invoke));
    // main_thread commands run on the calling thread and answer before dispatch returns, unless
    // they use later.
    if (command->runs == Runs::main_thread) {
        run(host, std::move(shared), *command, std::move(reply));
        return;
    }
    // The invoke moves into the task: the call refers to it while it runs.
    host.runtime.spawn([&host, shared, command, reply = std::move(reply)]() mutable {
        run(host, std::move(shared), *command, std::move(reply));
    });
}

Answer call_command(Host& host, Invoke invoke) {
    auto done = std::make_shared<std::promise<Answer>>();
    auto future = done->get_future();
    // Reply sends at most once, so set_value is reached at most once.
    dispatch(host, std::move(invoke), [done](Answer a) { done->set_value(std::move(a)); });
    // Blocks the calling thread until the answer arrives, even for async commands.
    return future.get();
}

} // namespace qf
