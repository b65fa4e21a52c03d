#pragma once
// A compiled regular expression as searches and saved searches hold it.

#include "platform/base/result.h"

#include <memory>
#include <string>
#include <string_view>

namespace re2 {
class RE2;
}

namespace merovan {

// A compiled query. Copies share the compiled expression, so a copy matches
// exactly the texts the original matches; RE2's matching is thread-safe.
using Query = std::shared_ptr<const re2::RE2>;

// Compiles a query with the engine's default settings; the error carries the
// engine's message (for "(": "missing ): (").
Result<Query> compile_query(std::string_view pattern);
// The pattern text a query was compiled from.
const std::string& query_pattern(const Query& query);

} // namespace merovan
