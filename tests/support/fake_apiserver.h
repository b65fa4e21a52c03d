#pragma once
// Test helpers around the fake Kubernetes API server and the test proxy
// (tests/fake_apiserver/server.py, proxy.py): each runs as a separate Python
// process on 127.0.0.1 with an ephemeral port, in a temporary folder of its
// own, and is killed when its helper object goes away. See
// tests/fake_apiserver/README.md for the scenario format.
//
//   merovan::test::FakeApiServer server(R"({"namespaces": ["a", "b"]})");
//   merovan::test::ScopedEnv kubeconfig("KUBECONFIG", server.write_kubeconfig().string());
//   ... run the client ...
//   EXPECT_EQ(server.requests_to("/api/v1/namespaces").size(), 1u);
//
// Failures to start throw std::runtime_error with the process's stderr.

#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace merovan::test {

// One request as the fake server saw it.
struct JournalEntry {
    std::string method;
    std::string path;
    std::string query;                                       // raw, as sent
    std::vector<std::pair<std::string, std::string>> params; // decoded, in order
    std::string auth; // "bearer", "basic", "cert", "none" or "rejected"
    std::string user; // the authenticated identity
    int conn = 0;     // connection number, in accept order
    std::string impersonate_user;
    std::vector<std::string> impersonate_groups;
    std::string user_agent;
};

// What a kubeconfig written for the server holds.
struct KubeconfigOptions {
    std::string context = "fake";
    std::string server;                          // empty: url()
    bool with_ca = true;                         // certificate-authority: the server's CA file
    std::string user_yaml = "token: test-token"; // lines of the user entry
    std::string cluster_yaml;                    // extra lines of the cluster entry
    std::string file_name = "kubeconfig";
};

class FakeApiServer {
public:
    // Starts server.py with the scenario (JSON text) and waits until it listens.
    explicit FakeApiServer(std::string_view scenario_json = "{}");
    ~FakeApiServer();
    FakeApiServer(const FakeApiServer&) = delete;
    FakeApiServer& operator=(const FakeApiServer&) = delete;

    std::uint16_t port() const { return port_; }
    // "https://127.0.0.1:PORT" ("http://" for a plain_http scenario).
    std::string url() const;
    // The same with another host name, for example "localhost".
    std::string url_for(std::string_view host) const;
    // The server's own folder: certificates, ready.json, journal.jsonl.
    const std::filesystem::path& dir() const { return dir_.path(); }
    std::filesystem::path ca_file() const { return dir() / "ca.crt"; }
    std::filesystem::path client_cert_file() const { return dir() / "client.crt"; }
    std::filesystem::path client_key_file() const { return dir() / "client.key"; }
    // A client certificate from a CA the server does not trust.
    std::filesystem::path untrusted_cert_file() const { return dir() / "untrusted-client.crt"; }
    std::filesystem::path untrusted_key_file() const { return dir() / "untrusted-client.key"; }
    // The CA of the untrusted client certificate (and, with the scenario's
    // tls.issuer "other", of the server certificate).
    std::filesystem::path other_ca_file() const { return dir() / "other-ca.crt"; }
    std::filesystem::path server_cert_file() const { return dir() / "server.crt"; }
    std::filesystem::path server_key_file() const { return dir() / "server.key"; }

    // Writes a kubeconfig for this server into its folder; returns the path.
    std::filesystem::path write_kubeconfig(const KubeconfigOptions& options = {}) const;
    // The kubeconfig text write_kubeconfig would write.
    std::string kubeconfig_yaml(const KubeconfigOptions& options = {}) const;

    // Every request so far, in arrival order (recorded before it is answered).
    std::vector<JournalEntry> journal() const;
    // The requests whose path is exactly `path`.
    std::vector<JournalEntry> requests_to(std::string_view path) const;
    // Creates the marker file that a "pause_after_lines" knob waits for.
    void release(std::string_view marker = "resume") const;

private:
    TempDir dir_;
    pid_t pid_ = -1;
    std::uint16_t port_ = 0;
    std::string scheme_;
};

// The test proxy: "http" (CONNECT and absolute-form requests, optionally over
// TLS with the fake server's certificate) or "socks5".
class FakeProxy {
public:
    struct Options {
        std::string kind = "http";
        std::string credentials;                 // "user:password" the proxy demands; empty: none
        const FakeApiServer* tls_from = nullptr; // serve TLS with this server's certificate
    };

    explicit FakeProxy(Options options);
    FakeProxy() : FakeProxy(Options{}) {}
    ~FakeProxy();
    FakeProxy(const FakeProxy&) = delete;
    FakeProxy& operator=(const FakeProxy&) = delete;

    std::uint16_t port() const { return port_; }
    // The proxy URL without credentials: "http://127.0.0.1:PORT",
    // "https://localhost:PORT" or "socks5://127.0.0.1:PORT".
    std::string url() const;

    struct Tunnel {
        std::string kind;   // "connect", "forward" or "socks5"
        std::string target; // host:port as the client named it
        std::string user;
    };
    // The tunnels opened so far.
    std::vector<Tunnel> journal() const;

private:
    TempDir dir_;
    Options options_;
    pid_t pid_ = -1;
    std::uint16_t port_ = 0;
};

} // namespace merovan::test
