// The stored notation of the settings record: what the writer produces, what
// the reader accepts and what it refuses.
#include "config/config.h"

#include "platform/logging/log.h"

#include <boost/uuid/uuid_io.hpp>
#include <gtest/gtest.h>
#include <re2/re2.h>

#include <ostream>
#include <string>
#include <string_view>

namespace merovan {
namespace {

// The stored text of the defaults with two fixed ids.
const std::string EXAMPLE =
    R"((saved_searches:[(id:"4b0e7c2a-9d13-4f6e-8a5b-1c2d3e4f5a6b",name:"Errors",query:".*\\s((?i)error|fatal|failed(?-i))\\s.*",color:((255,0,0,255)),icon:'⏺',default:true),(id:"d81f36a0-5e27-4c94-b0a3-7e6f5d4c3b2a",name:"Warnings",query:".*\\s((?i)warn(?-i))\\s.*",color:((207,111,57,255)),icon:'⏺',default:false)],context:None,suppress_version_check:None,theme:Light))";

// One saved search in stored form, with the given fields in between.
std::string search_with(std::string_view fields) {
    // Leaves out context and suppress_version_check, which the reader takes as absent; the writer
    // puts them back as None, as ONE_SEARCH_WRITTEN shows.
    return "(saved_searches:[(" + std::string{fields} + ")],theme:Dark)";
}

// The saved-search fields in the order the writer emits them, so search_with(SEARCH_FIELDS)
// differs from the written form only in the two missing optionals.
constexpr std::string_view SEARCH_FIELDS =
    R"(id:"4b0e7c2a-9d13-4f6e-8a5b-1c2d3e4f5a6b",name:"n",query:"a+",color:((1,2,3,4)),icon:'x',default:true)";
// ONE_SEARCH is the input most refusal cases alter through one_search_but.
const std::string ONE_SEARCH = search_with(SEARCH_FIELDS);
// The form every accepted variant of ONE_SEARCH must write back to: fixed field order, no
// whitespace, a lower-case UUID, and both optionals present as None.
const std::string ONE_SEARCH_WRITTEN =
    R"((saved_searches:[(id:"4b0e7c2a-9d13-4f6e-8a5b-1c2d3e4f5a6b",name:"n",query:"a+",color:((1,2,3,4)),icon:'x',default:true)],context:None,suppress_version_check:None,theme:Dark))";

TEST(ConfigNotation, TheDefaultsInStoredFormReadAsTheDefaults) {
    // EXAMPLE is what the defaults write with fixed ids, so reading it must give the two default
    // searches with those ids.
    auto config = parse_config(EXAMPLE);
    ASSERT_TRUE(config) << config.error().message;
    ASSERT_EQ(config->saved_searches.size(), 2u);

    const auto& errors = config->saved_searches[0];
    EXPECT_EQ(boost::uuids::to_string(errors.id), "4b0e7c2a-9d13-4f6e-8a5b-1c2d3e4f5a6b");
    EXPECT_EQ(errors.name, "Errors");
    // query_pattern gives the pattern with the stored text's escapes undone: each \\s in EXAMPLE
    // is \s here.
    EXPECT_EQ(query_pattern(errors.query), R"(.*\s((?i)error|fatal|failed(?-i))\s.*)");
    EXPECT_EQ(errors.color, (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(errors.icon, U'\u23FA');
    EXPECT_TRUE(errors.default_);
    // editing is not part of the stored form, so it reads as false.
    EXPECT_FALSE(errors.editing);

    const auto& warnings = config->saved_searches[1];
    EXPECT_EQ(warnings.name, "Warnings");
    EXPECT_EQ(warnings.color, (Rgba{207, 111, 57, 255}));
    EXPECT_FALSE(warnings.default_);

    EXPECT_FALSE(config->context);
    EXPECT_FALSE(config->suppress_version_check);
    EXPECT_EQ(config->theme, Theme::Light);

    // Writing back gives EXAMPLE byte for byte, so a read and a write lose nothing here.
    EXPECT_EQ(write_config(*config), EXAMPLE);
}

TEST(ConfigNotation, FreshDefaultsAreWrittenInTheExampleForm) {
    const AppConfig defaults = default_config();
    std::string text = write_config(defaults);
    // Put the example's ids in place of the fresh ones; the rest is byte for byte.
    const auto replace = [&text](const boost::uuids::uuid& id, std::string_view with) {
        const auto at = text.find(boost::uuids::to_string(id));
        ASSERT_NE(at, std::string::npos);
        // A UUID's canonical text is 36 characters, 32 hex digits and four hyphens, so this swaps
        // exactly the fresh id.
        text.replace(at, 36, with);
    };
    replace(defaults.saved_searches.at(0).id, "4b0e7c2a-9d13-4f6e-8a5b-1c2d3e4f5a6b");
    replace(defaults.saved_searches.at(1).id, "d81f36a0-5e27-4c94-b0a3-7e6f5d4c3b2a");
    EXPECT_EQ(text, EXAMPLE);

    const auto& id = defaults.saved_searches[0].id;
    // Fresh default ids are random-based UUIDs, version 4.
    EXPECT_EQ(id.version(), boost::uuids::uuid::version_random_number_based);
    EXPECT_NE(id, defaults.saved_searches[1].id);
    EXPECT_NE(id, default_config().saved_searches[0].id); // new ids every time
}

TEST(ConfigNotation, ContextAndSkippedVersionsAreWrittenAsSome) {
    AppConfig config = default_config();
    config.saved_searches.clear();
    config.context = "prod-eu";
    // suppress_version_check holds a std::set, so repeats collapse and the written order is
    // sorted.
    config.suppress_version_check = std::set<std::string>{"0.4.0"};
    config.theme = Theme::Macchiato;
    // A present context is written as Some with a text and a present set as Some with a list; an
    // empty saved_searches stays [].
    EXPECT_EQ(write_config(config), R"((saved_searches:[],context:Some("prod-eu"),)"
                                    R"(suppress_version_check:Some(["0.4.0"]),theme:Macchiato))");
}

struct Accepted {
    const char* what;
    std::string text;
    std::string written; // what writing the record that was read gives
    // PrintTo lets gtest show the case's description, instead of the parameter's bytes, when a
    // case fails.
    friend void PrintTo(const Accepted& a, std::ostream* os) { *os << a.what; }
};

class ConfigAccepts : public testing::TestWithParam<Accepted> {};

TEST_P(ConfigAccepts, ReadsAndWritesBackCanonically) {
    auto config = parse_config(GetParam().text);
    ASSERT_TRUE(config) << config.error().message;
    // Each case must write back exactly its expected text, so each tolerated form is shown to
    // collapse into one canonical form.
    EXPECT_EQ(write_config(*config), GetParam().written);
}

INSTANTIATE_TEST_SUITE_P(
    Tolerances, ConfigAccepts,
    testing::Values(
        Accepted{"written form", ONE_SEARCH, ONE_SEARCH_WRITTEN},
        Accepted{"whitespace between all tokens",
                 " \n( saved_searches : [ ( id : \"4b0e7c2a-9d13-4f6e-8a5b-1c2d3e4f5a6b\" ,\tname "
                 ": \"n\" , query : \"a+\" , color : ( ( 1 , 2 , 3 , 4 ) ) , icon : 'x' , "
                 "default : true ) ] ,\r\n theme : Dark ) \n\t",
                 ONE_SEARCH_WRITTEN},
        Accepted{
            "fields in any order",
            R"((theme:Dark,saved_searches:[(default:true,icon:'x',color:((1,2,3,4)),query:"a+",name:"n",id:"4b0e7c2a-9d13-4f6e-8a5b-1c2d3e4f5a6b")]))",
            ONE_SEARCH_WRITTEN},
        Accepted{
            "trailing commas",
            R"((saved_searches:[(id:"4b0e7c2a-9d13-4f6e-8a5b-1c2d3e4f5a6b",name:"n",query:"a+",color:((1,2,3,4,),),icon:'x',default:true,),],theme:Dark,))",
            ONE_SEARCH_WRITTEN},
        Accepted{
            "upper-case UUID",
            search_with(
                R"(id:"4B0E7C2A-9D13-4F6E-8A5B-1C2D3E4F5A6B",name:"n",query:"a+",color:((1,2,3,4)),icon:'x',default:true)"),
            ONE_SEARCH_WRITTEN},
        Accepted{
            "unknown fields of every value form are skipped",
            R"((extra:[1,-2.5e3,0x1F,true,'c',"t",{"k":(a:1)},(1,"x",),(),Name,V(1,2),S(f:None,g:Some(1))],saved_searches:[()"
            R"(editing:true,gone:[[[]]],)" +
                std::string{SEARCH_FIELDS} + R"()],theme:Dark,last:{}))",
            ONE_SEARCH_WRITTEN},
        Accepted{
            "context and skipped versions present",
            R"((saved_searches:[],context:Some("prod-eu"),suppress_version_check:Some(["0.4.0"]),theme:Mocha))",
            R"((saved_searches:[],context:Some("prod-eu"),suppress_version_check:Some(["0.4.0"]),theme:Mocha))"},
        Accepted{"explicit None",
                 R"((saved_searches:[],context:None,suppress_version_check:None,theme:Latte))",
                 R"((saved_searches:[],context:None,suppress_version_check:None,theme:Latte))"},
        Accepted{
            "a repeated skipped version is kept once",
            R"((saved_searches:[],suppress_version_check:Some(["0.5.0","0.4.0","0.5.0"]),theme:Frappe))",
            R"((saved_searches:[],context:None,suppress_version_check:Some(["0.4.0","0.5.0"]),theme:Frappe))"},
        Accepted{"an empty set of skipped versions stays present",
                 R"((saved_searches:[],suppress_version_check:Some([]),theme:Light))",
                 R"((saved_searches:[],context:None,suppress_version_check:Some([]),theme:Light))"},
        Accepted{
            "every escape in texts",
            R"((saved_searches:[],context:Some("\0\t\r\n\\\"\'\u{41}\u{00e9}\u{1F503}\u{A0}"),theme:Light))",
            R"((saved_searches:[],context:Some("\0\t\r\n\\\"\'Aé🔃\u{a0}"),suppress_version_check:None,theme:Light))"},
        Accepted{
            "unescaped special characters in texts are read as themselves",
            "(saved_searches:[],context:Some(\"a\tb\nc'\u00a0\"),theme:Light)",
            R"((saved_searches:[],context:Some("a\tb\nc\'\u{a0}"),suppress_version_check:None,theme:Light))"},
        Accepted{
            "an escaped icon",
            search_with(
                R"(id:"4b0e7c2a-9d13-4f6e-8a5b-1c2d3e4f5a6b",name:"n",query:"a+",color:((1,2,3,4)),icon:'\u{78}',default:true)"),
            ONE_SEARCH_WRITTEN}),
    [](const testing::TestParamInfo<Accepted>& p) { return "case" + std::to_string(p.index); });

// A text parse_config must refuse, with a description gtest prints when a case fails.
struct Refused {
    const char* what;
    std::string text;
    friend void PrintTo(const Refused& r, std::ostream* os) { *os << r.what; }
};

class ConfigRefuses : public testing::TestWithParam<Refused> {};

TEST_P(ConfigRefuses, AsUnreadable) {
    // Only the refusal is checked, not the reader's message.
    EXPECT_FALSE(parse_config(GetParam().text)) << GetParam().what;
}

// A copy of ONE_SEARCH with one field's text replaced.
std::string one_search_but(std::string_view field, std::string_view with) {
    std::string text = ONE_SEARCH;
    const auto at = text.find(field);
    EXPECT_NE(at, std::string::npos) << field;
    text.replace(at, field.size(), with);
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    Rejections, ConfigRefuses,
    testing::Values(
        Refused{"empty text", ""}, Refused{"only whitespace", " \n "},
        Refused{"missing theme", R"((saved_searches:[]))"},
        Refused{"missing saved_searches", R"((theme:Light))"},
        Refused{"field given twice", R"((saved_searches:[],theme:Light,theme:Dark))"},
        Refused{"context given twice",
                R"((saved_searches:[],context:None,context:Some("a"),theme:Light))"},
        Refused{"saved-search field given twice",
                one_search_but("name:\"n\"", "name:\"n\",name:\"m\"")},
        Refused{"saved search without id",
                one_search_but(R"(id:"4b0e7c2a-9d13-4f6e-8a5b-1c2d3e4f5a6b",)", "")},
        Refused{"saved search without name", one_search_but("name:\"n\",", "")},
        Refused{"saved search without query", one_search_but("query:\"a+\",", "")},
        Refused{"saved search without color", one_search_but("color:((1,2,3,4)),", "")},
        Refused{"saved search without icon", one_search_but("icon:'x',", "")},
        Refused{"saved search without default", one_search_but(",default:true", "")},
        Refused{"text where a list is expected", R"((saved_searches:"x",theme:Light))"},
        Refused{"text for an optional without Some",
                R"((saved_searches:[],context:"a",theme:Light))"},
        Refused{"colour component 300", one_search_but("((1,2,3,4))", "((1,2,300,4))")},
        Refused{"negative colour component", one_search_but("((1,2,3,4))", "((1,-2,3,4))")},
        Refused{"three colour components", one_search_but("((1,2,3,4))", "((1,2,3))")},
        Refused{"five colour components", one_search_but("((1,2,3,4))", "((1,2,3,4,5))")},
        Refused{"colour in one pair of parentheses", one_search_but("((1,2,3,4))", "(1,2,3,4)")},
        Refused{"empty icon", one_search_but("'x'", "''")},
        Refused{"icon of two characters", one_search_but("'x'", "'xy'")},
        Refused{"icon of a letter and a combining mark", one_search_but("'x'", "'e\u0301'")},
        Refused{"icon as a text", one_search_but("'x'", "\"x\"")},
        Refused{"UUID too short", one_search_but("5a6b\"", "5a6\"")},
        Refused{"UUID without hyphens", one_search_but("4b0e7c2a-9d13-4f6e-8a5b-1c2d3e4f5a6b",
                                                       "4b0e7c2a9d134f6e8a5b1c2d3e4f5a6b")},
        Refused{"UUID with a non-hex digit", one_search_but("4b0e7c2a", "4b0e7c2g")},
        Refused{"unknown theme", R"((saved_searches:[],theme:Solarized))"},
        Refused{"theme in lower case", R"((saved_searches:[],theme:light))"},
        Refused{"theme as a text", R"((saved_searches:[],theme:"Light"))"},
        Refused{"query that does not compile", one_search_but("\"a+\"", "\"(\"")},
        Refused{"bool as a number", one_search_but("default:true", "default:1")},
        Refused{"trailing garbage", R"((saved_searches:[],theme:Light)x)"},
        Refused{"a second record",
                R"((saved_searches:[],theme:Light)(saved_searches:[],theme:Light))"},
        Refused{"unterminated text", R"((saved_searches:[],context:Some("abc),theme:Light))"},
        Refused{"unknown escape", R"((saved_searches:[],context:Some("\q"),theme:Light))"},
        Refused{"\\u escape with seven digits",
                R"((saved_searches:[],context:Some("\u{0000041}"),theme:Light))"},
        Refused{"\\u escape without digits",
                R"((saved_searches:[],context:Some("\u{}"),theme:Light))"},
        Refused{"\\u escape of a surrogate",
                R"((saved_searches:[],context:Some("\u{d800}"),theme:Light))"},
        Refused{"\\u escape beyond U+10FFFF",
                R"((saved_searches:[],context:Some("\u{110000}"),theme:Light))"},
        Refused{"malformed UTF-8 in a text",
                "(saved_searches:[],context:Some(\"\xC3\x28\"),theme:Light)"},
        Refused{"UTF-8 encoded surrogate",
                "(saved_searches:[],context:Some(\"\xED\xA0\x80\"),theme:Light)"},
        Refused{"malformed unknown field value", R"((saved_searches:[],extra:[1,,2],theme:Light))"},
        Refused{"unknown field value that is not a value",
                R"((saved_searches:[],extra:),theme:Light))"},
        Refused{"unknown field with a two-character char",
                R"((saved_searches:[],extra:'ab',theme:Light))"},
        Refused{"missing colon", R"((saved_searches[],theme:Light))"},
        Refused{"type name before the record", R"(AppConfig(saved_searches:[],theme:Light))"},
        Refused{"nesting deep enough to exhaust the stack",
                "(saved_searches:[],extra:" + std::string(100000, '[') + std::string(100000, ']') +
                    ",theme:Light)"}),
    [](const testing::TestParamInfo<Refused>& p) { return "case" + std::to_string(p.index); });

TEST(ConfigNotation, AnEmptyListOfSavedSearchesStaysEmpty) {
    auto config = parse_config(R"((saved_searches:[],theme:Dark))");
    ASSERT_TRUE(config);
    // An empty list reads as no searches, not as the defaults, and the missing optionals read as
    // unset.
    EXPECT_TRUE(config->saved_searches.empty());
    EXPECT_FALSE(config->context);
    EXPECT_FALSE(config->suppress_version_check);
    EXPECT_EQ(config->theme, Theme::Dark);
}

// Texts whose characters the writer escapes, or must not escape, and how.
struct Escaped {
    const char* what;
    std::string name;
    std::string written; // between the double quotes
    friend void PrintTo(const Escaped& e, std::ostream* os) { *os << e.what; }
};

class ConfigEscapes : public testing::TestWithParam<Escaped> {};

// The name must appear between name:" and ", exactly as written, and reading then rewriting must
// give the same text, so the escaping is stable.
TEST_P(ConfigEscapes, NameIsWrittenEscapedAndReadsBack) {
    AppConfig config = default_config();
    // resize(1) keeps only the first default search, whose name is then replaced.
    config.saved_searches.resize(1);
    config.saved_searches[0].name = GetParam().name;
    const std::string text = write_config(config);
    EXPECT_NE(text.find("name:\"" + GetParam().written + "\","), std::string::npos) << text;

    auto read = parse_config(text);
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_EQ(read->saved_searches.at(0).name, GetParam().name);
    EXPECT_EQ(write_config(*read), text);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, ConfigEscapes,
    testing::Values(
        Escaped{"control characters", std::string{"a\0b\tc\rd\ne", 9}, R"(a\0b\tc\rd\ne)"},
        Escaped{"quotes and backslash", R"(say "hi" it's C:\x)", R"(say \"hi\" it\'s C:\\x)"},
        Escaped{"no-break space", "a\u00a0b", R"(a\u{a0}b)"},
        Escaped{"ideographic space", "a\u3000b", R"(a\u{3000}b)"},
        Escaped{"plain space kept", "a b", "a b"},
        Escaped{"combining mark", "e\u0301", R"(e\u{301})"},
        Escaped{"variation selector", "\u2764\ufe0f", R"(❤\u{fe0f})"},
        Escaped{"zero-width space (Cf)", "a\u200bb", R"(a\u{200b}b)"},
        Escaped{"line separator (Zl)", "a\u2028b", R"(a\u{2028}b)"},
        Escaped{"paragraph separator (Zp)", "a\u2029b", R"(a\u{2029}b)"},
        Escaped{"private use (Co)", "\ue000", R"(\u{e000})"},
        Escaped{"unassigned (Cn)", "\u0378", R"(\u{378})"},
        Escaped{"delete and C1 controls (Cc)", "\x7f\u0085", R"(\u{7f}\u{85})"},
        Escaped{"accented letters kept", "Fehler älter", "Fehler älter"},
        Escaped{"CJK kept", "エラー日志", "エラー日志"},
        Escaped{"symbols and emoji kept", "⏺ 🔃", "⏺ 🔃"}),
    [](const testing::TestParamInfo<Escaped>& p) { return "case" + std::to_string(p.index); });

TEST(ConfigNotation, MalformedUtf8InANameIsWrittenAsReplacementCharacter) {
    AppConfig config = default_config();
    // The literal is split after \xff because a hex escape takes every following hex digit, and b
    // is one.
    config.saved_searches[0].name = "a\xff"
                                    "b";
    auto read = parse_config(write_config(config));
    ASSERT_TRUE(read) << read.error().message;
    // The invalid byte is written as U+FFFD, so the name reads back changed while the record stays
    // readable.
    EXPECT_EQ(read->saved_searches[0].name, "a\ufffdb");
}

struct Icon {
    char32_t icon;
    std::string written;
};

class ConfigIcons : public testing::TestWithParam<Icon> {};

// Looks for the literal in its place after icon: and before the first search's default field,
// whose value is true.
TEST_P(ConfigIcons, AreWrittenAsCharacterLiteralsAndReadBack) {
    AppConfig config = default_config();
    config.saved_searches[0].icon = GetParam().icon;
    const std::string text = write_config(config);
    EXPECT_NE(text.find(",icon:" + GetParam().written + ",default:true"), std::string::npos)
        << text;
    auto read = parse_config(text);
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_EQ(read->saved_searches[0].icon, GetParam().icon);
}

// Icons escape only the single quote and the backslash; a double quote, a raw newline and a lone
// combining mark are written as themselves, unlike in names.
INSTANTIATE_TEST_SUITE_P(Literals, ConfigIcons,
                         testing::Values(Icon{U'\u23FA', "'⏺'"}, Icon{U'\'', R"('\'')"},
                                         Icon{U'\\', R"('\\')"}, Icon{U'"', R"('"')"},
                                         Icon{U'\n', "'\n'"}, Icon{U'\u0301', "'\u0301'"},
                                         Icon{U'\U0001F503', "'🔃'"}));

TEST(ConfigNotation, ASingleQuoteIconIsFourCharacters) {
    AppConfig config = default_config();
    config.saved_searches[0].icon = U'\'';
    // The four characters are quote, backslash, quote, quote.
    EXPECT_NE(write_config(config).find(",icon:'\\'',"), std::string::npos);
}

TEST(ConfigNotation, RoundTripKeepsEveryStoredField) {
    AppConfig config = default_config();
    config.saved_searches[1].name = "Warn \"x\"\n";
    config.saved_searches[1].color = Rgba{0, 10, 200, 128};
    config.saved_searches[1].editing = true; // never stored
    config.context = "kind-kind";
    // Two versions given out of sorted order, to check that the set comes back equal.
    config.suppress_version_check = std::set<std::string>{"0.4.0", "0.3.9"};
    config.theme = Theme::Mocha;

    const std::string text = write_config(config);
    auto read = parse_config(text);
    ASSERT_TRUE(read) << read.error().message;
    // The second write matching the first shows nothing changed across the round trip.
    EXPECT_EQ(write_config(*read), text);
    EXPECT_EQ(read->saved_searches[1].id, config.saved_searches[1].id);
    // The stored form has no editing field, so the true set above reads back false.
    EXPECT_FALSE(read->saved_searches[1].editing);
    EXPECT_EQ(read->context, config.context);
    EXPECT_EQ(read->suppress_version_check, config.suppress_version_check);
    EXPECT_EQ(read->theme, Theme::Mocha);
}

TEST(ConfigNotation, ThemesAreStoredByVariantName) {
    for (const Theme theme : ALL_THEMES) {
        // A default-constructed AppConfig is enough here, since only the theme varies.
        AppConfig config;
        config.theme = theme;
        const std::string text = write_config(config);
        // theme is the last field, so its name is followed by the record's closing parenthesis.
        EXPECT_NE(text.find(",theme:" + std::string{theme_name(theme)} + ")"), std::string::npos);
        auto read = parse_config(text);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->theme, theme);
    }
}

TEST(ReadConfig, NoStoredTextGivesTheDefaults) {
    const logging::LogCapture capture;
    const LoadedConfig loaded = read_config(std::nullopt);
    EXPECT_FALSE(loaded.unreadable);
    // The default list is Errors, marked default, followed by Warnings, not marked, as in EXAMPLE.
    ASSERT_EQ(loaded.config.saved_searches.size(), 2u);
    EXPECT_EQ(loaded.config.saved_searches[0].name, "Errors");
    EXPECT_TRUE(loaded.config.saved_searches[0].default_);
    EXPECT_EQ(loaded.config.saved_searches[1].name, "Warnings");
    EXPECT_FALSE(loaded.config.saved_searches[1].default_);
    EXPECT_FALSE(loaded.config.context);
    EXPECT_FALSE(loaded.config.suppress_version_check);
    EXPECT_EQ(loaded.config.theme, Theme::Light);
    EXPECT_TRUE(capture.records().empty());
}

TEST(ReadConfig, AnUnreadableTextGivesFreshDefaultsSilentlyAndIsKept) {
    const std::string stored = one_search_but("\"a+\"", "\"(\""); // a query that does not compile
    const logging::LogCapture capture;
    const LoadedConfig loaded = read_config(stored);
    // The config falls back to the two default searches and the Light theme, as with no stored
    // text.
    ASSERT_EQ(loaded.config.saved_searches.size(), 2u);
    EXPECT_EQ(loaded.config.saved_searches[0].name, "Errors");
    // The defaults get fresh ids, not the id from the unreadable text.
    EXPECT_NE(boost::uuids::to_string(loaded.config.saved_searches[0].id),
              "4b0e7c2a-9d13-4f6e-8a5b-1c2d3e4f5a6b");
    EXPECT_EQ(loaded.config.theme, Theme::Light);
    ASSERT_TRUE(loaded.unreadable);
    // The exact stored text and the reader's reason are kept for UnreadableBackup to write and log
    // at the first save.
    EXPECT_EQ(loaded.unreadable->text, stored);
    EXPECT_NE(loaded.unreadable->reason.find("query does not compile"), std::string::npos)
        << loaded.unreadable->reason;
    EXPECT_TRUE(capture.records().empty()); // silent at start
}

TEST(ReadConfig, AColourOfTheWrongLengthSaysHowManyComponentsItHad) {
    for (const auto& [colour, found] :
         {std::pair{"((1,2,3))", "found 3"}, std::pair{"((1,2,3,4,5))", "found 5"},
          std::pair{"(())", "found 0"}}) {
        const Result<AppConfig> read = parse_config(one_search_but("((1,2,3,4))", colour));
        ASSERT_FALSE(read) << colour;
        // The reader's message gives the count it found: ((1,2,3)) says found 3 and (()) says
        // found 0.
        EXPECT_NE(read.error().message.find("a colour has four components, " + std::string(found)),
                  std::string::npos)
            << read.error().message;
    }
}

TEST(ReadConfig, AReadableTextIsUsed) {
    const LoadedConfig loaded = read_config(ONE_SEARCH);
    EXPECT_FALSE(loaded.unreadable);
    ASSERT_EQ(loaded.config.saved_searches.size(), 1u);
    EXPECT_EQ(loaded.config.theme, Theme::Dark);
}

TEST(SavedSearchQuery, ACopyMatchesTheSameTexts) {
    const AppConfig config = default_config();
    // A copied SavedSearch must still hold a usable compiled query.
    const SavedSearch copy = config.saved_searches[0]; // NOLINT(performance-unnecessary-copy-*)
    for (const char* line : {"a ERROR b", "x fatal y", "x Failed y", "no error", "error "}) {
        // FullMatch anchors the whole line, and the pattern wants whitespace on both sides of the
        // word. So no error fails, with nothing after the word, and error plus a space fails, with
        // nothing before it. (?i) lets ERROR and Failed match.
        EXPECT_EQ(RE2::FullMatch(line, *copy.query),
                  RE2::FullMatch(line, *config.saved_searches[0].query))
            << line;
    }
    EXPECT_TRUE(RE2::FullMatch("a ERROR b", *copy.query));
    EXPECT_FALSE(RE2::FullMatch("no error", *copy.query));
    EXPECT_TRUE(RE2::FullMatch("x warn y", *config.saved_searches[1].query));
    // warning fails because warn must be followed directly by whitespace.
    EXPECT_FALSE(RE2::FullMatch("x warning y", *config.saved_searches[1].query));
}

TEST(SavedSearchQuery, CompileErrorsAreValues) {
    auto bad = compile_query("(");
    ASSERT_FALSE(bad);
    // The compile error comes back as a value whose message is compared in full.
    EXPECT_EQ(bad.error().message, "missing ): (");
    // Named groups and inline flag groups compile.
    EXPECT_TRUE(compile_query("(?P<name>a)(?i)b(?-i)"));
}

TEST(SavedSearchSelection, DefaultSearchesKeepListOrder) {
    AppConfig config = default_config();
    config.saved_searches[0].default_ = false;
    config.saved_searches[1].default_ = true;
    config.saved_searches.push_back(config.saved_searches[1]);
    config.saved_searches.back().name = "Third";
    // default_searches gives the searches marked default in list order: Warnings at index 1, then
    // its renamed copy Third at index 2.
    const auto defaults = default_searches(config);
    ASSERT_EQ(defaults.size(), 2u);
    EXPECT_EQ(defaults[0].name, "Warnings");
    EXPECT_EQ(defaults[1].name, "Third");
}

} // namespace
} // namespace merovan
