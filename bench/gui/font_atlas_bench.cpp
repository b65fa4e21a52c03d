// The font atlas with the program's fonts, drawn headless: the frame that
// follows a GUI-scale step at scale 5 (the atlas is built anew at the new
// size), over a window of log-like text in every text style, with only the
// base set or with 200 more characters met before; a log line of 200
// characters the atlas lacks, which must cost one build; the build at scale 5
// with pages of characters added; and 100 s of a log stream whose every line
// brings 20 characters not met before (or one each frame), on a simulated
// clock, as the window's frame loop would draw it.
#include "main/app_creator.h"

#include "platform/base/utf8.h"
#include "platform/gui/testing/headless_frame.h"
#include "platform/gui/text.h"

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <random>
#include <string>
#include <vector>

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
    gui::test::draw_filling_display("bench", [&] {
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
                ImGui::Text("2024-05-01 09:30:%02d.123 UTC api-server-66b4d INFO request %d "
                            "handled in 12 ms",
                            i % 60, i);
            }
        }
        {
            gui::FontScope small(gui::TextStyle::Small);
            ImGui::TextUnformatted("Loaded 40 lines");
        }
    });
}

// A headless frame with the program's fonts at `scale`, its atlas built
// more than a build interval ago (so characters met next build at once).
struct Gui {
    explicit Gui(float scale) {
        h.ctx().set_fonts(app_font_definitions());
        h.ctx().set_pixels_per_point(scale);
        h.frames(2, [] { draw_window({}); });
        h.set_time_step(gui::Context::FONT_BUILD_INTERVAL);
        h.frame([] { draw_window({}); });
        h.set_time_step(1.0 / 60.0);
    }
    gui::test::HeadlessFrame h{{1600, 800}};
};

// The atlas texture's size and the seconds a frame took.
struct Atlas {
    int width = 0;
    int height = 0;
};

Atlas atlas_size() {
    const ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    return Atlas{atlas.TexWidth, atlas.TexHeight};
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
    h.set_time_step(gui::Context::FONT_BUILD_INTERVAL);
    h.frames(2, draw);
    h.set_time_step(1.0 / 60.0);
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

// A log line with 200 characters the atlas lacks, at scale 1, the last build
// a second ago: the frame that meets them, the frame that builds the atlas
// and draws them, and one more to show that it has settled. builds_per_line
// must be 1.
void BM_LineWithTwoHundredNewCharacters(benchmark::State& state) {
    const std::string line = two_hundred_new_characters();
    const auto draw = [&] { draw_window(line); };
    long builds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            Gui gui(1.0f);
            const int before = gui.h.ctx().font_builds();
            state.ResumeTiming();
            gui.h.frames(3, draw);
            state.PauseTiming();
            builds += gui.h.ctx().font_builds() - before;
        }
        state.ResumeTiming();
    }
    state.counters["builds_per_line"] =
        static_cast<double>(builds) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_LineWithTwoHundredNewCharacters)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The characters of these ranges that the monospace family draws and the
// atlas lacks (those that have a stand-in in its font).
std::vector<char32_t> drawable_new(gui::test::HeadlessFrame& h, char32_t first, char32_t last) {
    const gui::FontId mono = h.ctx().text_style_font(gui::TextStyle::Monospace);
    float unused = 1.0f;
    const ImFont* font = h.ctx().font(mono, &unused);
    std::vector<char32_t> out;
    for (char32_t c = first; c <= last; ++c) {
        if (h.ctx().glyph(mono, c) == nullptr &&
            font->FindGlyphNoFallback(static_cast<ImWchar>(c)) != nullptr) {
            out.push_back(c);
        }
    }
    return out;
}

// The pages of a multilingual log: Latin Extended-A and B, Greek, Cyrillic,
// Hebrew, Vietnamese, punctuation and arrows.
constexpr char32_t LOG_PAGES[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x1E, 0x20, 0x21};

// The build at scale 5 with the first `pages` of LOG_PAGES met in log lines
// (the monospace font), timed as the frame that builds it. Counters: the
// atlas texture's size.
void BM_BuildAtScale5WithPages(benchmark::State& state) {
    Gui gui(5.0f);
    gui::test::HeadlessFrame& h = gui.h;
    std::string line;
    for (long p = 0; p < state.range(0); ++p) {
        const std::vector<char32_t> page =
            drawable_new(h, LOG_PAGES[p] << 8, LOG_PAGES[p] << 8 | 0xFF);
        if (!page.empty()) {
            append_utf8(line, page.front());
        }
    }
    const auto draw = [&] { draw_window(line); };
    h.frame(draw); // meets the pages
    h.frame(draw); // builds
    for (auto _ : state) {
        // A scale step there and back is a build at scale 5 with the same pages.
        state.PauseTiming();
        h.ctx().set_pixels_per_point(4.9f);
        h.frame(draw);
        h.ctx().set_pixels_per_point(5.0f);
        state.ResumeTiming();
        h.frame(draw);
    }
    const Atlas atlas = atlas_size();
    state.counters["tex_width"] = atlas.width;
    state.counters["tex_height"] = atlas.height;
    state.counters["extra_characters"] = static_cast<double>(
        h.ctx().extra_characters().empty() ? 0 : h.ctx().extra_characters().begin()->second.size());
}
BENCHMARK(BM_BuildAtScale5WithPages)
    ->Arg(0)
    ->Arg(1)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

// Which characters the stream's lines bring.
enum class Repertoire {
    // Log lines in the scripts of LOG_PAGES, taking turns: every line brings
    // characters of its script that no line brought before, as long as the
    // script has any.
    LogScripts,
    // Every line brings characters not brought before, picked at random
    // from everything the monospace family draws below U+10000 (the worst
    // case: every page the fonts have).
    WholeCoverage,
};

// The lines of a stream and the new characters they bring.
class NewCharacters {
public:
    NewCharacters(gui::test::HeadlessFrame& h, Repertoire repertoire) {
        if (repertoire == Repertoire::LogScripts) {
            for (char32_t page : LOG_PAGES) {
                scripts_.push_back(drawable_new(h, page << 8, page << 8 | 0xFF));
            }
        } else {
            std::vector<char32_t> all = drawable_new(h, 0x100, 0xFFFD);
            std::shuffle(all.begin(), all.end(), std::mt19937(7));
            scripts_.push_back(std::move(all));
        }
        used_.resize(scripts_.size(), 0);
    }
    // The next line with `count` characters; `fresh` counts those no line
    // brought before.
    std::string line(long count, long& fresh) {
        const std::size_t s = next_script_++ % scripts_.size();
        const std::vector<char32_t>& script = scripts_[s];
        std::string out = "09:30:00 INFO ";
        for (long i = 0; i < count && !script.empty(); ++i) {
            const std::size_t k = used_[s]++;
            fresh += k < script.size() ? 1 : 0;
            append_utf8(out, script[k % script.size()]);
        }
        out += " handled in 12 ms";
        return out;
    }

private:
    std::vector<std::vector<char32_t>> scripts_;
    std::vector<std::size_t> used_;
    std::size_t next_script_ = 0;
};

// 100 s of a log stream on a simulated clock: at every tick the line worker
// delivers a line (and asks for a frame); frames are drawn as the window's
// loop draws them (at most 60 a second, also when a repaint falls due), over
// a window with the newest 40 lines on top. Arguments: the scale (1 or 5),
// the repertoire, the new characters per line and the milliseconds between
// lines (350, the line worker's tick; 16, one line each frame). Counters:
// builds in the 100 s, the longest build and all builds together (ms of the
// frame starts that built the atlas: UI-thread time), the atlas texture's
// size at the end, the lines and the characters that were new. The time
// shown is the whole run's (the 100 s of frames).
void BM_StreamOfNewCharacters(benchmark::State& state) {
    const auto scale = static_cast<float>(state.range(0));
    const auto repertoire = static_cast<Repertoire>(state.range(1));
    const long per_line = state.range(2);
    const double tick = static_cast<double>(state.range(3)) / 1000.0;
    constexpr double SECONDS = 100.0;
    constexpr double FRAME = 1.0 / 60.0;
    double builds = 0;
    double longest_build = 0;
    double all_builds = 0;
    long fresh = 0;
    long lines_sent = 0;
    Atlas atlas;
    for (auto _ : state) {
        Gui gui(scale);
        gui::test::HeadlessFrame& h = gui.h;
        gui::Context& ctx = h.ctx();
        NewCharacters source(h, repertoire);
        std::deque<std::string> lines;
        const auto draw = [&] {
            gui::test::draw_filling_display("stream", [&] {
                gui::FontScope mono(gui::TextStyle::Monospace);
                for (const std::string& line : lines) {
                    ImGui::TextUnformatted(line.c_str());
                }
            });
        };
        const int builds_before = ctx.font_builds();
        const double start = ctx.frame_time();
        double now = start;
        double next_tick = start + tick;
        fresh = 0;
        lines_sent = 0;
        longest_build = 0;
        all_builds = 0;
        for (;;) {
            double next = next_tick;
            if (ctx.take_frame_wanted(FRAME)) {
                next = now + FRAME;
            } else if (const auto due = ctx.repaint_due()) {
                next = now + std::max(*due, FRAME);
            }
            if (next_tick <= next) {
                next = std::max(next_tick, now + FRAME);
                lines.push_front(source.line(per_line, fresh));
                ++lines_sent;
                if (lines.size() > 40) {
                    lines.pop_back();
                }
                next_tick += tick;
            }
            if (next - start > SECONDS) {
                break;
            }
            // The frame as the window draws it; begin_frame builds the atlas.
            const int b = ctx.font_builds();
            const auto t0 = std::chrono::steady_clock::now();
            ctx.begin_frame(h.display_size(), next - now);
            const auto t1 = std::chrono::steady_clock::now();
            draw();
            ctx.end_frame();
            if (ctx.font_builds() != b) {
                const double took = std::chrono::duration<double>(t1 - t0).count();
                longest_build = std::max(longest_build, took);
                all_builds += took;
            }
            now = ctx.frame_time();
        }
        builds = ctx.font_builds() - builds_before;
        atlas = atlas_size();
    }
    state.counters["builds_per_100s"] = builds;
    state.counters["longest_build_ms"] = longest_build * 1000.0;
    state.counters["all_builds_ms"] = all_builds * 1000.0;
    state.counters["tex_width"] = atlas.width;
    state.counters["tex_height"] = atlas.height;
    state.counters["lines"] = static_cast<double>(lines_sent);
    state.counters["new_characters"] = static_cast<double>(fresh);
}
constexpr long SCRIPTS = static_cast<long>(Repertoire::LogScripts);
constexpr long COVERAGE = static_cast<long>(Repertoire::WholeCoverage);
BENCHMARK(BM_StreamOfNewCharacters)
    ->Args({1, SCRIPTS, 20, 350})
    ->Args({5, SCRIPTS, 20, 350})
    ->Args({1, COVERAGE, 20, 350})
    ->Args({5, COVERAGE, 20, 350})
    ->Args({5, COVERAGE, 1, 16})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace
} // namespace merovan
