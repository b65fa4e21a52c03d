#pragma once
// Exec credential plugins (client.authentication.k8s.io/v1 and v1beta1): the
// command runs directly with its args, never through a shell, in our
// environment plus its "env" and KUBERNETES_EXEC_INFO; its standard output is
// the ExecCredential.

#include "platform/base/result.h"
#include "platform/kube/client_config.h"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace merovan::kube {

// The "status" of an ExecCredential: a token and/or a PEM client certificate.
struct ExecCredentialStatus {
    std::string token;
    std::optional<ClientCertificate> client_certificate;
    std::optional<std::chrono::system_clock::time_point> expiration;
};

// Parses the plugin's standard output; the apiVersion must be the configured one.
Result<ExecCredentialStatus> parse_exec_credential(std::string_view output,
                                                   std::string_view api_version);

// The KUBERNETES_EXEC_INFO document for the plugin (with the cluster's details
// when provideClusterInfo is set).
std::string exec_info_json(const ExecConfig& exec, const ClientConfig& config);

// Parses an RFC 3339 time ("2024-05-01T10:00:00Z", fractions and offsets allowed).
std::optional<std::chrono::system_clock::time_point> parse_rfc3339(std::string_view text);

// Runs the plugin and parses its credential. A plugin that cannot start, fails
// ("exec: executable X failed with exit code N"; its standard error is logged)
// or prints no usable credential gives an error.
boost::asio::awaitable<Result<ExecCredentialStatus>> run_exec_plugin(ExecConfig exec,
                                                                     std::string exec_info);

} // namespace merovan::kube
