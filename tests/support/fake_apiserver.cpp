/*
 * Runs a Python fake API server and a fake proxy as child processes for tests, each with its own
 * state directory. A constructor spawns the script with stdout and stderr logged into that
 * directory, then blocks until the script writes ready.json, from which it takes the listening
 * port (and, for the server, the scheme). Tests then learn what happened by reading journal.jsonl,
 * which the script fills with one JSON object per line, and can let the server go on by creating a
 * marker file. The destructor kills the process with SIGKILL and reaps it.
 */
#include "tests/support/fake_apiserver.h"
#include "tests/support/files.h"

#include <boost/json.hpp>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Passed to posix_spawnp, so the child inherits the test's whole environment.
extern char** environ;

namespace merovan::test {

namespace fs = std::filesystem;
namespace json = boost::json;

namespace {

// Python needs a while to start and make its certificates on a busy machine.
constexpr auto START_TIMEOUT = std::chrono::seconds(60);

// Starts `python3 script args...` with stdout and stderr in files of `dir`.
pid_t spawn_python(const fs::path& script, const std::vector<std::string>& args,
                   const fs::path& dir) {
    // The actions give the child /dev/null as stdin and truncate stdout.log and stderr.log in dir,
    // so each start has fresh logs that wait_ready can quote.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string out = (dir / "stdout.log").string();
    const std::string err = (dir / "stderr.log").string();
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // --exit-with-parent: a test that crashes leaves no server behind.
    std::vector<std::string> storage{"python3", "-u", script.string(), "--exit-with-parent"};
    storage.insert(storage.end(), args.begin(), args.end());
    // argv points into the strings of storage, so storage must live until posix_spawnp returns;
    // the trailing nullptr ends the list.
    std::vector<char*> argv;
    for (auto& a : storage) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawnp returns the error number rather than setting errno, hence strerror(rc) below.
    const int rc = posix_spawnp(&pid, "python3", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        throw std::runtime_error(std::string("cannot start python3: ") + std::strerror(rc));
    }
    return pid;
}

// Waits for dir/ready.json; throws with the process's stderr when it ends first.
json::object wait_ready(pid_t pid, const fs::path& dir) {
    const fs::path ready = dir / "ready.json";
    const auto deadline = std::chrono::steady_clock::now() + START_TIMEOUT;
    while (std::chrono::steady_clock::now() < deadline) {
        // ready.json is checked before the exit status, so a script that wrote it and then ended
        // still counts as ready on this pass.
        if (fs::exists(ready)) {
            return json::parse(read_file(ready)).as_object();
        }
        int status = 0;
        // WNOHANG polls without blocking; a result equal to pid means the child has ended and is
        // already reaped.
        if (waitpid(pid, &status, WNOHANG) == pid) {
            throw std::runtime_error("the fake server ended before it was ready: " +
                                     read_file(dir / "stderr.log"));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The child is killed and reaped before throwing, because a throwing constructor runs no
    // destructor that would stop it.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    throw std::runtime_error("the fake server did not get ready: " + read_file(dir / "stderr.log"));
}

void stop(pid_t pid) {
    // A non-positive pid is skipped, since kill with 0 or -1 would signal a process group or every
    // process.
    if (pid > 0) {
        kill(pid, SIGKILL);
        // Only an interrupted wait is retried, so a normal return leaves the child reaped.
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
}

std::vector<json::object> read_journal(const fs::path& file) {
    std::vector<json::object> out;
    const std::string text = read_file(file);
    std::size_t start = 0;
    // Only complete lines: the server may be writing the last one right now.
    for (std::size_t end = text.find('\n'); end != std::string::npos;
         start = end + 1, end = text.find('\n', start)) {
        // Empty lines are skipped, and a trailing fragment without a newline is never parsed:
        // "{a}\n{b" yields one object.
        if (end > start) {
            out.push_back(
                json::parse(std::string_view(text).substr(start, end - start)).as_object());
        }
    }
    return out;
}

std::string str(const json::object& o, std::string_view key) {
    const auto* v = o.if_contains(key);
    // A missing key and a non-string value both give an empty string.
    return v != nullptr && v->is_string() ? std::string(v->as_string()) : std::string();
}

// Indents every line of `text` by `spaces`.
std::string indented(std::string_view text, int spaces) {
    std::string out;
    std::istringstream in{std::string(text)};
    std::string line;
    while (std::getline(in, line)) {
        // getline drops the newline, so each line gets one back: "a\nb" with 2 spaces gives "  a\n
        // b\n".
        out += std::string(static_cast<std::size_t>(spaces), ' ') + line + "\n";
    }
    return out;
}

const fs::path SCRIPT_DIR = MEROVAN_FAKE_APISERVER_DIR;

} // namespace

// -- FakeApiServer -------------------------------------------------------------

FakeApiServer::FakeApiServer(std::string_view scenario_json) {
    const fs::path scenario = dir_.write("scenario.json", scenario_json);
    pid_ = spawn_python(SCRIPT_DIR / "server.py",
                        {"--scenario", scenario.string(), "--state-dir", dir().string()}, dir());
    const json::object ready = wait_ready(pid_, dir());
    // The port from ready.json is narrowed to 16 bits; a missing scheme leaves scheme_ empty.
    port_ = static_cast<std::uint16_t>(ready.at("port").to_number<int>());
    scheme_ = str(ready, "scheme");
}

FakeApiServer::~FakeApiServer() {
    stop(pid_);
}

std::string FakeApiServer::url() const {
    return url_for("127.0.0.1");
}

std::string FakeApiServer::url_for(std::string_view host) const {
    return scheme_ + "://" + std::string(host) + ":" + std::to_string(port_);
}

std::string FakeApiServer::kubeconfig_yaml(const KubeconfigOptions& o) const {
    std::string cluster = "server: " + (o.server.empty() ? url() : o.server) + "\n";
    if (o.with_ca && scheme_ == "https") {
        cluster += "certificate-authority: " + ca_file().string() + "\n";
    }
    cluster += o.cluster_yaml;
    // All names derive from o.context: "dev" gives cluster "dev-cluster", user "dev-user" and
    // context "dev", which is made current. An empty user_yaml becomes "{}" so the user key still
    // holds a mapping.
    return "apiVersion: v1\nkind: Config\nclusters:\n- name: " + o.context +
           "-cluster\n  cluster:\n" + indented(cluster, 4) + "users:\n- name: " + o.context +
           "-user\n  user:\n" + indented(o.user_yaml.empty() ? "{}" : o.user_yaml, 4) +
           "contexts:\n- name: " + o.context + "\n  context:\n    cluster: " + o.context +
           "-cluster\n    user: " + o.context + "-user\ncurrent-context: " + o.context + "\n";
}

fs::path FakeApiServer::write_kubeconfig(const KubeconfigOptions& options) const {
    return dir_.write(options.file_name, kubeconfig_yaml(options));
}

std::vector<JournalEntry> FakeApiServer::journal() const {
    std::vector<JournalEntry> out;
    for (const auto& o : read_journal(dir() / "journal.jsonl")) {
        JournalEntry e;
        e.method = str(o, "method");
        e.path = str(o, "path");
        e.query = str(o, "query");
        // params, conn and impersonate_groups are read with at() and must be present, or parsing
        // throws; the other fields default to empty through str.
        for (const auto& p : o.at("params").as_array()) {
            const auto& pair = p.as_array();
            e.params.emplace_back(std::string(pair.at(0).as_string()),
                                  std::string(pair.at(1).as_string()));
        }
        e.auth = str(o, "auth");
        e.user = str(o, "user");
        e.conn = o.at("conn").to_number<int>();
        e.impersonate_user = str(o, "impersonate_user");
        for (const auto& g : o.at("impersonate_groups").as_array()) {
            e.impersonate_groups.emplace_back(g.as_string());
        }
        e.user_agent = str(o, "user_agent");
        out.push_back(std::move(e));
    }
    return out;
}

std::vector<JournalEntry> FakeApiServer::requests_to(std::string_view path) const {
    std::vector<JournalEntry> out;
    // Each call re-reads the whole journal, so it holds the requests logged so far; the match is
    // on the exact path, without the query.
    for (auto& e : journal()) {
        if (e.path == path) {
            out.push_back(std::move(e));
        }
    }
    return out;
}

void FakeApiServer::release(std::string_view marker) const {
    // The signal is an empty file named by marker in the state directory.
    dir_.write(marker, "");
}

// -- FakeProxy -----------------------------------------------------------------

FakeProxy::FakeProxy(Options options) : options_(std::move(options)) {
    std::vector<std::string> args{"--state-dir", dir_.path().string(), "--kind", options_.kind};
    if (!options_.credentials.empty()) {
        // Credentials are passed only when non-empty; with tls_from the proxy reuses that server's
        // certificate and key files.
        args.insert(args.end(), {"--user", options_.credentials});
    }
    if (options_.tls_from != nullptr) {
        args.insert(args.end(), {"--tls-cert", options_.tls_from->server_cert_file().string(),
                                 "--tls-key", options_.tls_from->server_key_file().string()});
    }
    pid_ = spawn_python(SCRIPT_DIR / "proxy.py", args, dir_.path());
    const json::object ready = wait_ready(pid_, dir_.path());
    port_ = static_cast<std::uint16_t>(ready.at("port").to_number<int>());
}

FakeProxy::~FakeProxy() {
    stop(pid_);
}

std::string FakeProxy::url() const {
    const std::string port = std::to_string(port_);
    // socks5 is checked first, so it wins over a TLS setting.
    if (options_.kind == "socks5") {
        return "socks5://127.0.0.1:" + port;
    }
    if (options_.tls_from != nullptr) {
        return "https://localhost:" + port;
    }
    return "http://127.0.0.1:" + port;
}

std::vector<FakeProxy::Tunnel> FakeProxy::journal() const {
    std::vector<Tunnel> out;
    for (const auto& o : read_journal(dir_.path() / "journal.jsonl")) {
        out.push_back({str(o, "kind"), str(o, "target"), str(o, "user")});
    }
    return out;
}

} // namespace merovan::test
