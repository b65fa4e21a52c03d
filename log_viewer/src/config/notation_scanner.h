#pragma once
// A scanner of the settings file's notation, apart from what the settings
// mean: parenthesised `name:value` records, [lists], {maps}, tuples,
// Some(...)/None, "text", 'c' characters, booleans, numbers and names with an
// optional parenthesised payload. Values of fields a reader does not know are
// skipped but must still be well-formed. Every error names the byte at which
// it was found.
//
//   NotationScanner in{text};
//   NotationScanner::Field known[] = {{"name", true, [&] { return assign(name, in.text()); }}};
//   MEROVAN_TRY(opened, in.expect('('));
//   MEROVAN_TRY(fields, in.record(known, "a saved search"));

#include "platform/base/result.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace merovan {

class NotationScanner {
public:
    explicit NotationScanner(std::string_view text) : text_(text) {}

    bool at_end() const { return pos_ >= text_.size(); }
    char peek() const { return at_end() ? '\0' : text_[pos_]; }
    std::size_t pos() const { return pos_; }
    // Goes back to an earlier position (so that an error names where a value
    // began).
    void seek(std::size_t pos) { pos_ = pos; }
    void skip_ws();
    // An error naming the current byte.
    Error error(std::string_view what) const;

    // Consumes `c` after optional whitespace.
    bool eat(char c);
    // Consumes `c` after optional whitespace, or fails.
    Result<void> expect(char c);
    // An identifier after optional whitespace; empty when there is none.
    std::string_view ident();
    // "text" with escapes: \0 \t \r \n \\ \" \' and \u{1-6 hex}.
    Result<std::string> text();
    // 'c': exactly one character, written as itself or escaped.
    Result<char32_t> character();
    // true or false.
    Result<bool> boolean();
    // A decimal number 0 to 255 (a colour component).
    Result<std::uint8_t> component();

    static bool ident_start(char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    }
    static bool ident_char(char c) { return ident_start(c) || (c >= '0' && c <= '9'); }
    static bool digit(char c) { return c >= '0' && c <= '9'; }

    // Calls item() for each element until `close`, elements separated by ","
    // with an optional comma after the last.
    template <class F>
    Result<void> sequence(char close, F&& item) {
        for (;;) {
            if (eat(close)) {
                return {};
            }
            MEROVAN_TRY(element, item());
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
            MEROVAN_TRY(colon, expect(':'));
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
    // names skipped, every required field present; `what` names the record
    // in the error of a missing field.
    Result<void> record(std::span<Field> known, std::string_view what);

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
        MEROVAN_TRY(opened, expect('('));
        MEROVAN_TRY(v, value());
        out = std::move(v).value();
        return expect(')');
    }

    // Skips one well-formed value of any kind, nested at most MAX_DEPTH deep.
    Result<void> skip_value(int depth);

    // Nesting deeper than this is refused rather than risking the stack.
    static constexpr int MAX_DEPTH = 100;

private:
    // The next character of UTF-8 text; malformed input is an error.
    Result<char32_t> next_char();
    // The character after a backslash.
    Result<char32_t> escape();
    // The \u{...} escape after its "u".
    Result<char32_t> unicode_escape();
    // One character of a text or character literal: escaped or itself.
    Result<char32_t> literal_char();
    // A number of any accepted form, for skipped values.
    Result<void> skip_number();
    // After "(": a record of fields, or a tuple of values (or "()").
    Result<void> skip_parenthesised(int depth);

    std::string_view text_;
    std::size_t pos_ = 0;
};

// Moves the value of `r` into `out`, or passes its error on.
template <class T>
Result<void> assign(T& out, Result<T> r) {
    MEROVAN_TRY(value, std::move(r));
    out = std::move(value).value();
    return {};
}

// The error of `r`, or success without its value.
template <class T>
Result<void> as_void(Result<T> r) {
    MEROVAN_TRY(value, std::move(r));
    return {};
}

} // namespace merovan
