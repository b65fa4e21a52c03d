#include "insert_index.h"
#include "kube_svc/store/log_store.h"
#include "tests/support/fed_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace merovan {
namespace {

using Key = std::optional<std::int64_t>;

// Key order: nothing before every key, keys as integers.
std::partial_ordering key_cmp(const Key& a, const Key& b) {
    if (!a || !b) {
        return a.has_value() <=> b.has_value();
    }
    return *a <=> *b;
}

struct Ref {
    Key key;
    std::string text;
};

// Cheap to move, so the quadratic model stays quick under the sanitizers.
struct RefKey {
    Key key;
    std::uint32_t index;
};

// The straightforward model: find_insert_index, the skip over equal keys and
// a vector insert, line by line.
struct ReferenceStore {
    std::vector<std::string> texts;
    std::vector<RefKey> rows;

    void insert(Ref r) {
        const RefKey k{r.key, static_cast<std::uint32_t>(texts.size())};
        texts.push_back(std::move(r.text));
        const auto cmp = [](const RefKey& a, const RefKey& b) { return key_cmp(a.key, b.key); };
        auto pos = find_insert_index(rows, k, cmp);
        pos = skip_equal_keys(rows, pos, k, cmp);
        rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(pos), k);
    }

    const std::string& text(std::size_t row) const { return texts[rows[row].index]; }
};

const LineSourcePtr source = std::make_shared<const LineSource>(LineSource{"pod", "c"});

const LogData& make(LogStore& store, const Ref& r) {
    return store.writer().arena().make_line(source, r.key, r.key.has_value(), r.text, nullptr);
}

std::vector<std::string> texts(const LogStore& store) {
    return test::stored_texts(store);
}

std::vector<std::string> texts(const ReferenceStore& ref) {
    std::vector<std::string> out;
    for (const auto& r : ref.rows) {
        out.push_back(ref.texts[r.index]);
    }
    return out;
}

TEST(FindInsertIndex, FollowsTheEndChecksAndBisection) {
    const auto cmp = [](const Key& a, const Key& b) { return key_cmp(a, b); };
    const std::vector<Key> v = {std::nullopt, 1, 3, 3, 3, 7, 9};
    EXPECT_EQ(find_insert_index(std::vector<Key>{}, Key{5}, cmp), 0U);
    EXPECT_EQ(find_insert_index(v, Key{std::nullopt}, cmp), 0U);
    EXPECT_EQ(skip_equal_keys(v, 0, Key{std::nullopt}, cmp), 1U);
    EXPECT_EQ(find_insert_index(v, Key{9}, cmp), v.size());
    EXPECT_EQ(find_insert_index(v, Key{10}, cmp), v.size());
    EXPECT_EQ(find_insert_index(v, Key{8}, cmp), 6U);
    EXPECT_EQ(skip_equal_keys(v, find_insert_index(v, Key{3}, cmp), Key{3}, cmp), 5U);
    EXPECT_EQ(find_insert_index(v, Key{2}, cmp), 2U);
}

TEST(LogStore, EdgeCasesOfOrder) {
    LogStore store;
    {
        const auto lines = store.read();
        EXPECT_EQ(lines.size(), 0U);
    }
    const std::vector<Ref> arrivals = {
        {10, "a"},           // empty store: position 0
        {20, "b"},           // newer: appended
        {5, "c"},            // older than all: position 0
        {5, "d"},            // equal to the first: behind it
        {std::nullopt, "e"}, // no key: in front of every keyed line
        {std::nullopt, "f"}, // behind the other keyless line
        {10, "g"},           // repeat of a key in the middle: behind its equal
        {15, "h"},           // between
    };
    for (const auto& r : arrivals) {
        const LogData* l = &make(store, r);
        store.writer().insert({&l, 1});
    }
    EXPECT_EQ(texts(store), (std::vector<std::string>{"e", "f", "c", "d", "a", "g", "h", "b"}));
    const auto lines = store.read();
    EXPECT_EQ(lines.at(0).timestamp_nanos(), std::nullopt);
    EXPECT_EQ(lines.at(7).timestamp_nanos(), 20);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines.index_of(lines.at(i)), i);
        EXPECT_EQ(lines.share(i).get(), &lines.at(i));
    }
}

// A run of equal keys over several chunks: a line is found by itself, from
// a given row on; rows before it are not looked at. A line stored in front
// moves the run, and its old row still leads to it.
TEST(LogStore, IndexOfFindsALineFromARowOnInARunOfEqualKeys) {
    LogStore store;
    std::vector<const LogData*> group{&make(store, Ref{1, "first"})};
    for (int i = 0; i < 2000; ++i) {
        group.push_back(&make(store, Ref{5, std::to_string(i)}));
    }
    group.push_back(&make(store, Ref{9, "last"}));
    store.writer().insert(group);
    {
        const auto lines = store.read();
        ASSERT_EQ(lines.size(), 2002U);
        for (const std::size_t row : {std::size_t{0}, std::size_t{1}, std::size_t{600},
                                      std::size_t{1500}, std::size_t{2000}, std::size_t{2001}}) {
            SCOPED_TRACE(row);
            const LogData& line = lines.at(row);
            EXPECT_EQ(lines.index_of(line), row);
            EXPECT_EQ(lines.index_of(line, row), row);
            EXPECT_EQ(lines.index_of(line, row / 2), row);
            EXPECT_EQ(lines.index_of(line, row + 1), std::nullopt);
        }
        EXPECT_EQ(lines.index_of(lines.at(3), 5000), std::nullopt);
    }
    const LogData* earlier = &make(store, Ref{0, "earlier"});
    store.writer().insert({&earlier, 1});
    const auto lines = store.read();
    EXPECT_EQ(lines.index_of(*group[1200], 1200), 1201U);
    EXPECT_EQ(std::string{lines.at(1201).data()}, "1199");
}

// Random arrivals in the shapes that matter: runs in order, old lines, equal
// keys, keyless lines and repeats, far beyond one chunk.
std::vector<Ref> random_arrivals(std::mt19937& rng, int n) {
    std::vector<Ref> out;
    std::int64_t clock = 1000;
    for (int i = 0; i < n; ++i) {
        Key key;
        switch (rng() % 10) {
        case 0:
            key = std::nullopt;
            break;
        case 1:
        case 2:
            key = static_cast<std::int64_t>(rng() % static_cast<unsigned>(clock + 1)); // old
            break;
        case 3:
            key = clock; // equal to the newest
            break;
        default:
            clock += rng() % 3; // mostly in order, many equal keys
            key = clock;
        }
        out.push_back(Ref{key, std::to_string(i)});
    }
    // A reopened stream repeats a stretch of lines.
    const auto repeat_from = out.size() / 2;
    for (std::size_t i = repeat_from; i < repeat_from + 300; ++i) {
        out.push_back(Ref{out[i].key, out[i].text + "'"});
    }
    return out;
}

TEST(LogStore, LineByLineEqualsTheReferenceModel) {
    for (unsigned seed = 1; seed <= 4; ++seed) {
        std::mt19937 rng{seed};
        LogStore store;
        ReferenceStore ref;
        for (const auto& r : random_arrivals(rng, 6000)) {
            const LogData* l = &make(store, r);
            store.writer().insert({&l, 1});
            ref.insert(r);
        }
        ASSERT_EQ(texts(store), texts(ref)) << "seed " << seed;
    }
}

TEST(LogStore, StableSortedGroupsEqualLineByLineInsertion) {
    for (unsigned seed = 10; seed <= 13; ++seed) {
        std::mt19937 rng{seed};
        LogStore store;
        ReferenceStore ref;
        const auto arrivals = random_arrivals(rng, 8000);
        std::size_t i = 0;
        while (i < arrivals.size()) {
            const std::size_t n = std::min<std::size_t>(1 + rng() % 700, arrivals.size() - i);
            std::vector<const LogData*> group;
            for (std::size_t k = i; k < i + n; ++k) {
                group.push_back(&make(store, arrivals[k]));
                ref.insert(arrivals[k]);
            }
            std::stable_sort(group.begin(), group.end(), [](const LogData* a, const LogData* b) {
                return a->sort_key() < b->sort_key();
            });
            store.writer().insert(group);
            i += n;
        }
        ASSERT_EQ(texts(store), texts(ref)) << "seed " << seed;
    }
}

// 100 per-container histories over the same time span, one after the other:
// nearly every line lands inside the store.
TEST(LogStore, InterleavedHistoriesKeepRowAccessConsistent) {
    LogStore store;
    ReferenceStore ref;
    for (int c = 0; c < 40; ++c) {
        std::vector<const LogData*> group;
        for (int i = 0; i < 400; ++i) {
            const Ref r{static_cast<std::int64_t>(i * 1000 + c * 7 % 1000),
                        std::to_string(c * 1000 + i)};
            group.push_back(&make(store, r));
            ref.insert(r);
        }
        store.writer().insert(group);
    }
    ASSERT_EQ(texts(store), texts(ref));
    const auto lines = store.read();
    ASSERT_EQ(lines.size(), 16000U);
    for (std::size_t row = 0; row < lines.size(); row += 37) {
        EXPECT_EQ(std::string{lines.at(row).data()}, ref.text(row));
        EXPECT_EQ(lines.index_of(lines.at(row)), row);
    }
    // A range that crosses chunk ends, and one clamped at the end.
    std::vector<std::size_t> rows;
    lines.for_range(15990, 20000, [&](std::size_t row, const LogData& l) {
        rows.push_back(row);
        EXPECT_EQ(std::string{l.data()}, ref.text(row));
    });
    EXPECT_EQ(rows.size(), 10U);
    // A line of another store is not found.
    LogStore other;
    const LogData& stranger = make(other, Ref{5000, "x"});
    EXPECT_EQ(lines.index_of(stranger), std::nullopt);

    // find_first walks from row 0 across chunk ends and stops at the first
    // line that matches; without one it visits every row.
    for (const std::size_t target : {std::size_t{0}, std::size_t{511}, std::size_t{513},
                                     std::size_t{9000}, std::size_t{15999}}) {
        const std::string wanted = ref.text(target);
        std::size_t visited = 0;
        const auto found = lines.find_first([&](const LogData& l) {
            ++visited;
            return l.data() == wanted;
        });
        EXPECT_EQ(found, target);
        EXPECT_EQ(visited, target + 1);
    }
    std::size_t visited = 0;
    EXPECT_EQ(lines.find_first([&](const LogData&) { return ++visited == 0; }), std::nullopt);
    EXPECT_EQ(visited, 16000U);
}

TEST(LogData, OrdersByKeyAlone) {
    LogStore store;
    const LogData& none1 = make(store, {std::nullopt, "x"});
    const LogData& none2 = make(store, {std::nullopt, "y"});
    const LogData& low = make(store, {-5, "z"});
    const LogData& high = make(store, {7, "z"});
    const LogData& high2 = make(store, {7, "other"});
    EXPECT_EQ(LogData::partial_cmp(none1, none2), std::partial_ordering::equivalent);
    EXPECT_EQ(LogData::partial_cmp(none1, low), std::partial_ordering::less);
    EXPECT_EQ(LogData::partial_cmp(high, low), std::partial_ordering::greater);
    EXPECT_EQ(LogData::partial_cmp(high, high2), std::partial_ordering::equivalent);
    EXPECT_NE(high.id(), high2.id());
    // Version 4, RFC 4122 variant.
    EXPECT_EQ(high.id().data[6] >> 4, 4);
    EXPECT_EQ(high.id().data[8] >> 6, 2);
}

TEST(LogData, IdsAreRandomVersion4AndDistinct) {
    LogStore store;
    auto other = std::make_shared<const LineSource>(LineSource{"pod", "other"});
    std::set<std::string> ids;
    for (int i = 0; i < 20000; ++i) {
        const LogData& l =
            store.writer().arena().make_line(i % 2 ? source : other, i, true, "x", nullptr);
        const auto id = l.id();
        EXPECT_EQ(id.data[6] >> 4, 4);
        EXPECT_EQ(id.data[8] >> 6, 2);
        EXPECT_EQ(l.id(), id); // stable
        ids.insert(std::string(reinterpret_cast<const char*>(id.data), 16));
    }
    EXPECT_EQ(ids.size(), 20000U);
    // Another tab's lines draw other ids.
    LogStore second;
    EXPECT_NE(second.writer().arena().make_line(source, 0, true, "x", nullptr).id(),
              store.writer().arena().make_line(source, 0, true, "x", nullptr).id());
}

TEST(LogData, SharesTheNamesOfAStream) {
    LogStore store;
    auto a = std::make_shared<const LineSource>(LineSource{"pod-a", "main"});
    auto a_again = std::make_shared<const LineSource>(LineSource{"pod-a", "main"});
    auto b = std::make_shared<const LineSource>(LineSource{"pod-b", "main"});
    const LogData& l1 = store.writer().arena().make_line(a, 1, true, "1", nullptr);
    const LogData& l2 = store.writer().arena().make_line(a, 2, true, "2", nullptr);
    const LogData& l3 = store.writer().arena().make_line(a_again, 3, true, "3", nullptr);
    const LogData& l4 = store.writer().arena().make_line(b, 4, true, "4", nullptr);
    EXPECT_EQ(&l1.pod(), &l2.pod());
    EXPECT_EQ(&l1.pod(), &l3.pod()); // same names, another object: still one copy
    EXPECT_EQ(l4.pod(), "pod-b");
    EXPECT_EQ(l4.container(), "main");
}

TEST(LogData, LongLinesKeepEveryByte) {
    LogStore store;
    const std::string big(3 << 20, 'q'); // larger than a slab
    const LogData& l = store.writer().arena().make_line(source, 1, true, big, nullptr);
    const LogData& small = store.writer().arena().make_line(source, 2, true, "after", nullptr);
    EXPECT_EQ(l.data(), big);
    EXPECT_EQ(small.data(), "after");
}

TEST(LogStore, SharedLinesOutliveTheStore) {
    LogDataPtr kept;
    {
        auto store = std::make_shared<LogStore>();
        const LogData* l = &make(*store, {1, "survivor"});
        store->writer().insert({&l, 1});
        kept = store->read().share(0);
    }
    EXPECT_EQ(kept->data(), "survivor");
}

} // namespace
} // namespace merovan
