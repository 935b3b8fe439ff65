// Where station keys are kept: the operating system's credential store.
#pragma once

#include <chrono>
#include <expected>
#include <string>

namespace qf {

// The service name every station key is filed under; the station's address
// makes each entry unique. Keys stored by earlier versions are found again
// only while this stays the same.
inline constexpr const char* keychain_service = "quillfern-studio";

// A store of secrets by account. The account is always a station's address
// exactly as the shelf holds it, so two addresses differing only in letter
// case are two accounts.
class KeyStore {
  public:
    virtual ~KeyStore() = default;

    // Yes only when the secret was stored and reading it back gives the same
    // text. A refusal is not an error: the shelf then keeps the key in a file.
    virtual bool set(const std::string& account, const std::string& secret) = 0;

    // The secret, or "the station's key is not in the keychain: " followed by
    // the store's own description of what went wrong.
    virtual std::expected<std::string, std::string> get(const std::string& account) = 0;

    // Forgets the secret; a missing entry or an unreachable store is ignored.
    virtual void erase(const std::string& account) = 0;
};

// The key store on the system's credential store.
//
// Linux (keychain_secret.cpp): one Secret Service item per account in the
// default collection, with the attributes service = keychain_service and
// account = the address, the label "<account>.<service>", and the key as a
// text/plain secret. Every call is bounded by time_limit, so a session bus or
// keyring that never answers (or waits on an unlock prompt nobody can see)
// costs the caller at most that long; set then answers no.
//
// Windows (a later keychain_wincred.cpp, not built yet): a generic credential
// of Credential Manager, written with CredWriteW and read with CredReadW and
// CredFree, deleted with CredDeleteW: target name "<account>.<service>", user
// name the account, the secret as UTF-16 little-endian without a terminating
// zero, persistence CRED_PERSIST_ENTERPRISE, an empty target alias. A missing
// credential is described as "No matching entry found in secure storage".
class Keychain final : public KeyStore {
  public:
    static constexpr std::chrono::milliseconds default_time_limit{5000};

    explicit Keychain(std::chrono::milliseconds time_limit = default_time_limit)
        : time_limit_(time_limit) {}

    bool set(const std::string& account, const std::string& secret) override;
    std::expected<std::string, std::string> get(const std::string& account) override;
    void erase(const std::string& account) override;

  private:
    std::chrono::milliseconds time_limit_;
};

} // namespace qf
