// The relay's pure rules: which paths may be relayed, how the payload
// becomes a body, and the reason phrase of a status.
#include "contract.h"
#include "relay/relay.h"
#include "link/url.h"

namespace qf {

namespace {

// Reads only the media type: the text before the first ';' (all of it when there is none), with
// spaces and tabs trimmed at both ends, compared to "application/json" with letter case ignored.
// For example, " Application/JSON ; charset=utf-8" is JSON, while "application/json-seq" and
// "text/json" are not.
bool is_json_media_type(std::string_view type) {
    auto semicolon = type.find(';');
    std::string_view media = type.substr(0, semicolon);
    while (!media.empty() && (media.back() == ' ' || media.back() == '\t')) media.remove_suffix(1);
    while (!media.empty() && (media.front() == ' ' || media.front() == '\t')) media.remove_prefix(1);
    constexpr std::string_view json = "application/json";
    // A length mismatch ends the check early and keeps the index below within media in the loop
    // that follows.
    if (media.size() != json.size()) return false;
    for (std::size_t i = 0; i < json.size(); ++i) {
        char c = media[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != json[i]) return false;
    }
    return true;
}

// The path with every "%2e" (any letter case) read as the dot it encodes.
std::string dots_decoded(std::string_view path) {
    // The decoded text is used only to look for ".."; the path that is relayed keeps its original
    // spelling.
    std::string out;
    out.reserve(path.size());
    for (std::size_t i = 0; i < path.size(); ++i) {
        // Requires both characters after '%' to exist, so a trailing "%2" is copied as it is. For
        // example, "/api/.%2E/x" decodes to "/api/../x".
        if (path[i] == '%' && i + 2 < path.size() && path[i + 1] == '2' && (path[i + 2] == 'e' || path[i + 2] == 'E')) {
            out += '.';
            // Together with the loop's ++i, this steps past all three characters of "%2e".
            i += 2;
        } else {
            out += path[i];
        }
    }
    return out;
}

} // namespace

// The health path must match exactly and is accepted before any other check. Every refusal carries
// the whole path in its message, e.g. "not a station path: /api/../x".
std::expected<std::string, std::string> clean_path(std::string_view path) {
    auto refused = [&] { return std::unexpected("not a station path: " + std::string(path)); };
    if (path == contract::health_path) return std::string(path);
    // Everything of the station's API lives under this prefix; the path is
    // glued to the station's address as it is, so it must not be able to
    // reach anything else.
    if (!path.starts_with("/api/")) return refused();
    // A station that reads its paths the way a browser does resolves an
    // encoded dot segment ("%2e%2e", ".%2e") just like "..".
    if (dots_decoded(path).find("..") != std::string::npos || path.find('#') != std::string_view::npos ||
        path.find('\\') != std::string_view::npos)
        return refused();
    // Catches any white space or control character the earlier checks let through, so nothing can
    // end the path early or add to the request line.
    if (!blank_or_control_free(path)) return refused();
    return std::string(path);
}

// A payload with no content-type entry, or with a non-JSON type, is sent as it is. The JSON forms
// are handled as follows. Text that does not parse is sent raw. null gives an empty body. Any
// other non-array value is sent re-serialised, so "hi" goes out with its quotes. An array must
// hold only bytes, so [104,105] becomes "hi" and [] becomes an empty body.
std::expected<std::string, std::string> request_bytes(const Invoke& invoke) {
    auto type = invoke.headers.find("content-type");
    if (type == invoke.headers.end() || !is_json_media_type(type->second)) return invoke.payload;
    // With exceptions turned off, a parse failure returns a discarded value instead of throwing.
    auto value = nlohmann::json::parse(invoke.payload, nullptr, false);
    if (value.is_discarded()) return invoke.payload;
    if (value.is_null()) return std::string();
    if (!value.is_array()) return value.dump();
    std::string bytes;
    bytes.reserve(value.size());
    for (const auto& element : value) {
        // Non-negative whole numbers are the only unsigned ones; 1.5, -1 and
        // 104.0 are not bytes.
        if (!element.is_number_unsigned() || element.get<std::uint64_t>() > 255)
            return std::unexpected(std::string("a request body that is not bytes"));
        // The check above bounds the value to 0..255, so the narrowing cast keeps it exact.
        bytes.push_back(static_cast<char>(element.get<std::uint64_t>()));
    }
    return bytes;
}

// Supplies Head.status_text for a relayed answer. Any code not listed here, such as 299 or 600,
// gives "".
std::string_view reason_phrase(int status) {
    switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 102: return "Processing";
    case 103: return "Early Hints";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non-Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 207: return "Multi-Status";
    case 208: return "Already Reported";
    case 226: return "IM Used";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 305: return "Use Proxy";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 418: return "I'm a teapot";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Entity";
    case 423: return "Locked";
    case 424: return "Failed Dependency";
    case 425: return "Too Early";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 506: return "Variant Also Negotiates";
    case 507: return "Insufficient Storage";
    case 508: return "Loop Detected";
    case 510: return "Not Extended";
    case 511: return "Network Authentication Required";
    default: return "";
    }
}

} // namespace qf
