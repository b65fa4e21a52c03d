#pragma once
// What a client needs for one kubeconfig context: the server's address, its
// trust settings, the user's credentials and the proxy, resolved and checked
// the way the official clients check them (the same fatal combinations are
// rejected). Secrets in here are never logged or put into error texts.

#include "platform/base/result.h"
#include "platform/kube/address.h"
#include "platform/kube/kubeconfig.h"

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace merovan::kube {

// A client certificate and its private key, both PEM.
struct ClientCertificate {
    std::string cert_pem;
    std::string key_pem;

    friend bool operator==(const ClientCertificate&, const ClientCertificate&) = default;
};

// Trust settings of the connection to the server.
struct TlsConfig {
    std::string ca_pem;      // the kubeconfig's CA (file contents or data); empty for none
    bool insecure = false;   // insecure-skip-tls-verify
    std::string server_name; // tls-server-name: SNI and the name verified instead of the host

    friend bool operator==(const TlsConfig&, const TlsConfig&) = default;
};

// Username and password for Basic authentication.
struct BasicAuth {
    std::string username;
    std::string password;

    friend bool operator==(const BasicAuth&, const BasicAuth&) = default;
};

// Impersonation headers ("as", "as-uid", "as-groups", "as-user-extra").
struct Impersonation {
    std::string user;
    std::string uid;
    std::vector<std::string> groups;
    std::map<std::string, std::vector<std::string>> extra;

    friend bool operator==(const Impersonation&, const Impersonation&) = default;
};

// The user's credentials after precedence: a static token (token, tokenFile or
// an oidc id-token) or Basic, an optional client certificate, and the exec
// plugin only when none of those is given.
struct AuthConfig {
    std::optional<ClientCertificate> client_certificate;
    std::string token;      // static bearer token; with token_file its fallback
    std::string token_file; // re-read while in use
    std::optional<BasicAuth> basic;
    std::optional<ExecConfig> exec;
    Impersonation impersonate;

    // Whether any credential is configured.
    bool has_credentials() const;

    friend bool operator==(const AuthConfig&, const AuthConfig&) = default;
};

// TCP keep-alive of every API connection: the first probe after `idle`
// without traffic, then one every `interval`; after `count` unanswered probes
// the connection fails with a read error. The defaults see a peer that went
// away silently (a NAT or load balancer that dropped the connection) within
// about a minute.
struct KeepAlive {
    std::chrono::seconds idle{30};
    std::chrono::seconds interval{10};
    int count = 3;

    friend bool operator==(const KeepAlive&, const KeepAlive&) = default;
};

// How the client's connections behave; no kubeconfig field sets these.
struct ConnectionSettings {
    KeepAlive keep_alive;
    // How long a request waits for the status line and headers of its
    // response (a server that takes the request and never answers). Bodies
    // have no limit: a followed log lasts as long as its stream.
    std::chrono::milliseconds response_head_timeout{std::chrono::seconds(30)};
};

// Everything a client is built from.
struct ClientConfig {
    std::string context;
    std::string cluster_name;
    std::string user_name;
    ServerAddress server;
    TlsConfig tls;
    AuthConfig auth;
    std::string proxy_url; // the cluster's proxy-url; empty: the environment decides
    ClusterEntry cluster;  // as written, for an exec plugin's cluster information
    ConnectionSettings connection;
};

// Resolves `context` of the kubeconfig into a ClientConfig, reading the files it
// names (CA, client certificate and key, token file). Errors: a context that
// is not there ("context was not found for specified context: NAME"), a
// missing cluster or user, unreadable files and the combinations the official
// clients reject.
Result<ClientConfig> make_client_config(const Kubeconfig& kubeconfig, std::string_view context);

} // namespace merovan::kube
