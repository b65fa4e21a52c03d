// The new-version window in real headless frames: the check runs against the
// fake API server (its override answers stand in for the vendor's server),
// trusted through SSL_CERT_FILE; "Skip this version" goes through the real
// app creator, save hook and storage into the next start.

#include "components/ui_helpers.h"
#include "main/app_creator.h"
#include "main/velmar.h"
#include "platform/gui/storage.h"
#include "platform/gui/testing/headless_frame.h"
#include "tests/support/fake_apiserver.h"
#include "tests/support/files.h"
#include "tests/support/wait.h"
#include "update/update_notifier.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <boost/json.hpp>

#include <algorithm>
#include <array>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace merovan {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view TITLE = UpdateNotifier::WINDOW_TITLE;

// Answers for path prefixes; `times` 0 answers every time.
struct Answer {
    std::string prefix;
    std::string body;
    unsigned status = 200;
    std::string content_type = "application/toml";
    int times = 0;
};

std::string scenario(const std::vector<Answer>& answers) {
    boost::json::array overrides;
    for (const Answer& a : answers) {
        boost::json::object o{{"path", a.prefix + "/static/version.toml"},
                              {"status", a.status},
                              {"body", a.body},
                              {"content_type", a.content_type}};
        if (a.times > 0) {
            o["times"] = a.times;
        }
        overrides.push_back(std::move(o));
    }
    return boost::json::serialize(boost::json::object{{"overrides", overrides}});
}

constexpr std::string_view LONG_MSG =
    "This release brings a faster search, a timeline that keeps up with busy pods, saved "
    "searches that follow you between clusters and many small fixes people asked for.";
constexpr std::string_view LONG_WORD_MSG =
    "Notes:\nhttps://merovan.example/releases/0.5.0/notes-of-the-release-in-one-long-word";

// A valid version document with a dotted key of `segments` segments.
std::string deep_key_document(int segments) {
    std::string text = "current = \"0.5.0\"\na";
    for (int i = 1; i < segments; ++i) {
        text += ".a";
    }
    return text + " = 1\n";
}

const std::vector<Answer> ANSWERS = {
    {"/same", "current = \"0.3.3\"\n"},
    {"/older", "current = \"0.3.2\"\nmsg = \"A fix for the timeline\"\n"},
    {"/nomsg", "current = \"0.4.0\"\nnotes = \"ignored\"\n"},
    {"/number", "current = 4\n"},
    {"/missing", "msg = \"no version\"\n"},
    {"/notfound", "<html><body><h1>404 Not Found</h1></body></html>", 404, "text/html"},
    {"/runs", "current = \"0.4.0\"\n", 200, "application/toml", 2},
    {"/runs", "current = \"0.4.1\"\n"},
    {"/long", "current = \"0.5.0\"\nmsg = \"" + std::string(LONG_MSG) + "\"\n"},
    {"/long-word", "current = \"0.5.0\"\nmsg = \"\"\"" + std::string(LONG_WORD_MSG) + "\"\"\"\n"},
    // A document far too deep for the TOML reader.
    {"/deep", deep_key_document(4'000)},
    // A line that begins with a letter beyond ASCII, which the TOML reader
    // cannot take.
    {"/beyond-ascii", "\xc3\xa9 = 1\ncurrent = \"0.5.0\"\n"},
};

struct NewVersionWindow : ::testing::Test {
    test::FakeApiServer server{scenario(ANSWERS)};
    test::ScopedEnv trust{"SSL_CERT_FILE", server.ca_file().string()};
    test::ScopedEnv no_proxy{"HTTPS_PROXY", std::nullopt};
    test::ScopedEnv no_proxy_lower{"https_proxy", std::nullopt};
    gui::test::HeadlessFrame h{ImVec2(1280.0f, 800.0f)};
    std::vector<std::string> opened;

    UpdateNotifier notifier(const std::string& prefix, SharedConfig config) {
        UpdateCheckSettings settings{update_server_from(server.url() + prefix)};
        EXPECT_TRUE(settings.server);
        return UpdateNotifier(std::move(config), std::move(settings),
                              [this](const std::string& url) { opened.push_back(url); });
    }
    // Frames until the check has answered, then two more (a window sizes
    // itself in its first frame and is drawn from its second).
    void run_check(UpdateNotifier& n) {
        const auto draw = [&] { n.show(h.ctx()); };
        h.frame(draw);
        ASSERT_TRUE(test::eventually([&] {
            h.frame(draw);
            return n.finished();
        }));
        h.frames(2, draw);
    }
    void settle(UpdateNotifier& n) {
        h.settle([&] { n.show(h.ctx()); });
        h.frames(2, [&] { n.show(h.ctx()); });
    }
    bool window_drawn() const { return h.has_text(TITLE); }
};

TEST_F(NewVersionWindow, ShowsTheMessageTheLinkTheOwnVersionAndTheTwoButtons) {
    SharedConfig config{default_config()};
    UpdateNotifier n = notifier("/older", config);
    run_check(n);
    ASSERT_TRUE(window_drawn()) << h.all_text();
    const gui::test::DrawnText* msg = h.find_text("A fix for the timeline");
    const gui::test::DrawnText* link = h.find_text("Download version: 0.3.2");
    const gui::test::DrawnText* own = h.find_text("(Your current version is: 0.3.3)");
    const gui::test::DrawnText* later = h.find_text("Remind me later");
    const gui::test::DrawnText* skip = h.find_text("Skip this version");
    ASSERT_TRUE(msg && link && own && later && skip) << h.all_text();
    // Top to bottom; the own version in the small text style.
    EXPECT_LT(msg->max.y, link->max.y);
    EXPECT_LT(link->max.y, own->max.y);
    EXPECT_LT(own->max.y, later->max.y);
    EXPECT_LT(own->size, link->size);
    // Message, link and own version centred on one axis.
    const float axis = link->center().x;
    EXPECT_NEAR(msg->center().x, axis, 2.0f);
    EXPECT_NEAR(own->center().x, axis, 2.0f);
    // "Skip this version" at the right edge, "Remind me later" to its left, one row.
    EXPECT_LT(later->max.x, skip->min.x);
    EXPECT_NEAR(later->center().y, skip->center().y, 1.0f);
    const ImGuiWindow* w = h.window(TITLE);
    ASSERT_NE(w, nullptr);
    EXPECT_GT(skip->max.x, w->Pos.x + w->Size.x - 30.0f);
    // Placed as a 300 x 80 window centred on the screen, grown to show
    // everything down to the buttons.
    const WindowPlacement place = get_wnd_center_pos(h.ctx(), 300.0f, 80.0f);
    EXPECT_GE(w->Size.x, 300.0f);
    EXPECT_GE(w->Size.y, 80.0f);
    EXPECT_LE(skip->max.y, w->Pos.y + w->Size.y);
    EXPECT_LE(skip->max.x, w->Pos.x + w->Size.x);
    EXPECT_EQ(w->Pos.x, place.pos.x);
    EXPECT_EQ(w->Pos.y, place.pos.y);
    EXPECT_EQ(server.requests_to("/older/static/version.toml").size(), 1u);
}

TEST_F(NewVersionWindow, WithoutMsgThereIsNoMessageLabel) {
    UpdateNotifier n = notifier("/nomsg", SharedConfig{default_config()});
    run_check(n);
    ASSERT_TRUE(window_drawn()) << h.all_text();
    std::vector<std::string> drawn;
    for (const auto& t : h.texts()) {
        drawn.push_back(t.text);
    }
    std::sort(drawn.begin(), drawn.end());
    std::vector<std::string> expected = {std::string(TITLE), "Download version: 0.4.0",
                                         "(Your current version is: 0.3.3)", "Remind me later",
                                         "Skip this version"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(drawn, expected);
}

TEST_F(NewVersionWindow, NothingShowsForTheOwnVersionAndForEveryFailure) {
    for (const char* prefix :
         {"/same", "/number", "/missing", "/notfound", "/deep", "/beyond-ascii"}) {
        SCOPED_TRACE(prefix);
        UpdateNotifier n = notifier(prefix, SharedConfig{default_config()});
        run_check(n);
        EXPECT_FALSE(window_drawn()) << h.all_text();
        h.frames(3, [&] { n.show(h.ctx()); });
        EXPECT_FALSE(window_drawn());
    }
    // A check that is off (no https address) never asks and shows nothing.
    UpdateNotifier off(SharedConfig{default_config()}, UpdateCheckSettings{std::nullopt});
    h.frames(3, [&] { off.show(h.ctx()); });
    EXPECT_TRUE(off.finished());
    EXPECT_FALSE(window_drawn());
}

TEST_F(NewVersionWindow, RemindMeLaterClosesItForTheRestOfTheRun) {
    SharedConfig config{default_config()};
    UpdateNotifier n = notifier("/nomsg", config);
    run_check(n);
    ASSERT_TRUE(window_drawn());
    h.click(h.find_text("Remind me later")->center());
    settle(n);
    EXPECT_FALSE(window_drawn()) << h.all_text();
    h.frames(5, [&] { n.show(h.ctx()); });
    EXPECT_FALSE(window_drawn());
    EXPECT_TRUE(n.finished()); // the result stays, the window does not come back
    EXPECT_FALSE(config.borrow()->suppress_version_check);
}

TEST_F(NewVersionWindow, TheLinkOpensTheConfiguredDownloadPage) {
    UpdateNotifier n = notifier("/older", SharedConfig{default_config()});
    run_check(n);
    ASSERT_TRUE(window_drawn());
    h.click(h.find_text("Download version: 0.3.2")->center());
    settle(n);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], server.url() + "/older/download/");
    EXPECT_TRUE(window_drawn()); // the window stays
}

TEST_F(NewVersionWindow, TheDefaultOpenerStartsXdgOpenWithTheUrlAsItsOneArgument) {
    const test::TempDir bin;
    const auto record = bin.path() / "args";
    bin.write("xdg-open",
              "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + record.string() + ".tmp'\nmv '" +
                  record.string() + ".tmp' '" + record.string() + "'\n",
              true);
    const test::ScopedEnv path("PATH", bin.path().string() + ":/usr/bin:/bin");
    UpdateCheckSettings settings{update_server_from(server.url() + "/older")};
    UpdateNotifier n(SharedConfig{default_config()}, settings);
    run_check(n);
    ASSERT_TRUE(window_drawn());
    h.click(h.find_text("Download version: 0.3.2")->center());
    settle(n);
    ASSERT_TRUE(test::eventually([&] { return std::filesystem::exists(record); }));
    EXPECT_EQ(test::read_file(record), "1\n" + server.url() + "/older/download/\n");
}

TEST_F(NewVersionWindow, ALongMessageIsWrappedInsideTheWindow) {
    struct Case {
        std::string prefix;
        std::string_view msg;
        int lines; // at least
    };
    const std::vector<Case> cases = {
        {"/long", LONG_MSG, 3},
        // Its own line break kept, a word longer than a line cut.
        {"/long-word", LONG_WORD_MSG, 3},
    };
    // The words of a text in order, and its characters without blanks.
    const auto words_of = [](std::string_view text) {
        std::vector<std::string> words;
        std::istringstream split{std::string(text)};
        for (std::string word; split >> word;) {
            words.push_back(word);
        }
        return words;
    };
    const auto joined = [](const std::vector<std::string>& words) {
        std::string all;
        for (const std::string& w : words) {
            all += w;
        }
        return all;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix);
        UpdateNotifier n = notifier(c.prefix, SharedConfig{default_config()});
        run_check(n);
        ASSERT_TRUE(window_drawn()) << h.all_text();
        const ImGuiWindow* w = h.window(TITLE);
        ASSERT_NE(w, nullptr);
        const ImGuiStyle& style = ImGui::GetStyle();
        // The content keeps its 300 points; the window grows downwards only.
        EXPECT_FLOAT_EQ(w->Size.x, 300.0f + style.WindowPadding.x * 2.0f);
        const float left = w->Pos.x + style.WindowPadding.x;
        const float right = w->Pos.x + w->Size.x - style.WindowPadding.x;
        const gui::test::DrawnText* link = h.find_text("Download version: 0.5.0");
        ASSERT_NE(link, nullptr) << h.all_text();
        std::vector<std::string> words;
        int lines = 0;
        for (const gui::test::DrawnText& t : h.texts()) {
            if (t.max.y > link->min.y || t.min.y < w->Pos.y + w->TitleBarHeight()) {
                continue; // the title, and what comes below the message
            }
            ++lines;
            EXPECT_GE(t.min.x, left) << t.text;
            EXPECT_LE(t.max.x, right) << t.text;
            EXPECT_NEAR(t.center().x, link->center().x, 2.0f) << t.text; // centred, as the link
            for (std::string& word : words_of(t.text)) {
                words.push_back(std::move(word));
            }
        }
        EXPECT_GE(lines, c.lines);
        EXPECT_EQ(joined(words), joined(words_of(c.msg))) << h.all_text();
        const gui::test::DrawnText* skip = h.find_text("Skip this version");
        ASSERT_NE(skip, nullptr);
        EXPECT_LE(skip->max.y, w->Pos.y + w->Size.y);
    }
    // Whole words stay whole where they fit.
    UpdateNotifier n = notifier("/long", SharedConfig{default_config()});
    run_check(n);
    const gui::test::DrawnText* link = h.find_text("Download version: 0.5.0");
    ASSERT_NE(link, nullptr);
    std::vector<std::string> words;
    for (const gui::test::DrawnText& t : h.texts()) {
        if (t.max.y <= link->min.y && t.text != TITLE) {
            for (std::string& word : words_of(t.text)) {
                words.push_back(std::move(word));
            }
        }
    }
    EXPECT_EQ(words, words_of(LONG_MSG));
}

TEST_F(NewVersionWindow, AppearsWithoutTakingTheKeyboardFromAFieldBeingTypedIn) {
    UpdateNotifier n = notifier("/older", SharedConfig{default_config()});
    std::array<char, 256> field{};
    ImGuiID field_id = 0;
    bool check = false; // the check starts once typing has begun
    const auto draw = [&] {
        gui::test::draw_filling_display("tab", [&] {
            ImGui::InputText("##field", field.data(), field.size());
            field_id = ImGui::GetItemID();
        });
        if (check) {
            n.show(h.ctx());
        }
    };
    h.frames(2, draw);
    const ImGuiWindow* tab = h.window("tab");
    ASSERT_NE(tab, nullptr);
    h.click(ImVec2(tab->Pos.x + 20.0f, tab->Pos.y + 12.0f));
    h.settle(draw);
    ASSERT_EQ(ImGui::GetActiveID(), field_id);
    std::string typed = "abc";
    h.type(typed);
    h.settle(draw);
    // Characters keep coming while the window appears.
    check = true;
    h.frame(draw);
    ASSERT_TRUE(test::eventually([&] {
        h.type("x");
        typed += "x";
        h.frame(draw);
        return n.finished();
    }));
    for (int i = 0; i < 3; ++i) {
        h.type("y");
        typed += "y";
        h.frame(draw);
    }
    h.settle(draw);
    ASSERT_TRUE(window_drawn()) << h.all_text();
    EXPECT_EQ(ImGui::GetActiveID(), field_id);
    EXPECT_EQ(std::string(field.data()), typed);
    EXPECT_EQ(GImGui->NavWindow, h.window("tab"));
}

// One run of the program up to its save hook: the real app creator with the
// stored settings text, frames until the check has answered.
struct ProgramRun {
    gui::test::HeadlessFrame h{ImVec2(1280.0f, 800.0f)};
    std::unique_ptr<Velmar> velmar;

    explicit ProgramRun(const std::optional<std::string>& stored) {
        Result<std::unique_ptr<Velmar>> made = create_velmar(h.ctx(), stored, [] {});
        EXPECT_TRUE(made) << (made ? "" : made.error().message);
        if (made) {
            velmar = std::move(made.value());
        }
    }
    void frame() {
        h.frame([&] { (void)velmar->frame_step(h.ctx()); });
    }
    void until_checked() {
        frame();
        ASSERT_TRUE(test::eventually([&] {
            frame();
            return velmar->update_notifier().finished();
        }));
        for (int i = 0; i < 3; ++i) {
            frame();
        }
    }
    void click(std::string_view text) {
        const gui::test::DrawnText* t = h.find_text(text);
        ASSERT_NE(t, nullptr) << text << " not drawn in:\n" << h.all_text();
        h.click(t->center());
        h.settle([&] { (void)velmar->frame_step(h.ctx()); });
    }
};

TEST_F(NewVersionWindow, SkipThisVersionIsStoredAndHonouredOnTheNextStart) {
    const test::TempDir data;
    const test::ScopedEnv kubeconfig("KUBECONFIG", (data.path() / "no-kubeconfig").string());
    const test::ScopedEnv address("MEROVAN_UPDATE_URL", server.url() + "/runs");
    const auto storage_dir = data.path() / "storage";
    const auto stored = [&] { return gui::Storage(storage_dir).get_string("config"); };
    {
        // First run: offered 0.4.0, skipped, saved at exit.
        ProgramRun run(std::nullopt);
        run.until_checked();
        ASSERT_TRUE(run.h.has_text(TITLE)) << run.h.all_text();
        run.click("Skip this version");
        run.frame();
        EXPECT_FALSE(run.h.has_text(TITLE));
        gui::Storage storage(storage_dir);
        run.velmar->save(storage);
    }
    const std::optional<std::string> text = stored();
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("suppress_version_check:Some([\"0.4.0\"])"), std::string::npos) << *text;
    {
        // Second run: offered 0.4.0 again, which was skipped.
        ProgramRun run(text);
        run.until_checked();
        EXPECT_FALSE(run.h.has_text(TITLE)) << run.h.all_text();
    }
    {
        // Third run: 0.4.1 is new.
        ProgramRun run(text);
        run.until_checked();
        EXPECT_TRUE(run.h.has_text(TITLE)) << run.h.all_text();
        EXPECT_TRUE(run.h.has_text("Download version: 0.4.1"));
    }
    EXPECT_EQ(server.requests_to("/runs/static/version.toml").size(), 3u);
}

} // namespace
} // namespace merovan
