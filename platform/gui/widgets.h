#pragma once
// Small widgets that ImGui lacks, drawn with the current Visuals: a busy
// spinner (which keeps frames coming while it is shown), centred labels,
// selectable labels, toggle buttons shown selected while on, one-line rich
// text made of coloured sections at given sizes (also as a selectable or a
// button), a hyperlink, tooltips and menus with the style's menu margin.
// Labels may hold any characters (see text.h); ImGui ids follow ImGui's
// rules ("label##id").

#include "platform/gui/fonts.h"
#include "platform/gui/visuals.h"

#include <imgui.h>

#include <string>
#include <string_view>
#include <vector>

namespace merovan::gui {

// A spinning arc as high as a text line (or `size` points); asks for the next frame.
void spinner(float size = 0.0f);
// A spinner centred in the space still free in the current window.
void centered_spinner();
// A label centred in the space still free in the current window.
void centered_label(std::string_view text, TextStyle style = TextStyle::Body);
// One label centred horizontally in the free width, then a new line.
void centered_line(std::string_view text, TextStyle style = TextStyle::Body);
// A label in the Heading text style.
void heading(std::string_view text);
// A plain label in a text style.
void label(std::string_view text, TextStyle style = TextStyle::Body);

// A label that can be selected: drawn with the selection fill while
// `selected`; true when clicked with the primary button.
bool selectable_label(bool selected, std::string_view label);
// A button drawn with the selection fill while `selected`; true when clicked.
bool toggle_button(std::string_view label, bool selected);

// One section of rich text: its text after `leading_space` points, in a font
// and a colour. The default format is the 14-point proportional font in grey.
struct TextSection {
    std::string text;
    float leading_space = 0.0f;
    FontId font = DEFAULT_TEXT_FONT;
    Color color = Color(160.0f / 255.0f, 160.0f / 255.0f, 160.0f / 255.0f, 1.0f);
};

// One line of text made of sections, laid out left to right on one baseline.
struct RichText {
    std::vector<TextSection> sections;

    RichText& add(std::string text, FontId font, Color color, float leading_space = 0.0f);
    // The size the line takes (points).
    ImVec2 size() const;
    // Draws the line with its top-left corner at `pos` (screen points), no item.
    void draw(ImDrawList& list, ImVec2 pos) const;
};

// A rich line as a plain label (an item: IsItemHovered() works after it).
void rich_label(const RichText& text);
// A rich line as a selectable (drawn selected while `selected`); true when
// clicked with the primary button. `id` tells selectables of one window apart.
bool selectable_rich(std::string_view id, bool selected, const RichText& text);
// A rich line as a button; true when clicked.
bool rich_button(std::string_view id, const RichText& text);

// A text in the link colour, underlined while hovered, with the hand
// pointer; true when clicked.
bool link(std::string_view text);

// Text fields over a std::string that may hold any character: ImGui edits
// the text's field form (see FieldCodes in text.h), and the edited text is
// taken back from it, so every character survives an edit, also those above
// U+FFFF. Each gives true when the text changed in this frame; the field is
// the last item (IsItemDeactivated() and the like work after it). Every text
// field of the program is one of these.
bool input_text(const char* label, std::string& text, ImGuiInputTextFlags flags = 0);
bool input_text_with_hint(const char* label, const char* hint, std::string& text,
                          ImGuiInputTextFlags flags = 0);
bool input_text_multiline(const char* label, std::string& text, ImVec2 size = ImVec2(0, 0),
                          ImGuiInputTextFlags flags = 0);

// Shows `text` as a tooltip while the last item is hovered.
void hover_tooltip(std::string_view text);

// ImGui::BeginMenu with the style's menu margin; call end_menu() when it
// gives true.
bool begin_menu(std::string_view label);
void end_menu();

} // namespace merovan::gui
