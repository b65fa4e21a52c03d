#pragma once
// Matches a text against a fixed list of searches: a literal prefilter skips
// the patterns whose required words a line lacks, and lines it cannot decide
// go through one RE2::Set of all patterns (when they share their options), so
// a new line costs one scan however many searches are active. The answer is
// always exactly what each pattern alone gives.
//
//   SearchMatcher matcher{state->searches()};
//   std::vector<int> hits;
//   matcher.match(line, hits);   // indices into matcher.searches(), ascending
//
// The matcher keeps its own copies of the patterns and only weak references
// to the searches, so a removed search is released as soon as the service
// lets it go.

#include "kube_svc/search/search.h"

#include <memory>
#include <string_view>
#include <vector>

namespace re2 {
class RE2;
}

namespace merovan {

class SearchMatcher {
public:
    SearchMatcher();
    explicit SearchMatcher(std::vector<SearchPtr> searches);
    ~SearchMatcher();
    SearchMatcher(SearchMatcher&&) noexcept;
    SearchMatcher& operator=(SearchMatcher&&) noexcept;

    // The searches, in the order given.
    const std::vector<std::weak_ptr<Search>>& searches() const { return searches_; }

    // Fills `out` with the indices of the searches whose pattern matches
    // somewhere in `text`, ascending. Not for concurrent use: each thread
    // keeps its own matcher.
    void match(std::string_view text, std::vector<int>& out) const;

private:
    struct Impl;
    std::vector<std::weak_ptr<Search>> searches_;
    std::unique_ptr<Impl> impl_;
};

// Whether `pattern` matches somewhere in `text`.
bool matches(const re2::RE2& pattern, std::string_view text);

} // namespace merovan
