// signin/ owns signing in to a station (signin.h) and leaving it: signing
// out or forgetting, with the key given back (leave.h).
//
// Signing in to a station as one of its staff. The host sends the username
// and password, or a code the station e-mailed, receives a key issued by the
// station, and keeps the station and that key on the shelf exactly as a key
// typed in by hand is kept.
//
// The password and the code live only for the length of one command: they go
// into the request body and nowhere else. They are never logged, never
// stored, and no failure text quotes them.
#pragma once

#include "commands/commands.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace qf {

class StationLink;
namespace net {
class Client;
}

// What a station answered to one of the sign-in requests.
struct SignInReply {
    std::uint16_t status = 0;
    // The Location header, only when it is made of visible ASCII.
    std::optional<std::string> location;
    // The body as UTF-8 text (invalid sequences replaced); empty when the body
    // could not be read.
    std::string body;
};

// Whether a key is one that a station issues at sign-in: such a key is given
// back to its station when the user leaves it; any other was typed in by hand
// and goes nowhere.
bool issued_at_sign_in(std::string_view key);

// POSTs a sign-in body to path (under the API prefix, like "sessions") of the
// station at a cleaned address, and hands the outcome to done once, on the
// network loop, without waiting. The request carries the sign-in word where a
// key would stand. It fails only when no answer head came back within limit
// (the whole exchange), with the sentence for that; whatever the station
// answered is the reply.
using SignInDone = std::function<void(std::expected<SignInReply, std::string>)>;
void sign_in_request(net::Client& client, std::string_view address, std::string_view path, std::string body,
                     std::chrono::milliseconds limit, SignInDone done);

// What to tell the user about an answer that is not the one hoped for: the
// station's own error sentence when its body carries one, else our words
// for the status.
std::string refusal_text(int status, std::string_view body);

// Turns the reply to a password or code sign-in into a kept station and its
// SignedIn record. refused is the command's own sentence for a station that
// sends the user to its login page.
Answer keep_sign_in(StationLink& link, const std::string& address, const SignInReply& reply,
                    std::string_view refused);

void station_sign_in(Call& call, Reply reply);
void station_code_ask(Call& call, Reply reply);
void station_code_finish(Call& call, Reply reply);

} // namespace qf
