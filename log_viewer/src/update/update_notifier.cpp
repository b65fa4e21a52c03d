#include "update/update_notifier.h"

#include "components/ui_helpers.h"
#include "platform/gui/context.h"
#include "platform/gui/open_url.h"
#include "platform/gui/text.h"
#include "platform/gui/widgets.h"
#include "update/version.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <pthread.h>

#include <algorithm>
#include <cfloat>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

namespace merovan {

namespace {

constexpr float WIDTH = 300.0f;
constexpr float HEIGHT = 80.0f;

// One paragraph (drawable text without line breaks) in lines no wider than
// `width`, broken between words, inside a word that is wider than a whole
// line; each line centred in the free width.
void centered_paragraph(std::string_view paragraph, float width) {
    const ImFont* font = ImGui::GetFont();
    const float scale = ImGui::GetFontSize() / font->FontSize;
    do {
        const char* begin = paragraph.data();
        const char* end = begin + paragraph.size();
        const char* eol = font->CalcWordWrapPositionA(scale, begin, end, width);
        if (eol == begin && begin < end) {
            unsigned int c = 0;
            eol = begin + ImTextCharFromUtf8(&c, begin, end); // one character at least
        }
        std::string_view line(begin, static_cast<std::size_t>(eol - begin));
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) {
            line.remove_suffix(1);
        }
        const float line_width = ImGui::CalcTextSize(line.data(), line.data() + line.size()).x;
        ImGui::SetCursorPosX(
            ImGui::GetCursorPosX() +
            std::max(0.0f, (ImGui::GetContentRegionAvail().x - line_width) * 0.5f));
        ImGui::TextUnformatted(line.data(), line.data() + line.size());
        paragraph.remove_prefix(static_cast<std::size_t>(eol - begin));
        while (!paragraph.empty() && (paragraph.front() == ' ' || paragraph.front() == '\t')) {
            paragraph.remove_prefix(1);
        }
    } while (!paragraph.empty());
}

// The server's message as centred lines that fit the free width: its own
// line breaks kept, long lines wrapped.
void centered_message(std::string_view text) {
    const gui::FontScope font(gui::TextStyle::Body);
    const std::string drawable = gui::to_drawable(text);
    const float width = ImGui::GetContentRegionAvail().x;
    std::string_view rest = drawable;
    while (true) {
        const std::size_t line_break = rest.find('\n');
        centered_paragraph(rest.substr(0, line_break), width);
        if (line_break == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(line_break + 1);
    }
}

} // namespace

UpdateCheckSettings UpdateCheckSettings::from_environment() {
    return UpdateCheckSettings{update_server_from(configured_update_address())};
}

UpdateNotifier::UpdateNotifier(SharedConfig config, UpdateCheckSettings settings,
                               OpenUrlFn open_url)
    : config_(std::move(config)), settings_(std::move(settings)), open_url_(std::move(open_url)) {
    if (!open_url_) {
        open_url_ = [](const std::string& url) { (void)gui::open_url(url); };
    }
}

void UpdateNotifier::show(gui::Context& ctx) {
    if (!promise_) {
        start(ctx);
        return;
    }
    const Result<VersionInfo>* result = promise_->poll();
    if (result == nullptr || !*result) {
        return; // pending, or failed for good
    }
    const VersionInfo& info = result->value();
    {
        const SharedConfig::Ref config = config_.borrow();
        if (config->suppress_version_check &&
            config->suppress_version_check->contains(info.current)) {
            return;
        }
    }
    if (info.current == program_version() || !open_) {
        return;
    }
    window(ctx, info);
}

void UpdateNotifier::start(gui::Context& ctx) {
    auto [sender, promise] = async::make_promise<Result<VersionInfo>>();
    promise_ = std::move(promise);
    if (!settings_.server) {
        sender.fulfil(fail("the version check is off"));
        return;
    }
    // The thread owns everything it uses: the address, the promise's sender
    // and a repaint handle that outlives the GUI. It is never waited for.
    try {
        std::thread([server = *settings_.server, limit = settings_.limit,
                     sender = std::move(sender), repaint = ctx.repaint_fn()]() mutable {
            ::pthread_setname_np(::pthread_self(), "update_check");
            sender.fulfil(fetch_version_info(server, limit));
            repaint();
        }).detach();
    } catch (const std::system_error& e) {
        // The sender went with the lambda that could not run: the promise
        // would stay pending, which is as silent as an error.
        (void)e;
    }
}

void UpdateNotifier::window(gui::Context& ctx, const VersionInfo& info) {
    const WindowPlacement place = get_wnd_center_pos(ctx, WIDTH, HEIGHT);
    ImGui::SetNextWindowSize(place.size, ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowPos(place.pos, ImGuiCond_FirstUseEver);
    // The window grows to what its content needed in the last frame, so the
    // buttons are never cut off below the default size.
    ImGui::SetNextWindowSizeConstraints(content_size_, ImVec2(FLT_MAX, FLT_MAX));
    // It comes up while the user may be typing in a field: it must not take
    // the keyboard (focusing it would end the field's editing).
    if (ImGui::Begin(WINDOW_TITLE, &open_, ImGuiWindowFlags_NoFocusOnAppearing)) {
        ImGui::Dummy(ImVec2(WIDTH, 2.0f));
        if (info.msg) {
            centered_message(*info.msg);
        }
        const std::string link = "Download version: " + info.current;
        const float link_width = ImGui::CalcTextSize(gui::tx(link)).x;
        ImGui::SetCursorPosX(
            ImGui::GetCursorPosX() +
            std::max(0.0f, (ImGui::GetContentRegionAvail().x - link_width) * 0.5f));
        if (gui::link(link)) {
            open_url_(settings_.server->download_url());
        }
        gui::centered_line(std::string("(Your current version is: ") + program_version() + ")",
                           gui::TextStyle::Small);
        ImGui::Dummy(ImVec2(0.0f, 5.0f));

        // Right to left: "Skip this version" at the right edge, "Remind me later" before it.
        const ImGuiStyle& style = ImGui::GetStyle();
        const char* skip = "Skip this version";
        const char* later = "Remind me later";
        const float skip_width = ImGui::CalcTextSize(skip).x + style.FramePadding.x * 2.0f;
        const float later_width = ImGui::CalcTextSize(later).x + style.FramePadding.x * 2.0f;
        ImGui::SetCursorPosX(ImGui::GetCursorPosX() +
                             std::max(0.0f, ImGui::GetContentRegionAvail().x - skip_width -
                                                style.ItemSpacing.x - later_width));
        if (ImGui::Button(later)) {
            open_ = false;
        }
        ImGui::SameLine();
        if (ImGui::Button(skip)) {
            {
                const SharedConfig::RefMut config = config_.borrow_mut();
                if (!config->suppress_version_check) {
                    config->suppress_version_check.emplace();
                }
                config->suppress_version_check->insert(info.current);
            }
            open_ = false;
        }
        content_size_ = ImVec2(WIDTH + style.WindowPadding.x * 2.0f,
                               ImGui::GetCursorPosY() + style.WindowPadding.y);
    }
    ImGui::End();
}

} // namespace merovan
