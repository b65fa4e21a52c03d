// The checks a version document's text passes before the TOML reader sees
// it: well-formed UTF-8, and characters beyond ASCII only where the reader
// can take them. The rows of the documents' table include every input that
// fuzzing (tests/fuzz/version_document_fuzz.cpp) found to take the reader
// into undefined behaviour.

#include "update/update_check_chars.h"
#include "update/update_check_document.h"

#include "platform/base/utf8.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace merovan {
namespace {

// "é", a letter beyond ASCII for which the reader's whitespace test is
// undefined.
const std::string e = "\xc3\xa9";
const std::string bom = "\xef\xbb\xbf";

// A multi-line string whose text, after a line-ending backslash, is `chars`.
std::string after_line_end(std::initializer_list<char32_t> chars) {
    std::string text = "msg = \"\"\"\\\n";
    for (const char32_t c : chars) {
        append_utf8(text, c);
    }
    return text + "\"\"\"\n";
}

TEST(TomlCharacters, BeyondAsciiOnlyInStringsAndCommentsAndNotAfterABackslashOfAMultiLineString) {
    struct Case {
        std::string text;
        std::string error; // part of the error; empty: the text may be read
    };
    const std::vector<Case> cases = {
        {"", ""},
        {"current = \"0.4.0\"\n", ""},
        {"msg = \"" + e + "\" # " + e + "\n", ""},
        {"'" + e + "' = '" + e + "'\n", ""},
        {"msg = '''\n" + e + "\n'''\nx = \"\"\"\n" + e + " \"\"\"\n", ""},
        {bom + "current = \"1\"\n", ""},       // a byte order mark first
        {"# " + e + " \"\nmsg = \"x\"\n", ""}, // a quote in a comment opens nothing
        {"msg = \"a\\\"" + e + "\"\n", ""},    // an escaped quote does not end it
        {"msg = \"\\" + e + "\"\n", ""},       // an escape the reader refuses by itself
        {"x = [\"" + e + "\", { a = '" + e + "' }]\n", ""},
        {"when = 1979-05-27 \"" + e + "\"\n", ""}, // the reader stops at the quote
        // After a line-ending backslash, only the first character kept.
        {"msg = \"\"\"\\\n  x " + e + "\"\"\"\n", ""},
        {"msg = \"\"\"\\\\" + e + "\"\"\"\n", ""}, // an escaped backslash, then text
        // Up to two quotes after the closing three belong to the string.
        {"msg = \"\"\"x\"\"\"\"\"\n" + e, "outside strings and comments on line 2"},
        {"msg = '''x''''' " + e, "outside strings and comments on line 1"},

        {e + " = 1\n", "outside strings and comments on line 1"},
        {"current = \"1\"\n" + e + "x = 2\n", "outside strings and comments on line 2"},
        {"a." + e + " = 1\n", "outside strings and comments"},
        {"[" + e + "]\n", "outside strings and comments"},
        {"x = " + e + "\n", "outside strings and comments"},
        {"x = 1" + e + "\n", "outside strings and comments"},
        {"x = [1, " + e + "]\n", "outside strings and comments"},
        {"x = { a = " + e + " }\n", "outside strings and comments"},
        {"\"a\"" + e + " = 1\n", "outside strings and comments"},
        {"x = \"a\"" + e + "\n", "outside strings and comments"},
        {"x\xc2\xa0= 1\n", "outside strings and comments"},                       // no-break space
        {"x =\xe3\x80\x80" + std::string("1\n"), "outside strings and comments"}, // ideographic
        {"x = 1\n" + bom, "outside strings and comments"}, // a byte order mark later
        {"\xcc\xaa", "outside strings and comments"},
        // Quotes inside a value that began otherwise open no string: the
        // reader reads them as part of the value up to its end.
        {"x = 1\"" + e + "\"\n", "outside strings and comments"},
        {"x = 1.\"" + e + "\"\n", "outside strings and comments"},
        {"x = [1'" + e + "']\n", "outside strings and comments"},
        {"x = true\"" + e + "\"\n", "outside strings and comments"},
        {"x = 1979-05-27 07:32:00\"" + e + "\"\n", "outside strings and comments"},
        {"x = \"a\"b\"" + e + "\"\n", "outside strings and comments"},
        // After one space and a digit, a date's time takes the next
        // character whatever it is: a comment, a space, a line break.
        {"x = 1979-05-27 0#" + e + "\n", "outside strings and comments on line 1"},
        {"x = 1979-05-27 0 \"" + e + "\"\n", "outside strings and comments on line 1"},
        {"x = 1979-05-27 0\n\"" + e + "\" = 1\n", "outside strings and comments on line 2"},
        {"x = 1979-05-27 07:32:00 # " + e + "\n\"" + e + "\" = 1\n", ""},
        {"x = 1979-05-27  0#" + e + "\n", ""}, // two spaces: the reader stops
        {"x = 1 #" + e + "\n", ""},

        {"msg = \"\"\"\\" + e + "\"\"\"\n", "after a backslash in a multi-line string on line 1"},
        {"msg = \"\"\"\\\n" + e + "\"\"\"\n",
         "after a line-ending backslash in a multi-line string on line 2"},
        {"msg = \"\"\"\\  \r\n\n\t " + e + "\"\"\"\n",
         "after a line-ending backslash in a multi-line string on line 3"},
        {"msg = \"\"\"a\\\\\\\n" + e + "\"\"\"\n", "after a line-ending backslash"},
        // There, only the characters for which the reader's whitespace test
        // is undefined, at the edges of their ranges; what the reader trims
        // as spaces beyond ASCII is looked past.
        {after_line_end({0x65E5}), ""},
        {after_line_end({0xA0}), ""},
        {after_line_end({0xA1}), "cannot test for whitespace after a line-ending backslash"},
        {after_line_end({0x499}), "cannot test for whitespace"},
        {after_line_end({0x49A}), ""},
        {after_line_end({0x2C5D}), ""},
        {after_line_end({0x2C5E}), "cannot test for whitespace"},
        {after_line_end({0x3000, 'x', 0xE9}), ""},
        {after_line_end({0x3057}), "cannot test for whitespace"},
        {after_line_end({0x3058}), ""},
        {after_line_end({0xFB25}), ""},
        {after_line_end({0xFB26}), "cannot test for whitespace"},
        {after_line_end({0xFEFE}), "cannot test for whitespace"},
        {after_line_end(
             {0xA0, 0x1680, 0x180E, 0x2000, 0x200B, 0x202F, 0x205F, 0x2060, 0x3000, 0xFEFF, 0xE9}),
         "cannot test for whitespace"},
        {after_line_end({0x2028, 0xE9}), ""}, // a line separator the reader keeps

        {"current = \"\xff\"\n", "not UTF-8 at byte 11"},
        {"msg = \"\xc3\"", "not UTF-8 at byte 7"},             // cut off
        {"msg = \"\xc0\xaf\"", "not UTF-8 at byte 7"},         // overlong
        {"msg = \"\xed\xa0\x80\"", "not UTF-8 at byte 7"},     // a surrogate
        {"msg = \"\xf4\x90\x80\x80\"", "not UTF-8 at byte 7"}, // above U+10FFFF
        {"# \xfe\n", "not UTF-8 at byte 2"},
    };
    for (const Case& c : cases) {
        const Result<void> checked = check_toml_characters(c.text);
        if (c.error.empty()) {
            EXPECT_TRUE(checked) << c.text << ": " << checked.error().message;
        } else {
            ASSERT_FALSE(checked) << c.text;
            EXPECT_NE(checked.error().message.find(c.error), std::string::npos)
                << c.text << ": " << checked.error().message;
        }
    }
}

TEST(VersionDocument, TextTheReaderHandlesBadlyIsRefusedBeforeItAndTheRestIsRead) {
    enum class Outcome { Read, RefusedBeforeTheReader, RefusedByTheReader };
    struct Case {
        std::string text;
        Outcome outcome;
        VersionInfo info{}; // when read
    };
    const std::string head = "current = \"0.4.0\"\n";
    const std::vector<Case> cases = {
        // A line that begins with a letter beyond ASCII.
        {head + e + " = 1\n", Outcome::RefusedBeforeTheReader},
        {e + "current = \"0.4.0\"\n", Outcome::RefusedBeforeTheReader},
        // Found by fuzzing: a letter inside a bare key (the text is not
        // UTF-8 further on, which the reader had not reached)...
        {"a." + std::string(21, 'z') + e + "zzzr" + std::string(28, 'z') + std::string(20, '\xe5'),
         Outcome::RefusedBeforeTheReader},
        {"a.zzz" + e + "zzz = 1\n" + head, Outcome::RefusedBeforeTheReader},
        // ... and one after a quote inside a number.
        {std::string("a.b.c = 1\"0.3.\0\0\0\0\0\0rmmmmmm", 27) + e + std::string(44, 'm') +
             " =`\"2.0\"\r\nmsg = \"\\u00e9t\\oa",
         Outcome::RefusedBeforeTheReader},
        {head + "a = 1\"" + e + "\"\n", Outcome::RefusedBeforeTheReader},
        // ... and one after a comment sign in a date's time.
        {std::string("3=03B-----\x7f\0 2#c\xef\xbb\xb7", 19), Outcome::RefusedBeforeTheReader},
        {head + "when = 1979-05-27 0#" + e + "\n", Outcome::RefusedBeforeTheReader},
        {head + "when = 1979-05-27 07:32:00#" + e + "\n", Outcome::Read, VersionInfo{"0.4.0", {}}},
        // In a multi-line string, after a backslash.
        {head + "msg = \"\"\"\\\n    " + e + "t\xc3\xa9\"\"\"\n", Outcome::RefusedBeforeTheReader},
        {head + "msg = \"\"\"\\" + e + "\"\"\"\n", Outcome::RefusedBeforeTheReader},
        {head + "msg = \"\"\"\\\n\xe3\x80\x80" + e + "\"\"\"\n", Outcome::RefusedBeforeTheReader},
        {"current = \"0.4.0\xff\"\n", Outcome::RefusedBeforeTheReader},

        // Letters beyond ASCII where TOML allows them are read.
        {bom + "current = \"0.4.0\" # " + e + "\nmsg = \"\"\"\\\n    \\u00e9" + e + "\"\"\"\n'" +
             e + "' = '" + e + "'\n",
         Outcome::Read, VersionInfo{"0.4.0", e + e}},
        {"current = \"" + e + "\"\r\nmsg = '''\n" + e + "\r\n" + e + "'''\r\n", Outcome::Read,
         VersionInfo{e, e + "\n" + e}},
        {head + "msg = \"\"\"\\\n    \xe6\x97\xa5\xe6\x9c\xac\"\"\"\n", Outcome::Read,
         VersionInfo{"0.4.0", "\xe6\x97\xa5\xe6\x9c\xac"}},
        // Text the checks let through that is not TOML is the reader's to refuse.
        {head + "msg = \"\\" + e + "\"\n", Outcome::RefusedByTheReader},
        {head + "when = 1979-05-27 \"" + e + "\"\n", Outcome::RefusedByTheReader},
        {"[.\n" + head, Outcome::RefusedByTheReader},
    };
    for (const Case& c : cases) {
        const Result<VersionInfo> read = parse_version_document(c.text);
        const std::string shown = c.text.substr(0, 80);
        if (c.outcome == Outcome::Read) {
            ASSERT_TRUE(read) << shown << ": " << read.error().message;
            EXPECT_EQ(*read, c.info) << shown;
            continue;
        }
        ASSERT_FALSE(read) << shown;
        EXPECT_EQ(!check_toml_characters(c.text), c.outcome == Outcome::RefusedBeforeTheReader)
            << shown << ": " << read.error().message;
    }
}

TEST(VersionDocument, TheTextTheReaderWouldSeeIsCappedToo) {
    const std::string head = "current = \"0.4.0\"\n# ";
    const std::string at_cap = head + std::string(VERSION_DOCUMENT_MAX_BYTES - head.size(), 'x');
    ASSERT_EQ(at_cap.size(), VERSION_DOCUMENT_MAX_BYTES);
    EXPECT_TRUE(parse_version_document(at_cap));
    const Result<VersionInfo> over = parse_version_document(at_cap + "x");
    ASSERT_FALSE(over);
    EXPECT_NE(over.error().message.find("longer than 16384 bytes"), std::string::npos)
        << over.error().message;
}

} // namespace
} // namespace merovan
