// The same kubeconfig fixtures through our client and through kubectl, both
// against the fake API server: where kubectl succeeds we succeed, where it
// rejects the configuration (or the server refuses it) we fail too.

#include "platform/kube/client.h"
#include "tests/kube/run_async.h"
#include "tests/support/fake_apiserver.h"
#include "tests/support/files.h"
#include "tests/support/scoped_env.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

namespace merovan::kube {
namespace {

namespace fs = std::filesystem;
using test::FakeApiServer;
using test::run_async;
using test::ScopedEnv;
using test::TempDir;
using ::testing::HasSubstr;

// One fixture run through both clients. The files are templates whose {SERVER}, {PORT} and
// {CA_DATA} markers SetUp replaces before writing them.
struct ParityCase {
    const char* name;
    std::vector<std::string> files; // kubeconfig texts, merged in this order
    bool ok;                        // the expected outcome of both clients
    // Passed both to kubectl --context and to make_client_config.
    std::string context = "ctx";
    bool dns_only_server = false; // a server certificate without IP SANs
    std::string scenario = {};    // the server's scenario instead of the above
    // The system's trust store holds only the server's other CA (SSL_CERT_FILE,
    // which OpenSSL and Go both read).
    bool system_trusts_other_ca = false;
    bool no_request = false;    // neither client may get as far as a request
    std::string our_error = {}; // a part of our error text
};

// config() appends this context, and some cases also append it alone to a second file.
const std::string CONTEXT = "contexts:\n- name: ctx\n  context: {cluster: c, user: u}\n";

// The fragments already carry their four-space indent and trailing newline, so they are
// concatenated as they are.
std::string config(const std::string& cluster, const std::string& user) {
    return "apiVersion: v1\nkind: Config\nclusters:\n- name: c\n  cluster:\n" + cluster +
           "users:\n- name: u\n  user:\n" + user + CONTEXT;
}

// ca.crt is copied from the fake server into the case folder, next to the config files, by SetUp.
const std::string CA = "    server: {SERVER}\n    certificate-authority: ca.crt\n";
const std::string TOKEN = "    token: test-token\n";
// Has no interactiveMode. Cases append one, or leave it out to get the v1 rejection.
const std::string EXEC = "    exec:\n      apiVersion: client.authentication.k8s.io/v1\n"
                         "      command: ./plugin.sh\n";

const ParityCase CASES[] = {
    {"Token", {config(CA, TOKEN)}, true},
    {"TokenAndBasic", {config(CA, TOKEN + "    username: a\n    password: b\n")}, false},
    {"ClientCertificateRelativePaths",
     {config(CA, "    client-certificate: client.crt\n    client-key: client.key\n")},
     true},
    {"CertificateWithoutKey", {config(CA, "    client-certificate: client.crt\n")}, false},
    {"InsecureWithCa", {config(CA + "    insecure-skip-tls-verify: true\n", TOKEN)}, false},
    {"CaFileAndData", {config(CA + "    certificate-authority-data: {CA_DATA}\n", TOKEN)}, false},
    {"CaDataNotBase64",
     {config("    server: {SERVER}\n    certificate-authority-data: no*base64\n", TOKEN)},
     false},
    {"MissingContext", {config(CA, TOKEN)}, false, "nope"},
    {"MalformedYaml", {"clusters: [\n  {name: c"}, false},
    {"ExecPlugin", {config(CA, EXEC + "      interactiveMode: Never\n")}, true},
    {"ExecV1WithoutInteractiveMode", {config(CA, EXEC)}, false},
    {"ImpersonatedGroupWithoutUser", {config(CA, TOKEN + "    as-groups: [ops]\n")}, false},
    // A line feed would end the Authorization header inside the request.
    {"TokenEndingInALineFeed", {config(CA, "    token: \"test-token\\n\"\n")}, false},
    {"FirstFileWinsTheUser",
     {config(CA, TOKEN), "users:\n- name: u\n  user: {token: wrong}\n" + CONTEXT},
     true},
    {"FirstFileWinsTheUserEvenWhenItIsWrong",
     {"users:\n- name: u\n  user: {token: wrong}\n", config(CA, TOKEN)},
     false},
    {"IpServerWithOnlyDnsSans", {config(CA, TOKEN)}, false, "ctx", true},
    {"TlsServerNameForADnsOnlyCertificate",
     {config(CA + "    tls-server-name: localhost\n", TOKEN)},
     true,
     "ctx",
     true},
    // The server's certificate comes from a CA the system trusts: taken
    // without a CA of the kubeconfig, refused when one is named.
    {.name = "SystemRootsWithoutACa",
     .files = {config("    server: {SERVER}\n", TOKEN)},
     .ok = true,
     .scenario = R"({"tls": {"issuer": "other"}})",
     .system_trusts_other_ca = true},
    {.name = "CaPinsTheServerAgainstOtherSystemTrustedCas",
     .files = {config(CA, TOKEN)},
     .ok = false,
     .scenario = R"({"tls": {"issuer": "other"}})",
     .system_trusts_other_ca = true,
     .no_request = true,
     .our_error = "tls: failed to verify certificate for 127.0.0.1"},
    // Hosts that would put header lines into a proxy's CONNECT request or cut
    // the verified name short (the certificate names only elsewhere.test).
    {.name = "ServerHostWithAnEncodedLineBreak",
     .files = {config("    server: https://localhost%0D%0AX-Injected%3A%201:{PORT}\n"
                      "    certificate-authority: ca.crt\n",
                      TOKEN)},
     .ok = false,
     .no_request = true,
     .our_error = "invalid server of cluster \"c\": parse \"https://localhost%0D%0AX-Injected%3A"
                  "%201:{PORT}\": host \"localhost%0D%0AX-Injected%3A%201\" is not a DNS name or "
                  "an IP address"},
    {.name = "ServerHostWithAnEncodedNul",
     .files = {config("    server: https://localhost%00.elsewhere.test:{PORT}\n"
                      "    certificate-authority: ca.crt\n",
                      TOKEN)},
     .ok = false,
     .scenario = R"({"tls": {"san_dns": ["elsewhere.test"], "san_ip": []}})",
     .no_request = true,
     .our_error = "host \"localhost%00.elsewhere.test\" is not a DNS name or an IP address"},
    {.name = "ProxyUrlHostWithAnEncodedLineBreak",
     .files = {config(CA + "    proxy-url: http://127.0.0.1%0D%0AX-Injected%3A%201:3128\n", TOKEN)},
     .ok = false,
     .no_request = true,
     .our_error = "invalid 'proxy-url' for cluster \"c\": invalid proxy address: parse "
                  "\"http://127.0.0.1%0D%0AX-Injected%3A%201:3128\": host "
                  "\"127.0.0.1%0D%0AX-Injected%3A%201\" is not a DNS name or an IP address"},
    {.name = "TlsServerNameWithANul",
     .files = {config(CA + "    tls-server-name: \"localhost\\0.elsewhere.test\"\n", TOKEN)},
     .ok = false,
     .no_request = true,
     .our_error = "tls: cannot verify the certificate against the name "
                  "\"localhost\\x00.elsewhere.test\""},
};

// Names a case in test failures.
void PrintTo(const ParityCase& c, std::ostream* out) {
    *out << c.name;
}

// Replaces every occurrence. The search resumes after the inserted text, so a replacement that
// contains `from` is not scanned again; for example "{PORT}" with "6443" ends after one pass.
std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

using test::read_file;

class KubectlParity : public ::testing::TestWithParam<ParityCase> {
protected:
    // Skips the case when kubectl is not on PATH, so the suite still passes on machines without
    // it.
    void SetUp() override {
        if (std::system("command -v kubectl > /dev/null 2>&1") != 0) {
            GTEST_SKIP() << "kubectl is not installed";
        }
        const ParityCase& c = GetParam();
        // A scenario overrides dns_only_server. An empty san_ip list makes a server certificate
        // without IP SANs.
        if (!c.scenario.empty()) {
            server_.emplace(c.scenario);
        } else {
            server_.emplace(c.dns_only_server ? R"({"tls": {"san_ip": []}})" : "{}");
        }
        if (c.system_trusts_other_ca) {
            // Kept in system_roots_ so the variable stays set while both clients run, in this
            // process and in kubectl's child process.
            system_roots_.emplace("SSL_CERT_FILE", server_->other_ca_file().string());
        }
        dir_.write("ca.crt", read_file(server_->ca_file()));
        dir_.write("client.crt", read_file(server_->client_cert_file()));
        dir_.write("client.key", read_file(server_->client_key_file()));
        // Prints a fixed v1 ExecCredential whose token equals TOKEN's, so exec cases are expected
        // to authenticate like the token cases.
        dir_.write("plugin.sh",
                   "#!/bin/sh\necho '{\"apiVersion\": \"client.authentication.k8s.io/v1\", "
                   "\"kind\": \"ExecCredential\", \"status\": {\"token\": \"test-token\"}}'\n",
                   true);
        // Files are named config-0, config-1 and so on in case order, which both clients then use
        // as their merge order.
        for (std::size_t i = 0; i < c.files.size(); ++i) {
            std::string text = replace_all(c.files[i], "{SERVER}", server_->url());
            text = replace_all(text, "{PORT}", std::to_string(server_->port()));
            text = replace_all(text, "{CA_DATA}", "dGVzdA==");
            files_.push_back(dir_.write("config-" + std::to_string(i), text));
        }
    }

    // Our outcome: "" when the namespaces were listed, else the error.
    std::string ours() const {
        auto kubeconfig = load_kubeconfig(files_);
        if (!kubeconfig) {
            return kubeconfig.error().message;
        }
        auto config = make_client_config(*kubeconfig, GetParam().context);
        if (!config) {
            return config.error().message;
        }
        // An empty ProxyEnvironment keeps the process's proxy variables out of our client.
        auto client = Client::create(std::move(config).value(), ProxyEnvironment{});
        if (!client) {
            return client.error().message;
        }
        // Success means the whole path worked, from loading through TLS and authentication to a
        // listed response.
        auto list = run_async(client->list_namespaces());
        return list ? std::string() : list.error().message;
    }

    // The paths are joined with ':' in the same order ours() loads them. --cache-dir points into
    // the case's own folder, and 2>&1 puts kubectl's errors into the returned text.
    std::pair<bool, std::string> kubectl() const {
        std::string joined;
        for (const auto& f : files_) {
            joined += (joined.empty() ? "" : ":") + f.string();
        }
        const std::string command = "KUBECONFIG=" + joined + " kubectl --context " +
                                    GetParam().context + " --cache-dir " +
                                    (dir_.path() / "cache").string() + " get ns -o name 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        std::string output;
        std::array<char, 4096> buf{};
        // Reads until fread returns 0, so the pipe is drained before pclose waits for the command.
        while (const std::size_t n = fread(buf.data(), 1, buf.size(), pipe)) {
            output.append(buf.data(), n);
        }
        const int status = pclose(pipe);
        // Only a normal exit with status 0 counts as success; termination by a signal counts as
        // failure.
        return {WIFEXITED(status) && WEXITSTATUS(status) == 0, output};
    }

    TempDir dir_;
    std::optional<FakeApiServer> server_;
    std::optional<ScopedEnv> system_roots_;
    std::vector<fs::path> files_;
};

// Each client is checked against the expected outcome rather than against the other, so a case
// that both clients get wrong still fails.
TEST_P(KubectlParity, SameOutcomeAsKubectl) {
    const ParityCase& c = GetParam();
    const auto [kubectl_ok, output] = kubectl();
    EXPECT_EQ(kubectl_ok, c.ok) << "kubectl: " << output;
    const std::string error = ours();
    EXPECT_EQ(error.empty(), c.ok) << error;
    if (!c.our_error.empty()) {
        EXPECT_THAT(error,
                    HasSubstr(replace_all(c.our_error, "{PORT}", std::to_string(server_->port()))));
    }
    if (c.no_request) {
        // The journal gathers requests from both clients, since both ran against the same server
        // instance.
        EXPECT_TRUE(server_->journal().empty()) << "the server got a request";
    }
}

// Each case's name becomes the test name.
INSTANTIATE_TEST_SUITE_P(Fixtures, KubectlParity, ::testing::ValuesIn(CASES),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

} // namespace
} // namespace merovan::kube
