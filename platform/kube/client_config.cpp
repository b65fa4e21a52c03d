/*
 * Turns one context of a parsed kubeconfig into a ClientConfig. make_client_config looks up the
 * context, its cluster and its user. check_user then fills the credentials and check_cluster the
 * trust settings, and both add every problem they find to one shared error list instead of
 * stopping at the first. Files the kubeconfig names are read through file_or_data, where inline
 * data takes precedence. Only when the list is empty is the server address parsed; otherwise
 * invalid() joins the collected messages into the single returned error.
 */
#include "platform/kube/client_config.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace merovan::kube {

namespace {

// These are the two exec credential API versions check_exec accepts; any other non-empty
// apiVersion is reported.
constexpr std::string_view EXEC_V1 = "client.authentication.k8s.io/v1";
constexpr std::string_view EXEC_V1BETA1 = "client.authentication.k8s.io/v1beta1";

// Reads the whole file in binary mode; when the open fails, the message carries the path and the
// errno text.
Result<std::string> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return fail("open " + path + ": " + std::strerror(errno));
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Reads a "-data" value or its file; both given is an error the caller reports.
std::optional<std::string> file_or_data(const std::string& path,
                                        const std::optional<std::string>& data,
                                        const std::string& what, const std::string& owner,
                                        std::vector<std::string>& errors) {
    // Inline data wins even when a path is also set, so a file given beside data is never read or
    // checked.
    if (data) {
        return data;
    }
    // When neither is set there is no value and no error, so the caller decides what absence
    // means.
    if (path.empty()) {
        return std::nullopt;
    }
    auto content = read_file(path);
    if (!content) {
        // A read failure is recorded, not returned, so the remaining checks still run and report
        // their own problems.
        errors.push_back("unable to read " + what + " " + path + " for " + owner + " due to " +
                         content.error().message);
        return std::nullopt;
    }
    return std::move(content).value();
}

// Checks one cluster entry and copies its trust settings into tls; the TLS fields are filled even
// when errors were found.
void check_cluster(const std::string& name, const ClusterEntry& c, TlsConfig& tls,
                   std::vector<std::string>& errors) {
    if (c.server.empty()) {
        errors.push_back("no server found for cluster \"" + name + "\"");
    }
    if (!c.proxy_url.empty()) {
        // The proxy URL is only validated here; the parsed value is dropped, and
        // make_client_config stores the raw string.
        if (auto p = parse_proxy_url(c.proxy_url); !p) {
            errors.push_back("invalid 'proxy-url' for cluster \"" + name +
                             "\": " + p.error().message);
        }
    }
    // This is recorded in the error list despite its "will override" wording, so
    // make_client_config fails on it like any other entry.
    if (!c.certificate_authority.empty() && c.certificate_authority_data) {
        errors.push_back("certificate-authority-data and certificate-authority are both "
                         "specified for " +
                         name + ". certificate-authority-data will override.");
    }
    auto ca = file_or_data(c.certificate_authority, c.certificate_authority_data,
                           "certificate-authority", name, errors);
    // An absent or unreadable CA leaves ca_pem empty.
    tls.ca_pem = ca.value_or("");
    tls.insecure = c.insecure_skip_tls_verify;
    tls.server_name = c.tls_server_name;
    // ca has a value for inline data or a readable file, and the path test also covers an
    // unreadable file, so the insecure flag with any CA setting is rejected.
    if (tls.insecure && (ca || !c.certificate_authority.empty())) {
        errors.push_back("specifying a root certificates file with the insecure flag is not "
                         "allowed");
    }
}

// Validates the exec plugin settings only; nothing is run or stored here.
void check_exec(const std::string& name, const ExecConfig& e, std::vector<std::string>& errors) {
    if (e.command.empty()) {
        errors.push_back("command must be specified for " + name +
                         " to use exec authentication plugin");
    }
    if (e.api_version.empty()) {
        errors.push_back("apiVersion must be specified for " + name +
                         " to use exec authentication plugin");
    } else if (e.api_version != EXEC_V1 && e.api_version != EXEC_V1BETA1) {
        errors.push_back("exec plugin: invalid apiVersion \"" + e.api_version + "\"");
    }
    // One error is added per unnamed variable, so two unnamed entries give two messages.
    for (const auto& var : e.env) {
        if (var.name.empty()) {
            errors.push_back("env variable name must be specified for " + name +
                             " to use exec authentication plugin");
        }
    }
    // An empty interactiveMode is rejected here rather than given a default.
    if (e.interactive_mode.empty()) {
        errors.push_back("interactiveMode must be specified for " + name +
                         " to use exec authentication plugin");
    } else if (e.interactive_mode != "Never" && e.interactive_mode != "IfAvailable" &&
               e.interactive_mode != "Always") {
        errors.push_back("invalid interactiveMode for " + name + ": \"" + e.interactive_mode +
                         "\"");
    }
}

// Validates one user entry and fills auth with its credentials and impersonation, and with its
// exec plugin only when no static credential is present.
void check_user(const std::string& name, const UserEntry& u, AuthConfig& auth,
                std::vector<std::string>& errors) {
    // Collects the static methods found so that more than one can be reported by name; a client
    // certificate is not counted here.
    std::vector<std::string> methods;
    if (!u.token.empty()) {
        methods.emplace_back("token");
    }
    // Either half of the Basic credentials counts, so a username without a password is still
    // Basic.
    if (!u.username.empty() || !u.password.empty()) {
        methods.emplace_back("basicAuth");
    }
    // has_cert is true even when the certificate file cannot be read; it still keeps the exec
    // plugin off below.
    const bool has_cert = !u.client_certificate.empty() || u.client_certificate_data;
    if (has_cert) {
        if (!u.client_certificate.empty() && u.client_certificate_data) {
            errors.push_back("client-cert-data and client-cert are both specified for " + name +
                             ". client-cert-data will override.");
        }
        if (!u.client_key.empty() && u.client_key_data) {
            errors.push_back("client-key-data and client-key are both specified for " + name +
                             "; client-key-data will override");
        }
        if (u.client_key.empty() && !u.client_key_data) {
            errors.push_back("client-key-data or client-key must be specified for " + name +
                             " to use the clientCert authentication method.");
        }
        auto cert = file_or_data(u.client_certificate, u.client_certificate_data, "client-cert",
                                 name, errors);
        auto key = file_or_data(u.client_key, u.client_key_data, "client-key", name, errors);
        // The certificate is installed only when both halves were obtained; a missing half was
        // already reported above.
        if (cert && key) {
            auth.client_certificate = ClientCertificate{std::move(*cert), std::move(*key)};
        }
    } else if (!u.client_key.empty() || u.client_key_data) {
        errors.push_back("client-cert-data or client-cert must be specified for " + name +
                         " to use the clientCert authentication method.");
    }
    if (u.exec) {
        if (u.auth_provider) {
            errors.push_back("authProvider cannot be provided in combination with an exec "
                             "plugin for " +
                             name);
        }
        check_exec(name, *u.exec, errors);
    }
    // Example: with token and username both set, methods is {token, basicAuth} and the message
    // lists "[token basicAuth]".
    if (methods.size() > 1) {
        std::string found;
        for (const auto& m : methods) {
            found += (found.empty() ? "" : " ") + m;
        }
        errors.push_back("more than one authentication method found for " + name + "; found [" +
                         found + "], only one is allowed");
    } else if (!u.token_file.empty() && methods == std::vector<std::string>{"basicAuth"}) {
        errors.push_back("username/password or bearer token may be set, but not both");
    }
    // Any impersonation detail (uid, groups or extra) requires a user to impersonate.
    if ((!u.impersonate_uid.empty() || !u.impersonate_groups.empty() ||
         !u.impersonate_extra.empty()) &&
        u.impersonate.empty()) {
        errors.push_back("requesting uid, groups or user-extra for " + name +
                         " without impersonating a user");
    }

    // These are copied before the auth-provider step, so an explicit token or token file takes
    // priority over an oidc id-token.
    auth.token = u.token;
    auth.token_file = u.token_file;
    if (u.auth_provider) {
        // Only oidc is accepted; any other provider name makes the configuration invalid.
        if (u.auth_provider->name != "oidc") {
            errors.push_back("no Auth Provider found for name \"" + u.auth_provider->name + "\"");
        } else if (auth.token.empty() && auth.token_file.empty()) {
            const auto it = u.auth_provider->config.find("id-token");
            if (it == u.auth_provider->config.end() || it->second.empty()) {
                errors.push_back("oidc auth provider of " + name +
                                 " has no id-token (refreshing it is not supported)");
            } else {
                auth.token = it->second; // used as the bearer token as it stands
            }
        }
    }
    if (!u.username.empty() || !u.password.empty()) {
        auth.basic = BasicAuth{u.username, u.password};
    }
    // A static credential wins over the exec plugin, which then never runs.
    if (u.exec && auth.token.empty() && auth.token_file.empty() && !auth.basic &&
        !auth.client_certificate && !has_cert) {
        auth.exec = u.exec;
    }
    // Copied as written, empty fields included.
    auth.impersonate = {u.impersonate, u.impersonate_uid, u.impersonate_groups,
                        u.impersonate_extra};
}

// Example: one error gives "invalid configuration: X"; two give "invalid configuration: [X, Y]".
Error invalid(const std::vector<std::string>& errors) {
    if (errors.size() == 1) {
        return fail("invalid configuration: " + errors.front());
    }
    std::string all;
    for (const auto& e : errors) {
        all += (all.empty() ? "" : ", ") + e;
    }
    return fail("invalid configuration: [" + all + "]");
}

} // namespace

// Impersonation alone does not count as a credential.
bool AuthConfig::has_credentials() const {
    return client_certificate || !token.empty() || !token_file.empty() || basic || exec;
}

Result<ClientConfig> make_client_config(const Kubeconfig& kubeconfig, std::string_view context) {
    // The context, then its cluster, then its user must exist; each missing one fails at once,
    // before any file is read.
    const auto ctx = kubeconfig.contexts.find(context);
    if (ctx == kubeconfig.contexts.end()) {
        return fail("context was not found for specified context: " + std::string(context));
    }
    const ContextEntry& entry = ctx->second;
    const auto cluster = kubeconfig.clusters.find(entry.cluster);
    if (cluster == kubeconfig.clusters.end()) {
        return fail("cluster \"" + entry.cluster + "\" was not found for context \"" +
                    std::string(context) + "\"");
    }
    const auto user = kubeconfig.users.find(entry.user);
    if (user == kubeconfig.users.end()) {
        return fail("user \"" + entry.user + "\" was not found for context \"" +
                    std::string(context) + "\"");
    }

    ClientConfig config;
    config.context = std::string(context);
    config.cluster_name = entry.cluster;
    config.user_name = entry.user;
    config.cluster = cluster->second;
    config.proxy_url = cluster->second.proxy_url;
    std::vector<std::string> errors;
    // User checks run before cluster checks, so their errors come first in the combined message.
    check_user(entry.user, user->second, config.auth, errors);
    check_cluster(entry.cluster, cluster->second, config.tls, errors);
    if (!errors.empty()) {
        return invalid(errors);
    }
    // This is passed to parse_server_address as the address's TLS default; a CA, the insecure flag
    // or a client certificate each imply TLS.
    const bool default_tls =
        !config.tls.ca_pem.empty() || config.tls.insecure || config.auth.client_certificate;
    // The server is parsed only after every other check has passed, so a server parse failure is
    // reported alone and never mixed into the combined list.
    auto server = parse_server_address(cluster->second.server, default_tls);
    if (!server) {
        return fail("invalid server of cluster \"" + entry.cluster +
                    "\": " + server.error().message);
    }
    config.server = std::move(server).value();
    return config;
}

} // namespace merovan::kube
