#pragma once
// The top line of the "Context" tab: the initial choice of the context and the
// drop-down of radio buttons through which the user picks another one.

#include <optional>
#include <string>
#include <vector>

namespace merovan {

class AppCtx;

// The context a new "Context" tab starts with: the stored one (also when the
// kubeconfig no longer lists it), else the first of `contexts`, else nothing.
// The kubeconfig's own current context is never consulted.
std::optional<std::string> initial_context(const std::optional<std::string>& stored,
                                           const std::vector<std::string>& contexts);

// Draws the context selector. While `current_context` is absent it first makes
// the initial choice: the chosen name becomes the current context, is stored
// with AppCtx::set_kube_ctx and published as ContextChanged; without any name
// `current_context` becomes the empty text and nothing is published. Then it
// draws the drop-down; a pick of another name stores it, clears the namespace
// selection of `ctx`, publishes ContextChanged and records it as the `context`
// of the settings.
void show_cluster_selector(const std::vector<std::string>& contexts,
                           std::optional<std::string>& current_context, AppCtx& ctx);

} // namespace merovan
