/*
 * Runs ImGui frames through the owned Context, feeds synthetic input into the context's input
 * queue, and after each frame rebuilds the list of drawn text from the frame's draw data. Text is
 * recovered by matching each textured quad's texture corners against an index of the font atlas's
 * glyphs, keyed by each glyph's top-left texture coordinate. The index is rebuilt after any frame
 * that follows a font rebuild, because the glyph texture coordinates change then. texts_ is
 * replaced on every frame, so a DrawnText pointer from find_text is valid only until the next
 * frame.
 */
#include "platform/gui/testing/headless_frame.h"

#include "platform/base/utf8.h"
#include "platform/gui/text.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <thread>

namespace merovan::gui::test {

HeadlessFrame::HeadlessFrame(ImVec2 display_size) : display_size_(display_size) {
    // A font rebuild only marks the index stale; frame_after re-indexes after the frame ends and
    // before reading its text.
    ctx_.set_fonts_rebuilt_hook([this] { glyphs_stale_ = true; });
    // A mouse that starts outside the window, as a real one does.
    ImGui::SetCurrentContext(ctx_.imgui());
    ImGui::GetIO().MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
    // Draw lists may pass 65,536 vertices, as with the window's OpenGL 3.3
    // renderer; the text read-back follows each command's vertex offset.
    ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
}

HeadlessFrame::~HeadlessFrame() = default;

void HeadlessFrame::frame(const std::function<void()>& draw) {
    frame_after(time_step_, draw);
}

void HeadlessFrame::frame_after(double seconds, const std::function<void()>& draw) {
    ctx_.begin_frame(display_size_, seconds);
    if (draw) {
        draw();
    }
    const ImDrawData* data = ctx_.end_frame();
    ++frames_;
    // The index must match the atlas this frame was drawn with, or lookups by texture coordinate
    // would miss or hit the wrong glyph.
    if (glyphs_stale_) {
        index_glyphs();
    }
    record_text(*data);
}

void HeadlessFrame::frames(int n, const std::function<void()>& draw) {
    for (int i = 0; i < n; ++i) {
        frame(draw);
    }
}

int HeadlessFrame::settle(const std::function<void()>& draw, int max_frames) {
    int n = 0;
    while (n < max_frames) {
        // The queue is checked before the frame, so the loop ends after the first frame that began
        // with nothing waiting: if the input is used up by frame 2, frame 3 starts empty and
        // settle returns 3.
        const bool waiting = !ctx_.input_queue().empty();
        frame(draw);
        ++n;
        if (!waiting) {
            break;
        }
    }
    return n;
}

HeadlessFrame::LoopEnd HeadlessFrame::run_loop(const std::function<bool()>& step, int max_frames,
                                               std::chrono::milliseconds wait) {
    LoopEnd end;
    while (end.frames < max_frames) {
        double step_seconds = time_step_;
        // With no frame wanted now, a delayed repaint moves the simulated clock straight to its
        // moment, but never by less than one time step (due 0.5 s gives a 0.5 s step). Otherwise
        // real time is polled every 2 ms for a repaint signal; with wait 0 the signal is checked
        // once and the loop ends idle.
        if (!ctx_.take_frame_wanted(time_step_)) {
            if (const std::optional<double> due = ctx_.repaint_due()) {
                step_seconds = std::max(*due, time_step_);
            } else {
                const auto deadline = std::chrono::steady_clock::now() + wait;
                while (!ctx_.repaint_signal()->pending() &&
                       std::chrono::steady_clock::now() < deadline) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
                if (!ctx_.repaint_signal()->pending()) {
                    end.idle = true;
                    return end;
                }
                // No frame is drawn or counted here; the next pass asks again whether a frame is
                // wanted.
                continue;
            }
        }
        bool close = false;
        // The frame is finished and its text recorded before a close request ends the loop.
        frame_after(step_seconds, [&] { close = step(); });
        ++end.frames;
        if (close) {
            end.closed = true;
            return end;
        }
    }
    return end;
}

void HeadlessFrame::move_mouse(ImVec2 pos) {
    ctx_.input_queue().push(MouseMoveEvent{pos.x, pos.y});
}

void HeadlessFrame::mouse_down(int button) {
    ctx_.input_queue().push(MouseButtonEvent{button, true});
}

void HeadlessFrame::mouse_up(int button) {
    ctx_.input_queue().push(MouseButtonEvent{button, false});
}

void HeadlessFrame::click(ImVec2 pos, int button) {
    move_mouse(pos);
    mouse_down(button);
    mouse_up(button);
}

void HeadlessFrame::double_click(ImVec2 pos) {
    click(pos);
    // The second press and release reuse the position from click, with no move between them.
    mouse_down(0);
    mouse_up(0);
}

void HeadlessFrame::drag(ImVec2 from, ImVec2 to, int steps) {
    move_mouse(from);
    mouse_down(0);
    // A step count below 1 becomes 1. From (0,0) to (100,0) in 4 steps moves to x = 25, 50, 75 and
    // 100, so the last move lands exactly on `to`.
    steps = steps < 1 ? 1 : steps;
    for (int i = 1; i <= steps; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(steps);
        move_mouse(ImVec2(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t));
    }
    mouse_up(0);
}

void HeadlessFrame::mouse_leave() {
    move_mouse(ImVec2(-FLT_MAX, -FLT_MAX));
}

void HeadlessFrame::scroll(float dy, float dx) {
    ctx_.input_queue().push(WheelEvent{dx, dy});
}

void HeadlessFrame::key(Key key, Modifiers modifiers) {
    InputQueue& q = ctx_.input_queue();
    Modifiers held{};
    // Each modifier event carries the modifiers held at that moment; for Ctrl+Shift, LeftCtrl goes
    // down with none held and LeftShift with Ctrl held. Releases run in reverse order, and each
    // release still reports its own flag as held.
    const auto modifier = [&](bool on, Key k, bool Modifiers::*flag, bool down) {
        if (on) {
            q.push(KeyEvent{k, down, false, held});
            held.*flag = down;
        }
    };
    modifier(modifiers.ctrl, Key::LeftCtrl, &Modifiers::ctrl, true);
    modifier(modifiers.alt, Key::LeftAlt, &Modifiers::alt, true);
    modifier(modifiers.shift, Key::LeftShift, &Modifiers::shift, true);
    q.push(KeyEvent{key, true, false, modifiers});
    q.push(KeyEvent{key, false, false, modifiers});
    modifier(modifiers.shift, Key::LeftShift, &Modifiers::shift, false);
    modifier(modifiers.alt, Key::LeftAlt, &Modifiers::alt, false);
    modifier(modifiers.ctrl, Key::LeftCtrl, &Modifiers::ctrl, false);
}

void HeadlessFrame::type(std::string_view utf8) {
    ctx_.input_queue().push_text(utf8);
}

// The pointer points into texts_, which the next frame replaces.
const DrawnText* HeadlessFrame::find_text(std::string_view text) const {
    for (const DrawnText& t : texts_) {
        if (t.text == text) {
            return &t;
        }
    }
    return nullptr;
}

const DrawnText* HeadlessFrame::find_text_containing(std::string_view text) const {
    for (const DrawnText& t : texts_) {
        if (t.text.find(text) != std::string::npos) {
            return &t;
        }
    }
    return nullptr;
}

std::string HeadlessFrame::all_text() const {
    std::string out;
    for (const DrawnText& t : texts_) {
        out += t.text;
        out += '\n';
    }
    return out;
}

ImGuiWindow* HeadlessFrame::window(std::string_view name) const {
    // FindWindowByName searches the current ImGui context, so this context is made current first.
    ImGui::SetCurrentContext(ctx_.imgui());
    return ImGui::FindWindowByName(std::string(name).c_str());
}

void HeadlessFrame::index_glyphs() {
    glyphs_.clear();
    const ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    for (const ImFont* font : atlas.Fonts) {
        for (const ImFontGlyph& g : font->Glyphs) {
            // Stand-ins for characters the atlas lacks (texture coordinates
            // of one point, see platform/gui/fonts.h) are not text that was drawn.
            const bool stand_in = g.U0 == g.U1 && g.V0 == g.V1;
            if (g.Visible && !stand_in) {
                // When two glyphs share a top-left texture coordinate, emplace keeps the first
                // one.
                glyphs_.emplace(std::pair{g.U0, g.V0}, GlyphRef{font, &g});
            }
        }
    }
    glyphs_stale_ = false;
}

namespace {} // namespace

// Glyph quads are two triangles (b, b+1, b+2), (b, b+2, b+3) whose corners
// carry a glyph's texture corners; from the glyph's own offsets each quad
// gives back the pen position, so consecutive glyphs of one AddText call line
// up exactly, and a gap of whole space advances is a run of spaces.
void HeadlessFrame::record_text(const ImDrawData& data) {
    texts_.clear();
    struct Pen {
        const ImFont* font = nullptr;
        float x = 0, y = 0, scale = 0, advance = 0;
    } last;
    bool open = false;
    std::string current;

    // A run's text is converted back from the drawable private-use codes only when the run ends.
    const auto close = [&] {
        if (open) {
            texts_.back().text = from_drawable(current);
        }
        open = false;
        current.clear();
    };

    // Filled shapes take the atlas's white pixel; glyphs never start there.
    const ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;
    for (int l = 0; l < data.CmdListsCount; ++l) {
        const ImDrawList& list = *data.CmdLists[l];
        // Runs never span draw lists.
        close();
        for (const ImDrawCmd& cmd : list.CmdBuffer) {
            // A callback command draws no vertices of its own.
            if (cmd.UserCallback) {
                continue;
            }
            const unsigned end = cmd.IdxOffset + cmd.ElemCount;
            // Six indices are read only when all of them lie within this command. A non-quad
            // advances by one triangle (3 indices) so the scan can realign on a later quad.
            for (unsigned i = cmd.IdxOffset; i + 6 <= end;) {
                const ImDrawIdx* idx = &list.IdxBuffer[static_cast<int>(i)];
                const unsigned b = idx[0];
                const bool quad = idx[1] == b + 1 && idx[2] == b + 2 && idx[3] == b &&
                                  idx[4] == b + 2 && idx[5] == b + 3;
                if (!quad) {
                    i += 3;
                    continue;
                }
                const ImDrawVert& v0 = list.VtxBuffer[static_cast<int>(cmd.VtxOffset + b)];
                const ImDrawVert& v2 = list.VtxBuffer[static_cast<int>(cmd.VtxOffset + b + 2)];
                if (v0.uv.x == white.x && v0.uv.y == white.y) {
                    i += 6; // a filled rectangle, no glyph
                    continue;
                }
                const auto found = glyphs_.find(std::pair{v0.uv.x, v0.uv.y});
                // The bottom-right texture corner must match too, which rejects a quad that only
                // shares a glyph's top-left coordinate.
                if (found == glyphs_.end() || found->second.glyph->U1 != v2.uv.x ||
                    found->second.glyph->V1 != v2.uv.y) {
                    i += 3;
                    continue;
                }
                i += 6;
                const ImFontGlyph& g = *found->second.glyph;
                const ImFont* font = found->second.font;
                const float gh = g.Y1 - g.Y0;
                const float gw = g.X1 - g.X0;
                // The scale is the drawn height over the glyph's height: a glyph with Y0 = 2 and
                // Y1 = 14 drawn 18 points tall gives 1.5. A glyph with no height falls back to its
                // width, and one with neither uses 1.
                const float scale =
                    gh > 0 ? (v2.pos.y - v0.pos.y) / gh : (gw > 0 ? (v2.pos.x - v0.pos.x) / gw : 1);
                // Subtracting the scaled glyph offset gives back the pen position at which the
                // glyph was placed.
                const float pen_x = v0.pos.x - g.X0 * scale;
                const float pen_y = v0.pos.y - g.Y0 * scale;
                bool joined = false;
                // A glyph joins the open run only with the same font, the same baseline within
                // 0.01 and the same scale. A gap under half a point means it directly follows. A
                // gap of 1 to 8 whole space advances, within 5%, inserts that many spaces: with a
                // space advance of 7, a gap of 14.02 gives k = 2.003 and two spaces, while a gap
                // of 10 (k = 1.43) starts a new run.
                if (open && font == last.font && std::fabs(pen_y - last.y) < 0.01f &&
                    std::fabs(scale - last.scale) < 1e-3f) {
                    const float gap = pen_x - (last.x + last.advance);
                    const ImFontGlyph* space = font->FindGlyphNoFallback(' ');
                    const float space_adv = space ? space->AdvanceX * scale : 0.0f;
                    if (std::fabs(gap) < 0.5f) {
                        joined = true;
                    } else if (gap > 0 && space_adv > 0) {
                        const float k = gap / space_adv;
                        const float whole = std::round(k);
                        if (whole >= 1 && whole <= 8 && std::fabs(k - whole) < 0.05f) {
                            current.append(static_cast<std::size_t>(whole), ' ');
                            joined = true;
                        }
                    }
                }
                const float size = font->FontSize * scale;
                if (!joined) {
                    close();
                    // A new run starts at the pen position and takes its colour and size from its
                    // first glyph.
                    texts_.push_back(DrawnText{{}, ImVec2(pen_x, pen_y), {}, v0.col, size});
                    open = true;
                }
                append_utf8(current, g.Codepoint);
                last = Pen{font, pen_x, pen_y, scale, g.AdvanceX * scale};
                DrawnText& t = texts_.back();
                // The box grows to the end of each glyph's advance, and its height is one scaled
                // font size below the pen.
                t.max = ImVec2(pen_x + g.AdvanceX * scale, pen_y + font->FontSize * scale);
            }
        }
    }
    // Ends the last run of the frame.
    close();
}

} // namespace merovan::gui::test
