// The cost of one headless frame of the "Pods" tab over pod lists of
// different lengths: with virtual scrolling only the rows in view are laid
// out, so the frame costs about the same for 100 and for 10,000 pods.

#include "app_ctx.h"
#include "config/config.h"
#include "kube_svc/lists/kube_svc.h"
#include "platform/gui/testing/headless_frame.h"
#include "tests/support/fake_apiserver.h"
#include "tests/support/wait.h"
#include "views/pods/pod_list_view.h"

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace merovan {
namespace {

std::string scenario(int pods) {
    std::string s = R"({"namespaces": ["default"], "pods": [)";
    for (int i = 0; i < pods; ++i) {
        if (i > 0) {
            s += ',';
        }
        s += R"({"name": "pod-)" + std::to_string(i) + R"(", "containers": ["app"]})";
    }
    return s + "]}";
}

// One "Pods" tab over a loaded list of `pods` pods, drawn in a 400 x 800 window.
class PodsTabBench {
public:
    explicit PodsTabBench(int pods)
        : server_(scenario(pods)), env_("KUBECONFIG", server_.write_kubeconfig().string()),
          ctx_(SharedConfig{default_config()},
               std::shared_ptr<KubeSvc>{KubeSvc::create(2).value()}),
          view_(ctx_.subscribe_updates()) {
        ctx_.set_kube_ctx("fake");
        ctx_.selected_namespaces = std::vector<NamespaceData>{{"default", "default", true, false}};
        (void)test::frames_until([this] { frame(); },
                                 [this] { return view_.pods_mut() != nullptr; },
                                 std::chrono::seconds{60});
        loaded_ = view_.pods_mut() != nullptr &&
                  view_.pods_mut()->size() == static_cast<std::size_t>(pods);
    }

    bool loaded() const { return loaded_; }
    void frame() {
        h_.frame([this] {
            ImGui::SetNextWindowPos({0, 0});
            ImGui::SetNextWindowSize({400, 800});
            ImGui::Begin("Pods", nullptr, ImGuiWindowFlags_NoDecoration);
            view_.show(ctx_);
            ImGui::End();
        });
    }
    void scroll(float lines) { h_.scroll(lines); }

private:
    test::FakeApiServer server_;
    test::ScopedEnv env_;
    gui::test::HeadlessFrame h_{{400, 800}};
    AppCtx ctx_;
    PodListView view_;
    bool loaded_ = false;
};

void BM_PodsTabFrame(benchmark::State& state) {
    PodsTabBench tab(static_cast<int>(state.range(0)));
    if (!tab.loaded()) {
        state.SkipWithError("the pod list did not load");
        return;
    }
    for (auto _ : state) {
        tab.frame();
    }
}
BENCHMARK(BM_PodsTabFrame)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Frames while the wheel scrolls through the list.
void BM_PodsTabScrollFrame(benchmark::State& state) {
    PodsTabBench tab(static_cast<int>(state.range(0)));
    if (!tab.loaded()) {
        state.SkipWithError("the pod list did not load");
        return;
    }
    int n = 0;
    for (auto _ : state) {
        tab.scroll((n++ / 200) % 2 == 0 ? -3.0F : 3.0F);
        tab.frame();
    }
}
BENCHMARK(BM_PodsTabScrollFrame)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace merovan
