// Writes the settings record in its stored notation.
#include "config/config.h"
#include "platform/base/utf8.h"

#include <boost/uuid/uuid_io.hpp>
#include <fmt/format.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace merovan {
namespace {

constexpr char32_t REPLACEMENT = U'\uFFFD';

// Whether a character is written as "\u{hex}": it extends a grapheme
// (combining marks and the like) or is not printable.
bool needs_unicode_escape(char32_t c) {
    const auto cp = static_cast<UChar32>(c);
    if (u_hasBinaryProperty(cp, UCHAR_GRAPHEME_EXTEND) != 0) {
        return true;
    }
    switch (u_charType(cp)) {
    case U_CONTROL_CHAR:        // Cc
    case U_FORMAT_CHAR:         // Cf
    case U_SURROGATE:           // Cs
    case U_PRIVATE_USE_CHAR:    // Co
    case U_UNASSIGNED:          // Cn
    case U_LINE_SEPARATOR:      // Zl
    case U_PARAGRAPH_SEPARATOR: // Zp
        return true;
    case U_SPACE_SEPARATOR: // Zs
        return c != U' ';
    default:
        return false;
    }
}

// Calls f with each character of UTF-8 text; a malformed byte sequence counts
// as U+FFFD, so what is written is always well-formed.
template <class F>
void for_each_char(std::string_view text, F&& f) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t i = 0;
    while (i < length) {
        UChar32 c = 0;
        U8_NEXT(s, i, length, c);
        f(c < 0 ? REPLACEMENT : static_cast<char32_t>(c));
    }
}

void append_text(std::string& out, std::string_view text) {
    out += '"';
    for_each_char(text, [&out](char32_t c) {
        switch (c) {
        case U'\0':
            out += "\\0";
            return;
        case U'\t':
            out += "\\t";
            return;
        case U'\r':
            out += "\\r";
            return;
        case U'\n':
            out += "\\n";
            return;
        case U'\\':
        case U'"':
        case U'\'':
            out += '\\';
            out += static_cast<char>(c);
            return;
        default:
            break;
        }
        if (needs_unicode_escape(c)) {
            fmt::format_to(std::back_inserter(out), "\\u{{{:x}}}", static_cast<std::uint32_t>(c));
        } else {
            append_utf8(out, c);
        }
    });
    out += '"';
}

void append_icon(std::string& out, char32_t icon) {
    out += '\'';
    if (icon == U'\'' || icon == U'\\') {
        out += '\\';
    }
    append_utf8(out, icon);
    out += '\'';
}

void append_search(std::string& out, const SavedSearch& s) {
    out += "(id:";
    append_text(out, boost::uuids::to_string(s.id)); // lower-case, hyphenated
    out += ",name:";
    append_text(out, s.name);
    out += ",query:";
    append_text(out, s.query ? query_pattern(s.query) : std::string{});
    fmt::format_to(std::back_inserter(out), ",color:(({},{},{},{})),icon:", s.color.r, s.color.g,
                   s.color.b, s.color.a);
    append_icon(out, s.icon);
    out += ",default:";
    out += s.default_ ? "true" : "false";
    out += ')';
}

} // namespace

std::string write_config(const AppConfig& config) {
    std::string out = "(saved_searches:[";
    bool first = true;
    for (const auto& search : config.saved_searches) {
        if (!first) {
            out += ',';
        }
        first = false;
        append_search(out, search);
    }
    out += "],context:";
    if (config.context) {
        out += "Some(";
        append_text(out, *config.context);
        out += ')';
    } else {
        out += "None";
    }
    out += ",suppress_version_check:";
    if (config.suppress_version_check) {
        out += "Some([";
        first = true;
        for (const auto& version : *config.suppress_version_check) {
            if (!first) {
                out += ',';
            }
            first = false;
            append_text(out, version);
        }
        out += "])";
    } else {
        out += "None";
    }
    out += ",theme:";
    out += theme_name(config.theme);
    out += ')';
    return out;
}

} // namespace merovan
