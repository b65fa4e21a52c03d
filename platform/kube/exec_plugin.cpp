/*
 * Runs an exec credential plugin and turns its output into an ExecCredentialStatus.
 * run_exec_plugin builds the plugin's environment and spawns the command with posix_spawnp, with
 * standard input from /dev/null and only its output pipes inherited. It reads standard output and
 * error together on the coroutine's executor, waits for the process, then parses the JSON the
 * plugin printed. exec_info_json builds the KUBERNETES_EXEC_INFO value passed to the plugin, and
 * parse_rfc3339 converts the returned expirationTimestamp into a time point.
 */
#include "platform/kube/exec_plugin.h"

#include "platform/kube/base64.h"
#include "platform/logging/log.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/json.hpp>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// The process environment from the C runtime, which is copied into the plugin's environment.
extern char** environ;

namespace merovan::kube {

namespace {

namespace asio = boost::asio;
namespace json = boost::json;

const logging::Logger LOG{"merovan::kube"};

// Standard output and error are kept up to this size; the rest is dropped.
constexpr std::size_t MAX_OUTPUT = 4 * 1024 * 1024;

// Parses exactly n decimal characters starting at pos; a string too short for them, or a non-digit
// that stops the parse early, gives nullopt.
std::optional<int> digits(std::string_view s, std::size_t pos, std::size_t n) {
    if (pos + n > s.size()) {
        return std::nullopt;
    }
    int v = 0;
    const auto [p, ec] = std::from_chars(s.data() + pos, s.data() + pos + n, v);
    if (ec != std::errc() || p != s.data() + pos + n) {
        return std::nullopt;
    }
    return v;
}

// A missing key and a non-string value both read as empty, just like an empty string.
std::string json_string(const json::object& o, std::string_view key) {
    const auto* v = o.if_contains(key);
    return v != nullptr && v->is_string() ? std::string(v->as_string()) : std::string();
}

// A file-descriptor pair from pipe2 with close-on-exec set, closed on scope exit.
struct Pipe {
    // -1 marks a closed or never-opened end; both ends stay -1 when pipe2 fails.
    int fds[2] = {-1, -1};
    Pipe() {
        if (pipe2(fds, O_CLOEXEC) != 0) {
            fds[0] = fds[1] = -1;
        }
    }
    ~Pipe() {
        close_read();
        close_write();
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    bool ok() const { return fds[0] >= 0; }
    // Hands the read end to the caller, so the destructor no longer closes it.
    int release_read() { return std::exchange(fds[0], -1); }
    void close_read() {
        if (fds[0] >= 0) {
            ::close(std::exchange(fds[0], -1));
        }
    }
    void close_write() {
        if (fds[1] >= 0) {
            ::close(std::exchange(fds[1], -1));
        }
    }
};

// posix_spawn file actions, destroyed on scope exit.
struct FileActions {
    posix_spawn_file_actions_t actions;
    FileActions() { posix_spawn_file_actions_init(&actions); }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
};

// Reads until any error, end of file included, keeping data that arrived with the error. Output
// past MAX_OUTPUT is still read but dropped, so the plugin never blocks on a full pipe.
asio::awaitable<std::string> read_all(asio::posix::stream_descriptor& fd) {
    std::string out;
    std::array<char, 8192> buf{};
    while (true) {
        auto [ec, n] =
            co_await fd.async_read_some(asio::buffer(buf), asio::as_tuple(asio::use_awaitable));
        if (out.size() < MAX_OUTPUT) {
            // Example: with 100 bytes left below MAX_OUTPUT and 8192 bytes read, only 100 are
            // appended.
            out.append(buf.data(), std::min(n, MAX_OUTPUT - out.size()));
        }
        if (ec) {
            break;
        }
    }
    co_return out;
}

// Our environment, then the plugin's own variables (a later name replaces an
// earlier one), then KUBERNETES_EXEC_INFO.
std::vector<std::string> plugin_environment(const ExecConfig& exec, const std::string& info) {
    // order keeps the first-seen positions, so an overridden variable stays where it first
    // appeared and only its value changes.
    std::vector<std::string> order;
    std::map<std::string, std::string> values;
    auto put = [&](std::string name, std::string value) {
        if (!values.contains(name)) {
            order.push_back(name);
        }
        values[std::move(name)] = std::move(value);
    };
    // Entries without '=' are skipped.
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        const std::string_view entry(*e);
        const auto eq = entry.find('=');
        if (eq != std::string_view::npos) {
            put(std::string(entry.substr(0, eq)), std::string(entry.substr(eq + 1)));
        }
    }
    for (const auto& var : exec.env) {
        put(var.name, var.value);
    }
    // Set last, so it overrides any inherited or configured variable of the same name.
    put("KUBERNETES_EXEC_INFO", info);
    std::vector<std::string> out;
    out.reserve(order.size());
    for (const auto& name : order) {
        out.push_back(name + "=" + values[name]);
    }
    return out;
}

struct ProcessOutput {
    int status = 0; // as waitpid reports it
    std::string out;
    std::string err;
};

asio::awaitable<Result<ProcessOutput>> run_process(const ExecConfig& exec,
                                                   const std::vector<std::string>& env) {
    Pipe out;
    Pipe err;
    if (!out.ok() || !err.ok()) {
        co_return fail(std::string("exec: cannot create pipes: ") + std::strerror(errno));
    }
    FileActions fa;
    // Descriptor 0 is /dev/null, so the plugin can never read input; this matches the
    // spec.interactive false sent in the exec info.
    posix_spawn_file_actions_addopen(&fa.actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa.actions, out.fds[1], 1);
    posix_spawn_file_actions_adddup2(&fa.actions, err.fds[1], 2);
    // Nothing else of ours (sockets, files) is inherited by the plugin.
    posix_spawn_file_actions_addclosefrom_np(&fa.actions, 3);

    // argv[0] is the command exactly as written in the configuration.
    std::vector<std::string> argv_storage;
    argv_storage.push_back(exec.command);
    argv_storage.insert(argv_storage.end(), exec.args.begin(), exec.args.end());
    std::vector<char*> argv;
    for (auto& a : argv_storage) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    // Copied because posix_spawnp takes non-const char pointers.
    std::vector<std::string> env_storage = env;
    std::vector<char*> envp;
    for (auto& e : env_storage) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);

    pid_t pid = 0;
    // posix_spawnp looks the command up in PATH unless it contains a "/"; it
    // never goes through a shell.
    const int rc =
        posix_spawnp(&pid, exec.command.c_str(), &fa.actions, nullptr, argv.data(), envp.data());
    // The parent closes its write ends right after spawning, so the reads reach end of file once
    // the plugin and any children close theirs.
    out.close_write();
    err.close_write();
    if (rc != 0) {
        // ENOENT from posix_spawnp means the command was not found; only in that case is the
        // install hint appended.
        if (rc == ENOENT) {
            std::string message = "exec: executable " + exec.command + " not found";
            if (!exec.install_hint.empty()) {
                message += ": " + exec.install_hint;
            }
            co_return fail(message);
        }
        co_return fail("exec: executable " + exec.command +
                       " failed to start: " + std::strerror(rc));
    }
    const auto executor = co_await asio::this_coro::executor;
    asio::posix::stream_descriptor out_fd(executor, out.release_read());
    asio::posix::stream_descriptor err_fd(executor, err.release_read());
    using namespace asio::experimental::awaitable_operators;
    // Both streams are drained together, so a plugin that fills one pipe cannot stall while the
    // other is being read.
    auto [stdout_text, stderr_text] = co_await (read_all(out_fd) && read_all(err_fd));
    ProcessOutput result;
    result.out = std::move(stdout_text);
    result.err = std::move(stderr_text);
    // Both pipes are closed: the plugin has ended or is about to.
    while (waitpid(pid, &result.status, 0) < 0 && errno == EINTR) {
    }
    co_return result;
}

} // namespace

// Accepts YYYY-MM-DDTHH:MM:SS with an optional fraction and either Z or a ±HH:MM offset, and
// returns UTC; 't' or a space may stand in for 'T'.
std::optional<std::chrono::system_clock::time_point> parse_rfc3339(std::string_view s) {
    using namespace std::chrono;
    const auto y = digits(s, 0, 4);
    const auto mo = digits(s, 5, 2);
    const auto d = digits(s, 8, 2);
    const auto h = digits(s, 11, 2);
    const auto mi = digits(s, 14, 2);
    const auto se = digits(s, 17, 2);
    // The digits at 17 and 18 parse only if s has at least 19 characters, and the separator tests
    // come after them in this condition, so those indexes are in range.
    if (!y || !mo || !d || !h || !mi || !se || s[4] != '-' || s[7] != '-' ||
        (s[10] != 'T' && s[10] != 't' && s[10] != ' ') || s[13] != ':' || s[16] != ':') {
        return std::nullopt;
    }
    const year_month_day ymd{year(*y), month(static_cast<unsigned>(*mo)),
                             day(static_cast<unsigned>(*d))};
    // A seconds value of 60 is accepted and adds a full minute.
    if (!ymd.ok() || *h > 23 || *mi > 59 || *se > 60) {
        return std::nullopt;
    }
    system_clock::time_point t = sys_days(ymd) + hours(*h) + minutes(*mi) + seconds(*se);
    std::size_t pos = 19;
    if (pos < s.size() && s[pos] == '.') {
        ++pos;
        long long nanos = 0;
        int n = 0;
        while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
            // Digits past the ninth are consumed but ignored, which truncates the fraction to
            // nanoseconds.
            if (n < 9) {
                nanos = nanos * 10 + (s[pos] - '0');
                ++n;
            }
            ++pos;
        }
        if (n == 0) {
            return std::nullopt;
        }
        // Example: ".25" gives nanos 25 with n 2, which is scaled up to 250000000.
        for (; n < 9; ++n) {
            nanos *= 10;
        }
        t += duration_cast<system_clock::duration>(nanoseconds(nanos));
    }
    // Z must be the last character.
    if (pos < s.size() && (s[pos] == 'Z' || s[pos] == 'z') && pos + 1 == s.size()) {
        return t;
    }
    // The offset is local time minus UTC, so it is subtracted: 10:00+02:00 becomes 08:00 UTC.
    if (pos + 6 == s.size() && (s[pos] == '+' || s[pos] == '-') && s[pos + 3] == ':') {
        const auto oh = digits(s, pos + 1, 2);
        const auto om = digits(s, pos + 4, 2);
        if (!oh || !om) {
            return std::nullopt;
        }
        const auto offset = hours(*oh) + minutes(*om);
        return s[pos] == '+' ? t - offset : t + offset;
    }
    // Anything else after the seconds, or nothing at all, is rejected.
    return std::nullopt;
}

// Requires a matching apiVersion, an object status, a token or a complete certificate pair, and a
// parsable expiry when one is given.
Result<ExecCredentialStatus> parse_exec_credential(std::string_view output,
                                                   std::string_view api_version) {
    boost::system::error_code ec;
    const json::value doc = json::parse(json::string_view(output.data(), output.size()), ec);
    if (ec || !doc.is_object()) {
        return fail("decoding stdout: the exec plugin did not print an ExecCredential object");
    }
    const json::object& obj = doc.as_object();
    const std::string version = json_string(obj, "apiVersion");
    // A missing apiVersion reads as empty and fails this comparison.
    if (version != api_version) {
        return fail("exec plugin is configured to use API version " + std::string(api_version) +
                    ", plugin returned version " + version);
    }
    const auto* status_value = obj.if_contains("status");
    if (status_value == nullptr || !status_value->is_object()) {
        return fail("exec plugin didn't return a status field");
    }
    const json::object& status = status_value->as_object();
    ExecCredentialStatus out;
    out.token = json_string(status, "token");
    const std::string cert = json_string(status, "clientCertificateData");
    const std::string key = json_string(status, "clientKeyData");
    // Having exactly one of the certificate and the key is an error.
    if (cert.empty() != key.empty()) {
        return fail("exec plugin returned only certificate or key, not both");
    }
    if (!cert.empty()) {
        // The pair is stored as the strings printed, with no decoding or PEM check here.
        out.client_certificate = ClientCertificate{cert, key};
    }
    if (out.token.empty() && !out.client_certificate) {
        return fail("exec plugin didn't return a token or cert/key pair");
    }
    // Without expirationTimestamp the answer has no expiration, so Credentials caches it until it
    // is invalidated.
    const std::string expiry = json_string(status, "expirationTimestamp");
    if (!expiry.empty()) {
        out.expiration = parse_rfc3339(expiry);
        if (!out.expiration) {
            return fail("exec plugin returned an invalid expirationTimestamp \"" + expiry + "\"");
        }
    }
    return out;
}

std::string exec_info_json(const ExecConfig& exec, const ClientConfig& config) {
    json::object spec;
    // Always false, because the plugin's standard input is /dev/null.
    spec["interactive"] = false;
    // Cluster details are sent only when provide_cluster_info is set; the CA goes back out as
    // base64 of the PEM read earlier.
    if (exec.provide_cluster_info) {
        json::object cluster;
        cluster["server"] = config.cluster.server;
        if (!config.tls.server_name.empty()) {
            cluster["tls-server-name"] = config.tls.server_name;
        }
        if (config.tls.insecure) {
            cluster["insecure-skip-tls-verify"] = true;
        }
        if (!config.tls.ca_pem.empty()) {
            cluster["certificate-authority-data"] = base64_encode(config.tls.ca_pem);
        }
        if (!config.proxy_url.empty()) {
            cluster["proxy-url"] = config.proxy_url;
        }
        spec["cluster"] = std::move(cluster);
    }
    json::object info;
    info["kind"] = "ExecCredential";
    info["apiVersion"] = exec.api_version;
    info["spec"] = std::move(spec);
    return json::serialize(info);
}

asio::awaitable<Result<ExecCredentialStatus>> run_exec_plugin(ExecConfig exec,
                                                              std::string exec_info) {
    // Always needs a terminal, which the plugin cannot have here; IfAvailable and Never both go on
    // to run it.
    if (exec.interactive_mode == "Always") {
        co_return fail("exec plugin cannot support interactive mode: standard input is not a "
                       "terminal");
    }
    auto output = co_await run_process(exec, plugin_environment(exec, exec_info));
    if (!output) {
        co_return output.error();
    }
    const int status = output->status;
    // A clean exit with code 0 goes on to parsing. A signal or a non-zero exit fails with only the
    // command and status in the message, while standard error, cut to 4096 bytes, goes only to the
    // log.
    if (WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) != 0)) {
        const std::string how =
            WIFSIGNALED(status) ? "was killed by signal " + std::to_string(WTERMSIG(status))
                                : "failed with exit code " + std::to_string(WEXITSTATUS(status));
        LOG.error("exec plugin {} {}; its standard error: {}", exec.command, how,
                  output->err.substr(0, 4096));
        co_return fail("exec: executable " + exec.command + " " + how);
    }
    // Standard output is parsed even when the plugin also wrote to standard error.
    co_return parse_exec_credential(output->out, exec.api_version);
}

} // namespace merovan::kube
