#include "update/update_check_nesting.h"

#include <algorithm>
#include <vector>

namespace merovan {

namespace {

// What the scan is reading: a key (up to its "="), a table header (up to its
// "]"), or a value (anything else: dots in numbers and times do not nest).
enum class Reading { Key, Header, Value };

// The position just after the string that starts at `at` (a quote): basic
// strings with their escapes, literal strings, and the multi-line forms of
// both, whose closing quotes may be followed by up to two more that belong
// to the text. A single-line string ends at the end of its line at the latest.
std::size_t skip_string(std::string_view text, std::size_t at) {
    const char quote = text[at];
    const bool escapes = quote == '"';
    const std::string_view triple = quote == '"' ? "\"\"\"" : "'''";
    std::size_t i = at + 1;
    if (text.substr(at, 3) == triple) {
        i = at + 3;
        while (i < text.size()) {
            if (escapes && text[i] == '\\') {
                i += 2;
                continue;
            }
            if (text.substr(i, 3) == triple) {
                i += 3;
                for (int extra = 0; extra < 2 && i < text.size() && text[i] == quote; ++extra) {
                    ++i;
                }
                return i;
            }
            ++i;
        }
        return text.size();
    }
    while (i < text.size() && text[i] != '\n') {
        if (escapes && text[i] == '\\') {
            i += 2;
            continue;
        }
        if (text[i] == quote) {
            return i + 1;
        }
        ++i;
    }
    return std::min(i, text.size());
}

// An open "[" or "{" of a value, with the depth of the array or table it opens.
struct Open {
    char bracket;
    std::size_t depth;
};

} // namespace

std::size_t toml_nesting_depth(std::string_view text) {
    std::vector<Open> open;
    Reading reading = Reading::Key;
    std::size_t table = 0; // depth of the table that the last header opened
    std::size_t depth = 1; // depth of what is being read: key segment, header segment, value
    std::size_t deepest = 1;
    // A key whose first segment lies one below `parent`.
    const auto start_key = [&](std::size_t parent) {
        reading = Reading::Key;
        depth = parent + 1;
    };
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '"' || c == '\'') {
            deepest = std::max(deepest, depth);
            i = skip_string(text, i);
            continue;
        }
        if (c == '#') {
            i = std::min(text.find('\n', i), text.size());
            continue;
        }
        ++i;
        switch (c) {
        case '\n':
            if (open.empty()) {
                start_key(table);
            } else if (open.back().bracket == '{') {
                start_key(open.back().depth); // (inline tables end on their line)
            }
            break;
        case '.':
            if (reading != Reading::Value) {
                ++depth;
            }
            break;
        case '=':
            if (reading == Reading::Key) {
                reading = Reading::Value;
            }
            break;
        case '[':
            if (reading == Reading::Header) {
                break; // the second bracket of "[["
            }
            if (reading == Reading::Key && open.empty()) {
                reading = Reading::Header;
                depth = 1;
                break;
            }
            open.push_back(Open{'[', depth});
            reading = Reading::Value;
            ++depth;
            break;
        case '{':
            open.push_back(Open{'{', depth});
            start_key(depth);
            break;
        case ',':
            if (!open.empty() && open.back().bracket == '{') {
                start_key(open.back().depth);
            } else if (!open.empty()) {
                reading = Reading::Value;
                depth = open.back().depth + 1;
            }
            break;
        case ']':
        case '}':
            if (reading == Reading::Header) {
                table = depth;
                reading = Reading::Value; // nothing more on the header's line
            } else if (!open.empty()) {
                depth = open.back().depth;
                open.pop_back();
                reading = Reading::Value;
            }
            break;
        default:
            break;
        }
        // Only what is written counts: not the key a line end expects.
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
            deepest = std::max(deepest, depth);
        }
    }
    return deepest;
}

} // namespace merovan
