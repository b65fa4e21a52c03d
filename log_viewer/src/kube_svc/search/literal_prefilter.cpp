#include "kube_svc/search/literal_prefilter.h"

#include <re2/filtered_re2.h>
#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace merovan {

namespace {

constexpr char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

bool is_ascii(std::string_view s) {
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return (static_cast<unsigned char>(c) & 0x80U) == 0; });
}

bool is_ascii_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Whether `key` (lowercase) is at `p` (at least key.size() bytes), ignoring case.
bool key_at(const char* p, const std::string& key) {
    for (std::size_t i = 0; i < key.size(); ++i) {
        if (lower(p[i]) != key[i]) {
            return false;
        }
    }
    return true;
}

// A key for an atom: the atom without the white space around it (patterns
// such as \s(error)\s give one atom per white-space character). Any part of
// an atom will do, as every text holding the atom holds the part.
std::string key_of(const std::string& atom) {
    std::size_t b = 0;
    std::size_t e = atom.size();
    while (b < e && is_ascii_space(atom[b])) {
        ++b;
    }
    while (e > b && is_ascii_space(atom[e - 1])) {
        --e;
    }
    return e - b >= 2 ? atom.substr(b, e - b) : atom;
}

} // namespace

namespace {

// How rare a byte is in log text: letters by English frequency, white space
// and digits as common, other punctuation as fairly rare.
int rarity(char c) {
    constexpr std::string_view BY_FREQUENCY = "etaoinshrdlcumwfgypbvkjxqz";
    if (const auto at = BY_FREQUENCY.find(c); at != std::string_view::npos) {
        return static_cast<int>(at);
    }
    if (is_ascii_space(c)) {
        return -10;
    }
    return c >= '0' && c <= '9' ? 4 : 12;
}

} // namespace

KeyFinder::KeyFinder(std::vector<std::string> keys) : keys_(std::move(keys)) {
    for (const auto& key : keys_) {
        std::size_t best = 0;
        for (std::size_t o = 1; o + 1 < key.size(); ++o) {
            if (rarity(key[o]) + rarity(key[o + 1]) > rarity(key[best]) + rarity(key[best + 1])) {
                best = o;
            }
        }
        probes_.push_back(Probe{static_cast<char>(key[best] | 0x20),
                                static_cast<char>(key[best + 1] | 0x20), best});
        max_offset_ = std::max(max_offset_, best);
    }
}

bool KeyFinder::find(std::string_view text, std::uint64_t& found) const {
    found = 0;
    const char* p = text.data();
    const std::size_t n = text.size();
#if defined(__SSE2__)
    // Bytes are compared ORed with 0x20 on both sides: lowercase for
    // letters, a necessary condition for other bytes. `src` holds the text
    // from position `base` on, readable for `starts` + max_offset_ + 16
    // bytes; each block tries 16 key starts.
    const __m128i bit5 = _mm_set1_epi8(0x20);
    const auto scan = [&](const char* src, std::size_t base, std::size_t starts) {
        const auto load = [](const char* at) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        };
        __m128i high = _mm_setzero_si128();
        for (std::size_t i = 0; i < starts; i += 16) {
            high = _mm_or_si128(high, load(src + i));
        }
        if (_mm_movemask_epi8(high) != 0) {
            return false;
        }
        for (std::size_t k = 0; k < keys_.size(); ++k) {
            if ((found >> k & 1U) != 0) {
                continue;
            }
            const Probe& probe = probes_[k];
            const __m128i first = _mm_set1_epi8(probe.first);
            const __m128i second = _mm_set1_epi8(probe.second);
            const char* q = src + probe.offset;
            for (std::size_t i = 0; i < starts && (found >> k & 1U) == 0; i += 16) {
                const __m128i b0 = _mm_or_si128(load(q + i), bit5);
                const __m128i b1 = _mm_or_si128(load(q + i + 1), bit5);
                auto hits = static_cast<unsigned>(_mm_movemask_epi8(
                    _mm_and_si128(_mm_cmpeq_epi8(b0, first), _mm_cmpeq_epi8(b1, second))));
                for (; hits != 0; hits &= hits - 1) {
                    const std::size_t at =
                        base + i + static_cast<std::size_t>(std::countr_zero(hits));
                    if (at + keys_[k].size() <= n && key_at(p + at, keys_[k])) {
                        found |= 1ULL << k;
                        break;
                    }
                }
            }
        }
        return true;
    };
    // Whole blocks straight from the text, the rest from a zero-padded copy.
    std::size_t done = 0;
    if (n >= max_offset_ + 32) {
        done = (n - max_offset_ - 16) / 16 * 16;
        if (!scan(p, 0, done)) {
            return false;
        }
    }
    constexpr std::size_t PAD = 16;
    std::array<char, 256> tail; // NOLINT: only the bytes below are read
    const std::size_t rest = n - done;
    if (rest + max_offset_ + PAD + 16 <= tail.size()) {
        std::memcpy(tail.data(), p + done, rest);
        std::memset(tail.data() + rest, 0, max_offset_ + PAD + 16);
        return scan(tail.data(), done, rest);
    }
#endif
    // Long keys or no SSE2: byte by byte.
    for (std::size_t i = 0; i < n; ++i) {
        if ((static_cast<unsigned char>(p[i]) & 0x80U) != 0) {
            return false;
        }
    }
    for (std::size_t k = 0; k < keys_.size(); ++k) {
        for (std::size_t i = 0; i + keys_[k].size() <= n; ++i) {
            if (key_at(p + i, keys_[k])) {
                found |= 1ULL << k;
                break;
            }
        }
    }
    return true;
}

LiteralPrefilter::LiteralPrefilter(const std::vector<const re2::RE2*>& patterns) {
    if (patterns.empty()) {
        return;
    }
    constexpr int MIN_ATOM_LEN = 3;
    auto filter = std::make_unique<re2::FilteredRE2>(MIN_ATOM_LEN);
    for (const re2::RE2* re : patterns) {
        int id = 0;
        if (!re->ok() || filter->Add(re->pattern(), re->options(), &id) != re2::RE2::NoError) {
            return;
        }
    }
    std::vector<std::string> atoms;
    filter->Compile(&atoms);
    if (atoms.empty() || atoms.size() > 256) {
        return; // nothing to filter on, or too much to scan for
    }
    std::vector<std::string> keys;
    for (const auto& atom : atoms) {
        if (!is_ascii(atom)) {
            return; // a non-ASCII atom could be met through case folding
        }
        const std::string key = key_of(atom);
        if (key.size() < 2) {
            return;
        }
        auto it = std::find(keys.begin(), keys.end(), key);
        if (it == keys.end()) {
            if (keys.size() == 64) {
                return;
            }
            it = keys.insert(keys.end(), key);
        }
        atom_keys_.push_back(1ULL << static_cast<unsigned>(it - keys.begin()));
    }
    keys_ = KeyFinder{std::move(keys)};
    filter_ = std::move(filter);
}

LiteralPrefilter::~LiteralPrefilter() = default;

const std::vector<int>& LiteralPrefilter::potentials(std::uint64_t found) const {
    const auto it = potentials_.find(found);
    if (it != potentials_.end()) {
        return it->second;
    }
    constexpr std::size_t MAX_REMEMBERED = 1024;
    if (potentials_.size() >= MAX_REMEMBERED) {
        potentials_.clear();
    }
    // An atom counts as present when its key is: more than present, never
    // less, so no pattern that matches is skipped.
    std::vector<int> atoms;
    for (std::size_t a = 0; a < atom_keys_.size(); ++a) {
        if ((found & atom_keys_[a]) != 0) {
            atoms.push_back(static_cast<int>(a));
        }
    }
    std::vector<int> passed;
    filter_->AllPotentials(atoms, &passed);
    std::sort(passed.begin(), passed.end());
    return potentials_.emplace(found, std::move(passed)).first->second;
}

bool LiteralPrefilter::match(std::string_view text, std::vector<int>& out) const {
    std::uint64_t found = 0;
    if (!keys_.find(text, found)) {
        return false;
    }
    out.clear();
    const re2::StringPiece piece{text.data(), text.size()};
    for (const int i : potentials(found)) {
        if (filter_->GetRE2(i).Match(piece, 0, piece.size(), re2::RE2::UNANCHORED, nullptr, 0)) {
            out.push_back(i);
        }
    }
    return true;
}

} // namespace merovan
