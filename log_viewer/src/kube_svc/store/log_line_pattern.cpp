#include "kube_svc/store/log_line_pattern.h"

#include "platform/base/check.h"

#include <re2/re2.h>

#include <array>
#include <cstdint>
#include <cstring>

namespace merovan {

namespace {

// Whether "." consumes every byte of `text`: plain ASCII without a line feed
// (RE2's "." stops at a line feed and at bytes that are not valid UTF-8).
bool dot_takes_all(std::string_view text) {
    constexpr std::uint64_t HIGH = 0x8080808080808080ULL;
    constexpr std::uint64_t ONES = 0x0101010101010101ULL;
    constexpr std::uint64_t LF = 0x0a0a0a0a0a0a0a0aULL;
    const char* p = text.data();
    std::size_t n = text.size();
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t w = 0;
        std::memcpy(&w, p, 8);
        const std::uint64_t x = w ^ LF; // a zero byte where w has a line feed
        if (((w | ((x - ONES) & ~x)) & HIGH) != 0) {
            return false;
        }
    }
    for (; n > 0; ++p, --n) {
        if ((static_cast<unsigned char>(*p) & 0x80U) != 0 || *p == '\n') {
            return false;
        }
    }
    return true;
}

} // namespace

const re2::RE2& LOG_LINE_PATTERN() {
    static const re2::RE2 pattern{
        re2::StringPiece{LOG_LINE_PATTERN_TEXT.data(), LOG_LINE_PATTERN_TEXT.size()}};
    MEROVAN_CHECK(pattern.ok(), "Invalid regex");
    return pattern;
}

Result<ParsedLine> parse_log_line_with_regex(std::string_view line) {
    std::array<re2::StringPiece, 3> groups;
    const re2::StringPiece text{line.data(), line.size()};
    if (!LOG_LINE_PATTERN().Match(text, 0, text.size(), re2::RE2::UNANCHORED, groups.data(),
                                  static_cast<int>(groups.size()))) {
        return fail("Regex does not match");
    }
    if (groups[1].data() == nullptr) {
        return fail("No timestamp");
    }
    const auto timestamp =
        parse_log_timestamp(std::string_view{groups[1].data(), groups[1].size()});
    if (!timestamp) {
        return fail("No timestamp");
    }
    if (groups[2].data() == nullptr) {
        return fail("No log data");
    }
    return ParsedLine{*timestamp, std::string_view{groups[2].data(), groups[2].size()}};
}

Result<ParsedLine> parse_log_line(std::string_view line) {
    // A line that begins with a timestamp that reads and a white-space
    // character matches at position 0, the leftmost match the regex would
    // report; every other line (a timestamp that does not read included)
    // takes the regex's way.
    if (const auto timestamp = leading_log_timestamp(line)) {
        const std::string_view data = line.substr(LOG_TIMESTAMP_SIZE + 1);
        if (dot_takes_all(data)) {
            return ParsedLine{*timestamp, data};
        }
    }
    return parse_log_line_with_regex(line);
}

} // namespace merovan
