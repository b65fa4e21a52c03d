#pragma once
// Text at the ImGui boundary. This ImGui carries 16-bit characters, so a
// character above U+FFFF (the emoji icons "📊", "💾", "🔎", "🔃", "🗄" and a
// few more) would arrive as U+FFFD. The code keeps the real characters in its
// strings; tx() re-encodes a string for ImGui, mapping each such character
// to the private-use code point under which the font atlas holds its glyph
// (characters without a glyph become U+FFFD). Every widget of platform/gui
// does this itself; call tx() around text handed to ImGui directly:
//
//   if (ImGui::Button(gui::tx("💾"))) save();
//
// Text that the user edits needs a form that comes back unchanged instead:
// FieldCodes below, which the text fields of widgets.h use.
//
// FontScope draws with a text style or a family at any size until it ends.

#include "platform/gui/fonts.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace merovan::gui {

// The characters above U+FFFF that have glyphs, in a fixed order.
std::span<const char32_t> astral_glyphs();
// The icons the views draw, these above U+FFFF among them: every font atlas
// holds them, at least as high as a capital letter.
std::span<const char32_t> icon_characters();
// The private-use code point under which astral_glyphs()[i] is drawn.
constexpr char32_t ASTRAL_BASE = 0xE900;
std::optional<char32_t> private_use_for(char32_t astral);
std::optional<char32_t> astral_for_private_use(char32_t private_use);

// The string re-encoded for ImGui (see above); unchanged when it holds no
// character above U+FFFF.
std::string to_drawable(std::string_view utf8);
// The inverse for the private-use code points of astral_glyphs().
std::string from_drawable(std::string_view utf8);
// Whether the string holds a character above U+FFFF.
bool has_astral(std::string_view utf8);

// The name of an ImGui window that shows `title` whole, its "#" characters
// included, and takes the window's id from `id` alone. ImGui shows a name up
// to its first "##" and hashes it from its last "###"; so a carriage return,
// which ImGui draws as nothing and measures as no width, follows every "#" of
// the title that another "#" or the id's "###" would follow. The title is in
// its drawable form (to_drawable).
std::string window_name(std::string_view title, std::string_view id);

// Text as ImGui's text fields hold it. A field edits 16-bit characters: the
// text goes into it as UTF-8, but a character above U+FFFF comes out of the
// first edit as U+FFFD. So a field is given the field form of its text, in
// which an icon of astral_glyphs() stands under the private-use code point of
// its glyph (as in to_drawable) and every other character above U+FFFF under
// a private-use code of its own, handed out by a FieldCodes the first time it
// meets the character and kept as long as it lives. The characters that lie
// in these private-use ranges themselves get codes of their own as well, so
// from_field(to_field(s)) == s for every text. Typed characters (widgets.h)
// and pasted text take the same way into a field, copied text the way back
// (Context::set_clipboard).
// Once all CODE_COUNT codes are handed out, further such characters go into
// a field as U+FFFD.
class FieldCodes {
public:
    // The codes handed out: U+E000 .. U+E8FF, below the icons' code points
    // and in no range that a font of the program draws.
    static constexpr char32_t FIRST_CODE = 0xE000;
    static constexpr char32_t CODE_COUNT = 0x900;

    // The field form of one character.
    char32_t to_field(char32_t c);
    // The field form of a text; bytes that are not well-formed UTF-8 pass as
    // they are.
    std::string to_field(std::string_view utf8);
    // The character a field form's character stands for.
    char32_t from_field(char32_t c) const;
    // The text a field form stands for.
    std::string from_field(std::string_view field) const;
    // Whether the field form of `utf8` may differ from it (it holds a
    // character above U+FFFF, or one in the private-use ranges above).
    static bool needs_codes(std::string_view utf8);

private:
    std::unordered_map<char32_t, char32_t> codes_; // character -> its code
    std::vector<char32_t> characters_;             // code - FIRST_CODE -> character
};

// to_drawable() as a C string that stays valid until the next frame starts:
// the argument itself when nothing needs mapping, else a copy kept by the
// current gui::Context.
const char* tx(const char* utf8);
const char* tx(const std::string& utf8);
const char* tx(std::string_view utf8);

// Draws with a font until the scope ends: a text style of the current style,
// or a family at a size in points (any size: the nearest baked font is scaled).
class FontScope {
public:
    explicit FontScope(TextStyle style);
    explicit FontScope(FontId font);
    ~FontScope();
    FontScope(const FontScope&) = delete;
    FontScope& operator=(const FontScope&) = delete;

private:
    ImFont* font_ = nullptr;
    float saved_scale_ = 1.0f;
};

} // namespace merovan::gui
