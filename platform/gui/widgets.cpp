/*
 * Draws the program's widgets on top of ImGui: labels and buttons whose text passes through tx(),
 * a spinner, RichText lines mixing fonts and colours, links, menus, and text fields that edit the
 * field form of their text. RichText is laid out afresh by lay_out in each size() and draw() call,
 * so measuring and drawing use the same fonts and extents. The text fields wrap ImGui's InputText
 * calls in edit_field_form, which converts the string with the current context's FieldCodes before
 * the edit and back after it, and they install type_wide_char, which inserts the frame's typed
 * character above U+FFFF as its code.
 */
#include "platform/gui/widgets.h"

#include "platform/base/utf8.h"
#include "platform/gui/context.h"
#include "platform/gui/text.h"

#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace merovan::gui {

void spinner(float size) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) {
        return;
    }
    // A size of zero or less means one text line high.
    if (size <= 0.0f) {
        size = ImGui::GetTextLineHeight();
    }
    const ImVec2 pos = window->DC.CursorPos;
    const ImRect bb(pos, ImVec2(pos.x + size, pos.y + size));
    // The space is reserved in the layout even when the item is clipped; only a visible spinner
    // asks for frames below, so one scrolled out of view does not keep the window redrawing.
    ImGui::ItemSize(bb);
    if (!ImGui::ItemAdd(bb, 0)) {
        return;
    }
    Context::current().request_repaint();
    // For size 16 the radius is 7 around a centre 8 in, and the stroke is max(1, 16 / 8) = 2 wide.
    const float radius = size * 0.5f - 1.0f;
    const ImVec2 center(pos.x + size * 0.5f, pos.y + size * 0.5f);
    const auto t = static_cast<float>(ImGui::GetTime());
    // The arc's start turns at 6 radians per second and covers three quarters of a circle; the
    // repaint request above keeps it moving.
    const float start = t * 6.0f;
    const float sweep = IM_PI * 1.5f;
    ImDrawList* dl = window->DrawList;
    dl->PathClear();
    dl->PathArcTo(center, radius, start, start + sweep, 24);
    const Visuals& v = Context::current().visuals();
    dl->PathStroke(ImGui::GetColorU32(v.widgets.inactive.fg_stroke.color), 0,
                   std::max(1.0f, size / 8.0f));
}

namespace {

// Moves the cursor so that an item of `size` sits in the middle of the free space.
void center_next(ImVec2 size, bool vertically) {
    // The max(0, …) keeps an item that does not fit from moving left or up: with 300 free and an
    // item 100 wide, the cursor moves 100 to the right.
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    ImVec2 cursor = ImGui::GetCursorPos();
    cursor.x += std::max(0.0f, (avail.x - size.x) * 0.5f);
    if (vertically) {
        cursor.y += std::max(0.0f, (avail.y - size.y) * 0.5f);
    }
    ImGui::SetCursorPos(cursor);
}

} // namespace

void centered_spinner() {
    const float size = ImGui::GetTextLineHeight() * 2.0f;
    center_next(ImVec2(size, size), true);
    spinner(size);
}

void centered_label(std::string_view text, TextStyle style) {
    const FontScope font(style);
    // Measured and drawn from the same drawable pointer, under the font of the scope.
    const char* s = tx(text);
    center_next(ImGui::CalcTextSize(s), true);
    ImGui::TextUnformatted(s);
}

void centered_line(std::string_view text, TextStyle style) {
    const FontScope font(style);
    const char* s = tx(text);
    center_next(ImGui::CalcTextSize(s), false);
    ImGui::TextUnformatted(s);
}

void heading(std::string_view text) {
    label(text, TextStyle::Heading);
}

void label(std::string_view text, TextStyle style) {
    const FontScope font(style);
    ImGui::TextUnformatted(tx(text));
}

bool selectable_label(bool selected, std::string_view label) {
    const char* s = tx(label);
    // The last argument hides everything from "##" on, so the selectable is as wide as the shown
    // part of its label.
    const ImVec2 size = ImGui::CalcTextSize(s, nullptr, true);
    return ImGui::Selectable(s, selected, 0, size);
}

// A selected button is drawn with the selection's fill, border colour and border width; the two
// colours and one variable pushed are popped in the same counts after the button.
bool toggle_button(std::string_view label, bool selected) {
    if (!selected) {
        return ImGui::Button(tx(label));
    }
    const Visuals& v = Context::current().visuals();
    ImGui::PushStyleColor(ImGuiCol_Button, v.selection.bg_fill);
    ImGui::PushStyleColor(ImGuiCol_Border, v.selection.stroke.color);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, v.selection.stroke.width);
    const bool clicked = ImGui::Button(tx(label));
    ImGui::PopStyleVar();
    ImGui::PopStyleColor(2);
    return clicked;
}

// Returns the text itself so that calls can be chained.
RichText& RichText::add(std::string text, FontId font, Color color, float leading_space) {
    sections.push_back(TextSection{std::move(text), leading_space, font, color});
    return *this;
}

namespace {

// A section ready to draw: its font, its size in points, its ascent at that size, its measured
// extent and its drawable text.
struct LaidOutSection {
    ImFont* font;
    float size;
    float ascent;
    ImVec2 extent;
    std::string drawable;
};

std::vector<LaidOutSection> lay_out(const RichText& text) {
    std::vector<LaidOutSection> out;
    Context& ctx = Context::current();
    for (const TextSection& s : text.sections) {
        float scale = 1.0f;
        ImFont* font = ctx.font(s.font, &scale);
        // Falls back to the current font when the context has none for the section's family and
        // size.
        if (!font) {
            font = ImGui::GetFont();
        }
        // The ascent is scaled from the font's baked size to the section's size: an ascent of 13
        // in a font baked at 16, drawn at 20, gives 16.25.
        LaidOutSection l{font,
                         s.font.size,
                         font->Ascent * s.font.size / font->FontSize,
                         {},
                         to_drawable(s.text)};
        l.extent = font->CalcTextSizeA(l.size, FLT_MAX, 0.0f, l.drawable.c_str());
        out.push_back(std::move(l));
    }
    return out;
}

} // namespace

// Width adds each section's leading space and width; height is the tallest ascent plus the deepest
// part below the baseline, as draw() puts every section on one baseline. Sections with ascent 10
// and height 14 and with ascent 16 and height 20 give 16 + max(4, 4) = 20. Negative leading spaces
// can only shrink the width down to zero.
ImVec2 RichText::size() const {
    float width = 0.0f;
    float ascent = 0.0f;
    float below = 0.0f;
    const auto laid = lay_out(*this);
    for (std::size_t i = 0; i < laid.size(); ++i) {
        width += sections[i].leading_space + laid[i].extent.x;
        ascent = std::max(ascent, laid[i].ascent);
        below = std::max(below, laid[i].extent.y - laid[i].ascent);
    }
    return ImVec2(std::max(0.0f, width), ascent + below);
}

void RichText::draw(ImDrawList& list, ImVec2 pos) const {
    const auto laid = lay_out(*this);
    float ascent = 0.0f;
    for (const auto& l : laid) {
        ascent = std::max(ascent, l.ascent);
    }
    float x = pos.x;
    for (std::size_t i = 0; i < laid.size(); ++i) {
        x += sections[i].leading_space;
        const auto& l = laid[i];
        // One baseline for every section, whatever its size.
        list.AddText(l.font, l.size, ImVec2(std::floor(x), std::floor(pos.y + ascent - l.ascent)),
                     ImGui::GetColorU32(sections[i].color), l.drawable.c_str());
        // The next section starts at this one's right edge, plus its own leading space.
        x += l.extent.x;
    }
}

// Reserves the text's measured size as one item and draws it only when ImGui accepts the item, so
// clipped text costs no drawing.
void rich_label(const RichText& text) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) {
        return;
    }
    const ImVec2 size = text.size();
    const ImVec2 pos = window->DC.CursorPos;
    const ImRect bb(pos, ImVec2(pos.x + size.x, pos.y + size.y));
    ImGui::ItemSize(bb);
    if (ImGui::ItemAdd(bb, 0)) {
        text.draw(*window->DrawList, pos);
    }
}

// The "##" label gives the selectable an id and no visible text; the position is read before the
// call moves the cursor, and the text is drawn afterwards so it lies over the selectable's
// highlight.
bool selectable_rich(std::string_view id, bool selected, const RichText& text) {
    const ImVec2 size = text.size();
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    const std::string label = "##" + std::string(id);
    const bool clicked = ImGui::Selectable(label.c_str(), selected, 0, size);
    if (ImGui::IsItemVisible()) {
        text.draw(*ImGui::GetWindowDrawList(), pos);
    }
    return clicked;
}

// The button is the text's size plus FramePadding on each side, and the text is drawn inset by
// that padding.
bool rich_button(std::string_view id, const RichText& text) {
    const ImVec2 size = text.size();
    const ImVec2 pad = ImGui::GetStyle().FramePadding;
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    const std::string label = "##" + std::string(id);
    const bool clicked =
        ImGui::Button(label.c_str(), ImVec2(size.x + pad.x * 2, size.y + pad.y * 2));
    if (ImGui::IsItemVisible()) {
        text.draw(*ImGui::GetWindowDrawList(), ImVec2(pos.x + pad.x, pos.y + pad.y));
    }
    return clicked;
}

bool link(std::string_view text) {
    const Visuals& v = Context::current().visuals();
    const char* s = tx(text);
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    const ImVec2 size = ImGui::CalcTextSize(s);
    const std::string id = "##link" + std::string(text);
    // A button at least 1 × 1 keeps an empty link a valid item.
    const bool clicked =
        ImGui::InvisibleButton(id.c_str(), ImVec2(std::max(size.x, 1.0f), std::max(size.y, 1.0f)));
    const bool hovered = ImGui::IsItemHovered();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImU32 col = ImGui::GetColorU32(v.hyperlink_color);
    dl->AddText(pos, col, s);
    if (hovered) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        // The underline runs one point above the bottom of the text, only while hovered, together
        // with the hand cursor.
        dl->AddLine(ImVec2(pos.x, pos.y + size.y - 1), ImVec2(pos.x + size.x, pos.y + size.y - 1),
                    col);
    }
    return clicked;
}

namespace {

// The focused field's callback in every frame: types the frame's character
// above U+FFFF (which ImGui's own typing drops) as its field code, over the
// selection as typing does.
int type_wide_char(ImGuiInputTextCallbackData* data) {
    // The field's callback may also be called for events that the caller's flags ask for; only the
    // every-frame event does anything here.
    if (data->EventFlag != ImGuiInputTextFlags_CallbackAlways) {
        return 0;
    }
    Context& ctx = Context::current();
    // The character is taken from the input even when the field is read-only, and is then dropped.
    const std::optional<char32_t> typed = ctx.input().take_wide_char();
    if (!typed || (data->Flags & ImGuiInputTextFlags_ReadOnly) != 0) {
        return 0;
    }
    // Typing replaces the selection: with SelectionStart 7 and SelectionEnd 3, four bytes are
    // deleted from 3 and the cursor goes to 3.
    if (data->HasSelection()) {
        const int from = std::min(data->SelectionStart, data->SelectionEnd);
        data->DeleteChars(from, std::abs(data->SelectionEnd - data->SelectionStart));
        data->CursorPos = from;
    }
    std::string code;
    // Gives the character its field code, handing out a new one the first time it is met, as UTF-8
    // bytes.
    append_utf8(code, ctx.field_codes().to_field(*typed));
    data->InsertChars(data->CursorPos, code.data(), code.data() + code.size());
    // Leaves no selection, just as after ordinary typing.
    data->SelectionStart = data->SelectionEnd = data->CursorPos;
    return 0;
}

// Runs the ImGui field `edit` over the field form of `text` and takes the
// edited text back from it; gives what `edit` gave.
template <class Edit>
bool edit_field_form(std::string& text, Edit&& edit) {
    FieldCodes& codes = Context::current().field_codes();
    // Text that needs no codes is its own field form, so it is edited in place; only a code that
    // typing or pasting brought in is turned back afterwards.
    if (!FieldCodes::needs_codes(text)) {
        // The text is its own field form: no copy of it in every frame.
        const bool changed = edit(text);
        if (changed && FieldCodes::needs_codes(text)) {
            text = codes.from_field(text); // a typed or pasted character's code
        }
        return changed;
    }
    // Otherwise a converted copy is edited, and the text is written back only when the field
    // reports a change.
    std::string field = codes.to_field(text);
    const bool changed = edit(field);
    if (changed) {
        text = codes.from_field(field);
    }
    return changed;
}

} // namespace

// Every field installs type_wide_char as an every-frame callback, whatever flags the caller
// passes.
constexpr ImGuiInputTextFlags FIELD_FLAGS = ImGuiInputTextFlags_CallbackAlways;

bool input_text(const char* label, std::string& text, ImGuiInputTextFlags flags) {
    return edit_field_form(text, [&](std::string& field) {
        return ImGui::InputText(label, &field, flags | FIELD_FLAGS, type_wide_char);
    });
}

bool input_text_with_hint(const char* label, const char* hint, std::string& text,
                          ImGuiInputTextFlags flags) {
    return edit_field_form(text, [&](std::string& field) {
        // The hint is drawn through tx(); the label is passed unchanged.
        return ImGui::InputTextWithHint(label, tx(hint), &field, flags | FIELD_FLAGS,
                                        type_wide_char);
    });
}

bool input_text_multiline(const char* label, std::string& text, ImVec2 size,
                          ImGuiInputTextFlags flags) {
    return edit_field_form(text, [&](std::string& field) {
        return ImGui::InputTextMultiline(label, &field, size, flags | FIELD_FLAGS, type_wide_char);
    });
}

void hover_tooltip(std::string_view text) {
    if (ImGui::IsItemHovered()) {
        // The text goes in as a "%s" argument, so a "%" in it is shown rather than read as a
        // format.
        ImGui::SetTooltip("%s", tx(text));
    }
}

// The menu's window padding comes from the style's menu margin; it is pushed only around
// BeginMenu, which begins the menu's window, and popped whether the menu opened or not.
bool begin_menu(std::string_view label) {
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding,
                        Context::current().style().spacing.menu_margin);
    const bool open = ImGui::BeginMenu(tx(label));
    ImGui::PopStyleVar();
    return open;
}

// Following ImGui's rule, call only after begin_menu returned true.
void end_menu() {
    ImGui::EndMenu();
}

} // namespace merovan::gui
