// What the program relies on of a station server. The values come from
// apps/studio/contract.json, which the interface and the demo station read too.
#pragma once
#include "contract_values.h"
#include "text.h"

#include <string>
#include <string_view>

namespace qf::contract {

inline constexpr std::string_view api_prefix = contract_values::api_prefix;   // "/api/v1/"
inline constexpr std::string_view health_path = contract_values::health_path; // "/health"
// The bearer word that stands where a key would on the three sign-in requests.
inline constexpr std::string_view sign_in_word = contract_values::sign_in_word;
// Every key a station issues at sign-in begins with this.
inline constexpr std::string_view sign_in_key_prefix = contract_values::sign_in_key_prefix;
// A redirect whose Location holds this sends the user to the station's sign-in page.
inline constexpr std::string_view login_marker = contract_values::login_marker;

inline constexpr int status_no_content = 204;
inline constexpr int status_signed_out = 401;
inline bool no_staff_sign_in(int status) { return status == 404 || status == 405; }
inline bool is_redirect(int status) { return status >= 300 && status <= 399; }

// Whether an answer sends the user to the station's sign-in page: its
// sign-in has ended. location is the Location header, null when absent; one
// that is not visible ASCII counts as absent.
inline bool to_sign_in_page(int status, const std::string* location) {
    return is_redirect(status) && location && visible_ascii(*location) &&
           location->find(login_marker) != std::string::npos;
}

} // namespace qf::contract
