#include "signin/signin.h"

#include "link/address.h"
#include "contract.h"
#include "net/client.h"
#include "link/station_link.h"
#include "commands/runtime.h"
#include "link/station_commands.h"
#include "text.h"
#include "shelf/shelf.h"

#include <memory>
#include <nlohmann/json.hpp>

namespace qf {

namespace {

using ordered_json = nlohmann::ordered_json;

constexpr const char* no_answer = "No station answered at that address.";
constexpr const char* wrong_password = "That username and password do not match an account here.";
constexpr const char* code_refused = "The station refused that. Check the address and try again.";
constexpr const char* wrong_code = "That code does not match, or has run out. Ask for a new one.";

// A sign-in answer is one small JSON object. A body larger than this is
// treated as one that could not be read, rather than held in memory.
constexpr std::size_t body_limit = 1 << 20;

std::string trimmed(std::string_view text) { return std::string(trim_white_space(text)); }

// Collects the reply to one sign-in request. A failure before the head means
// no station answered; a failure while reading the body only loses the body.
class ReplyReader final : public net::Receiver {
  public:
    explicit ReplyReader(SignInDone done) : done_(std::move(done)) {}

    bool on_head(const net::ResponseHead& head) override {
        head_ = true;
        reply_.status = static_cast<std::uint16_t>(head.status);
        if (const std::string* location = head.find("Location"); location && visible_ascii(*location))
            reply_.location = *location;
        return true;
    }
    net::Flow on_data(std::span<const std::uint8_t> piece) override {
        if (body_.size() + piece.size() > body_limit) {
            body_.clear();
            finish();
            return net::Flow::drop;
        }
        body_.append(reinterpret_cast<const char*>(piece.data()), piece.size());
        return net::Flow::more;
    }
    void on_end(const net::Failure* failure) override {
        if (!head_) {
            // Our own refusal of a request that would break says what it is;
            // anything else means no station answered.
            if (failure && failure->kind == net::Failure::Kind::refused)
                give(std::unexpected(failure->text));
            else
                give(std::unexpected(std::string(no_answer)));
            return;
        }
        if (failure) body_.clear();
        finish();
    }

  private:
    void finish() {
        // A station's stray bytes must not make its error sentence unreadable.
        reply_.body = as_utf8(body_);
        give(std::move(reply_));
    }
    void give(std::expected<SignInReply, std::string> outcome) {
        auto done = std::move(done_);
        done_ = nullptr;
        if (done) done(std::move(outcome));
    }

    bool head_ = false;
    std::string body_;
    SignInReply reply_;
    SignInDone done_;
};

// The station sent the user to its own login page instead of answering.
bool to_login(const SignInReply& reply) {
    return contract::to_sign_in_page(reply.status, reply.location ? &*reply.location : nullptr);
}

std::string api_path(std::string_view path) { return std::string(contract::api_prefix) + std::string(path); }

std::string body_text(const ordered_json& body) {
    return body.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

} // namespace

bool issued_at_sign_in(std::string_view key) {
    return count_chars(key) >= 4 && key.starts_with(contract::sign_in_key_prefix);
}

void sign_in_request(net::Client& client, std::string_view address, std::string_view path, std::string body,
                     std::chrono::milliseconds limit, SignInDone done) {
    // Connect to the host the address rules judged, whatever another URL
    // reader would make of the typed text.
    auto endpoint = station_endpoint(address);
    if (!endpoint) return done(std::unexpected(endpoint.error()));
    net::Request request;
    request.method = "POST";
    request.url = endpoint->url(api_path(path));
    request.headers.push_back("Authorization: Bearer " + std::string(contract::sign_in_word));
    request.headers.push_back("Content-Type: application/json");
    request.body = std::move(body);
    request.overall_limit = limit;
    client.start(std::move(request), std::make_shared<ReplyReader>(std::move(done)));
}

std::string refusal_text(int status, std::string_view body) {
    auto answer = nlohmann::json::parse(body, nullptr, false);
    if (answer.is_object()) {
        auto error = answer.find("error");
        if (error != answer.end() && error->is_string()) return error->get<std::string>();
    }
    if (contract::no_staff_sign_in(status)) return "That station does not offer staff sign-in yet: use its station key.";
    return "The station answered " + std::to_string(status) + ".";
}

Answer keep_sign_in(StationLink& link, const std::string& address, const SignInReply& reply,
                    std::string_view refused) {
    if (contract::is_redirect(reply.status) && reply.location) {
        if (to_login(reply)) return std::unexpected(std::string(refused));
        return std::unexpected(refusal_text(reply.status, reply.body));
    }
    if (reply.status != 201) return std::unexpected(refusal_text(reply.status, reply.body));

    // Parsed keeping member order: the account goes to the page untouched.
    auto answer = ordered_json::parse(reply.body, nullptr, false);
    if (answer.is_discarded()) return std::unexpected(std::string("The station's answer was not understood."));
    const ordered_json* token = nullptr;
    if (answer.is_object())
        if (auto it = answer.find("token"); it != answer.end() && it->is_string()) token = &*it;
    if (!token || !issued_at_sign_in(token->get_ref<const std::string&>()))
        return std::unexpected(std::string("The station's answer had no sign-in in it."));

    auto station = save_station(link, address, token->get<std::string>());
    if (!station) return std::unexpected(station.error());

    ordered_json signed_in;
    signed_in["station"] = std::move(*station);
    auto account = answer.find("account");
    signed_in["account"] = account != answer.end() ? *account : ordered_json(nullptr);
    auto expires = answer.find("expires_ms");
    // Only a non-negative whole number is an expiry; anything else says nothing.
    signed_in["expires_ms"] =
        expires != answer.end() && expires->is_number_unsigned() ? expires->get<std::uint64_t>() : std::uint64_t{0};
    return signed_in;
}

namespace {

// Sends a password or code sign-in and keeps what it brings. Keeping saves to
// the shelf and the key store, which may be slow, so it goes back to the
// runtime rather than holding up the network loop.
void sign_in_and_keep(Call& call, Reply reply, std::string path, const ordered_json& body, const char* refused) {
    auto address = clean_url(call.text("url"));
    if (!address) return reply(std::unexpected(address.error()));
    Host& host = call.host;
    sign_in_request(host.link.client(), *address, path, body_text(body), host.link.answer_limit(),
                    [&host, reply, address = *address, refused](std::expected<SignInReply, std::string> answer) {
                        if (!answer) return reply(std::unexpected(answer.error()));
                        host.runtime.spawn([&host, reply, address, refused, answer = std::move(*answer)] {
                            reply(keep_sign_in(host.link, address, answer, refused));
                        });
                    });
}

} // namespace

void station_sign_in(Call& call, Reply reply) {
    // The password goes exactly as typed: spaces at its ends may be part of it.
    ordered_json body{{"password", call.text("password")}, {"username", trimmed(call.text("username"))}};
    sign_in_and_keep(call, std::move(reply), "sessions", body, wrong_password);
}

void station_code_ask(Call& call, Reply reply) {
    auto address = clean_url(call.text("url"));
    if (!address) return reply(std::unexpected(address.error()));
    ordered_json body{{"email", trimmed(call.text("email"))}, {"username", trimmed(call.text("username"))}};
    sign_in_request(call.host.link.client(), *address, "sessions/code", body_text(body),
                    call.host.link.answer_limit(), [reply](std::expected<SignInReply, std::string> answer) {
                        if (!answer) return reply(std::unexpected(answer.error()));
                        // Only 202 means a code is on its way; a 200 or 201 is
                        // some other service.
                        if (answer->status == 202) return reply(nullptr);
                        if (to_login(*answer)) return reply(std::unexpected(std::string(code_refused)));
                        reply(std::unexpected(refusal_text(answer->status, answer->body)));
                    });
}

void station_code_finish(Call& call, Reply reply) {
    ordered_json body{{"code", trimmed(call.text("code"))},
                      {"email", trimmed(call.text("email"))},
                      {"username", trimmed(call.text("username"))}};
    sign_in_and_keep(call, std::move(reply), "sessions/code/finish", body, wrong_code);
}

} // namespace qf
