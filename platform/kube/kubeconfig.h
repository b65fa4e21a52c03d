#pragma once
// The user's kubeconfig: the files named in KUBECONFIG (else ~/.kube/config),
// parsed and merged as the official clients do. For clusters, users and
// contexts the first file that defines a name wins the whole entry; relative
// paths are resolved against the folder of the file that defined them.

#include "platform/base/result.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace merovan::kube {

// One "clusters" entry.
struct ClusterEntry {
    std::string server;
    std::string tls_server_name;
    bool insecure_skip_tls_verify = false;
    std::string certificate_authority;                     // absolute path, or empty
    std::optional<std::string> certificate_authority_data; // decoded bytes
    std::string proxy_url;
    std::filesystem::path origin; // the file that defined the entry

    friend bool operator==(const ClusterEntry&, const ClusterEntry&) = default;
};

// One variable of an exec plugin's "env".
struct ExecEnvVar {
    std::string name;
    std::string value;

    friend bool operator==(const ExecEnvVar&, const ExecEnvVar&) = default;
};

// A user's "exec" credential plugin.
struct ExecConfig {
    std::string command; // made absolute when it contains a "/"
    std::vector<std::string> args;
    std::vector<ExecEnvVar> env;
    std::string api_version;
    std::string install_hint;
    bool provide_cluster_info = false;
    std::string interactive_mode; // "Never", "IfAvailable", "Always" or empty

    friend bool operator==(const ExecConfig&, const ExecConfig&) = default;
};

// A user's "auth-provider" (only "oidc" is usable).
struct AuthProviderConfig {
    std::string name;
    std::map<std::string, std::string> config;

    friend bool operator==(const AuthProviderConfig&, const AuthProviderConfig&) = default;
};

// One "users" entry.
struct UserEntry {
    std::string client_certificate; // absolute path, or empty
    std::optional<std::string> client_certificate_data;
    std::string client_key; // absolute path, or empty
    std::optional<std::string> client_key_data;
    std::string token;
    std::string token_file; // absolute path, or empty
    std::string username;
    std::string password;
    std::string impersonate;                                           // "as"
    std::string impersonate_uid;                                       // "as-uid"
    std::vector<std::string> impersonate_groups;                       // "as-groups"
    std::map<std::string, std::vector<std::string>> impersonate_extra; // "as-user-extra"
    std::optional<ExecConfig> exec;
    std::optional<AuthProviderConfig> auth_provider;
    std::filesystem::path origin;

    friend bool operator==(const UserEntry&, const UserEntry&) = default;
};

// One "contexts" entry.
struct ContextEntry {
    std::string cluster;
    std::string user;
    std::string namespace_name;
    std::filesystem::path origin;

    friend bool operator==(const ContextEntry&, const ContextEntry&) = default;
};

// The merged kubeconfig. Its current-context entry is deliberately not kept.
struct Kubeconfig {
    std::vector<std::string> context_names; // file order, first file first
    std::map<std::string, ContextEntry, std::less<>> contexts;
    std::map<std::string, ClusterEntry, std::less<>> clusters;
    std::map<std::string, UserEntry, std::less<>> users;
    std::vector<std::filesystem::path> files; // the files that were read, in order
};

// The kubeconfig files to read: KUBECONFIG split on ":" with empty entries and
// repeats dropped, else $HOME/.kube/config. Missing files are still listed.
std::vector<std::filesystem::path> kubeconfig_paths();

// Reads and merges the given files in order. A missing file is skipped; when
// none exists the load fails. A file that cannot be read or parsed fails the
// load with the file's name in the error.
Result<Kubeconfig> load_kubeconfig(const std::vector<std::filesystem::path>& files);
// Reads and merges the user's kubeconfig (kubeconfig_paths()).
Result<Kubeconfig> load_kubeconfig();

// Parses one kubeconfig document; `origin` names it in errors and relative
// paths are resolved against its folder.
Result<Kubeconfig> parse_kubeconfig(std::string_view text, const std::filesystem::path& origin);

} // namespace merovan::kube
