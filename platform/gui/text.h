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
// FontScope draws with a text style or a family at any size until it ends.

#include "platform/gui/fonts.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace merovan::gui {

// The characters above U+FFFF that have glyphs, in a fixed order.
std::span<const char32_t> astral_glyphs();
// The icons the views draw, these above U+FFFF among them: every font atlas
// holds them, at least as high as a capital letter.
std::span<const char32_t> icon_characters();
// The private-use code point under which astral_glyphs()[i] is drawn.
constexpr char32_t kAstralBase = 0xE900;
std::optional<char32_t> private_use_for(char32_t astral);
std::optional<char32_t> astral_for_private_use(char32_t private_use);

// The string re-encoded for ImGui (see above); unchanged when it holds no
// character above U+FFFF.
std::string to_drawable(std::string_view utf8);
// The inverse for the private-use code points of astral_glyphs().
std::string from_drawable(std::string_view utf8);
// Whether the string holds a character above U+FFFF.
bool has_astral(std::string_view utf8);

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
