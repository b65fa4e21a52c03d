#include "types/query.h"

#include <re2/re2.h>

namespace merovan {

Result<Query> compile_query(std::string_view pattern) {
    RE2::Options options;
    options.set_log_errors(false); // a bad user pattern is reported as a value
    auto re =
        std::make_shared<const RE2>(re2::StringPiece(pattern.data(), pattern.size()), options);
    if (!re->ok()) {
        return fail(re->error());
    }
    return Query{std::move(re)};
}

const std::string& query_pattern(const Query& query) {
    return query->pattern();
}

} // namespace merovan
