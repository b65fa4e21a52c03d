/*
 * Tests the LineSplitter and its UTF-8 helpers. Bytes go in through append, or through prepare and
 * commit; complete lines come out through next_line until it yields nothing. Bytes without a line
 * feed stay pending, and ill-formed UTF-8 becomes replacement characters. Lines longer than a
 * limit are cut into pieces without splitting a multi-byte sequence, and every piece after a
 * line's first is marked as a continuation. The helpers split and read_through drain all complete
 * lines after each write, so every case also checks lines that span several chunks or reads.
 */
#include "kube_svc/stream/line_splitter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace merovan {
namespace {

// Feeds `chunks` one after the other, cutting off the complete lines after
// each, as a stream task does.
std::vector<std::string> split(LineSplitter& splitter, const std::vector<std::string>& chunks) {
    std::vector<std::string> lines;
    for (const auto& chunk : chunks) {
        splitter.append(chunk);
        // Draining after each chunk cuts a line as soon as its line feed arrives, so "ab", "cd",
        // "ef\n" gives the single line "abcdef".
        while (auto line = splitter.next_line()) {
            lines.push_back(std::move(*line));
        }
    }
    return lines;
}

struct SplitCase {
    const char* name;
    std::vector<std::string> chunks;
    std::vector<std::string> lines;
    // Bytes still held after the last chunk because no line feed followed them; for "one\ntw",
    // "o\nthr" that is "thr", 3 bytes.
    std::size_t pending;
};

class SplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTest, CutsCompleteLinesOnce) {
    LineSplitter splitter;
    EXPECT_EQ(split(splitter, GetParam().chunks), GetParam().lines);
    EXPECT_EQ(splitter.pending(), GetParam().pending);
}

INSTANTIATE_TEST_SUITE_P(
    Chunks, SplitTest,
    ::testing::Values(
        SplitCase{"ChunkEndsMidLine", {"one\ntw", "o\nthr"}, {"one", "two"}, 3},
        SplitCase{"LineOverThreeChunks", {"ab", "cd", "ef\n"}, {"abcdef"}, 0},
        SplitCase{"SeveralLinesInOrder", {"1\n2\n3\n"}, {"1", "2", "3"}, 0},
        SplitCase{"NoLineFeedSendsNothing", {"abc", "def"}, {}, 6},
        SplitCase{"CarriageReturnStays", {"a\r\n"}, {"a\r"}, 0},
        SplitCase{"CrAndLfInSeparateChunks", {"a\r", "\nb"}, {"a\r"}, 1},
        SplitCase{"EmptyLines", {"\n", "a\n\n"}, {"", "a", ""}, 0},
        SplitCase{"EmptyChunk", {"a", "", "\n"}, {"a"}, 0},
        SplitCase{
            "InvalidUtf8", {"bad \xff\xfe bytes \xc3(\n"}, {"bad \uFFFD\uFFFD bytes \uFFFD("}, 0},
        SplitCase{"SequenceSplitOverChunks", {"caf\xc3", "\xa9\n"}, {"caf\u00e9"}, 0}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Reads `body` through prepare/commit in reads of at most `read` bytes.
std::vector<std::string> read_through(LineSplitter& splitter, const std::string& body,
                                      std::size_t read) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < body.size();) {
        // The room prepare offers may be smaller than `read`, so each step writes the smallest of
        // the read size, the room and what is left of the body.
        auto room = splitter.prepare();
        const std::size_t n = std::min({read, room.size(), body.size() - at});
        std::memcpy(room.data(), body.data() + at, n);
        // Only the n bytes actually copied are committed; the rest of the prepared room holds
        // nothing.
        splitter.commit(n);
        at += n;
        while (auto line = splitter.next_line()) {
            lines.push_back(std::move(*line));
        }
    }
    return lines;
}

TEST(LineSplitter, LongLinesGrowTheBufferAndKeepTheirBytes) {
    const std::string long_line(10000, 'x');
    const std::string body = "short\n" + long_line + "\n" + long_line + "y\nend\n";
    LineSplitter splitter(16);
    // Reads of 7 bytes against a read size of 16 make every 10000-byte line span well over a
    // thousand reads, so its bytes must survive each growth of the buffer.
    const auto lines = read_through(splitter, body, 7);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "short");
    EXPECT_EQ(lines[1], long_line);
    EXPECT_EQ(lines[2], long_line + "y");
    EXPECT_EQ(lines[3], "end");
    EXPECT_EQ(splitter.pending(), 0u);
}

TEST(LineSplitter, PrepareOffersAtLeastTheReadSizeAndClearDropsTheRest) {
    LineSplitter splitter(32);
    splitter.append("unfinished");
    // Even with 10 bytes pending, prepare still offers room for a whole read.
    EXPECT_GE(splitter.prepare().size(), 32u);
    // Without clear, "unfinished" would be joined to the front of "next".
    splitter.clear();
    EXPECT_EQ(splitter.pending(), 0u);
    splitter.append("next\n");
    EXPECT_EQ(splitter.next_line(), "next");
}

TEST(LineSplitter, KeepsTheBytesOfTheLastCutLineUntilTheNextRead) {
    LineSplitter splitter;
    EXPECT_EQ(splitter.last_line_bytes(), "");
    splitter.append("one\n{\"code\":404}\r\npart");
    // Drains every complete line; "part" has no line feed and stays pending.
    while (splitter.next_line()) {
    }
    // The raw bytes of the last cut line keep the carriage return; the pending "part" does not
    // count.
    EXPECT_EQ(splitter.last_line_bytes(), "{\"code\":404}\r");
    splitter.append("\n\n");
    ASSERT_EQ(splitter.next_line(), "part");
    ASSERT_EQ(splitter.next_line(), "");
    // The empty line cut from the second line feed is now the last cut line, so its bytes are
    // empty.
    EXPECT_EQ(splitter.last_line_bytes(), "");
}

struct Utf8Case {
    const char* name;
    std::string bytes;
    std::string text;
};

class Utf8Test : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Test, EachMaximalIllFormedSubsequenceIsOneReplacement) {
    EXPECT_EQ(decode_utf8_lossy(GetParam().bytes), GetParam().text);
}

// The replacement character as text, used to build the expected strings below.
const std::string R(UTF8_REPLACEMENT);

INSTANTIATE_TEST_SUITE_P(
    Sequences, Utf8Test,
    ::testing::Values(Utf8Case{"Ascii", "plain text", "plain text"},
                      Utf8Case{"ValidMultiByte", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80",
                               "\u00e9\u20ac\U0001F600"},
                      // The example of the Unicode standard's chapter on conversion.
                      Utf8Case{"UnicodeExample",
                               "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
                               "a" + R + R + R + "b" + R + "c" + R + R + "d"},
                      Utf8Case{"BytesThatNeverStart", "\xc0\xaf-\xff", R + R + "-" + R},
                      Utf8Case{"OverlongThreeBytes", "\xe0\x80\xaf", R + R + R},
                      Utf8Case{"Surrogate", "\xed\xa0\x80", R + R + R},
                      Utf8Case{"AboveMaximum", "\xf4\x90\x80\x80", R + R + R + R},
                      Utf8Case{"TruncatedAtEnd", "ok\xf0\x9f\x98", "ok" + R},
                      Utf8Case{"TruncatedBeforeAscii", "\xe2\x82x", R + "x"},
                      Utf8Case{"LongAsciiThenBad", "0123456789abcdef\x80", "0123456789abcdef" + R}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(Utf8, ValidPrefixStopsAtTheFirstIllFormedByte) {
    // "ab" plus the two bytes of "é" make 4; the byte 0xff stops the prefix.
    EXPECT_EQ(valid_utf8_prefix("ab\xc3\xa9\xff"), 4u);
    // 10 ASCII bytes plus the three bytes of the euro sign: the whole 13-byte string is valid.
    EXPECT_EQ(valid_utf8_prefix("0123456789\xe2\x82\xac"), 13u);
    EXPECT_EQ(valid_utf8_prefix(""), 0u);
}

// A body of 40 MiB without a line feed, read as a stream task reads it:
// memory stays bounded (the buffer never holds much more than one cut line
// and one read) and nothing is dropped: two lines of 16 MiB, then the rest
// as the third once its line feed comes.
TEST(LineSplitterLimit, LongBodyWithoutLineFeedIsCutAt16MiB) {
    constexpr std::size_t MIB = std::size_t{1} << 20;
    LineSplitter splitter;
    std::vector<std::size_t> lines;
    std::size_t fed = 0;
    std::size_t largest_buffer = 0;
    const auto take = [&] {
        while (auto line = splitter.next_line()) {
            // A piece must consist only of fed bytes; any other byte would mean the buffer lost or
            // mixed data while growing.
            EXPECT_EQ(line->find_first_not_of('x'), std::string::npos);
            lines.push_back(line->size());
        }
    };
    while (fed < 40 * MIB) {
        auto room = splitter.prepare();
        const std::size_t n = std::min(room.size(), 40 * MIB - fed);
        std::memset(room.data(), 'x', n);
        splitter.commit(n);
        fed += n;
        take();
        // Capacity is sampled after each drain, when the buffer holds at most the unfinished piece
        // and the next read.
        largest_buffer = std::max(largest_buffer, splitter.capacity());
    }
    // With no line feed, the limit alone cuts 16 MiB pieces; the last 8 MiB waits for a line feed.
    EXPECT_EQ(lines, (std::vector<std::size_t>{16 * MIB, 16 * MIB}));
    // 40 MiB fed minus two 16 MiB pieces leaves 8 MiB.
    EXPECT_EQ(splitter.pending(), 8 * MIB);
    // One cut line of MAX_LINE_BYTES plus one read of room is the most the buffer may hold.
    EXPECT_LE(largest_buffer, MAX_LINE_BYTES + 64 * 1024);
    splitter.append("\n");
    take();
    EXPECT_EQ(lines, (std::vector<std::size_t>{16 * MIB, 16 * MIB, 8 * MIB}));
    EXPECT_EQ(splitter.pending(), 0u);
}

TEST(LineSplitterLimit, LineOfOneMiBArrivesWhole) {
    LineSplitter splitter;
    const std::string big(std::size_t{1} << 20, 'q');
    const auto lines = read_through(splitter, big + "\nnext\n", 4096);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], big);
    EXPECT_EQ(lines[1], "next");
}

// The pieces after the first of a cut line are marked, the line after it
// and the first line after clear() are not.
TEST(LineSplitterLimit, MarksTheLaterPiecesOfACutLine) {
    // Read size 16, line limit 8 bytes.
    LineSplitter splitter{16, 8};
    EXPECT_FALSE(splitter.last_line_is_continuation());
    splitter.append("1234567812345678123\nabc\n123456789");
    std::vector<std::pair<std::string, bool>> lines;
    while (auto line = splitter.next_line()) {
        lines.emplace_back(std::move(*line), splitter.last_line_is_continuation());
    }
    // The 19-byte line becomes 8, 8 and 3 bytes with only the first unmarked; "abc" starts a new
    // line; "123456789" yields its first 8 bytes unmarked and keeps "9" pending.
    EXPECT_EQ(lines, (std::vector<std::pair<std::string, bool>>{{"12345678", false},
                                                                {"12345678", true},
                                                                {"123", true},
                                                                {"abc", false},
                                                                {"12345678", false}}));
    // clear drops the pending "9", so the next line is not taken as a continuation of the cut one.
    splitter.clear();
    splitter.append("9\n");
    EXPECT_EQ(splitter.next_line(), "9");
    EXPECT_FALSE(splitter.last_line_is_continuation()) << "a new opening starts with a line";
}

struct CutCase {
    const char* name;
    std::vector<std::string> chunks;
    std::vector<std::string> lines;
};

class CutTest : public ::testing::TestWithParam<CutCase> {};

// With a limit of 8 bytes.
TEST_P(CutTest, CutsLongLinesAtTheLimit) {
    // Each case cuts at 8 bytes; a sequence that would cross that limit moves whole into the next
    // piece, so the first piece may be shorter.
    LineSplitter splitter{16, 8};
    EXPECT_EQ(split(splitter, GetParam().chunks), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Limit, CutTest,
    ::testing::Values(
        CutCase{"ExactlyTheLimitIsOneLine", {"12345678", "\n"}, {"12345678"}},
        CutCase{"OneByteMoreIsCut", {"123456789\n"}, {"12345678", "9"}},
        CutCase{"SeveralPieces", {"1234567812345678123\n"}, {"12345678", "12345678", "123"}},
        CutCase{"NoEmptyLineAfterAPiece", {"1234567812345678", "\n"}, {"12345678", "12345678"}},
        CutCase{"PieceWithoutLineFeedWaits", {"123456789"}, {"12345678"}},
        // "é" (two bytes) across the limit goes whole into the next piece.
        CutCase{"Utf8SequenceNotSplit", {"1234567\xc3\xa9xy\n"}, {"1234567", "\u00e9xy"}},
        CutCase{
            "FourByteSequenceNotSplit", {"123456\xf0\x9f\x98\x80z\n"}, {"123456", "\U0001F600z"}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

} // namespace
} // namespace merovan
