// The program's compiled configuration, in one place. Nothing here is read
// from disk at run time.
#pragma once

#include "update_key.h"

namespace qf::config {

inline constexpr const char* product_name = "Quillfern";
inline constexpr const char* version = "1.1.0";
inline constexpr const char* package_name = "quillfern-studio";
// The per-user folders (settings, updates) are named after this.
inline constexpr const char* app_id = "app.quillfern.studio";

// The one window.
namespace window {
inline constexpr const char* label = "main";
inline constexpr const char* title = "Quillfern";
inline constexpr const char* page = "index.html";
inline constexpr int width = 1440;
inline constexpr int height = 900;
inline constexpr int min_width = 1280;
inline constexpr int min_height = 600;
} // namespace window

// The page is served from this scheme and host, which no other page uses;
// host commands are answered under ipc_path on the same origin.
inline constexpr const char* scheme = "quillfern";
inline constexpr const char* origin = "quillfern://app";
inline constexpr const char* ipc_path = "/__ipc/";

// 'self' covers the IPC endpoint, which lives on the page's own origin.
inline constexpr const char* content_security_policy =
    "default-src 'self'; "
    "connect-src 'self' quillfern://app http: https: ws: wss:; "
    "style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data: blob:";

// Updates: the manifest endpoint and the minisign public key (the Base64 of
// the minisign public key file), which a release build is given by the build
// option QUILLFERN_UPDATE_KEY or QUILLFERN_UPDATE_KEY_FILE. An empty key makes
// a build that does not update itself. README.md, "Publishing an update",
// says how to make the key and sign a release.
namespace updater {
inline constexpr const char* endpoint = "https://updates.quillfern.app/updates/latest.json";
inline constexpr const char* public_key = build_values::update_public_key;
inline constexpr bool signature_names_version = true;
} // namespace updater

} // namespace qf::config
