#include "kube_svc/stream/line_splitter.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace merovan {

namespace {

// Reads the sequence that starts at p (n > 0 bytes left) after the table of
// well-formed UTF-8 byte sequences. Gives its length when it is well-formed,
// else 0 with `subpart` set to the length of its maximal ill-formed prefix.
std::size_t sequence_at(const unsigned char* p, std::size_t n, std::size_t& subpart) {
    const unsigned char b0 = p[0];
    if (b0 < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    unsigned char low = 0x80; // range of the second byte
    unsigned char high = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        low = b0 == 0xE0 ? 0xA0 : 0x80;
        high = b0 == 0xED ? 0x9F : 0xBF;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        low = b0 == 0xF0 ? 0x90 : 0x80;
        high = b0 == 0xF4 ? 0x8F : 0xBF;
    } else {
        subpart = 1; // 80..C1 and F5..FF never start a sequence
        return 0;
    }
    std::size_t i = 1;
    for (; i < length && i < n; ++i) {
        const unsigned char lo = i == 1 ? low : 0x80;
        const unsigned char hi = i == 1 ? high : 0xBF;
        if (p[i] < lo || p[i] > hi) {
            break;
        }
    }
    if (i == length) {
        return length;
    }
    subpart = i;
    return 0;
}

// Whether the 8 bytes at p are all ASCII.
bool ascii8(const char* p) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return (word & 0x8080808080808080ULL) == 0;
}

} // namespace

std::size_t valid_utf8_prefix(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        if (i + 8 <= n && ascii8(bytes.data() + i)) {
            i += 8;
            continue;
        }
        std::size_t subpart = 0;
        const std::size_t length = sequence_at(p + i, n - i, subpart);
        if (length == 0) {
            return i;
        }
        i += length;
    }
    return n;
}

std::string decode_utf8_lossy(std::string_view bytes) {
    std::size_t valid = valid_utf8_prefix(bytes);
    if (valid == bytes.size()) {
        return std::string(bytes);
    }
    std::string out;
    out.reserve(bytes.size() + 2 * UTF8_REPLACEMENT.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    for (;;) {
        out.append(bytes.substr(0, valid));
        bytes.remove_prefix(valid);
        p += valid;
        if (bytes.empty()) {
            return out;
        }
        std::size_t subpart = 1;
        sequence_at(p, bytes.size(), subpart);
        out.append(UTF8_REPLACEMENT);
        bytes.remove_prefix(subpart);
        p += subpart;
        valid = valid_utf8_prefix(bytes);
    }
}

LineSplitter::LineSplitter(std::size_t read_size, std::size_t max_line)
    : read_size_(std::max<std::size_t>(read_size, 1)),
      max_line_(std::max<std::size_t>(max_line, 4)) {}

void LineSplitter::reserve_tail(std::size_t room) {
    if (capacity_ - end_ >= room) {
        return;
    }
    // Only the unfinished line is kept, moved to the front.
    const std::size_t keep = end_ - begin_;
    if (capacity_ - keep >= room && begin_ > 0) {
        std::memmove(buffer_.get(), buffer_.get() + begin_, keep);
    } else if (capacity_ - keep < room) {
        // Doubling, but never far beyond one cut line and one read: the
        // unfinished line never exceeds the limit for long.
        const std::size_t capacity =
            std::max(keep + room, std::min(capacity_ * 2, max_line_ + read_size_));
        auto bigger = std::make_unique_for_overwrite<char[]>(capacity);
        if (keep > 0) {
            std::memcpy(bigger.get(), buffer_.get() + begin_, keep);
        }
        buffer_ = std::move(bigger);
        capacity_ = capacity;
    }
    scan_ -= begin_;
    end_ = keep;
    begin_ = 0;
}

std::span<char> LineSplitter::prepare() {
    last_begin_ = last_size_ = 0;
    if (begin_ == end_) {
        begin_ = scan_ = end_ = 0; // nothing to keep: start over at the front
    }
    reserve_tail(read_size_);
    return {buffer_.get() + end_, capacity_ - end_};
}

void LineSplitter::commit(std::size_t n) {
    end_ += std::min(n, capacity_ - end_);
}

void LineSplitter::append(std::string_view chunk) {
    last_begin_ = last_size_ = 0;
    if (begin_ == end_) {
        begin_ = scan_ = end_ = 0;
    }
    reserve_tail(chunk.size());
    if (!chunk.empty()) {
        std::memcpy(buffer_.get() + end_, chunk.data(), chunk.size());
    }
    end_ += chunk.size();
}

std::optional<std::string> LineSplitter::next_line() {
    const char* base = buffer_.get();
    if (scan_ < end_) {
        const auto* feed = static_cast<const char*>(std::memchr(base + scan_, '\n', end_ - scan_));
        if (feed != nullptr) {
            const auto at = static_cast<std::size_t>(feed - base);
            if (at - begin_ <= max_line_) {
                return cut(at, at + 1, false);
            }
        } else {
            scan_ = end_; // remember: no line feed so far, for long lines over many chunks
        }
    }
    // More than the limit without a line feed: cut off the first piece (a
    // line of exactly the limit waits for its line feed, so no empty line
    // follows a piece).
    if (end_ - begin_ > max_line_) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(base);
        std::size_t at = begin_ + max_line_;
        // Back up to the start of a UTF-8 sequence that the cut would split.
        for (std::size_t back = 0; back < 3 && (bytes[at - back] & 0xC0U) == 0x80U; ++back) {
            const unsigned char lead = bytes[at - back - 1];
            if (lead >= 0xC0U) {
                const std::size_t length = lead >= 0xF0U ? 4 : lead >= 0xE0U ? 3 : 2;
                if (length > back + 1) {
                    at -= back + 1;
                }
                break;
            }
        }
        return cut(at, at, true);
    }
    return std::nullopt;
}

std::string LineSplitter::cut(std::size_t end, std::size_t next, bool at_limit) {
    const std::string_view line(buffer_.get() + begin_, end - begin_);
    last_begin_ = begin_;
    last_size_ = line.size();
    last_continues_ = continues_;
    continues_ = at_limit;
    begin_ = next;
    scan_ = std::max(scan_, begin_);
    return decode_utf8_lossy(line);
}

std::string_view LineSplitter::last_line_bytes() const {
    if (last_size_ == 0) {
        return {};
    }
    return {buffer_.get() + last_begin_, last_size_};
}

void LineSplitter::clear() {
    begin_ = scan_ = end_ = 0;
    last_begin_ = last_size_ = 0;
    continues_ = last_continues_ = false;
}

} // namespace merovan
