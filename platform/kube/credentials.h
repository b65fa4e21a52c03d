#pragma once
// The credentials a client sends with each request: a static or file-backed
// token, Basic, or the exec plugin's token or client certificate, cached until
// it expires. Shared by every copy of a client; safe to use from any thread.

#include "platform/base/result.h"
#include "platform/kube/client_config.h"
#include "platform/kube/exec_plugin.h"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace merovan::kube {

// The wall clock, injectable for tests of token-file and expiry handling.
using Clock = std::function<std::chrono::system_clock::time_point()>;

// What one request is sent with.
struct AuthMaterial {
    std::string authorization;                         // the Authorization header value, or empty
    std::optional<ClientCertificate> exec_certificate; // the plugin's client certificate
    std::uint64_t generation = 0; // identifies the exec plugin's answer it came from
    bool from_exec = false;
};

// A token file read at most once a minute; a failed read keeps the last good token.
class TokenFile {
public:
    TokenFile(std::string path, Clock clock);

    // Reads the file for the first time; an unreadable or empty file is an error.
    Result<void> load();
    // The token, re-read when the last read is older than a minute.
    std::string token();

private:
    Result<std::string> read() const;

    std::string path_;
    Clock clock_;
    std::string token_;
    std::chrono::system_clock::time_point read_at_{};
};

class Credentials {
public:
    // Checks what can be checked up front (reads a token file once).
    static Result<std::shared_ptr<Credentials>> create(const ClientConfig& config,
                                                       Clock clock = {});
    ~Credentials();
    Credentials(const Credentials&) = delete;
    Credentials& operator=(const Credentials&) = delete;

    // The material for the next request; runs the exec plugin when nothing
    // valid is cached (one run at a time: concurrent callers wait for it).
    boost::asio::awaitable<Result<AuthMaterial>> get();
    // Drops the exec plugin's answer `generation` after the server refused it,
    // so the next get() runs the plugin again.
    void invalidate(std::uint64_t generation);
    // Whether the exec plugin supplies the credentials.
    bool uses_exec() const;

    struct State;
    struct Key {
        explicit Key() = default;
    };
    Credentials(Key, std::unique_ptr<State> state);

private:
    std::unique_ptr<State> state_;
};

} // namespace merovan::kube
