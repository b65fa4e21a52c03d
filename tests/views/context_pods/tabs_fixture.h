#pragma once
// What the headless tests of the "Context" and "Pods" tabs share: a fake API
// server, a kubeconfig in a temporary folder, a real KubeSvc and AppCtx, and
// the two tabs drawn into fixed windows of a headless ImGui frame.

#include "app_ctx.h"
#include "config/config.h"
#include "kube_svc/lists/kube_svc.h"
#include "platform/gui/testing/headless_frame.h"
#include "platform/logging/log.h"
#include "tests/support/fake_apiserver.h"
#include "tests/support/wait.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace merovan::test {

// A running cluster service for a test.
inline std::shared_ptr<KubeSvc> make_kube_svc() {
    auto svc = KubeSvc::create(2);
    if (!svc) {
        throw std::runtime_error(svc.error().message);
    }
    return std::shared_ptr<KubeSvc>{std::move(svc).value()};
}

// A two-context kubeconfig ("alpha" first, then "beta", current-context beta)
// for one server, or a text of your own.
inline std::string two_context_kubeconfig(const FakeApiServer& server) {
    const std::string ca = server.ca_file().string();
    return "apiVersion: v1\nkind: Config\nclusters:\n"
           "- name: c\n  cluster:\n    server: " +
           server.url() + "\n    certificate-authority: " + ca +
           "\n"
           "users:\n- name: u\n  user:\n    token: test-token\n"
           "contexts:\n"
           "- name: alpha\n  context:\n    cluster: c\n    user: u\n"
           "- name: beta\n  context:\n    cluster: c\n    user: u\n"
           "current-context: beta\n";
}

// The messages a subscriber received so far (one poll each).
inline std::vector<AppMsg> drain(Subscription& sub) {
    std::vector<AppMsg> out;
    while (auto msg = sub.poll()) {
        out.push_back(std::move(*msg));
    }
    return out;
}

template <class T>
std::size_t count_of(const std::vector<AppMsg>& msgs) {
    std::size_t n = 0;
    for (const AppMsg& m : msgs) {
        n += m.is<T>() ? 1 : 0;
    }
    return n;
}

// Draws `body` into a window of its own that covers `pos`..`pos + size`.
inline void in_window(const char* name, ImVec2 pos, ImVec2 size,
                      const std::function<void()>& body) {
    ImGui::SetNextWindowPos(pos);
    ImGui::SetNextWindowSize(size);
    constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize |
                                       ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoTitleBar |
                                       ImGuiWindowFlags_NoSavedSettings;
    if (ImGui::Begin(name, nullptr, flags)) {
        body();
    }
    ImGui::End();
}

// Runs the headless frames of a test: `draw` draws one frame's windows.
class Frames {
public:
    explicit Frames(std::function<void()> draw) : draw_(std::move(draw)) {}

    gui::test::HeadlessFrame& h() { return h_; }
    void frame() { h_.frame(draw_); }
    void frames(int n) { h_.frames(n, draw_); }
    void settle() { h_.settle(draw_); }
    bool until(const std::function<bool()>& done) {
        return frames_until([&] { h_.frame(draw_); }, done);
    }
    bool until_text(std::string_view text) {
        return until([&] { return h_.has_text(text); });
    }
    // The last run of exactly this text (a pop-up is drawn after the window
    // under it), or null.
    const gui::test::DrawnText* last_text(std::string_view text) const {
        const gui::test::DrawnText* found = nullptr;
        for (const auto& t : h_.texts()) {
            if (t.text == text) {
                found = &t;
            }
        }
        return found;
    }
    // Clicks the last run of a text and draws until the click is used up;
    // false when the text is not drawn.
    bool click_text(std::string_view text) {
        const gui::test::DrawnText* found = last_text(text);
        if (found == nullptr) {
            return false;
        }
        h_.click(found->center());
        settle();
        return true;
    }

private:
    gui::test::HeadlessFrame h_{{800, 600}};
    std::function<void()> draw_;
};

// A test that draws tabs: `draw` draws one frame's windows.
class TabTest : public ::testing::Test {
protected:
    virtual void draw() = 0;

    void frame() { f_.frame(); }
    bool until(const std::function<bool()>& done) { return f_.until(done); }
    bool until_text(std::string_view text) { return f_.until_text(text); }
    void click_text(std::string_view text) {
        ASSERT_TRUE(f_.click_text(text)) << text << "\n" << h_.all_text();
    }

    logging::LogCapture log_;
    Frames f_{[this] { draw(); }};
    gui::test::HeadlessFrame& h_ = f_.h();
};

} // namespace merovan::test
