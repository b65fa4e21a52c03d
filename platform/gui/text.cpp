#include "platform/gui/text.h"

#include "platform/base/utf8.h"
#include "platform/gui/context.h"

#include <imgui.h>

#include <array>
#include <cstring>

namespace merovan::gui {

namespace {

// The emoji icons of the views, and a few neighbours of the same kind.
constexpr std::array<char32_t, 8> ASTRAL = {
    U'\U0001F4CA', // 📊 bar chart
    U'\U0001F4BE', // 💾 floppy disk
    U'\U0001F50E', // 🔎 magnifier, right
    U'\U0001F503', // 🔃 clockwise arrows
    U'\U0001F5C4', // 🗄 file cabinet
    U'\U0001F50D', // 🔍 magnifier, left
    U'\U0001F4CB', // 📋 clipboard
    U'\U0001F5D1', // 🗑 waste basket
};

// The icons of the views: these below U+10000 and the ones above.
constexpr std::array<char32_t, 9 + ASTRAL.size()> ICONS = {
    U'\u23FA', // ⏺ record (search marker)
    U'\u2B07', // ⬇ down arrow
    U'\u2795', // ➕ plus
    U'\u2699', // ⚙ gear
    U'\u2934', // ⤴ arrow up
    U'\u274C', // ❌ cross
    U'\u2714', // ✔ check
    U'\u26ED', // ⛭ gear without hub
    U'\u2630', // ☰ trigram
    ASTRAL[0], ASTRAL[1], ASTRAL[2], ASTRAL[3], ASTRAL[4], ASTRAL[5], ASTRAL[6], ASTRAL[7],
};

// Decodes one well-formed sequence of `len` bytes at s[i]; false when it is not one.
bool decode(std::string_view s, std::size_t i, std::size_t len, char32_t& cp) {
    if (i + len > s.size()) {
        return false;
    }
    const auto lead = static_cast<unsigned char>(s[i]);
    cp = len == 4 ? (lead & 0x07u) : len == 3 ? (lead & 0x0Fu) : (lead & 0x1Fu);
    for (std::size_t k = 1; k < len; ++k) {
        const auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0u) != 0x80u) {
            return false;
        }
        cp = (cp << 6) | (c & 0x3Fu);
    }
    return true;
}

// The length of the well-formed sequence of 2 to 4 bytes at s[i], with its
// code point in `cp`; 0 for a single byte (ASCII, or one that starts no
// well-formed sequence: overlong forms and surrogates are none).
std::size_t sequence_at(std::string_view s, std::size_t i, char32_t& cp) {
    const auto lead = static_cast<unsigned char>(s[i]);
    const std::size_t len = lead >= 0xF0 && lead <= 0xF4   ? 4
                            : lead >= 0xE0 && lead <= 0xEF ? 3
                            : lead >= 0xC2 && lead <= 0xDF ? 2
                                                           : 0;
    if (len == 0 || !decode(s, i, len, cp)) {
        return 0;
    }
    const bool well_formed = len == 2   ? true
                             : len == 3 ? cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF)
                                        : cp >= 0x10000 && cp <= 0x10FFFF;
    return well_formed ? len : 0;
}

// Whether a character in the private-use code points of the icons.
bool is_icon_code(char32_t c) {
    return c >= ASTRAL_BASE && c < ASTRAL_BASE + ASTRAL.size();
}

// Whether a character in the codes a FieldCodes hands out.
bool is_field_code(char32_t c) {
    return c >= FieldCodes::FIRST_CODE && c < FieldCodes::FIRST_CODE + FieldCodes::CODE_COUNT;
}

} // namespace

std::span<const char32_t> astral_glyphs() {
    return ASTRAL;
}

std::span<const char32_t> icon_characters() {
    return ICONS;
}

std::optional<char32_t> private_use_for(char32_t astral) {
    for (std::size_t i = 0; i < ASTRAL.size(); ++i) {
        if (ASTRAL[i] == astral) {
            return ASTRAL_BASE + static_cast<char32_t>(i);
        }
    }
    return std::nullopt;
}

std::optional<char32_t> astral_for_private_use(char32_t private_use) {
    if (private_use >= ASTRAL_BASE && private_use < ASTRAL_BASE + ASTRAL.size()) {
        return ASTRAL[private_use - ASTRAL_BASE];
    }
    return std::nullopt;
}

bool has_astral(std::string_view utf8) {
    for (char c : utf8) {
        if (static_cast<unsigned char>(c) >= 0xF0) {
            return true;
        }
    }
    return false;
}

std::string to_drawable(std::string_view utf8) {
    if (!has_astral(utf8)) {
        return std::string(utf8);
    }
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        char32_t cp = 0;
        if (c >= 0xF0 && c <= 0xF4 && decode(utf8, i, 4, cp)) {
            append_utf8(out, private_use_for(cp).value_or(U'\uFFFD'));
            i += 4;
        } else {
            out += utf8[i]; // everything else passes as it is
            ++i;
        }
    }
    return out;
}

std::string from_drawable(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        char32_t cp = 0;
        if ((c & 0xF0u) == 0xE0u && decode(utf8, i, 3, cp)) {
            if (const auto astral = astral_for_private_use(cp)) {
                append_utf8(out, *astral);
                i += 3;
                continue;
            }
        }
        out += utf8[i];
        ++i;
    }
    return out;
}

std::string window_name(std::string_view title, std::string_view id) {
    const std::string drawable = to_drawable(title);
    std::string name;
    name.reserve(drawable.size() + id.size() + 3);
    for (std::size_t i = 0; i < drawable.size(); ++i) {
        name += drawable[i];
        if (drawable[i] == '#' && (i + 1 == drawable.size() || drawable[i + 1] == '#')) {
            name += '\r';
        }
    }
    name += "###";
    name += id;
    return name;
}

char32_t FieldCodes::to_field(char32_t c) {
    if (c > 0xFFFF) {
        if (const auto icon = private_use_for(c)) {
            return *icon;
        }
    } else if (!is_icon_code(c) && !is_field_code(c)) {
        return c;
    }
    if (const auto found = codes_.find(c); found != codes_.end()) {
        return found->second;
    }
    if (characters_.size() == CODE_COUNT) {
        return U'\uFFFD';
    }
    const char32_t code = FIRST_CODE + static_cast<char32_t>(characters_.size());
    characters_.push_back(c);
    codes_.emplace(c, code);
    return code;
}

std::string FieldCodes::to_field(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t cp = 0;
        if (const std::size_t len = sequence_at(utf8, i, cp); len > 0) {
            append_utf8(out, to_field(cp));
            i += len;
        } else {
            out += utf8[i];
            ++i;
        }
    }
    return out;
}

char32_t FieldCodes::from_field(char32_t c) const {
    if (const auto icon = astral_for_private_use(c)) {
        return *icon;
    }
    if (is_field_code(c) && c - FIRST_CODE < characters_.size()) {
        return characters_[c - FIRST_CODE];
    }
    return c;
}

std::string FieldCodes::from_field(std::string_view field) const {
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size();) {
        char32_t cp = 0;
        if (const std::size_t len = sequence_at(field, i, cp); len > 0) {
            append_utf8(out, from_field(cp));
            i += len;
        } else {
            out += field[i];
            ++i;
        }
    }
    return out;
}

bool FieldCodes::needs_codes(std::string_view utf8) {
    // Lead bytes F0..F4 start the characters above U+FFFF; EE followed by
    // 80..A4 the private-use code points U+E000..U+E93F, which hold the
    // codes and the icons' code points.
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c >= 0xF0 ||
            (c == 0xEE && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) <= 0xA4)) {
            return true;
        }
    }
    return false;
}

const char* tx(const char* utf8) {
    if (!utf8 || !has_astral(utf8)) {
        return utf8;
    }
    return Context::current().keep_for_frame(to_drawable(utf8));
}

const char* tx(const std::string& utf8) {
    if (!has_astral(utf8)) {
        return utf8.c_str();
    }
    return Context::current().keep_for_frame(to_drawable(utf8));
}

const char* tx(std::string_view utf8) {
    return Context::current().keep_for_frame(to_drawable(utf8));
}

FontScope::FontScope(TextStyle style) : FontScope(Context::current().text_style_font(style)) {}

FontScope::FontScope(FontId id) {
    float scale = 1.0f;
    font_ = Context::current().font(id, &scale);
    if (!font_) {
        return;
    }
    // ImGui sizes the current font from its Scale when it is pushed; the
    // previous value goes back before the pop so that an outer scope with the
    // same font gets its own size again.
    saved_scale_ = font_->Scale;
    font_->Scale = scale;
    ImGui::PushFont(font_);
}

FontScope::~FontScope() {
    if (font_) {
        font_->Scale = saved_scale_;
        ImGui::PopFont();
    }
}

} // namespace merovan::gui
