// Reads the settings record from its stored notation: parenthesised
// `name:value` records, [lists], Some(...)/None, "text", 'c' characters,
// ((r,g,b,a)) colours and bare theme names. Values of unknown fields are
// skipped but must still be well-formed: booleans, numbers, characters, texts,
// lists, {maps}, tuples, records, and names with an optional parenthesised
// payload.
#include "config/config.h"
#include "platform/base/utf8.h"

#include <boost/uuid/uuid.hpp>
#include <fmt/format.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <utility>

namespace merovan {
namespace {

// Nesting deeper than this is refused rather than risking the stack.
constexpr int MAX_DEPTH = 100;

class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    Result<AppConfig> read() {
        skip_ws();
        auto config = app_config();
        if (!config) {
            return config;
        }
        skip_ws();
        if (!at_end()) {
            return error("unexpected text after the record");
        }
        return config;
    }

private:
    // --- tokens --------------------------------------------------------------

    bool at_end() const { return pos_ >= text_.size(); }
    char peek() const { return at_end() ? '\0' : text_[pos_]; }

    void skip_ws() {
        while (!at_end() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) {
            ++pos_;
        }
    }

    Error error(std::string_view what) const {
        return fail(fmt::format("{} at byte {}", what, pos_));
    }

    // Consumes `c` after optional whitespace.
    bool eat(char c) {
        skip_ws();
        if (peek() != c) {
            return false;
        }
        ++pos_;
        return true;
    }

    Result<void> expect(char c) {
        if (!eat(c)) {
            return error(fmt::format("expected '{}'", c));
        }
        return {};
    }

    static bool ident_start(char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    }
    static bool ident_char(char c) { return ident_start(c) || (c >= '0' && c <= '9'); }
    static bool digit(char c) { return c >= '0' && c <= '9'; }

    // An identifier after optional whitespace; empty when there is none.
    std::string_view ident() {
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

    // The next character of UTF-8 text; malformed input is an error.
    Result<char32_t> next_char() {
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

    // The character after a backslash: \0 \t \r \n \\ \" \' and \u{1-6 hex}.
    Result<char32_t> escape() {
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

    Result<char32_t> unicode_escape() {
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

    // One character of a text or character literal: escaped or itself.
    Result<char32_t> literal_char() {
        if (peek() == '\\') {
            ++pos_;
            return escape();
        }
        return next_char();
    }

    // "text" with escapes.
    Result<std::string> text() {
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
            auto c = literal_char();
            if (!c) {
                return c.error();
            }
            append_utf8(out, *c);
        }
    }

    // 'c': exactly one character, written as itself or escaped.
    Result<char32_t> character() {
        skip_ws();
        if (peek() != '\'') {
            return error("expected a character");
        }
        ++pos_;
        if (peek() == '\'') {
            return error("empty character");
        }
        auto c = literal_char();
        if (!c) {
            return c;
        }
        if (peek() != '\'') {
            return error("expected exactly one character");
        }
        ++pos_;
        return c;
    }

    Result<bool> boolean() {
        const auto word = ident();
        if (word == "true") {
            return true;
        }
        if (word == "false") {
            return false;
        }
        return error("expected true or false");
    }

    // A number of any accepted form, for skipped values: optional sign, then
    // 0x/0o/0b digits or decimal digits with an optional fraction and exponent
    // ("_" separates digits).
    Result<void> skip_number() {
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

    // A decimal colour component 0 to 255.
    Result<std::uint8_t> component() {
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

    // --- sequences -----------------------------------------------------------

    // Calls item() for each element until `close`, elements separated by ","
    // with an optional comma after the last.
    template <class F>
    Result<void> sequence(char close, F&& item) {
        for (;;) {
            if (eat(close)) {
                return {};
            }
            if (auto r = item(); !r) {
                return r;
            }
            if (eat(',')) {
                continue;
            }
            return expect(close);
        }
    }

    // The fields of a record after its "(": field(name) parses each value.
    template <class F>
    Result<void> fields(F&& field) {
        return sequence(')', [&]() -> Result<void> {
            const auto name = ident();
            if (name.empty()) {
                return error("expected a field name");
            }
            if (auto r = expect(':'); !r) {
                return r;
            }
            return field(name);
        });
    }

    // One known field of a record: read() parses its value into place.
    struct Field {
        std::string_view name;
        bool required;
        std::function<Result<void>()> read;
        bool seen = false;
    };

    // A record after its "(": each known field at most once, fields of other
    // names skipped, every required field present.
    Result<void> record(std::span<Field> known, std::string_view what) {
        auto r = fields([&](std::string_view name) -> Result<void> {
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
        });
        if (!r) {
            return r;
        }
        for (const Field& field : known) {
            if (field.required && !field.seen) {
                return error(fmt::format("{} lacks '{}'", what, field.name));
            }
        }
        return {};
    }

    // Some(value) or None; value() parses the inner value.
    template <class T, class F>
    Result<void> optional(std::optional<T>& out, F&& value) {
        const auto word = ident();
        if (word == "None") {
            out.reset();
            return {};
        }
        if (word != "Some") {
            return error("expected Some(...) or None");
        }
        if (auto r = expect('('); !r) {
            return r;
        }
        auto v = value();
        if (!v) {
            return v.error();
        }
        out = std::move(v).value();
        return expect(')');
    }

    // --- skipped values ------------------------------------------------------

    Result<void> skip_value(int depth) {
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
                if (auto r = skip_value(depth + 1); !r) {
                    return r;
                }
                if (auto r = expect(':'); !r) {
                    return r;
                }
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

    // After "(": a record of fields, or a tuple of values (or "()").
    Result<void> skip_parenthesised(int depth) {
        skip_ws();
        const std::size_t start = pos_;
        if (!ident().empty() && eat(':')) {
            pos_ = start;
            return fields([&](std::string_view) { return skip_value(depth); });
        }
        pos_ = start;
        return sequence(')', [&] { return skip_value(depth); });
    }

    template <class T>
    static Result<void> as_void(const Result<T>& r) {
        if (!r) {
            return r.error();
        }
        return {};
    }

    // --- the record ----------------------------------------------------------

    Result<boost::uuids::uuid> uuid() {
        skip_ws();
        const std::size_t start = pos_;
        auto t = text();
        if (!t) {
            return t.error();
        }
        const std::string& s = *t;
        boost::uuids::uuid id{};
        const auto bad = [&] {
            pos_ = start;
            return error("not a UUID");
        };
        if (s.size() != 36) {
            return bad();
        }
        std::size_t byte = 0;
        for (std::size_t i = 0; i < s.size();) {
            if (i == 8 || i == 13 || i == 18 || i == 23) {
                if (s[i] != '-') {
                    return bad();
                }
                ++i;
                continue;
            }
            const auto hex = [](char c) -> int {
                if (c >= '0' && c <= '9') {
                    return c - '0';
                }
                if (c >= 'a' && c <= 'f') {
                    return c - 'a' + 10;
                }
                if (c >= 'A' && c <= 'F') {
                    return c - 'A' + 10;
                }
                return -1;
            };
            const int hi = hex(s[i]);
            const int lo = hex(s[i + 1]);
            if (hi < 0 || lo < 0) {
                return bad();
            }
            id.data[byte++] = static_cast<std::uint8_t>(hi * 16 + lo);
            i += 2;
        }
        return id;
    }

    Result<Rgba> color() {
        if (auto r = expect('('); !r) {
            return r.error();
        }
        if (auto r = expect('('); !r) {
            return r.error();
        }
        std::uint8_t parts[4] = {};
        std::size_t n = 0;
        auto r = sequence(')', [&]() -> Result<void> {
            auto v = component();
            if (!v) {
                return v.error();
            }
            if (n < 4) {
                parts[n] = *v;
            }
            ++n; // counted on, so that the error can say how many there were
            return {};
        });
        if (!r) {
            return r.error();
        }
        if (n != 4) {
            return error("a colour has four components, found " + std::to_string(n));
        }
        eat(','); // the outer parenthesis holds one value; a comma may follow it
        if (auto close = expect(')'); !close) {
            return close.error();
        }
        return Rgba{parts[0], parts[1], parts[2], parts[3]};
    }

    Result<Query> query() {
        skip_ws();
        const std::size_t start = pos_;
        auto pattern = text();
        if (!pattern) {
            return pattern.error();
        }
        auto q = compile_query(*pattern);
        if (!q) {
            pos_ = start;
            return error("query does not compile: " + q.error().message);
        }
        return q;
    }

    template <class T>
    static Result<void> assign(T& out, Result<T> r) {
        if (!r) {
            return r.error();
        }
        out = std::move(r).value();
        return {};
    }

    Result<SavedSearch> saved_search() {
        if (auto r = expect('('); !r) {
            return r.error();
        }
        SavedSearch s;
        Field known[] = {
            {"id", true, [&] { return assign(s.id, uuid()); }},
            {"name", true, [&] { return assign(s.name, text()); }},
            {"query", true, [&] { return assign(s.query, query()); }},
            {"color", true, [&] { return assign(s.color, color()); }},
            {"icon", true, [&] { return assign(s.icon, character()); }},
            {"default", true, [&] { return assign(s.default_, boolean()); }},
        };
        if (auto r = record(known, "a saved search"); !r) {
            return r.error();
        }
        return s;
    }

    Result<std::vector<SavedSearch>> saved_searches() {
        if (auto r = expect('['); !r) {
            return r.error();
        }
        std::vector<SavedSearch> out;
        auto r = sequence(']', [&]() -> Result<void> {
            auto s = saved_search();
            if (!s) {
                return s.error();
            }
            out.push_back(std::move(s).value());
            return {};
        });
        if (!r) {
            return r.error();
        }
        return out;
    }

    Result<std::set<std::string>> text_set() {
        if (auto r = expect('['); !r) {
            return r.error();
        }
        std::set<std::string> out;
        auto r = sequence(']', [&]() -> Result<void> {
            auto t = text();
            if (!t) {
                return t.error();
            }
            out.insert(std::move(t).value()); // a repeated text is kept once
            return {};
        });
        if (!r) {
            return r.error();
        }
        return out;
    }

    Result<Theme> theme() {
        const auto word = ident();
        if (auto t = theme_from_name(word)) {
            return *t;
        }
        return error("unknown theme");
    }

    Result<AppConfig> app_config() {
        if (auto r = expect('('); !r) {
            return r.error();
        }
        AppConfig c;
        Field known[] = {
            {"saved_searches", true, [&] { return assign(c.saved_searches, saved_searches()); }},
            {"context", false, [&] { return optional(c.context, [this] { return text(); }); }},
            {"suppress_version_check", false,
             [&] { return optional(c.suppress_version_check, [this] { return text_set(); }); }},
            {"theme", true, [&] { return assign(c.theme, theme()); }},
        };
        if (auto r = record(known, "the record"); !r) {
            return r.error();
        }
        return c;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

} // namespace

Result<AppConfig> parse_config(std::string_view text) {
    return Reader{text}.read();
}

} // namespace merovan
