#include "update/update_check_chars.h"

#include "kube_svc/stream/line_splitter.h"

#include <cstddef>
#include <string>
#include <vector>

namespace merovan {

namespace {

constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";

bool beyond_ascii(char c) {
    return static_cast<unsigned char>(c) >= 0x80;
}

// Whether the reader ends a value that does not begin with a quote or a
// bracket (a number, a date, true) at `c`: whitespace and line breaks, a
// comma, a closing bracket, a comment.
bool ends_bare_value(char c) {
    switch (c) {
    case ' ':
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ',':
    case ']':
    case '}':
    case '#':
        return true;
    default:
        return false;
    }
}

// Whether the TOML reader's whitespace test (toml++ 3.3) is undefined for
// `c`: for these characters it ends in a branch that it marks as unreachable.
bool whitespace_test_undefined(char32_t c) {
    return (c >= 0xA1 && c <= 0x499) || (c >= 0x2C5E && c <= 0x3057 && c != 0x3000) ||
           (c >= 0xFB26 && c <= 0xFEFE);
}

// Whether the TOML reader trims `c` after a line-ending backslash: spaces,
// tabs, line breaks, and the characters beyond ASCII that it takes for spaces.
bool trimmed_after_line_end(char32_t c) {
    switch (c) {
    case ' ':
    case '\t':
    case '\r':
    case '\n':
    case 0xA0:
    case 0x1680:
    case 0x180E:
    case 0x202F:
    case 0x205F:
    case 0x2060:
    case 0x3000:
    case 0xFEFF:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200B;
    }
}

// One character of the text and the number of its bytes.
struct Character {
    char32_t code;
    std::size_t length;
};

// The scan: a position in the text and the line it is on.
class Scan {
public:
    explicit Scan(std::string_view text) : text_(text) {}

    bool done() const { return at_ >= text_.size(); }
    char peek() const { return text_[at_]; }
    // The character at the position; the text is well-formed UTF-8.
    Character character() const {
        const auto byte = [this](std::size_t i) -> char32_t {
            return static_cast<unsigned char>(text_[at_ + i]);
        };
        const char32_t b0 = byte(0);
        if (b0 < 0x80) {
            return {b0, 1};
        }
        if (b0 < 0xE0) {
            return {(b0 & 0x1F) << 6 | (byte(1) & 0x3F), 2};
        }
        if (b0 < 0xF0) {
            return {(b0 & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F), 3};
        }
        return {(b0 & 0x07) << 18 | (byte(1) & 0x3F) << 12 | (byte(2) & 0x3F) << 6 |
                    (byte(3) & 0x3F),
                4};
    }
    bool next_is(std::string_view s) const { return text_.substr(at_, s.size()) == s; }
    // Moves past `n` bytes, counting the line feeds among them.
    void skip(std::size_t n = 1) {
        for (; n > 0 && !done(); --n) {
            line_ += text_[at_] == '\n' ? 1 : 0;
            ++at_;
        }
    }
    Error refuse(std::string_view what) const {
        return fail("version document: " + std::string(what) + " on line " + std::to_string(line_));
    }

private:
    std::string_view text_;
    std::size_t at_ = 0;
    std::size_t line_ = 1;
};

// Moves past a comment, up to its line feed.
void skip_comment(Scan& scan) {
    while (!scan.done() && scan.peek() != '\n') {
        scan.skip();
    }
}

// Moves past the string that starts at the scan's quote, the way the TOML
// reader reads it: a single-line string ends at its closing quote or, where
// the reader stops with an error, at its line's end; the closing quotes of a
// multi-line one may be followed by up to two more that belong to the text.
Result<void> skip_string(Scan& scan) {
    const char quote = scan.peek();
    const bool basic = quote == '"';
    const std::string_view triple = basic ? "\"\"\"" : "'''";
    const bool multi_line = scan.next_is(triple);
    scan.skip(multi_line ? 3 : 1);
    while (!scan.done()) {
        const char c = scan.peek();
        if (basic && c == '\\') {
            scan.skip();
            if (scan.done()) {
                return {};
            }
            const auto trimmed = [](char e) {
                return e == ' ' || e == '\t' || e == '\r' || e == '\n';
            };
            if (!multi_line || !trimmed(scan.peek())) {
                // The reader asks whether the escaped character is whitespace
                // before it reads the escape, in a multi-line string.
                if (multi_line && beyond_ascii(scan.peek())) {
                    return scan.refuse("a character beyond ASCII after a backslash in a "
                                       "multi-line string");
                }
                if (scan.peek() != '\n') {
                    scan.skip(); // the escaped character, never a closing quote
                }
                continue;
            }
            // A line-ending backslash: the reader asks of each character after
            // it whether it is whitespace, until the first that is not, which
            // it then reads as any other.
            while (!scan.done()) {
                const Character next = scan.character();
                if (whitespace_test_undefined(next.code)) {
                    return scan.refuse("a character the TOML reader cannot test for whitespace "
                                       "after a line-ending backslash in a multi-line string");
                }
                if (!trimmed_after_line_end(next.code)) {
                    break;
                }
                scan.skip(next.length);
            }
            continue;
        }
        if (!multi_line && c == '\n') {
            return {};
        }
        if (multi_line ? scan.next_is(triple) : c == quote) {
            scan.skip(multi_line ? 3 : 1);
            for (int extra = 0; multi_line && extra < 2 && !scan.done() && scan.peek() == quote;
                 ++extra) {
                scan.skip();
            }
            return {};
        }
        scan.skip();
    }
    return {};
}

} // namespace

Result<void> check_toml_characters(std::string_view text) {
    if (const std::size_t valid = valid_utf8_prefix(text); valid != text.size()) {
        return fail("version document: not UTF-8 at byte " + std::to_string(valid));
    }
    Scan scan(text);
    if (scan.next_is(BYTE_ORDER_MARK)) {
        scan.skip(BYTE_ORDER_MARK.size()); // the reader skips it
    }
    std::vector<char> open; // the arrays and inline tables of values, innermost last
    bool value = false;     // where a value goes (after "="), not a key or a table header
    bool bare = false;      // inside a value that began with neither a quote nor a bracket
    bool spaced = false;    // just after the one space that ended such a value
    bool take = false;      // the next character is part of the value, whatever it is
    while (!scan.done()) {
        const char c = scan.peek();
        const bool after_space = spaced;
        spaced = false;
        if (bare && (take || !ends_bare_value(c))) {
            if (beyond_ascii(c)) {
                return scan.refuse("a character beyond ASCII outside strings and comments");
            }
            take = false;
            scan.skip(); // quotes too: the reader reads them as part of the value
            continue;
        }
        spaced = bare && c == ' ';
        bare = false;
        if (c == '#') {
            skip_comment(scan);
            continue;
        }
        if (c == '"' || c == '\'') {
            if (auto skipped = skip_string(scan); !skipped) {
                return skipped;
            }
            continue;
        }
        if (beyond_ascii(c)) {
            return scan.refuse("a character beyond ASCII outside strings and comments");
        }
        scan.skip();
        switch (c) {
        case '\n':
            if (open.empty() || open.back() == '{') {
                value = false; // (inline tables end on their line)
            }
            break;
        case '=':
            if (value) {
                bare = true; // a second "=" the reader reads as part of a value
            }
            value = true;
            break;
        case '[':
        case '{':
            if (value) {
                open.push_back(c);
                value = c == '[';
            }
            break;
        case ',':
            if (!open.empty()) {
                value = open.back() == '[';
            }
            break;
        case ']':
        case '}':
            if (!open.empty()) {
                open.pop_back();
                value = true;
            }
            break;
        default:
            bare = value && !ends_bare_value(c);
            // A date may go on after one space with its time ("1979-05-27
            // 07:32:00"): from a digit there the reader takes the character
            // after it unread, a "#", a line break or a quote too, and goes on
            // to the end of the value.
            take = bare && after_space && c >= '0' && c <= '9';
            break;
        }
    }
    return {};
}

} // namespace merovan
