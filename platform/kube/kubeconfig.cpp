/*
 * Turns kubeconfig YAML into a Kubeconfig and merges several files into one. parse_kubeconfig
 * loads the text with yaml-cpp, then parse_named_list walks "clusters", "users" and "contexts",
 * handing each entry's inner mapping to a per-kind parser built on small field readers. The
 * readers and parsers throw SchemaError, which parse_kubeconfig catches, together with yaml-cpp's
 * exceptions, and turns into an Error that names the file. kubeconfig_paths chooses the files, and
 * load_kubeconfig reads each existing one, parses it and folds it in with merge_into, so entries
 * from earlier files keep precedence.
 */
#include "platform/kube/kubeconfig.h"

#include "platform/kube/base64.h"

#include <yaml-cpp/yaml.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <pwd.h>
#include <set>
#include <sstream>
#include <unistd.h>

namespace merovan::kube {

namespace {

namespace fs = std::filesystem;

// Thrown inside the parser only and turned into an Error at its boundary.
struct SchemaError {
    std::string message;
};

std::string where(const YAML::Node& node) {
    const auto mark = node.Mark();
    if (mark.is_null()) {
        return {};
    }
    return " (line " + std::to_string(mark.line + 1) + ")";
}

// A scalar field as text; absent and null give the empty text.
std::string text_field(const YAML::Node& map, const char* key) {
    // Indexing a const node does not insert the key. A missing key gives a node that tests false,
    // and that is handled like an explicit null.
    const YAML::Node node = map[key];
    if (!node || node.IsNull()) {
        return {};
    }
    if (!node.IsScalar()) {
        throw SchemaError{std::string("\"") + key + "\" must be a string" + where(node)};
    }
    // Any scalar is accepted as written, so "server: 8080" yields the text "8080" rather than an
    // error.
    return node.Scalar();
}

bool bool_field(const YAML::Node& map, const char* key) {
    const YAML::Node node = map[key];
    if (!node || node.IsNull()) {
        return false;
    }
    bool value = false;
    // Only the boolean spellings that yaml-cpp's decoder knows pass. A word such as "maybe", or a
    // list, throws with the field's line.
    if (!node.IsScalar() || !YAML::convert<bool>::decode(node, value)) {
        throw SchemaError{std::string("\"") + key + "\" must be true or false" + where(node)};
    }
    return value;
}

std::optional<std::string> data_field(const YAML::Node& map, const char* key) {
    const YAML::Node node = map[key];
    if (!node || node.IsNull()) {
        return std::nullopt;
    }
    if (!node.IsScalar()) {
        throw SchemaError{std::string("\"") + key + "\" must be a string" + where(node)};
    }
    // An empty string is treated like an absent field, so the result is nullopt rather than zero
    // decoded bytes.
    if (node.Scalar().empty()) {
        return std::nullopt;
    }
    auto decoded = base64_decode(node.Scalar());
    if (!decoded) {
        throw SchemaError{std::string("\"") + key + "\": " + decoded.error().message + where(node)};
    }
    return std::move(decoded).value();
}

std::vector<std::string> string_list(const YAML::Node& map, const char* key) {
    const YAML::Node node = map[key];
    std::vector<std::string> out;
    if (!node || node.IsNull()) {
        return out;
    }
    // A single scalar is not taken as a one-item list; it throws.
    if (!node.IsSequence()) {
        throw SchemaError{std::string("\"") + key + "\" must be a list" + where(node)};
    }
    for (const auto& item : node) {
        if (!item.IsScalar()) {
            throw SchemaError{std::string("\"") + key + "\" must hold strings" + where(item)};
        }
        out.push_back(item.Scalar());
    }
    return out;
}

YAML::Node map_field(const YAML::Node& map, const char* key) {
    const YAML::Node node = map[key];
    if (!node || node.IsNull()) {
        // The fresh empty map lets callers iterate or index the result without checking for
        // absence first.
        return YAML::Node(YAML::NodeType::Map);
    }
    if (!node.IsMap()) {
        throw SchemaError{std::string("\"") + key + "\" must be a mapping" + where(node)};
    }
    return node;
}

// Makes a relative path absolute against the folder of the defining file.
std::string resolve(const std::string& path, const fs::path& base_dir) {
    // An empty path stays empty, so an unset field never turns into the folder itself. For
    // example, "certs/../ca.crt" with base "/home/u/.kube" becomes "/home/u/.kube/ca.crt".
    if (path.empty() || fs::path(path).is_absolute()) {
        return path;
    }
    return (base_dir / path).lexically_normal().string();
}

ClusterEntry parse_cluster(const YAML::Node& node, const fs::path& origin) {
    // parse_kubeconfig passes an absolute origin unless the origin is empty, so relative paths
    // resolve to absolute ones.
    const fs::path dir = origin.parent_path();
    ClusterEntry c;
    c.server = text_field(node, "server");
    c.tls_server_name = text_field(node, "tls-server-name");
    c.insecure_skip_tls_verify = bool_field(node, "insecure-skip-tls-verify");
    c.certificate_authority = resolve(text_field(node, "certificate-authority"), dir);
    c.certificate_authority_data = data_field(node, "certificate-authority-data");
    c.proxy_url = text_field(node, "proxy-url");
    c.origin = origin;
    return c;
}

ExecConfig parse_exec(const YAML::Node& node, const fs::path& dir) {
    ExecConfig e;
    e.command = text_field(node, "command");
    // Only commands that contain a slash, such as "./bin/plugin", are resolved against the file's
    // folder. A bare name such as "aws" is kept as written.
    if (e.command.find('/') != std::string::npos) {
        e.command = resolve(e.command, dir);
    }
    e.args = string_list(node, "args");
    const YAML::Node env = node["env"];
    if (env && !env.IsNull()) {
        if (!env.IsSequence()) {
            throw SchemaError{"\"env\" must be a list" + where(env)};
        }
        for (const auto& var : env) {
            if (!var.IsMap()) {
                throw SchemaError{"\"env\" entries must be mappings" + where(var)};
            }
            // A missing name or value becomes empty text. Repeated names are all kept, in file
            // order.
            e.env.push_back({text_field(var, "name"), text_field(var, "value")});
        }
    }
    e.api_version = text_field(node, "apiVersion");
    e.install_hint = text_field(node, "installHint");
    e.provide_cluster_info = bool_field(node, "provideClusterInfo");
    e.interactive_mode = text_field(node, "interactiveMode");
    // Older plugin versions default to IfAvailable, as the official clients do.
    if (e.interactive_mode.empty() && (e.api_version == "client.authentication.k8s.io/v1beta1" ||
                                       e.api_version == "client.authentication.k8s.io/v1alpha1")) {
        e.interactive_mode = "IfAvailable";
    }
    return e;
}

UserEntry parse_user(const YAML::Node& node, const fs::path& origin) {
    const fs::path dir = origin.parent_path();
    UserEntry u;
    u.client_certificate = resolve(text_field(node, "client-certificate"), dir);
    u.client_certificate_data = data_field(node, "client-certificate-data");
    u.client_key = resolve(text_field(node, "client-key"), dir);
    u.client_key_data = data_field(node, "client-key-data");
    u.token = text_field(node, "token");
    u.token_file = resolve(text_field(node, "tokenFile"), dir);
    u.username = text_field(node, "username");
    u.password = text_field(node, "password");
    u.impersonate = text_field(node, "as");
    u.impersonate_uid = text_field(node, "as-uid");
    u.impersonate_groups = string_list(node, "as-groups");
    const YAML::Node extra = map_field(node, "as-user-extra");
    // A value that is not a list, for example a single string, yields an empty list here instead
    // of throwing as string_list would.
    for (const auto& kv : extra) {
        const YAML::Node values = kv.second;
        std::vector<std::string> list;
        if (values.IsSequence()) {
            for (const auto& v : values) {
                list.push_back(v.Scalar());
            }
        }
        u.impersonate_extra[kv.first.Scalar()] = std::move(list);
    }
    const YAML::Node exec = node["exec"];
    if (exec && !exec.IsNull()) {
        if (!exec.IsMap()) {
            throw SchemaError{"\"exec\" must be a mapping" + where(exec)};
        }
        u.exec = parse_exec(exec, dir);
    }
    const YAML::Node provider = node["auth-provider"];
    if (provider && !provider.IsNull()) {
        if (!provider.IsMap()) {
            throw SchemaError{"\"auth-provider\" must be a mapping" + where(provider)};
        }
        AuthProviderConfig p;
        p.name = text_field(provider, "name");
        for (const auto& kv : map_field(provider, "config")) {
            // A config value that is not a scalar is stored as empty text rather than failing the
            // load.
            p.config[kv.first.Scalar()] = kv.second.IsScalar() ? kv.second.Scalar() : "";
        }
        u.auth_provider = std::move(p);
    }
    u.origin = origin;
    return u;
}

ContextEntry parse_context(const YAML::Node& node, const fs::path& origin) {
    // The "namespace" key fills namespace_name. Missing keys give empty strings.
    return {text_field(node, "cluster"), text_field(node, "user"), text_field(node, "namespace"),
            origin};
}

// Walks one named list ("clusters", "users", "contexts"); a name given twice in
// one file is an error, as it is for the official clients.
template <class Entry, class Parse>
void parse_named_list(const YAML::Node& root, const char* key, const char* inner,
                      const fs::path& origin, std::map<std::string, Entry, std::less<>>& out,
                      std::vector<std::string>* order, Parse parse) {
    // Parses one top-level list into `out`. Each item needs a "name" and an inner mapping under
    // `inner`, such as "cluster". A missing inner mapping produces an entry with default values.
    const YAML::Node list = root[key];
    if (!list || list.IsNull()) {
        return;
    }
    if (!list.IsSequence()) {
        throw SchemaError{std::string("\"") + key + "\" must be a list" + where(list)};
    }
    for (const auto& item : list) {
        if (!item.IsMap()) {
            throw SchemaError{std::string("\"") + key + "\" entries must be mappings" +
                              where(item)};
        }
        const std::string name = text_field(item, "name");
        // `out` holds only this file's entries, so this check only catches repeats within one
        // file; merge_into settles names across files. An unnamed entry is stored under "", so two
        // unnamed entries also count as a duplicate.
        if (out.contains(name)) {
            throw SchemaError{std::string("duplicate name \"") + name + "\" in " + key};
        }
        // Parsers receive the file's path and take its folder themselves.
        out.emplace(name, parse(map_field(item, inner), origin));
        // Empty names are stored in the map but left out of the order list.
        if (order != nullptr && !name.empty()) {
            order->push_back(name);
        }
    }
}

Error load_error(const fs::path& file, const std::string& reason) {
    return fail("error loading config file \"" + file.string() + "\": " + reason);
}

std::string home_dir() {
    // An empty HOME counts as unset, and the password database is consulted next. Empty text means
    // there is no default file.
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return home;
    }
    if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) {
        return pw->pw_dir;
    }
    return {};
}

// Adds the entries of `next` that `into` does not have yet: the first file that
// defines a name wins the whole entry.
void merge_into(Kubeconfig& into, Kubeconfig&& next) {
    // This must run before the maps merge. Afterwards every name would already be in
    // into.contexts, and no new name would be appended.
    for (auto& name : next.context_names) {
        if (!into.contexts.contains(name)) {
            into.context_names.push_back(name);
        }
    }
    // std::map::merge moves only the nodes whose key `into` lacks. Clashing entries stay in `next`
    // and are dropped with it, so the earlier file's whole entry is kept.
    into.contexts.merge(next.contexts);
    into.clusters.merge(next.clusters);
    into.users.merge(next.users);
    into.files.insert(into.files.end(), next.files.begin(), next.files.end());
}

} // namespace

Result<Kubeconfig> parse_kubeconfig(std::string_view text, const fs::path& origin) {
    // An empty origin stays empty rather than becoming the working directory, so text parsed
    // without a file gets empty origins.
    const fs::path absolute = origin.empty() ? origin : fs::absolute(origin);
    Kubeconfig config;
    // The file is recorded before parsing, so an empty document still counts as read.
    config.files.push_back(absolute);
    try {
        const YAML::Node root = YAML::Load(std::string(text));
        // Empty text, or text holding only comments, gives a config with no entries rather than an
        // error.
        if (!root || root.IsNull()) {
            return config;
        }
        if (!root.IsMap()) {
            // Error messages use the origin as it was given, not its absolute form.
            return load_error(origin, "the document must be a mapping");
        }
        parse_named_list(root, "clusters", "cluster", absolute, config.clusters, nullptr,
                         parse_cluster);
        parse_named_list(root, "users", "user", absolute, config.users, nullptr, parse_user);
        parse_named_list(root, "contexts", "context", absolute, config.contexts,
                         &config.context_names, parse_context);
    } catch (const YAML::Exception& e) {
        return load_error(origin, e.what());
    } catch (const SchemaError& e) {
        return load_error(origin, e.message);
    }
    return config;
}

std::vector<fs::path> kubeconfig_paths() {
    std::vector<fs::path> out;
    const char* env = std::getenv("KUBECONFIG");
    // An empty KUBECONFIG counts as unset and falls through to the home default.
    if (env != nullptr && *env != '\0') {
        std::set<std::string> seen;
        std::string_view rest(env);
        while (true) {
            // For example, "a::b:a" yields "a" and "b". The segment after the last colon is
            // handled before the loop breaks.
            const auto colon = rest.find(':');
            const std::string entry(rest.substr(0, colon));
            // Repeats are compared as raw text, so "./a" and "a" are both kept.
            if (!entry.empty() && seen.insert(entry).second) {
                out.emplace_back(entry);
            }
            if (colon == std::string_view::npos) {
                break;
            }
            rest.remove_prefix(colon + 1);
        }
        return out;
    }
    const std::string home = home_dir();
    if (!home.empty()) {
        // With neither HOME nor a password entry the list is empty, which load_kubeconfig reports
        // as HOME not being set.
        out.push_back(fs::path(home) / ".kube" / "config");
    }
    return out;
}

Result<Kubeconfig> load_kubeconfig(const std::vector<fs::path>& files) {
    Kubeconfig merged;
    bool found = false;
    for (const auto& file : files) {
        std::error_code ec;
        // Any status failure other than not_found falls through to opening the file, which then
        // reports the error from errno.
        const auto status = fs::status(file, ec);
        if (status.type() == fs::file_type::not_found) {
            continue; // missing files are skipped, as the official clients do
        }
        if (status.type() == fs::file_type::directory) {
            return load_error(file, "is a directory");
        }
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            return load_error(file, std::strerror(errno));
        }
        std::ostringstream text;
        text << in.rdbuf();
        // bad() catches read errors. An empty file is not an error and parses to an empty config.
        if (in.bad()) {
            return load_error(file, "read failed");
        }
        auto parsed = parse_kubeconfig(text.str(), file);
        if (!parsed) {
            // The first file that fails ends the whole load, and anything merged from earlier
            // files is discarded.
            return parsed.error();
        }
        merge_into(merged, std::move(parsed).value());
        found = true;
    }
    // found becomes true once any file parses, even an empty one. The list of names is empty only
    // when `files` was empty.
    if (!found) {
        std::string names;
        for (const auto& f : files) {
            names += (names.empty() ? "" : ", ") + f.string();
        }
        return fail(names.empty() ? std::string("no kubeconfig file found: HOME is not set")
                                  : "no kubeconfig file found (looked for " + names + ")");
    }
    return merged;
}

Result<Kubeconfig> load_kubeconfig() {
    return load_kubeconfig(kubeconfig_paths());
}

} // namespace merovan::kube
