#pragma once
// A literal prefilter in front of a list of patterns: RE2's FilteredRE2 names
// the literal strings ("atoms") a pattern cannot match without, and a quick
// scan for those strings skips the patterns that cannot match a text. Most
// log lines contain none of the words a search looks for, so most lines cost
// the scan alone instead of a regex pass.
//
// Exact by construction: a text is only answered here when it is plain
// ASCII, where lowercasing is exact, and a pattern is only skipped when an
// atom it needs does not occur. Any other text is left to the caller.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace re2 {
class RE2;
class FilteredRE2;
} // namespace re2

namespace merovan {

// Finds which of up to 64 lowercase ASCII keys (two or more bytes each)
// occur in a text, ignoring ASCII case.
class KeyFinder {
public:
    KeyFinder() = default;
    explicit KeyFinder(std::vector<std::string> keys);

    std::size_t size() const { return keys_.size(); }

    // Sets bit k of `found` for each key k that occurs in `text`. False when
    // the text holds a byte outside ASCII; `found` is then incomplete.
    bool find(std::string_view text, std::uint64_t& found) const;

private:
    // A key is looked for by a pair of its bytes (the rarest by English
    // letter frequency) at `offset`, then checked in full.
    struct Probe {
        char first;
        char second;
        std::size_t offset;
    };

    std::vector<std::string> keys_;
    std::vector<Probe> probes_;
    std::size_t max_offset_ = 0;
};

class LiteralPrefilter {
public:
    // Builds the filter over `patterns` (in order); usable() says whether it
    // can answer anything.
    explicit LiteralPrefilter(const std::vector<const re2::RE2*>& patterns);
    ~LiteralPrefilter();
    LiteralPrefilter(const LiteralPrefilter&) = delete;
    LiteralPrefilter& operator=(const LiteralPrefilter&) = delete;

    bool usable() const { return filter_ != nullptr; }

    // Fills `out` with the indices of the patterns that match `text`,
    // ascending, and gives true; false (and nothing decided) when the text
    // is not plain ASCII.
    bool match(std::string_view text, std::vector<int>& out) const;

private:
    // The patterns that pass the filter with the keys of `found` present.
    const std::vector<int>& potentials(std::uint64_t found) const;

    std::unique_ptr<re2::FilteredRE2> filter_;
    KeyFinder keys_;
    std::vector<std::uint64_t> atom_keys_; // per atom: the bit of its key
    // The answer of the filter per set of found keys; few sets ever occur.
    mutable std::map<std::uint64_t, std::vector<int>> potentials_;
};

} // namespace merovan
