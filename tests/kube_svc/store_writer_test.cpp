// The store's one writer, the search service's one worker, and a take-in
// whose scan fails part-way.

#include "kube_svc/search/take_in.h"
#include "platform/logging/log.h"
#include "tests/support/fed_store.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace merovan::test {
namespace {

// A second writer or worker is a defect: the check stops the program with
// what broke.
using LogStoreWriterDeathTest = ::testing::Test;
using SearchSvcWorkerDeathTest = ::testing::Test;

constexpr const char* SECOND_WRITER = "the log store has a writer already";
constexpr const char* SECOND_WORKER = "the search service has a worker already";

TEST_F(LogStoreWriterDeathTest, OneWriterAtATime) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    LogStore store;
    {
        LogStore::Writer writer = store.writer();
        EXPECT_DEATH((void)store.writer(), SECOND_WRITER);
        // Moving it keeps the one writer.
        LogStore::Writer moved = std::move(writer);
        EXPECT_DEATH((void)store.writer(), SECOND_WRITER);
        EXPECT_EQ(&moved.store(), &store);
    }
    // Given back: the next holder may write.
    (void)store.writer();
}

TEST_F(LogStoreWriterDeathTest, TheLineWorkerHoldsItForItsLife) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    FedStore tab;
    {
        LineWorker worker{tab.svc, tab.store};
        EXPECT_DEATH((void)tab.store->writer(), SECOND_WRITER);
        EXPECT_DEATH((LineWorker{tab.svc, tab.store}), SECOND_WRITER) << "a second worker";
    }
    (void)tab.store->writer();
}

TEST_F(SearchSvcWorkerDeathTest, OneWorkerAtATime) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    FedStore tab;
    {
        SearchSvc::Worker worker = tab.svc->worker();
        EXPECT_DEATH((void)tab.svc->worker(), SECOND_WORKER);
        // Moving it keeps the one worker.
        SearchSvc::Worker moved = std::move(worker);
        EXPECT_DEATH((void)tab.svc->worker(), SECOND_WORKER);
        moved.write()->add_minute(60);
        EXPECT_EQ(tab.svc->read()->minutes().size(), 1U);
    }
    // Given back: the next holder may record.
    (void)tab.svc->worker();
}

TEST_F(SearchSvcWorkerDeathTest, TheLineWorkerHoldsItForItsLife) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    FedStore tab;
    {
        LineWorker worker{tab.svc, tab.store};
        EXPECT_DEATH((void)tab.svc->worker(), SECOND_WORKER);
        EXPECT_EQ(&worker.search_worker(), &worker.search_worker());
    }
    (void)tab.svc->worker();
    // A line worker whose store has another writer stops there.
    const LogStore::Writer writer = tab.store->writer();
    EXPECT_DEATH((LineWorker{tab.svc, tab.store}), SECOND_WRITER);
}

// A store of `n` lines "line i", every tenth one "error i".
void fill(FedStore& tab, int n) {
    LineWorker worker{tab.svc, tab.store};
    std::vector<WorkerMsg> batch;
    for (int i = 0; i < n; ++i) {
        batch.push_back(line_msg(
            stamped(i / 100 % 3600, (i % 10 == 0 ? "error " : "line ") + std::to_string(i))));
    }
    ASSERT_TRUE(worker.handle_batch(batch));
}

struct FailCase {
    const char* name;
    std::size_t threads;
    std::size_t failing_part;
};

class TakeInFailure : public ::testing::TestWithParam<FailCase> {};

// A scan part that throws ends there: the program goes on, an error record
// says why, and the search is taken in with what the scan had found.
TEST_P(TakeInFailure, AScanThatThrowsEndsWithWhatItHad) {
    constexpr int LINES = 4 * 32768;
    FedStore tab;
    ASSERT_NO_FATAL_FAILURE(fill(tab, LINES));
    const auto search = make_search("error");
    const std::size_t threads = GetParam().threads;
    const std::size_t failing = GetParam().failing_part;
    // The failing part stops at its 100th row (and 10 of them matched).
    const std::size_t part_first = LINES * failing / threads;
    const std::size_t fail_row = part_first + 100;
    logging::LogCapture capture;
    {
        const LogStore::Writer writer = tab.store->writer();
        const SearchSvc::Worker searches = tab.svc->worker();
        take_in_search(writer, searches, search, threads, [&](std::size_t part, std::size_t row) {
            if (part == failing && row == fail_row) {
                throw std::runtime_error("scan went wrong");
            }
        });
    }
    EXPECT_EQ(
        capture.count(logging::Level::Error, "Failed to search stored lines: scan went wrong"), 1u);
    // Every match but those of the failing part behind the failure.
    const std::size_t part_last = LINES * (failing + 1) / threads;
    std::vector<std::string> expected;
    {
        const auto stored = tab.store->read();
        stored.for_range(0, stored.size(), [&](std::size_t row, const LogData& l) {
            const bool lost = row >= fail_row && row < part_last;
            if (!lost && l.data().starts_with("error")) {
                expected.emplace_back(l.data());
            }
        });
    }
    EXPECT_EQ(result_texts(*tab.svc, *search), expected);
    EXPECT_EQ(tab.svc->read()->searches(), std::vector<SearchPtr>{search}) << "taken in";
}

INSTANTIATE_TEST_SUITE_P(Parts, TakeInFailure,
                         ::testing::Values(FailCase{"OneThread", 1, 0},
                                           FailCase{"FirstOfFour", 4, 0},
                                           FailCase{"ThirdOfFour", 4, 2}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

} // namespace
} // namespace merovan::test
