/*
 * Checks that read_status_code takes the code from a line that holds one JSON Status object, and
 * returns nothing for any other line. A Status object with no code, or with a null code, reads as
 * 0. Each case also checks that status_line_stops is true exactly when a code was read and it is
 * not 200. The cases cover valid objects, surrounding white space, nested details, and lines
 * rejected for their shape, member types or trailing text.
 */
#include "kube_svc/stream/status_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace merovan {
namespace {

// One parameter. `name` becomes the generated test name, so it must be unique and hold only
// letters and digits.
struct StatusCase {
    const char* name;
    std::string line;
    std::optional<std::uint16_t> code; // nothing: not a Status object
};

class StatusLineTest : public ::testing::TestWithParam<StatusCase> {};

TEST_P(StatusLineTest, ReadsTheCode) {
    EXPECT_EQ(read_status_code(GetParam().line), GetParam().code);
    // A code-less Status object reads as 0, so it stops the stream too. A line that is not a
    // Status object never stops it.
    EXPECT_EQ(status_line_stops(GetParam().line),
              GetParam().code.has_value() && *GetParam().code != 200);
}

// Duplicate "kind" is accepted but duplicate "code" is rejected. Codes outside 0..65535, fractions
// and quoted numbers are rejected, and so are wrongly typed message or details members. A "status"
// word other than Success or Failure also makes the line not a Status object.
INSTANTIATE_TEST_SUITE_P(
    Lines, StatusLineTest,
    ::testing::Values(
        StatusCase{"Refusal",
                   R"({"kind":"Status","apiVersion":"v1","metadata":{},"status":"Failure",)"
                   R"("message":"container x is not valid for pod p","reason":"BadRequest",)"
                   R"("code":400})",
                   400},
        StatusCase{"NotFound", R"({"status":"Failure","code":404})", 404},
        StatusCase{"Success", R"({"status":"Success","code":200})", 200},
        StatusCase{"WithoutCodeReadsZero", R"({"status":"Failure","reason":"NotFound"})", 0},
        StatusCase{"EmptyObject", "{}", 0},
        StatusCase{"WhiteSpaceAndCarriageReturn", " \t{\"code\": 500}  \r", 500},
        StatusCase{"NullMembersAreAbsent", R"({"status":null,"code":null,"details":null})", 0},
        StatusCase{"IgnoredMemberTwice", R"({"kind":"a","kind":"b","code":404})", 404},
        StatusCase{"Details",
                   R"({"code":422,"details":{"name":"p","kind":"pods","causes":[)"
                   R"({"reason":"FieldValueInvalid","field":"spec"}],"retryAfterSeconds":3}})",
                   422},
        StatusCase{"OrdinaryLogLine", "2024-05-01T10:41:59.750000000Z {\"code\":404}",
                   std::nullopt},
        StatusCase{"EmptyLine", "", std::nullopt},
        StatusCase{"Array", "[{\"code\":404}]", std::nullopt},
        StatusCase{"String", "\"Failure\"", std::nullopt},
        StatusCase{"OtherStatusWord", R"({"status":"Pending","code":404})", std::nullopt},
        StatusCase{"CodeAsText", R"({"code":"404"})", std::nullopt},
        StatusCase{"CodeTooLarge", R"({"code":70000})", std::nullopt},
        StatusCase{"CodeNegative", R"({"code":-1})", std::nullopt},
        StatusCase{"CodeFraction", R"({"code":404.0})", std::nullopt},
        StatusCase{"CodeTwice", R"({"code":200,"code":404})", std::nullopt},
        StatusCase{"MessageNotText", R"({"code":404,"message":7})", std::nullopt},
        StatusCase{"DetailsNotObject", R"({"code":404,"details":"x"})", std::nullopt},
        StatusCase{"CauseNull", R"({"code":404,"details":{"causes":[null]}})", std::nullopt},
        StatusCase{"RetryAfterTooLarge", R"({"details":{"retryAfterSeconds":4294967296}})",
                   std::nullopt},
        StatusCase{"TrailingText", R"({"code":404} x)", std::nullopt},
        StatusCase{"Unfinished", R"({"code":404)", std::nullopt}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

} // namespace
} // namespace merovan
