// ExecCredential documents, the plugin's KUBERNETES_EXEC_INFO, times, base64.

#include "platform/kube/base64.h"
#include "platform/kube/exec_plugin.h"

#include <boost/json.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace merovan::kube {
namespace {

using ::testing::HasSubstr;
using namespace std::chrono;

// The apiVersion the exec configuration asks for. parse_exec_credential takes it as its second
// argument, and a document with any other apiVersion is rejected with both versions named in the
// message.
constexpr std::string_view V1 = "client.authentication.k8s.io/v1";

// Covers the two credential shapes a plugin may return: a bearer token with an expiry, and a
// certificate/key pair without one.
TEST(ExecCredential, ReadsTokenCertificateAndExpiry) {
    auto token = parse_exec_credential(
        R"({"apiVersion": "client.authentication.k8s.io/v1", "kind": "ExecCredential",
            "status": {"token": "tok", "expirationTimestamp": "2030-01-02T03:04:05Z"}})",
        V1);
    ASSERT_TRUE(token.ok()) << token.error().message;
    EXPECT_EQ(token->token, "tok");
    EXPECT_FALSE(token->client_certificate);
    ASSERT_TRUE(token->expiration);
    // The "Z" suffix makes the timestamp UTC, so "2030-01-02T03:04:05Z" is that calendar day on
    // system_clock plus 3 h 4 min 5 s.
    EXPECT_EQ(*token->expiration,
              sys_days(year(2030) / 1 / 2) + hours(3) + minutes(4) + seconds(5));

    auto cert = parse_exec_credential(
        R"({"apiVersion": "client.authentication.k8s.io/v1", "kind": "ExecCredential",
            "status": {"clientCertificateData": "CERT", "clientKeyData": "KEY"}})",
        V1);
    ASSERT_TRUE(cert.ok()) << cert.error().message;
    ASSERT_TRUE(cert->client_certificate);
    // clientCertificateData and clientKeyData are kept as given, not base64-decoded, so "CERT" and
    // "KEY" come out unchanged.
    EXPECT_EQ(cert->client_certificate->cert_pem, "CERT");
    EXPECT_EQ(cert->client_certificate->key_pem, "KEY");
    EXPECT_FALSE(cert->expiration) << "no expiry: cached until the server refuses it";
}

// Each case pairs a plugin output with a substring its error must contain. Because the message
// wording itself is matched, rewording an error in the parser breaks these cases.
TEST(ExecCredential, RejectsWhatTheOfficialClientsReject) {
    const std::pair<const char*, const char*> cases[] = {
        {"not json", "decoding stdout"},
        {R"({"apiVersion": "client.authentication.k8s.io/v1beta1", "status": {"token": "t"}})",
         "exec plugin is configured to use API version client.authentication.k8s.io/v1, plugin "
         "returned version client.authentication.k8s.io/v1beta1"},
        {R"({"apiVersion": "client.authentication.k8s.io/v1"})",
         "exec plugin didn't return a status field"},
        {R"({"apiVersion": "client.authentication.k8s.io/v1", "status": {}})",
         "exec plugin didn't return a token or cert/key pair"},
        {R"({"apiVersion": "client.authentication.k8s.io/v1", "status": {"clientKeyData": "K"}})",
         "exec plugin returned only certificate or key, not both"},
        {R"({"apiVersion": "client.authentication.k8s.io/v1",
             "status": {"token": "t", "expirationTimestamp": "tomorrow"}})",
         "invalid expirationTimestamp"},
    };
    for (const auto& [output, error] : cases) {
        auto r = parse_exec_credential(output, V1);
        ASSERT_FALSE(r.ok()) << output;
        EXPECT_THAT(r.error().message, HasSubstr(error)) << output;
    }
}

// provide_cluster_info decides whether spec.cluster appears in the KUBERNETES_EXEC_INFO JSON. Its
// server, TLS name and CA are copied from the ClientConfig, not from the ExecConfig.
TEST(ExecCredential, ExecInfoCarriesClusterOnlyWhenAsked) {
    ClientConfig config;
    config.cluster.server = "https://api:6443";
    config.tls.ca_pem = "PEM";
    config.tls.server_name = "api.internal";
    ExecConfig exec;
    exec.api_version = std::string(V1);
    auto without = boost::json::parse(exec_info_json(exec, config)).as_object();
    EXPECT_EQ(without.at("kind"), "ExecCredential");
    EXPECT_EQ(without.at("apiVersion").as_string(), V1);
    // A default ExecConfig yields spec.interactive false.
    EXPECT_EQ(without.at("spec").at("interactive"), false);
    EXPECT_FALSE(without.at("spec").as_object().contains("cluster"));

    exec.provide_cluster_info = true;
    auto with = boost::json::parse(exec_info_json(exec, config)).as_object();
    const auto& cluster = with.at("spec").at("cluster").as_object();
    EXPECT_EQ(cluster.at("server"), "https://api:6443");
    EXPECT_EQ(cluster.at("tls-server-name"), "api.internal");
    // The CA travels as base64 of the PEM text, so the expected value is base64_encode("PEM")
    // rather than the stored string.
    EXPECT_EQ(cluster.at("certificate-authority-data").as_string(), base64_encode("PEM"));
}

// Offsets are taken off to reach UTC, so 12:30 at +02:30 and 08:00 at -02:00 both land on 10:00Z,
// the same base. Fractions keep up to nanosecond digits, cut to system_clock's resolution.
TEST(Rfc3339, ParsesFractionsAndOffsets) {
    const auto base = sys_days(year(2024) / 5 / 1) + hours(10);
    const std::pair<const char*, system_clock::time_point> good[] = {
        {"2024-05-01T10:00:00Z", base},
        {"2024-05-01T10:00:00.5Z", base + milliseconds(500)},
        {"2024-05-01T10:00:00.123456789Z",
         base + duration_cast<system_clock::duration>(nanoseconds(123456789))},
        {"2024-05-01T12:30:00+02:30", base},
        {"2024-05-01T08:00:00-02:00", base},
    };
    for (const auto& [text, expected] : good) {
        const auto t = parse_rfc3339(text);
        ASSERT_TRUE(t) << text;
        EXPECT_EQ(*t, expected) << text;
    }
    // Each rejected input lacks one part: empty, date only, month 13, no zone designator, or a dot
    // with no digits. February 30 has the right shape but is not a real day.
    for (const char* bad : {"", "2024-05-01", "2024-13-01T00:00:00Z", "2024-05-01T10:00:00",
                            "2024-05-01T10:00:00.Z", "2024-02-30T00:00:00Z"}) {
        EXPECT_FALSE(parse_rfc3339(bad)) << bad;
    }
}

TEST(Base64, DecodesStrictlyAndRoundTrips) {
    // Line breaks between groups of four are skipped, so "YWJj\nZA==\n" gives "abcd". The loop
    // also checks that the encoder pads to a multiple of four characters and that decoding its
    // output returns the original bytes.
    const std::pair<const char*, const char*> good[] = {
        {"", ""}, {"YQ==", "a"}, {"YWI=", "ab"}, {"YWJj", "abc"}, {"YWJj\nZA==\n", "abcd"}};
    for (const auto& [text, bytes] : good) {
        auto d = base64_decode(text);
        ASSERT_TRUE(d.ok()) << text << ": " << d.error().message;
        EXPECT_EQ(*d, bytes);
        EXPECT_EQ(base64_encode(bytes).size() % 4, 0u);
        EXPECT_EQ(*base64_decode(base64_encode(bytes)), bytes);
    }
    // The message gives the offset of the first byte that breaks the rules. "YQ" is an incomplete
    // group starting at 0. "Y===" pads too early at 1. "YQ==YQ==" has data after padding at 4.
    // "YW*j" has the illegal '*' at 2.
    const std::pair<const char*, const char*> bad[] = {{"YQ", "input byte 0"},
                                                       {"Y===", "input byte 1"},
                                                       {"YQ==YQ==", "input byte 4"},
                                                       {"YW*j", "input byte 2"}};
    for (const auto& [text, where] : bad) {
        auto d = base64_decode(text);
        ASSERT_FALSE(d.ok()) << text;
        EXPECT_THAT(d.error().message, HasSubstr(where)) << text;
    }
}

} // namespace
} // namespace merovan::kube
