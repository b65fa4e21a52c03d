// Kubeconfig loading, merging and resolution into a client configuration: a
// table of small kubeconfig fixtures with the configuration or error each gives.

#include "platform/kube/client_config.h"
#include "platform/kube/kubeconfig.h"
#include "tests/support/fake_apiserver.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace merovan::kube {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;
using test::TempDir;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// A one-context kubeconfig: context "ctx", cluster "c", user "u".
std::string kubeconfig(const std::string& cluster, const std::string& user) {
    // Prefixes each line of the fragment with four spaces so it nests under "cluster:" or "user:".
    // A last line without a newline still gets one: "a\nb" becomes "    a\n    b\n", and "" stays
    // "".
    auto indent = [](const std::string& text) {
        std::string out;
        std::size_t start = 0;
        while (start < text.size()) {
            const auto end = text.find('\n', start);
            out += "    " + text.substr(start, end - start) + "\n";
            if (end == std::string::npos) {
                break;
            }
            start = end + 1;
        }
        return out;
    };
    // An empty user fragment becomes "{}", so the user entry is still a map and not null.
    return "apiVersion: v1\nkind: Config\nclusters:\n- name: c\n  cluster:\n" + indent(cluster) +
           "users:\n- name: u\n  user:\n" + (user.empty() ? "    {}\n" : indent(user)) +
           "contexts:\n- name: ctx\n  context: {cluster: c, user: u}\n";
}

// SERVER is a YAML line, not a URL, so cases append further cluster keys after a "\n".
const std::string SERVER = "server: https://127.0.0.1:6443";
const std::string CA_PEM = "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n";
// base64 of CA_PEM
const std::string CA_PEM_BASE64 =
    "LS0tLS1CRUdJTiBDRVJUSUZJQ0FURS0tLS0tCk1JSUIKLS0tLS1FTkQgQ0VSVElGSUNBVEUtLS0tLQo=";

// One table row. name becomes the gtest case name and context is the one to resolve. check runs
// extra assertions on a successful configuration and gets the folder holding the kubeconfig.
struct ConfigCase {
    const char* name;
    std::string yaml;
    std::string context = "ctx";
    std::string error; // expected substring of the error; empty: success
    std::function<void(const ClientConfig&, const fs::path& dir)> check = {};
};

class ConfigFixture : public ::testing::TestWithParam<ConfigCase> {
protected:
    // TestWithParam builds a fixture per case, so each row writes into its own temporary folder.
    TempDir dir_;
};

// Errors can come from either stage. Load errors such as bad YAML, wrong shapes or duplicate names
// must also name the file. Errors about contexts, references and auth combinations come from
// make_client_config.
TEST_P(ConfigFixture, GivesTheConfigurationOrTheError) {
    const ConfigCase& c = GetParam();
    // The kubeconfig goes into "sub/", so relative paths such as "../sub/client.key" only resolve
    // correctly against that folder, not the working directory.
    const fs::path file = dir_.write("sub/config", c.yaml);
    // Relative paths are resolved against the folder of the kubeconfig file.
    dir_.write("sub/ca.pem", CA_PEM);
    dir_.write("sub/client.crt", "CERT PEM");
    dir_.write("sub/client.key", "KEY PEM");
    // Written with surrounding spaces and a newline. TokenFileRelative checks only that the path
    // is kept and that token stays empty.
    dir_.write("sub/token", "  token-from-file \n");
    auto loaded = load_kubeconfig({file});
    if (!loaded) {
        // A load failure is acceptable only for rows that expect an error.
        ASSERT_FALSE(c.error.empty()) << loaded.error().message;
        EXPECT_THAT(loaded.error().message, HasSubstr(c.error));
        EXPECT_THAT(loaded.error().message, HasSubstr(file.string())) << "names the file";
        return;
    }
    auto config = make_client_config(*loaded, c.context);
    if (!c.error.empty()) {
        ASSERT_FALSE(config.ok()) << "expected: " << c.error;
        EXPECT_THAT(config.error().message, HasSubstr(c.error));
        return;
    }
    ASSERT_TRUE(config.ok()) << config.error().message;
    if (c.check) {
        c.check(*config, dir_.path() / "sub");
    }
}

// Row order: name, kubeconfig text, context, expected error substring (empty means success), then
// an optional check.
const ConfigCase CASES[] = {
    {"Token", kubeconfig(SERVER, "token: abc"), "ctx", "",
     [](const ClientConfig& c, const fs::path&) {
         EXPECT_EQ(c.auth.token, "abc");
         EXPECT_FALSE(c.auth.basic);
         EXPECT_FALSE(c.auth.exec);
         EXPECT_EQ(c.server.url(), "https://127.0.0.1:6443");
         EXPECT_TRUE(c.server.host_is_ip);
     }},
    {"CertificateFilesRelativeToTheKubeconfig",
     kubeconfig(SERVER + "\ncertificate-authority: ca.pem",
                "client-certificate: client.crt\nclient-key: ../sub/client.key"),
     "ctx", "",
     [](const ClientConfig& c, const fs::path&) {
         // Both relative paths resolve to files in sub/, the key through "..", and the files'
         // contents, not their paths, end up in the configuration.
         EXPECT_EQ(c.tls.ca_pem, CA_PEM);
         ASSERT_TRUE(c.auth.client_certificate);
         EXPECT_EQ(c.auth.client_certificate->cert_pem, "CERT PEM");
         EXPECT_EQ(c.auth.client_certificate->key_pem, "KEY PEM");
     }},
    {"CertificateData",
     kubeconfig(SERVER + "\ncertificate-authority-data: " + CA_PEM_BASE64,
                "client-certificate-data: Q0VSVA==\nclient-key-data: S0VZ"),
     "ctx", "",
     [](const ClientConfig& c, const fs::path&) {
         // The *-data fields are base64-decoded: CA_PEM_BASE64 gives back CA_PEM, and the client
         // data gives "CERT" and "KEY".
         EXPECT_EQ(c.tls.ca_pem, CA_PEM);
         ASSERT_TRUE(c.auth.client_certificate);
         EXPECT_EQ(c.auth.client_certificate->cert_pem, "CERT");
         EXPECT_EQ(c.auth.client_certificate->key_pem, "KEY");
     }},
    {"TokenFileRelative", kubeconfig(SERVER, "tokenFile: token"), "ctx", "",
     [](const ClientConfig& c, const fs::path& dir) {
         // tokenFile is turned into an absolute path next to the kubeconfig and kept as a path;
         // the token itself stays empty at this stage.
         EXPECT_EQ(c.auth.token_file, (dir / "token").string());
         EXPECT_TRUE(c.auth.token.empty());
     }},
    {"Basic", kubeconfig(SERVER, "username: alice\npassword: s3cret"), "ctx", "",
     [](const ClientConfig& c, const fs::path&) {
         ASSERT_TRUE(c.auth.basic);
         EXPECT_EQ(c.auth.basic->username, "alice");
         EXPECT_EQ(c.auth.basic->password, "s3cret");
     }},
    {"ExecV1WithRelativeCommand",
     kubeconfig(SERVER, "exec:\n  apiVersion: client.authentication.k8s.io/v1\n"
                        "  command: ./bin/plugin\n  args: [get-token, --x]\n"
                        "  env: [{name: A, value: b}]\n  interactiveMode: Never\n"
                        "  provideClusterInfo: true"),
     "ctx", "",
     [](const ClientConfig& c, const fs::path& dir) {
         ASSERT_TRUE(c.auth.exec);
         // A command containing a slash is made relative to the kubeconfig folder. The next case
         // shows that a bare command name is left as is.
         EXPECT_EQ(c.auth.exec->command, (dir / "bin/plugin").string());
         EXPECT_THAT(c.auth.exec->args, ElementsAre("get-token", "--x"));
         EXPECT_THAT(c.auth.exec->env, ElementsAre(ExecEnvVar{"A", "b"}));
         EXPECT_TRUE(c.auth.exec->provide_cluster_info);
     }},
    {"ExecCommandWithoutSlashIsLookedUpInPath",
     kubeconfig(SERVER, "exec:\n  apiVersion: client.authentication.k8s.io/v1beta1\n"
                        "  command: kubelogin"),
     "ctx", "",
     [](const ClientConfig& c, const fs::path&) {
         ASSERT_TRUE(c.auth.exec);
         EXPECT_EQ(c.auth.exec->command, "kubelogin");
         // With v1beta1 a missing interactiveMode defaults to IfAvailable. With v1, as the
         // following row shows, leaving it out is an error.
         EXPECT_EQ(c.auth.exec->interactive_mode, "IfAvailable") << "v1beta1 default";
     }},
    {"ExecV1NeedsInteractiveMode",
     kubeconfig(SERVER, "exec:\n  apiVersion: client.authentication.k8s.io/v1\n  command: plugin"),
     "ctx", "interactiveMode must be specified for u to use exec authentication plugin"},
    {"ExecV1Alpha1IsRefused",
     kubeconfig(SERVER, "exec:\n  apiVersion: client.authentication.k8s.io/v1alpha1\n"
                        "  command: plugin"),
     "ctx", "exec plugin: invalid apiVersion \"client.authentication.k8s.io/v1alpha1\""},
    {"StaticTokenWinsOverExec",
     kubeconfig(SERVER, "token: static\nexec:\n  apiVersion: client.authentication.k8s.io/v1\n"
                        "  command: plugin\n  interactiveMode: Never"),
     "ctx", "",
     [](const ClientConfig& c, const fs::path&) {
         // A static token takes precedence, and the exec block is dropped rather than reported as
         // a second method.
         EXPECT_EQ(c.auth.token, "static");
         EXPECT_FALSE(c.auth.exec);
     }},
    {"OidcIdTokenIsTheBearerToken",
     kubeconfig(SERVER, "auth-provider:\n  name: oidc\n  config:\n    id-token: eyJ.id\n"
                        "    idp-issuer-url: https://issuer"),
     "ctx", "", [](const ClientConfig& c, const fs::path&) { EXPECT_EQ(c.auth.token, "eyJ.id"); }},
    {"OtherAuthProvidersAreRefused",
     kubeconfig(SERVER, "auth-provider:\n  name: gcp\n  config: {}"), "ctx",
     "no Auth Provider found for name \"gcp\""},
    {"Impersonation",
     kubeconfig(SERVER, "token: t\nas: admin\nas-groups: [ops, dev]\nas-uid: '42'"), "ctx", "",
     [](const ClientConfig& c, const fs::path&) {
         // as-uid is quoted in the YAML so it stays the string "42". as-groups keep their listed
         // order.
         EXPECT_EQ(c.auth.impersonate.user, "admin");
         EXPECT_EQ(c.auth.impersonate.uid, "42");
         EXPECT_THAT(c.auth.impersonate.groups, ElementsAre("ops", "dev"));
     }},
    {"ImpersonatedGroupsNeedAUser", kubeconfig(SERVER, "token: t\nas-groups: [ops]"), "ctx",
     "requesting uid, groups or user-extra for u without impersonating a user"},
    {"TokenPlusBasic", kubeconfig(SERVER, "token: t\nusername: a\npassword: b"), "ctx",
     "more than one authentication method found for u; found [token basicAuth], only one is "
     "allowed"},
    {"TokenFilePlusBasic", kubeconfig(SERVER, "tokenFile: token\nusername: a\npassword: b"), "ctx",
     "username/password or bearer token may be set, but not both"},
    {"CertificateWithoutKey", kubeconfig(SERVER, "client-certificate: client.crt"), "ctx",
     "client-key-data or client-key must be specified for u to use the clientCert "
     "authentication method."},
    {"KeyWithoutCertificate", kubeconfig(SERVER, "client-key: client.key"), "ctx",
     "client-cert-data or client-cert must be specified for u"},
    {"CertificateFileAndData",
     kubeconfig(SERVER, "client-certificate: client.crt\nclient-certificate-data: Q0VSVA==\n"
                        "client-key: client.key"),
     "ctx", "client-cert-data and client-cert are both specified for u"},
    {"KeyFileAndData",
     kubeconfig(SERVER, "client-certificate: client.crt\nclient-key: client.key\n"
                        "client-key-data: S0VZ"),
     "ctx", "client-key-data and client-key are both specified for u"},
    {"CaFileAndData",
     kubeconfig(SERVER +
                    "\ncertificate-authority: ca.pem\ncertificate-authority-data: " + CA_PEM_BASE64,
                "token: t"),
     "ctx", "certificate-authority-data and certificate-authority are both specified for c"},
    {"InsecureWithCa",
     kubeconfig(SERVER + "\ninsecure-skip-tls-verify: true\ncertificate-authority: ca.pem",
                "token: t"),
     "ctx", "specifying a root certificates file with the insecure flag is not allowed"},
    {"InsecureWithoutCa", kubeconfig(SERVER + "\ninsecure-skip-tls-verify: true", "token: t"),
     "ctx", "", [](const ClientConfig& c, const fs::path&) { EXPECT_TRUE(c.tls.insecure); }},
    {"ExecWithAuthProvider",
     kubeconfig(SERVER, "exec:\n  apiVersion: client.authentication.k8s.io/v1\n"
                        "  command: p\n  interactiveMode: Never\n"
                        "auth-provider:\n  name: oidc\n  config: {id-token: x}"),
     "ctx", "authProvider cannot be provided in combination with an exec plugin for u"},
    {"MissingContext", kubeconfig(SERVER, "token: t"), "nope",
     "context was not found for specified context: nope"},
    {"MissingCluster",
     "contexts:\n- name: ctx\n  context: {cluster: gone, user: u}\nusers:\n- name: u\n"
     "  user: {token: t}\n",
     "ctx", "cluster \"gone\" was not found for context \"ctx\""},
    {"MissingUser",
     "clusters:\n- name: c\n  cluster: {server: 'https://h'}\ncontexts:\n- name: ctx\n"
     "  context: {cluster: c, user: gone}\n",
     "ctx", "user \"gone\" was not found for context \"ctx\""},
    {"CaDataThatIsNotBase64",
     kubeconfig(SERVER + "\ncertificate-authority-data: not*base64", "token: t"), "ctx",
     "\"certificate-authority-data\": illegal base64 data at input byte 3"},
    {"MalformedYaml", "clusters: [\n  - {name: c", "ctx", "error loading config file"},
    {"ClustersNotAList", "clusters: {name: c}\n", "ctx", "\"clusters\" must be a list"},
    {"DuplicateNameInOneFile",
     kubeconfig(SERVER, "token: t") + "- name: ctx\n  context: {cluster: c, user: u}\n", "ctx",
     "duplicate name \"ctx\" in contexts"},
    {"MissingCaFile", kubeconfig(SERVER + "\ncertificate-authority: nowhere.pem", "token: t"),
     "ctx", "unable to read certificate-authority"},
    {"NoServer", kubeconfig("insecure-skip-tls-verify: true", "token: t"), "ctx",
     "no server found for cluster \"c\""},
    {"ServerWithPathPrefixAndNoScheme",
     kubeconfig("server: rancher.example.com/k8s/clusters/c-1/\ncertificate-authority: ca.pem",
                "token: t"),
     "ctx", "",
     [](const ClientConfig& c, const fs::path&) {
         // Without a scheme, "rancher.example.com/k8s/clusters/c-1/" splits at the first slash
         // into host and path prefix. https implies port 443, and the trailing slash is dropped
         // from the prefix.
         EXPECT_EQ(c.server.scheme, "https") << "a CA makes https the default";
         EXPECT_EQ(c.server.host, "rancher.example.com");
         EXPECT_EQ(c.server.port, 443);
         EXPECT_EQ(c.server.path_prefix, "/k8s/clusters/c-1");
     }},
    {"ProxyUrlWithUnsupportedScheme",
     kubeconfig(SERVER + "\nproxy-url: ftp://proxy:21", "token: t"), "ctx",
     "invalid 'proxy-url' for cluster \"c\": unsupported scheme \"ftp\""},
};

// Each row's name becomes the test name, so names must be unique and valid gtest identifiers.
INSTANTIATE_TEST_SUITE_P(Kubeconfig, ConfigFixture, ::testing::ValuesIn(CASES),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

// For clusters, users and contexts the first file that defines a name wins the
// whole entry; context names keep file order; each file's relative paths are
// its own.
TEST(KubeconfigMerge, FirstFileWinsWholeEntriesAndContextsKeepFileOrder) {
    TempDir dir;
    dir.write("second/ca.pem", CA_PEM);
    // first/ and second/ are separate folders, and ca.pem exists only in second/, so it resolves
    // only against second/config.
    const fs::path first = dir.write("first/config", R"(
clusters:
- name: shared
  cluster: {server: "https://first:6443", insecure-skip-tls-verify: true}
users:
- name: u
  user: {token: from-first}
contexts:
- name: zeta
  context: {cluster: shared, user: u}
- name: alpha
  context: {cluster: shared, user: u}
)");
    const fs::path second = dir.write("second/config", R"(
clusters:
- name: shared
  cluster: {server: "https://second:6443"}
- name: own
  cluster: {server: "https://own:6443", certificate-authority: ca.pem}
users:
- name: u
  user: {username: x, password: y}
contexts:
- name: alpha
  context: {cluster: own, user: u}
- name: beta
  context: {cluster: own, user: u}
)");
    // The list order is the merge order: first wins.
    auto merged = load_kubeconfig({first, second});
    ASSERT_TRUE(merged.ok()) << merged.error().message;
    // zeta and alpha keep the first file's order. The second file's alpha is a duplicate and is
    // not listed again, and its new beta is appended.
    EXPECT_THAT(merged->context_names, ElementsAre("zeta", "alpha", "beta"));

    auto alpha = make_client_config(*merged, "alpha");
    ASSERT_TRUE(alpha.ok()) << alpha.error().message;
    // alpha, shared and u all come from the first file, so the second file's shared server and
    // basic-auth user are ignored as whole entries, not merged field by field.
    EXPECT_EQ(alpha->server.host, "first");
    EXPECT_TRUE(alpha->tls.insecure);
    EXPECT_EQ(alpha->auth.token, "from-first");
    EXPECT_FALSE(alpha->auth.basic) << "the whole user entry comes from the first file";

    auto beta = make_client_config(*merged, "beta");
    ASSERT_TRUE(beta.ok()) << beta.error().message;
    // beta's cluster "own" exists only in the second file, so it is taken from there.
    EXPECT_EQ(beta->server.host, "own");
    EXPECT_EQ(beta->tls.ca_pem, CA_PEM) << "relative to the second file's folder";
}

TEST(KubeconfigFiles, KubeconfigVariableIsSplitDeduplicatedAndMissingFilesSkipped) {
    TempDir dir;
    const std::string a = dir.write("a", kubeconfig(SERVER, "token: a")).string();
    const std::string b =
        dir.write("b", "contexts:\n- name: other\n  context: {cluster: c, user: u}\n").string();
    const std::string missing = (dir.path() / "missing").string();
    // The empty entry between the colons is dropped, and the repeated a keeps only its first
    // position.
    ScopedEnv env("KUBECONFIG", a + "::" + missing + ":" + b + ":" + a);
    // The missing file still appears among the paths; only loading skips it.
    EXPECT_THAT(kubeconfig_paths(), ElementsAre(fs::path(a), fs::path(missing), fs::path(b)));
    auto loaded = load_kubeconfig();
    ASSERT_TRUE(loaded.ok()) << loaded.error().message;
    // b adds only a context. Loading succeeds without resolving its references.
    EXPECT_THAT(loaded->context_names, ElementsAre("ctx", "other"));
}

TEST(KubeconfigFiles, DefaultIsTheHomeFolderConfig) {
    TempDir dir;
    dir.write(".kube/config", kubeconfig(SERVER, "token: a"));
    // With KUBECONFIG unset, the single default path is .kube/config under HOME.
    ScopedEnv unset("KUBECONFIG", std::nullopt);
    ScopedEnv home("HOME", dir.path().string());
    EXPECT_THAT(kubeconfig_paths(), ElementsAre(dir.path() / ".kube" / "config"));
    auto loaded = load_kubeconfig();
    ASSERT_TRUE(loaded.ok()) << loaded.error().message;
    EXPECT_THAT(loaded->context_names, ElementsAre("ctx"));
}

TEST(KubeconfigFiles, NoFileAtAllAndUnreadableFilesFail) {
    TempDir dir;
    // When none of the listed files exists, loading fails instead of giving an empty
    // configuration; compare EmptyFileHasNoContexts.
    auto none = load_kubeconfig({dir.path() / "x", dir.path() / "y"});
    ASSERT_FALSE(none.ok());
    EXPECT_THAT(none.error().message, StartsWith("no kubeconfig file found"));

    const fs::path good = dir.write("good", kubeconfig(SERVER, "token: a"));
    const fs::path folder = dir.path() / "folder";
    fs::create_directories(folder);
    // A path that exists but cannot be read as a file, here a folder, fails the whole load even
    // after a good file, and the error names that path.
    auto bad = load_kubeconfig({good, folder});
    ASSERT_FALSE(bad.ok());
    EXPECT_THAT(bad.error().message, HasSubstr(folder.string()));
}

TEST(KubeconfigFiles, EmptyFileHasNoContexts) {
    TempDir dir;
    // A file holding only a comment loads as an empty configuration without error.
    auto loaded = load_kubeconfig({dir.write("empty", "# nothing here\n")});
    ASSERT_TRUE(loaded.ok()) << loaded.error().message;
    EXPECT_TRUE(loaded->context_names.empty());
}

} // namespace
} // namespace merovan::kube
