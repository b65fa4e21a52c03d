/*
 * Reads the log-filter variable into a LevelFilter and answers queries on it. parse splits the
 * value at commas and reads each directive as a level, a bare target or target=level, checking
 * names with valid_target and the whole value with valid_utf8. It then keeps the last directive
 * per target, sorted longest first. admits takes the first target that is a prefix ending at a
 * "::" boundary, and max_level gives the bound enabled() tests first.
 */
#include "platform/logging/filter.h"

#include "platform/base/ascii.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace merovan::logging {

namespace {

// Levels start at 1 (Error), so 0 admits nothing in the `level <= allowed` test.
constexpr int OFF = 0;

std::optional<int> parse_level(std::string_view text) {
    static constexpr std::array<std::pair<std::string_view, int>, 6> NAMES{{
        {"off", OFF},
        {"error", static_cast<int>(Level::Error)},
        {"warn", static_cast<int>(Level::Warn)},
        {"info", static_cast<int>(Level::Info)},
        {"debug", static_cast<int>(Level::Debug)},
        {"trace", static_cast<int>(Level::Trace)},
    }};
    for (const auto& [name, level] : NAMES) {
        // Only `text` is lowered because the table names are already lower case, so "WARN" matches
        // "warn". With both ranges given, lengths must agree, so "war" matches nothing.
        if (std::equal(text.begin(), text.end(), name.begin(), name.end(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) == b;
            })) {
            return level;
        }
    }
    return std::nullopt;
}

// Module paths: identifiers joined by "::".
bool valid_target(std::string_view target) {
    // Leading and trailing colons are refused here, so the loop only meets colons with characters
    // on both sides.
    if (target.empty() || target.front() == ':' || target.back() == ':') {
        return false;
    }
    for (std::size_t i = 0; i < target.size(); ++i) {
        const auto c = static_cast<unsigned char>(target[i]);
        if (c == ':') {
            // Only as "::" between two identifiers.
            if (i + 2 >= target.size() || target[i + 1] != ':' || target[i + 2] == ':') {
                return false;
            }
            ++i;
        } else if (std::isalnum(c) == 0 && c != '_') {
            return false;
        }
    }
    return true;
}

bool valid_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t extra = 0;
        char32_t code = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            code = c & 0x07;
        } else {
            return false;
        }
        // The last continuation byte sits at i + extra, so a two-byte lead as the final byte fails
        // here.
        if (i + extra >= text.size()) {
            return false; // truncated sequence
        }
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto cc = static_cast<unsigned char>(text[i + k]);
            if ((cc & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (cc & 0x3F);
        }
        static constexpr std::array<char32_t, 4> MIN_CODE{0, 0x80, 0x800, 0x10000};
        // Rejects overlong forms (0xC0 0x80 decodes to 0, below 0x80), code points above U+10FFFF,
        // and UTF-16 surrogates.
        if (code < MIN_CODE[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        i += extra + 1;
    }
    return true;
}

} // namespace

LevelFilter LevelFilter::parse(const std::optional<std::string>& value,
                               const std::function<void(const std::string&)>& notice) {
    LevelFilter filter;
    // Invalid UTF-8 anywhere discards the whole value without a notice, leaving error records
    // only.
    if (!value || value->empty() || !valid_utf8(*value)) {
        return filter;
    }
    std::optional<int> default_level;
    std::vector<Directive> targets;
    std::string_view rest{*value};
    while (true) {
        const auto comma = rest.find(',');
        // An empty piece, as in "info,,debug" or after a trailing comma, is skipped silently.
        const auto directive = trim_ascii_space(rest.substr(0, comma));
        if (!directive.empty()) {
            const auto eq = directive.find('=');
            if (eq == std::string_view::npos) {
                // Level names are tried first, so a target named "info" needs "info=trace". With
                // several bare levels, the last one wins.
                if (const auto level = parse_level(directive)) {
                    default_level = *level;
                } else if (valid_target(directive)) {
                    // A bare target admits every level, since Trace is the highest value.
                    targets.push_back({std::string{directive}, static_cast<int>(Level::Trace)});
                } else {
                    notice(fmt::format("Ignoring unreadable directive '{}' in {}", directive,
                                       VARIABLE));
                }
            } else {
                // Splits at the first '=', so "a=b=c" asks for level "b=c", which fails and is
                // reported.
                const auto target = trim_ascii_space(directive.substr(0, eq));
                const auto level = parse_level(trim_ascii_space(directive.substr(eq + 1)));
                if (level && valid_target(target)) {
                    targets.push_back({std::string{target}, *level});
                } else {
                    notice(fmt::format("Ignoring unreadable directive '{}' in {}", directive,
                                       VARIABLE));
                }
            }
        }
        if (comma == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(comma + 1);
    }
    if (!default_level && targets.empty()) {
        return filter; // nothing readable: error records only
    }
    // Without a bare level the default is OFF, so only the listed targets log.
    filter.default_level_ = default_level.value_or(OFF);
    // A later directive for the same target replaces an earlier one.
    std::vector<Directive> unique;
    // Walking backwards keeps each target's last directive: "a=warn,a=debug" keeps a=debug.
    for (auto it = targets.rbegin(); it != targets.rend(); ++it) {
        if (std::none_of(unique.begin(), unique.end(),
                         [&](const Directive& d) { return d.target == it->target; })) {
            unique.push_back(*it);
        }
    }
    // With the longest first, admits can stop at its first match. Two different targets of equal
    // length cannot both match one target.
    std::stable_sort(unique.begin(), unique.end(), [](const Directive& a, const Directive& b) {
        return a.target.size() > b.target.size();
    });
    filter.targets_ = std::move(unique);
    return filter;
}

bool LevelFilter::admits(Level level, std::string_view target) const {
    int allowed = default_level_;
    for (const auto& d : targets_) {
        // The boundary check keeps "merovan::kube" from covering "merovan::kube_svc".
        if (target.starts_with(d.target) && (target.size() == d.target.size() ||
                                             target.substr(d.target.size()).starts_with("::"))) {
            allowed = d.level;
            break;
        }
    }
    // Numbers grow with verbosity: Debug (4) fails where Info (3) is allowed.
    return static_cast<int>(level) <= allowed;
}

int LevelFilter::max_level() const {
    // Starting from the default covers targets without a directive. "a=debug" alone gives max(0,
    // 4) = 4.
    int most = default_level_;
    for (const auto& d : targets_) {
        most = std::max(most, d.level);
    }
    return most;
}

} // namespace merovan::logging
