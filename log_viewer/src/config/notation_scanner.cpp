#include "config/notation_scanner.h"

#include "platform/base/utf8.h"

#include <fmt/format.h>
#include <unicode/utf8.h>

namespace merovan {

void NotationScanner::skip_ws() {
    while (!at_end() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) {
        ++pos_;
    }
}

Error NotationScanner::error(std::string_view what) const {
    return fail(fmt::format("{} at byte {}", what, pos_));
}

bool NotationScanner::eat(char c) {
    skip_ws();
    if (peek() != c) {
        return false;
    }
    ++pos_;
    return true;
}

Result<void> NotationScanner::expect(char c) {
    if (!eat(c)) {
        return error(fmt::format("expected '{}'", c));
    }
    return {};
}

std::string_view NotationScanner::ident() {
    skip_ws();
    const std::size_t start = pos_;
    if (!ident_start(peek())) {
        return {};
    }
    while (!at_end() && ident_char(peek())) {
        ++pos_;
    }
    return text_.substr(start, pos_ - start);
}

Result<char32_t> NotationScanner::next_char() {
    if (at_end()) {
        return error("unexpected end of text");
    }
    const auto* s = reinterpret_cast<const std::uint8_t*>(text_.data());
    auto i = static_cast<int32_t>(pos_);
    UChar32 c = 0;
    U8_NEXT(s, i, static_cast<int32_t>(text_.size()), c);
    if (c < 0) {
        return error("malformed UTF-8");
    }
    pos_ = static_cast<std::size_t>(i);
    return static_cast<char32_t>(c);
}

Result<char32_t> NotationScanner::escape() {
    if (at_end()) {
        return error("unexpected end of text");
    }
    const char c = text_[pos_++];
    switch (c) {
    case '0':
        return U'\0';
    case 't':
        return U'\t';
    case 'r':
        return U'\r';
    case 'n':
        return U'\n';
    case '\\':
    case '"':
    case '\'':
        return static_cast<char32_t>(c);
    case 'u':
        return unicode_escape();
    default:
        --pos_;
        return error("unknown escape");
    }
}

Result<char32_t> NotationScanner::unicode_escape() {
    if (peek() != '{') {
        return error("expected '{' in \\u escape");
    }
    ++pos_;
    std::uint32_t value = 0;
    int digits = 0;
    while (!at_end() && peek() != '}') {
        const char c = peek();
        int d = 0;
        if (c >= '0' && c <= '9') {
            d = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            d = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            d = c - 'A' + 10;
        } else {
            return error("bad hexadecimal digit in \\u escape");
        }
        if (++digits > 6) {
            return error("too many digits in \\u escape");
        }
        value = value * 16 + static_cast<std::uint32_t>(d);
        ++pos_;
    }
    if (at_end() || digits == 0) {
        return error("bad \\u escape");
    }
    ++pos_; // '}'
    if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return error("\\u escape is not a Unicode scalar value");
    }
    return static_cast<char32_t>(value);
}

Result<char32_t> NotationScanner::literal_char() {
    if (peek() == '\\') {
        ++pos_;
        return escape();
    }
    return next_char();
}

Result<std::string> NotationScanner::text() {
    skip_ws();
    if (peek() != '"') {
        return error("expected a text");
    }
    ++pos_;
    std::string out;
    for (;;) {
        if (at_end()) {
            return error("unterminated text");
        }
        if (peek() == '"') {
            ++pos_;
            return out;
        }
        MEROVAN_TRY(c, literal_char());
        append_utf8(out, *c);
    }
}

Result<char32_t> NotationScanner::character() {
    skip_ws();
    if (peek() != '\'') {
        return error("expected a character");
    }
    ++pos_;
    if (peek() == '\'') {
        return error("empty character");
    }
    MEROVAN_TRY(c, literal_char());
    if (peek() != '\'') {
        return error("expected exactly one character");
    }
    ++pos_;
    return c;
}

Result<bool> NotationScanner::boolean() {
    const auto word = ident();
    if (word == "true") {
        return true;
    }
    if (word == "false") {
        return false;
    }
    return error("expected true or false");
}

// Optional sign, then 0x/0o/0b digits or decimal digits with an optional
// fraction and exponent ("_" separates digits).
Result<void> NotationScanner::skip_number() {
    skip_ws();
    if (peek() == '+' || peek() == '-') {
        ++pos_;
    }
    if (!digit(peek())) {
        return error("expected a number");
    }
    const auto digits = [this](auto is_digit) {
        while (!at_end() && (is_digit(peek()) || peek() == '_')) {
            ++pos_;
        }
    };
    if (peek() == '0' && pos_ + 1 < text_.size() &&
        (text_[pos_ + 1] == 'x' || text_[pos_ + 1] == 'o' || text_[pos_ + 1] == 'b')) {
        pos_ += 2;
        if (!ident_char(peek())) {
            return error("expected digits");
        }
        digits([](char c) { return ident_char(c); }); // checked loosely: skipped anyway
        return {};
    }
    digits(digit);
    if (peek() == '.' && pos_ + 1 < text_.size() && digit(text_[pos_ + 1])) {
        ++pos_;
        digits(digit);
    }
    if (peek() == 'e' || peek() == 'E') {
        ++pos_;
        if (peek() == '+' || peek() == '-') {
            ++pos_;
        }
        if (!digit(peek())) {
            return error("expected an exponent");
        }
        digits(digit);
    }
    if (ident_char(peek())) {
        return error("bad number");
    }
    return {};
}

Result<std::uint8_t> NotationScanner::component() {
    skip_ws();
    if (!digit(peek())) {
        return error("expected a colour component");
    }
    unsigned value = 0;
    while (!at_end() && digit(peek())) {
        value = value * 10 + static_cast<unsigned>(peek() - '0');
        ++pos_;
        if (value > 255) {
            return error("colour component outside 0 to 255");
        }
    }
    if (ident_char(peek())) {
        return error("bad colour component");
    }
    return static_cast<std::uint8_t>(value);
}

Result<void> NotationScanner::record(std::span<Field> known, std::string_view what) {
    MEROVAN_TRY(read, fields([&](std::string_view name) -> Result<void> {
                    for (Field& field : known) {
                        if (field.name == name) {
                            if (field.seen) {
                                return error(fmt::format("field '{}' given twice", name));
                            }
                            field.seen = true;
                            return field.read();
                        }
                    }
                    return skip_value(1);
                }));
    for (const Field& field : known) {
        if (field.required && !field.seen) {
            return error(fmt::format("{} lacks '{}'", what, field.name));
        }
    }
    return {};
}

Result<void> NotationScanner::skip_value(int depth) {
    if (depth > MAX_DEPTH) {
        return error("values nested too deeply");
    }
    skip_ws();
    const char c = peek();
    if (c == '"') {
        return as_void(text());
    }
    if (c == '\'') {
        return as_void(character());
    }
    if (c == '+' || c == '-' || digit(c)) {
        return skip_number();
    }
    if (c == '[') {
        ++pos_;
        return sequence(']', [&] { return skip_value(depth + 1); });
    }
    if (c == '{') {
        ++pos_;
        return sequence('}', [&]() -> Result<void> {
            MEROVAN_TRY(key, skip_value(depth + 1));
            MEROVAN_TRY(colon, expect(':'));
            return skip_value(depth + 1);
        });
    }
    if (c == '(') {
        ++pos_;
        return skip_parenthesised(depth + 1);
    }
    if (ident_start(c)) {
        ident();
        if (eat('(')) { // a named tuple or record, Some(...), a variant with a payload
            return skip_parenthesised(depth + 1);
        }
        return {};
    }
    return error("expected a value");
}

Result<void> NotationScanner::skip_parenthesised(int depth) {
    skip_ws();
    const std::size_t start = pos_;
    if (!ident().empty() && eat(':')) {
        pos_ = start;
        return fields([&](std::string_view) { return skip_value(depth); });
    }
    pos_ = start;
    return sequence(')', [&] { return skip_value(depth); });
}

} // namespace merovan
