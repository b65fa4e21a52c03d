#pragma once
// Builds clients for the fake API server the way the program does: from a
// kubeconfig file, through the loader and the configuration checks.

#include "platform/kube/client.h"
#include "tests/support/fake_apiserver.h"

namespace merovan::test {

// A client for `server` from a kubeconfig written with `options`, with the
// proxy variables `env` (none by default, whatever the process has).
inline Result<kube::Client> client_for(const FakeApiServer& server,
                                       const KubeconfigOptions& options = {},
                                       kube::ProxyEnvironment env = {}, kube::Clock clock = {}) {
    auto kubeconfig = kube::load_kubeconfig({server.write_kubeconfig(options)});
    if (!kubeconfig) {
        return kubeconfig.error();
    }
    auto config = kube::make_client_config(*kubeconfig, options.context);
    if (!config) {
        return config.error();
    }
    return kube::Client::create(std::move(config).value(), std::move(env), std::move(clock));
}

} // namespace merovan::test
