/*
 * Answers which patterns in a fixed list match a line, in three stages. The literal prefilter
 * handles plain ASCII lines first. Then one compiled RE2::Set is used, but only when every pattern
 * compiled with equal options. Last, each pattern is asked alone. The constructor recompiles the
 * searches' patterns into owned copies that the prefilter and the last stage share.
 */
#include "kube_svc/search/search_matcher.h"

#include "kube_svc/search/literal_prefilter.h"

#include <re2/re2.h>
#include <re2/set.h>

#include <algorithm>
#include <string>
#include <utility>

namespace merovan {

namespace {

// The set compiles every pattern with the first search's options, so it is built only when each
// field compared here agrees.
bool same_options(const re2::RE2::Options& a, const re2::RE2::Options& b) {
    return a.encoding() == b.encoding() && a.posix_syntax() == b.posix_syntax() &&
           a.longest_match() == b.longest_match() && a.literal() == b.literal() &&
           a.never_nl() == b.never_nl() && a.dot_nl() == b.dot_nl() &&
           a.never_capture() == b.never_capture() && a.case_sensitive() == b.case_sensitive() &&
           a.perl_classes() == b.perl_classes() && a.word_boundary() == b.word_boundary() &&
           a.one_line() == b.one_line() && a.max_mem() == b.max_mem();
}

} // namespace

bool matches(const re2::RE2& pattern, std::string_view text) {
    const re2::StringPiece piece{text.data(), text.size()};
    return pattern.Match(piece, 0, piece.size(), re2::RE2::UNANCHORED, nullptr, 0);
}

struct SearchMatcher::Impl {
    // Own copies of the patterns: an RE2 shared by threads of several tabs
    // contends on its internal cache.
    std::vector<std::unique_ptr<re2::RE2>> patterns;
    std::unique_ptr<LiteralPrefilter> prefilter;
    std::unique_ptr<re2::RE2::Set> set;
};

SearchMatcher::SearchMatcher() : impl_(std::make_unique<Impl>()) {}

SearchMatcher::SearchMatcher(std::vector<SearchPtr> searches)
    : searches_(searches.begin(), searches.end()), impl_(std::make_unique<Impl>()) {
    // One pattern gains nothing from a set. For example, with 3 searches the flag stays true only
    // if all 3 compile and share the first's options.
    bool set_fits = searches.size() >= 2;
    for (const auto& s : searches) {
        impl_->patterns.push_back(
            std::make_unique<re2::RE2>(s->pattern->pattern(), s->pattern->options()));
        set_fits = set_fits && impl_->patterns.back()->ok() &&
                   same_options(s->pattern->options(), searches.front()->pattern->options());
    }
    std::vector<const re2::RE2*> own;
    for (const auto& p : impl_->patterns) {
        own.push_back(p.get());
    }
    if (auto prefilter = std::make_unique<LiteralPrefilter>(own); prefilter->usable()) {
        impl_->prefilter = std::move(prefilter);
    }
    if (!set_fits) {
        return;
    }
    auto set =
        std::make_unique<re2::RE2::Set>(searches.front()->pattern->options(), re2::RE2::UNANCHORED);
    for (std::size_t i = 0; i < searches.size(); ++i) {
        std::string error;
        // Set indices follow the order of Add, so index i is search i.
        if (set->Add(searches[i]->pattern->pattern(), &error) != static_cast<int>(i)) {
            return;
        }
    }
    if (set->Compile()) {
        impl_->set = std::move(set);
    }
}

SearchMatcher::~SearchMatcher() = default;
SearchMatcher::SearchMatcher(SearchMatcher&&) noexcept = default;
SearchMatcher& SearchMatcher::operator=(SearchMatcher&&) noexcept = default;

void SearchMatcher::match(std::string_view text, std::vector<int>& out) const {
    out.clear();
    // False from the prefilter means the text is not plain ASCII and nothing was decided.
    if (impl_->prefilter && impl_->prefilter->match(text, out)) {
        return;
    }
    if (impl_->set) {
        re2::RE2::Set::ErrorInfo error{};
        if (impl_->set->Match(re2::StringPiece{text.data(), text.size()}, &out, &error)) {
            // Set indices come in no promised order, and sorting gives the ascending order callers
            // expect.
            std::sort(out.begin(), out.end());
            return;
        }
        // Clearing drops anything a failed run left before the patterns are asked one by one.
        out.clear();
        if (error.kind == re2::RE2::Set::kNoError) {
            return; // no pattern matches
        }
        // The set's DFA ran out of memory: ask each pattern alone.
    }
    for (std::size_t i = 0; i < impl_->patterns.size(); ++i) {
        // Looping in index order yields ascending indices, and a pattern that failed to compile is
        // never reported.
        if (impl_->patterns[i]->ok() && matches(*impl_->patterns[i], text)) {
            out.push_back(static_cast<int>(i));
        }
    }
}

} // namespace merovan
