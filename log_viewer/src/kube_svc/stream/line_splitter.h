#pragma once
// Incremental splitting of a log response body into lines, in place.
//
//   LineSplitter splitter;
//   auto room = splitter.prepare();                  // read straight into the buffer
//   splitter.commit(co_await stream.read_some(room));
//   while (auto line = splitter.next_line()) { send(std::move(*line)); }
//
// A line feed (byte 10) ends a line and is not part of it; a carriage return
// before it stays. Bytes of an unfinished line wait in the buffer for the
// chunk that ends it, so a line split over several chunks comes out once.
// Each line is decoded as UTF-8 with every maximal ill-formed subsequence
// replaced by one U+FFFD, and copied exactly once, into its own string.
//
// A line longer than `max_line` bytes is cut: its first `max_line` bytes (a
// little less, so that no UTF-8 sequence is split) come out as one line and
// the rest goes on as the next, so a body without line feeds keeps memory
// bounded and loses nothing. The later pieces of such a line are marked
// (last_line_is_continuation()), so that they can be told from lines.

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace merovan {

// The replacement character U+FFFD in UTF-8.
inline constexpr std::string_view UTF8_REPLACEMENT = "\xEF\xBF\xBD";

// `bytes` as UTF-8 text: valid sequences are kept, each maximal ill-formed
// subsequence (a byte that cannot start a sequence, or the longest prefix of
// a sequence that cannot be completed) becomes one U+FFFD.
std::string decode_utf8_lossy(std::string_view bytes);

// The length of the longest prefix of `bytes` that is well-formed UTF-8.
std::size_t valid_utf8_prefix(std::string_view bytes);

// Lines longer than this many bytes are cut into pieces of this size.
inline constexpr std::size_t MAX_LINE_BYTES = std::size_t{16} << 20;

class LineSplitter {
public:
    // `read_size` is the least room prepare() offers for one read; lines
    // longer than `max_line` bytes are cut.
    explicit LineSplitter(std::size_t read_size = 64 * 1024, std::size_t max_line = MAX_LINE_BYTES);

    // Free room at the end of the buffer for the next read, at least
    // `read_size` bytes. Moves the unfinished line to the front when needed.
    std::span<char> prepare();
    // Takes the first `n` bytes written into the last prepare() span.
    void commit(std::size_t n);
    // Copies `chunk` into the buffer (prepare and commit for a chunk that is
    // already in memory).
    void append(std::string_view chunk);

    // Cuts off the next complete line, decoded, or the first piece of a line
    // longer than the limit; nothing when no line feed is left in the
    // received bytes and the unfinished line is within the limit.
    std::optional<std::string> next_line();

    // The undecoded bytes of the line next_line() cut off last (empty before
    // the first); valid until the next prepare(), append() or clear().
    std::string_view last_line_bytes() const;
    // Whether the line next_line() cut off last is a later piece of a line
    // cut at the limit (false for a line's first or only piece).
    bool last_line_is_continuation() const { return last_continues_; }

    // The number of received bytes not yet cut off as lines.
    std::size_t pending() const { return end_ - begin_; }
    // Drops every received byte (a new opening starts empty).
    void clear();
    // The size of the buffer: at most about the line limit plus one read.
    std::size_t capacity() const { return capacity_; }

private:
    void reserve_tail(std::size_t room);
    // Cuts off the bytes begin_..end as a line; the next line starts at `next`,
    // in the middle of this one when it was cut at the limit (`at_limit`).
    std::string cut(std::size_t end, std::size_t next, bool at_limit);

    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_ = 0;
    std::size_t begin_ = 0;      // first byte not yet cut off
    std::size_t scan_ = 0;       // bytes from begin_ up to here hold no line feed
    std::size_t end_ = 0;        // end of the received bytes
    std::size_t last_begin_ = 0; // the line cut off last
    std::size_t last_size_ = 0;
    bool continues_ = false;      // the next line cut off is a later piece
    bool last_continues_ = false; // the line cut off last was one
    std::size_t read_size_;
    std::size_t max_line_;
};

} // namespace merovan
