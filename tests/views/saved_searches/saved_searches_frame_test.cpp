// The "Saved searches" tab inside the program's frame, built by the real app
// creator: Alt+S and the View menu open it above "Pods" once, the save hook
// stores what the tab changed, and its default flags decide the searches of
// the log tabs opened afterwards (streamed from the fake API server) while
// the tabs already open keep theirs.
#include "config/config.h"
#include "main/app_creator.h"
#include "main/log_main_view.h"
#include "main/velmar.h"
#include "views/log/log_view.h"

#include "platform/gui/storage.h"
#include "platform/gui/testing/headless_frame.h"
#include "tests/support/fake_apiserver.h"
#include "tests/support/wait.h"

#include <boost/uuid/uuid_io.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace merovan {
namespace {

using namespace std::chrono_literals;
using gui::Key;
using gui::Modifiers;
using gui::test::DrawnText;

constexpr const char* GEAR = "\u2699";

// Velmar over headless frames; `create` reads `stored` as the "config" text.
class Program {
public:
    explicit Program(const std::optional<std::string>& stored = std::nullopt) { create(stored); }

    void create(const std::optional<std::string>& stored) {
        velmar_.reset();
        Result<std::unique_ptr<Velmar>> made = create_velmar(h.ctx(), stored, [] {});
        ASSERT_TRUE(made) << made.error().message;
        velmar_ = std::move(made.value());
    }

    Velmar& velmar() { return *velmar_; }
    AppCtx& ctx() { return velmar_->app_ctx(); }
    DockTabs& tree() { return velmar_->log_main_view().tree(); }

    void frame() {
        h.frame([&] { (void)velmar_->frame_step(h.ctx()); });
    }
    void settle() {
        h.settle([&] { (void)velmar_->frame_step(h.ctx()); });
    }
    // Frames until `done` holds.
    bool frames_until(const std::function<bool()>& done) {
        return test::frames_until([&] { frame(); }, done);
    }
    // Clicks the last run of the text (a menu is drawn after what it covers).
    void click(std::string_view text) {
        const DrawnText* found = nullptr;
        for (const DrawnText& t : h.texts()) {
            if (t.text == text) {
                found = &t;
            }
        }
        ASSERT_NE(found, nullptr) << text << " not drawn in\n" << h.all_text();
        h.click(found->center());
        settle();
    }
    // Opens the "⚙" menu on the row of the saved search labelled `name`.
    void open_menu_of(std::string_view name) {
        const DrawnText* label = h.find_text(name);
        ASSERT_NE(label, nullptr) << name << " not drawn in\n" << h.all_text();
        for (const DrawnText& t : h.texts()) {
            if (t.text == GEAR && t.center().x < label->min.x &&
                std::fabs(t.center().y - label->center().y) < 4.0f) {
                h.click(t.center());
                settle();
                return;
            }
        }
        FAIL() << "no menu on the row of " << name << "\n" << h.all_text();
    }
    void press_alt_s() {
        h.key(Key::S, Modifiers::alt_only());
        settle();
    }

    gui::test::HeadlessFrame h{ImVec2(1280.0f, 800.0f)};

private:
    std::unique_ptr<Velmar> velmar_;
};

struct SavedSearchesInTheFrame : ::testing::Test {
    // No cluster here: the Context tab finds no kubeconfig (never the user's own).
    test::TempDir dir;
    test::ScopedEnv kubeconfig{"KUBECONFIG", (dir.path() / "no-kubeconfig").string()};
    Program program;
};

TEST_F(SavedSearchesInTheFrame, AltSOpensTheTabAbovePodsOnceAndNotTwice) {
    program.frame();
    ASSERT_FALSE(find_node_by_type(program.tree(), ViewType::SavedSearches));
    const std::size_t tabs = program.tree().num_tabs();
    const std::uint64_t ids = program.ctx().last_id;

    program.press_alt_s();
    const auto saved = find_node_by_type(program.tree(), ViewType::SavedSearches);
    const auto pods = find_node_by_type(program.tree(), ViewType::Pods);
    ASSERT_TRUE(saved && pods);
    // The "Pods" pane was split: the new pane takes the top 35 %.
    const gui::NodeIndex split = gui::parent_of(saved->first);
    EXPECT_EQ(program.tree()[split].kind, gui::NodeKind::Vertical);
    EXPECT_FLOAT_EQ(program.tree()[split].fraction, 0.35f);
    EXPECT_EQ(saved->first, gui::first_child_of(split));
    EXPECT_EQ(pods->first, gui::second_child_of(split));
    EXPECT_EQ(program.tree()[saved->first].tabs.size(), 1u);
    EXPECT_EQ(program.tree().focused_node(), saved->first);
    EXPECT_EQ(program.tree().num_tabs(), tabs + 1);
    EXPECT_EQ(program.ctx().last_id, ids) << "the tab takes no subscription";
    // It is drawn in the same frames: its title and rows.
    program.frame();
    EXPECT_TRUE(program.h.has_text("Saved searches")) << program.h.all_text();
    EXPECT_TRUE(program.h.has_text("Errors"));
    EXPECT_TRUE(program.h.has_text("Warnings"));
    EXPECT_TRUE(program.h.has_text("Pods"));

    // A second Alt+S changes nothing.
    program.press_alt_s();
    EXPECT_EQ(program.tree().num_tabs(), tabs + 1);
    EXPECT_EQ(find_node_by_type(program.tree(), ViewType::SavedSearches), saved);

    // View > "Saved searches" while it is open only closes the menu.
    program.click("View");
    ASSERT_TRUE(program.h.has_text("Alt+S")) << program.h.all_text();
    program.click("Saved searches");
    EXPECT_FALSE(program.h.has_text("Alt+S")) << "the menu closed";
    EXPECT_EQ(program.tree().num_tabs(), tabs + 1);
}

TEST_F(SavedSearchesInTheFrame, TheViewMenuOpensItAndAClosedTabOpensAgain) {
    program.frame();
    program.click("View");
    program.click("Saved searches");
    const auto saved = find_node_by_type(program.tree(), ViewType::SavedSearches);
    ASSERT_TRUE(saved);
    EXPECT_EQ(gui::parent_of(find_node_by_type(program.tree(), ViewType::Pods)->first),
              gui::parent_of(saved->first));

    // Its close request publishes ViewClosed with its view type and is granted.
    TabViewer viewer(program.ctx());
    EXPECT_TRUE(viewer.on_close(*program.tree()[saved->first].tabs[saved->second]));
    (void)program.tree().remove_tab(saved->first, saved->second);
    program.tree().remove_empty_panes();
    ASSERT_FALSE(find_node_by_type(program.tree(), ViewType::SavedSearches));
    program.press_alt_s();
    EXPECT_TRUE(find_node_by_type(program.tree(), ViewType::SavedSearches));
}

TEST_F(SavedSearchesInTheFrame, TheSaveHookStoresWhatTheTabChanged) {
    program.frame();
    program.press_alt_s();
    program.frame();
    std::vector<std::string> ids;
    for (const SavedSearch& s : program.ctx().config.borrow()->saved_searches) {
        ids.push_back(boost::uuids::to_string(s.id));
    }
    ASSERT_EQ(ids.size(), 2u);

    // "Errors" no longer runs by default; "Warnings" is renamed and stays in edit mode.
    program.open_menu_of("Errors");
    program.click("Disable default");
    program.open_menu_of("Warnings");
    program.click("Edit");
    program.click("Warnings");
    program.h.key(Key::End);
    program.h.type(" \"x\"");
    program.settle();
    ASSERT_TRUE(program.ctx().config.borrow()->saved_searches[1].editing);

    gui::Storage storage{dir.path() / "storage"};
    program.velmar().save(storage);
    const std::string errors = "(id:\"" + ids[0] +
                               "\",name:\"Errors\",query:\".*\\\\s((?i)error|fatal|failed(?-i))"
                               "\\\\s.*\",color:((255,0,0,255)),icon:'\u23FA',default:false)";
    const std::string warnings = "(id:\"" + ids[1] +
                                 "\",name:\"Warnings \\\"x\\\"\",query:\".*\\\\s((?i)warn(?-i))"
                                 "\\\\s.*\",color:((207,111,57,255)),icon:'\u23FA',default:false)";
    const std::string tail = "],context:None,suppress_version_check:None,theme:Light)";
    EXPECT_EQ(storage.get_string("config"), "(saved_searches:[" + errors + "," + warnings + tail);

    // A deletion is in the next save.
    program.open_menu_of("Errors");
    program.click("Delete");
    program.velmar().save(storage);
    const std::optional<std::string> stored = storage.get_string("config");
    EXPECT_EQ(stored, "(saved_searches:[" + warnings + tail);

    // The next start reads the renamed entry, not in edit mode.
    program.create(stored);
    const auto config = program.ctx().config.borrow();
    ASSERT_EQ(config->saved_searches.size(), 1u);
    EXPECT_EQ(config->saved_searches[0].name, "Warnings \"x\"");
    EXPECT_FALSE(config->saved_searches[0].editing);
}

// The names of the searches a log tab runs, in the order added.
std::vector<std::string> search_names(const LogView& tab) {
    std::vector<std::string> names;
    for (const SearchPtr& search : tab.source->search_svc->read()->searches()) {
        names.push_back(search->name());
    }
    return names;
}

LogView* log_tab(DockTabs& tree, std::size_t nth) {
    std::size_t seen = 0;
    for (gui::NodeIndex node = 0; node < tree.size(); ++node) {
        if (!tree.is_pane(node)) {
            continue;
        }
        for (auto& tab : tree[node].tabs) {
            if (tab && tab->view_type() == ViewType::Log && seen++ == nth) {
                return dynamic_cast<LogView*>(tab.get());
            }
        }
    }
    return nullptr;
}

TEST(SavedSearchesWithCluster, DefaultFlagsChangeOnlyLogTabsOpenedAfterwards) {
    test::FakeApiServer server(R"({"pods": [{"name": "web-5d9c-x2k4q", "namespace": "default",
        "containers": ["app"],
        "logs": {"app": {"lines": ["GET / 200", "GET /cart 500 error upstream",
                                    "slow disk warn here"]}}}]})");
    const test::ScopedEnv kubeconfig("KUBECONFIG", server.write_kubeconfig().string());
    Program program;
    program.frame();

    PodData pod;
    pod.name = "web-5d9c-x2k4q";
    pod.namespace_ = "default";
    pod.containers = {"app"};
    const LoadPodsData request{1800, {pod}, "fake", false};

    // A first log tab with the default settings runs "Errors".
    program.ctx().publish(AppMsg::LoadPods{request});
    LogView* first = nullptr;
    ASSERT_TRUE(program.frames_until([&] {
        first = log_tab(program.tree(), 0);
        return first != nullptr && first->source && first->get_row_count() == 3;
    })) << program.h.all_text();
    EXPECT_EQ(search_names(*first), std::vector<std::string>{"Errors"});

    // In the "Saved searches" tab: "Errors" off, "Warnings" on.
    program.press_alt_s();
    program.frame();
    program.open_menu_of("Errors");
    program.click("Disable default");
    program.open_menu_of("Warnings");
    program.click("Enable default");
    {
        const auto config = program.ctx().config.borrow();
        EXPECT_FALSE(config->saved_searches[0].default_);
        EXPECT_TRUE(config->saved_searches[1].default_);
    }

    // The next log tab runs only "Warnings"; the first one keeps "Errors".
    program.ctx().publish(AppMsg::LoadPods{request});
    LogView* second = nullptr;
    ASSERT_TRUE(program.frames_until([&] {
        second = log_tab(program.tree(), 1);
        if (second == nullptr || !second->source || second->get_row_count() != 3) {
            return false;
        }
        const auto state = second->source->search_svc->read();
        return !state->searches().empty() && state->results(*state->searches()[0]) != nullptr;
    })) << program.h.all_text();
    first = log_tab(program.tree(), 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(search_names(*first), std::vector<std::string>{"Errors"});
    EXPECT_EQ(search_names(*second), std::vector<std::string>{"Warnings"});
    // Each tab marks the line its own search matches.
    const auto matched = [](const LogView& tab) {
        const auto state = tab.source->search_svc->read();
        const SearchResults* results = state->results(*state->searches()[0]);
        return results == nullptr ? std::size_t{0} : results->size();
    };
    EXPECT_EQ(matched(*first), 1u);
    EXPECT_EQ(matched(*second), 1u);
    EXPECT_EQ(program.ctx().open_log_views, 2);
}

} // namespace
} // namespace merovan
