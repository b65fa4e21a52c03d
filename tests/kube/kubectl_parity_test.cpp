// The same kubeconfig fixtures through our client and through kubectl, both
// against the fake API server: where kubectl succeeds we succeed, where it
// rejects the configuration (or the server refuses it) we fail too.

#include "platform/kube/client.h"
#include "tests/kube/run_async.h"
#include "tests/support/fake_apiserver.h"
#include "tests/support/files.h"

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
using test::TempDir;

struct ParityCase {
    const char* name;
    std::vector<std::string> files; // kubeconfig texts, merged in this order
    bool ok;                        // the expected outcome of both clients
    std::string context = "ctx";
    bool dns_only_server = false; // a server certificate without IP SANs
};

const std::string kContext = "contexts:\n- name: ctx\n  context: {cluster: c, user: u}\n";

std::string config(const std::string& cluster, const std::string& user) {
    return "apiVersion: v1\nkind: Config\nclusters:\n- name: c\n  cluster:\n" + cluster +
           "users:\n- name: u\n  user:\n" + user + kContext;
}

const std::string kCa = "    server: {SERVER}\n    certificate-authority: ca.crt\n";
const std::string kToken = "    token: test-token\n";
const std::string kExec = "    exec:\n      apiVersion: client.authentication.k8s.io/v1\n"
                          "      command: ./plugin.sh\n";

const ParityCase kCases[] = {
    {"Token", {config(kCa, kToken)}, true},
    {"TokenAndBasic", {config(kCa, kToken + "    username: a\n    password: b\n")}, false},
    {"ClientCertificateRelativePaths",
     {config(kCa, "    client-certificate: client.crt\n    client-key: client.key\n")},
     true},
    {"CertificateWithoutKey", {config(kCa, "    client-certificate: client.crt\n")}, false},
    {"InsecureWithCa", {config(kCa + "    insecure-skip-tls-verify: true\n", kToken)}, false},
    {"CaFileAndData", {config(kCa + "    certificate-authority-data: {CA_DATA}\n", kToken)}, false},
    {"CaDataNotBase64",
     {config("    server: {SERVER}\n    certificate-authority-data: no*base64\n", kToken)},
     false},
    {"MissingContext", {config(kCa, kToken)}, false, "nope"},
    {"MalformedYaml", {"clusters: [\n  {name: c"}, false},
    {"ExecPlugin", {config(kCa, kExec + "      interactiveMode: Never\n")}, true},
    {"ExecV1WithoutInteractiveMode", {config(kCa, kExec)}, false},
    {"ImpersonatedGroupWithoutUser", {config(kCa, kToken + "    as-groups: [ops]\n")}, false},
    // A line feed would end the Authorization header inside the request.
    {"TokenEndingInALineFeed", {config(kCa, "    token: \"test-token\\n\"\n")}, false},
    {"FirstFileWinsTheUser",
     {config(kCa, kToken), "users:\n- name: u\n  user: {token: wrong}\n" + kContext},
     true},
    {"FirstFileWinsTheUserEvenWhenItIsWrong",
     {"users:\n- name: u\n  user: {token: wrong}\n", config(kCa, kToken)},
     false},
    {"IpServerWithOnlyDnsSans", {config(kCa, kToken)}, false, "ctx", true},
    {"TlsServerNameForADnsOnlyCertificate",
     {config(kCa + "    tls-server-name: localhost\n", kToken)},
     true,
     "ctx",
     true},
};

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
    void SetUp() override {
        if (std::system("command -v kubectl > /dev/null 2>&1") != 0) {
            GTEST_SKIP() << "kubectl is not installed";
        }
        const ParityCase& c = GetParam();
        server_.emplace(c.dns_only_server ? R"({"tls": {"san_ip": []}})" : "{}");
        dir_.write("ca.crt", read_file(server_->ca_file()));
        dir_.write("client.crt", read_file(server_->client_cert_file()));
        dir_.write("client.key", read_file(server_->client_key_file()));
        dir_.write("plugin.sh",
                   "#!/bin/sh\necho '{\"apiVersion\": \"client.authentication.k8s.io/v1\", "
                   "\"kind\": \"ExecCredential\", \"status\": {\"token\": \"test-token\"}}'\n",
                   true);
        for (std::size_t i = 0; i < c.files.size(); ++i) {
            std::string text = replace_all(c.files[i], "{SERVER}", server_->url());
            text = replace_all(text, "{CA_DATA}", "dGVzdA==");
            files_.push_back(dir_.write("config-" + std::to_string(i), text));
        }
    }

    bool ours() const {
        auto kubeconfig = load_kubeconfig(files_);
        if (!kubeconfig) {
            return false;
        }
        auto config = make_client_config(*kubeconfig, GetParam().context);
        if (!config) {
            return false;
        }
        auto client = Client::create(std::move(config).value(), ProxyEnvironment{});
        return client && run_async(client->list_namespaces()).ok();
    }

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
        while (const std::size_t n = fread(buf.data(), 1, buf.size(), pipe)) {
            output.append(buf.data(), n);
        }
        const int status = pclose(pipe);
        return {WIFEXITED(status) && WEXITSTATUS(status) == 0, output};
    }

    TempDir dir_;
    std::optional<FakeApiServer> server_;
    std::vector<fs::path> files_;
};

TEST_P(KubectlParity, SameOutcomeAsKubectl) {
    const auto [kubectl_ok, output] = kubectl();
    EXPECT_EQ(kubectl_ok, GetParam().ok) << "kubectl: " << output;
    EXPECT_EQ(ours(), GetParam().ok);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, KubectlParity, ::testing::ValuesIn(kCases),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

} // namespace
} // namespace merovan::kube
