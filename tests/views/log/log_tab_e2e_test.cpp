// A log tab end to end against the fake API server: the pods listed from the
// cluster go out in a LoadPods message, the main view area opens the tab with
// its title, the lines of both containers arrive in timestamp order, and a
// typed search marks its lines and shows its count on its chip.
#include "app_ctx.h"
#include "kube_svc/lists/kube_svc.h"
#include "main/log_main_view.h"
#include "views/log/log_view.h"

#include "platform/gui/testing/headless_frame.h"
#include "tests/support/fake_apiserver.h"
#include "tests/support/wait.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <chrono>
#include <thread>

namespace merovan {
namespace {

using namespace std::chrono_literals;

// Two containers whose histories interleave in time: app at 50, 30, 10
// seconds ago, sidecar at 40 and 20 seconds ago.
constexpr const char* SCENARIO = R"({
  "pods": [{"name": "api-server-66b4d-x2k4q", "namespace": "default",
            "containers": ["app", "sidecar"],
            "logs": {
              "app": {"lines": [{"text": "app one", "ago": 50},
                                {"text": "app two with an error inside", "ago": 30},
                                {"text": "app three", "ago": 10}]},
              "sidecar": {"lines": [{"text": "sidecar one ERROR", "ago": 40},
                                    {"text": "sidecar two", "ago": 20}]}}}]
})";

using test::frames_until;

TEST(LogTabEndToEnd, LoadPodsOpensATabWhoseLinesAreMergedAndSearchable) {
    test::FakeApiServer server(SCENARIO);
    test::ScopedEnv kubeconfig("KUBECONFIG", server.write_kubeconfig().string());
    AppConfig config = default_config();
    config.saved_searches.clear(); // no default searches: the typed one is the only chip
    AppCtx ctx{SharedConfig{std::move(config)}, std::move(KubeSvc::create().value())};
    gui::test::HeadlessFrame h{ImVec2(1200, 700)};

    LogMainView main_view{DockTabs{}, ctx.subscribe_updates(), h.ctx().repaint_fn()};

    // The pods as the "Pods" tab lists them, sent as its "Load logs" does.
    auto pods = ctx.kube_svc->get_pods("fake", {NamespaceData{"default", "default", true, false}});
    const PodList* listed = nullptr;
    ASSERT_TRUE(frames_until([] {}, [&] { return (listed = pods.poll()) != nullptr; }));
    ASSERT_TRUE(listed->ok()) << listed->error().message;
    ctx.publish(AppMsg::LoadPods{LoadPodsData{1800, listed->value(), "fake", false}});
    main_view.step(ctx);
    const auto place = find_node_by_type(main_view.tree(), ViewType::Log);
    ASSERT_TRUE(place);
    auto& tab = dynamic_cast<LogView&>(*main_view.tree()[place->first].tabs[place->second]);
    EXPECT_EQ(tab.title(), "api-server (x2k4q)");

    auto draw = [&] { gui::test::draw_filling_display("tab", [&] { tab.show(ctx); }); };
    auto frame = [&] { h.frame(draw); };
    ASSERT_TRUE(frames_until(frame, [&] { return tab.get_row_count() == 5; }))
        << tab.get_row_count() << " lines\n"
        << h.all_text();
    frame();

    // Merged across the containers by time, whatever order they arrived in.
    {
        const auto lines = tab.source->store->read();
        const char* expected[] = {"app one", "sidecar one ERROR", "app two with an error inside",
                                  "sidecar two", "app three"};
        for (std::size_t i = 0; i < 5; ++i) {
            EXPECT_EQ(lines.at(i).data(), expected[i]) << i;
            EXPECT_EQ(lines.at(i).container(), i % 2 == 0 ? "app" : "sidecar");
        }
    }
    EXPECT_TRUE(h.has_text("sidecar two"));

    // A typed search: Cc mode, so both spellings match.
    const gui::test::DrawnText* field = h.find_text("Search");
    ASSERT_TRUE(field) << h.all_text();
    h.click(field->center());
    h.settle(draw);
    h.type("error");
    h.key(gui::Key::Enter);
    h.settle(draw);
    ASSERT_TRUE(frames_until(frame, [&] { return h.has_text("error: 2"); })) << h.all_text();
    std::size_t marked = 0;
    {
        const auto lines = tab.source->store->read();
        for (std::size_t i = 0; i < lines.size(); ++i) {
            marked += lines.at(i).searches().size();
        }
    }
    EXPECT_EQ(marked, 2u);
    EXPECT_EQ(tab.search_text, "");
}

} // namespace
} // namespace merovan
