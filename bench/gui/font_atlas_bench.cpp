// The font atlas with the program's fonts, drawn headless: the frame that
// follows a GUI-scale step at scale 5 (the atlas is built anew at the new
// size), over a window of log-like text in every text style, with only the
// base set or with 200 more characters met before; and a log line of 200
// characters the atlas lacks, which must cost one build.
#include "main/app_creator.h"

#include "platform/base/utf8.h"
#include "platform/gui/testing/headless_frame.h"
#include "platform/gui/text.h"

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <string>

namespace merovan {
namespace {

// 200 characters outside the base set that the monospace family draws:
// Latin Extended-A, Cyrillic and Greek.
std::string two_hundred_new_characters() {
    std::string out;
    int count = 0;
    const auto add_range = [&](char32_t first, char32_t last) {
        for (char32_t c = first; c <= last && count < 200; ++c, ++count) {
            append_utf8(out, c);
        }
    };
    add_range(0x0100, 0x017F);
    add_range(0x0410, 0x044F);
    add_range(0x03B1, 0x03C9);
    return out;
}

void draw_window(const std::string& extra_line) {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("bench", nullptr, ImGuiWindowFlags_NoDecoration);
    {
        gui::FontScope heading(gui::TextStyle::Heading);
        ImGui::TextUnformatted("Pods");
    }
    ImGui::TextUnformatted(gui::tx("🔃 💾 🔎 📊 🗄 ⚙ ⏺"));
    {
        gui::FontScope mono(gui::TextStyle::Monospace);
        if (!extra_line.empty()) {
            ImGui::TextUnformatted(extra_line.c_str());
        }
        for (int i = 0; i < 40; ++i) {
            ImGui::Text("2024-05-01 09:30:%02d.123 UTC api-server-66b4d INFO request %d handled "
                        "in 12 ms",
                        i % 60, i);
        }
    }
    {
        gui::FontScope small(gui::TextStyle::Small);
        ImGui::TextUnformatted("Loaded 40 lines");
    }
    ImGui::End();
}

// Alternates between 4.9 and 5.0: every iteration is one Ctrl+Up or
// Ctrl+Down at scale 5 and the frame drawn at the new scale. Argument: the
// characters met beyond the base set before (0 or 200).
void BM_FrameAfterScaleStepAtScale5(benchmark::State& state) {
    gui::test::HeadlessFrame h({1600, 800});
    h.ctx().set_fonts(app_font_definitions());
    const std::string extra = state.range(0) > 0 ? two_hundred_new_characters() : std::string();
    const auto draw = [&] { draw_window(extra); };
    // The display is wide enough for the whole extra line at scale 1.
    h.frames(3, draw);
    float scale = 5.0f;
    h.ctx().set_pixels_per_point(scale);
    h.frames(3, draw);
    const int builds = h.ctx().font_builds();
    for (auto _ : state) {
        scale = scale == 5.0f ? 4.9f : 5.0f;
        h.ctx().set_pixels_per_point(scale);
        h.frame(draw);
    }
    state.counters["builds_per_step"] = static_cast<double>(h.ctx().font_builds() - builds) /
                                        static_cast<double>(state.iterations());
}
BENCHMARK(BM_FrameAfterScaleStepAtScale5)
    ->Arg(0)
    ->Arg(200)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

// A log line with 200 characters the atlas lacks, at scale 1: the frame that
// meets them, the frame that builds the atlas and draws them, and one more
// to show that it has settled. builds_per_line must be 1.
void BM_LineWithTwoHundredNewCharacters(benchmark::State& state) {
    const std::string line = two_hundred_new_characters();
    const auto draw = [&] { draw_window(line); };
    long builds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            gui::test::HeadlessFrame h({1600, 800});
            h.ctx().set_fonts(app_font_definitions());
            h.frames(2, [] { draw_window({}); });
            const int before = h.ctx().font_builds();
            state.ResumeTiming();
            h.frames(3, draw);
            state.PauseTiming();
            builds += h.ctx().font_builds() - before;
        }
        state.ResumeTiming();
    }
    state.counters["builds_per_line"] =
        static_cast<double>(builds) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_LineWithTwoHundredNewCharacters)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
} // namespace merovan
