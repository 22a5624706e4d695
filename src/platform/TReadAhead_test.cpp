#include "platform/TReadAhead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

struct TItem {
    size_t number = 0;
    size_t worked = 0;
};

// Items come out in the order they were claimed, whatever order the workers finish them in,
// and no more than the window are claimed and not yet handed over.
TEST(TReadAhead, HandsItemsOverInClaimingOrderWithinTheWindow) {
    struct TCase {
        unsigned workers;
        size_t window;
        size_t items;
    } cases[] = {
        {1, 1, 20}, {2, 4, 200}, {4, 8, 500}, {16, 32, 100},
        {3, 6, 0},  {0, 1, 20}};  // no worker started: the consumer works on its own thread
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.workers) + " workers, window " + std::to_string(c.window));
        size_t claimed = 0;  // under the pool's lock
        std::atomic<size_t> taken{0};
        std::atomic<size_t> mostAhead{0};
        TReadAhead<TItem> pool(
            c.workers, c.window,
            [&](TItem& item) {
                if (claimed == c.items) return false;
                item.number = claimed++;
                const size_t ahead = claimed - taken;
                if (ahead > mostAhead) mostAhead = ahead;
                return true;
            },
            [](TItem& item) {
                // Later items finish sooner now and then.
                if (item.number % 7 == 0)
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                item.worked = item.number * 3;
            });
        size_t expected = 0;
        while (const auto item = pool.next()) {
            EXPECT_EQ(item->number, expected);
            EXPECT_EQ(item->worked, expected * 3);
            ++expected;
            ++taken;
        }
        EXPECT_EQ(expected, c.items);
        // The consumer counts an item as taken only once next() returned it.
        EXPECT_LE(mostAhead.load(), c.window + 1);
        EXPECT_EQ(pool.next(), nullptr);
    }
}

// An item is claimed only while those held weigh less than the window, or while each worker
// does not hold one yet: items heavier than the window are held one per worker, and worked on
// by all of them at once.
TEST(TReadAhead, HoldsNoMoreThanTheWindowWeighs) {
    struct TCase {
        const char* name;
        unsigned workers;
        std::vector<uint64_t> weights;
    } cases[] = {
        {"light items", 4, std::vector<uint64_t>(100, 10)},
        {"one heavy item among light ones", 3, {10, 10, 500, 10, 10, 10, 10, 10, 10}},
        {"every item heavier than the window", 2, std::vector<uint64_t>(20, 1000)},
    };
    constexpr uint64_t kWindow = 100;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        size_t claimed = 0;  // under the pool's lock, as the held weight below
        std::atomic<size_t> taken{0};
        bool overWindow = false;
        std::atomic<unsigned> working{0};
        std::atomic<unsigned> mostWorking{0};
        TReadAhead<TItem> pool(
            c.workers, {64, kWindow},
            [&](TItem& item) {
                if (claimed == c.weights.size()) return false;
                uint64_t held = 0;
                for (size_t i = taken; i < claimed; ++i) held += c.weights[i];
                if (claimed - taken >= c.workers && held >= kWindow) overWindow = true;
                item.number = claimed++;
                return true;
            },
            [&](TItem& item) {
                const unsigned now = ++working;
                for (unsigned most = mostWorking;
                     now > most && !mostWorking.compare_exchange_weak(most, now);) {
                }
                // The first item waits (a while at most) for every worker to take one: the
                // window lets each worker hold an item, so they all come, whatever the timing.
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
                while (item.number == 0 && mostWorking < c.workers &&
                       std::chrono::steady_clock::now() < until) {
                    std::this_thread::sleep_for(std::chrono::microseconds(100));
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                item.worked = item.number;
                --working;
            },
            [&](const TItem& item) { return c.weights[item.number]; });
        // Counted as taken as soon as next() is called: a claim never sees more held than
        // the pool does. The consumer is slow, so that the readers fill the window.
        size_t expected = 0;
        while (true) {
            std::this_thread::sleep_for(std::chrono::microseconds(300));
            ++taken;
            const auto item = pool.next();
            if (!item) break;
            EXPECT_EQ(item->number, expected++);
        }
        EXPECT_EQ(expected, c.weights.size());
        EXPECT_FALSE(overWindow);
        EXPECT_EQ(mostWorking.load(), c.workers);
    }
}

// What a worker throws comes out in the place of its item, after the items before it; nothing
// claimed after it is handed over. What the claiming throws comes after every item claimed
// before it.
TEST(TReadAhead, AnExceptionComesOutInItsPlace) {
    for (const bool inClaim : {false, true}) {
        SCOPED_TRACE(inClaim ? "claim throws" : "work throws");
        size_t claimed = 0;
        TReadAhead<TItem> pool(
            4, 8,
            [&](TItem& item) {
                if (inClaim && claimed == 5) throw std::runtime_error("claim");
                item.number = claimed++;
                return claimed <= 1000;
            },
            [&](TItem& item) {
                if (!inClaim && item.number == 5) throw std::bad_alloc();
            });
        std::vector<size_t> got;
        bool thrown = false;
        try {
            while (const auto item = pool.next()) got.push_back(item->number);
        } catch (const std::exception&) {
            thrown = true;
        }
        EXPECT_TRUE(thrown);
        EXPECT_EQ(got, (std::vector<size_t>{0, 1, 2, 3, 4}));
    }
}

// A pool left before its last item stops its workers and waits for them.
TEST(TReadAhead, StopsWhenLeftEarly) {
    std::atomic<size_t> worked{0};
    {
        size_t claimed = 0;
        TReadAhead<TItem> pool(
            3, 6,
            [&](TItem& item) {
                item.number = claimed++;
                return true;  // endless
            },
            [&](TItem&) { ++worked; });
        for (int i = 0; i < 10; ++i) ASSERT_NE(pool.next(), nullptr);
    }
    EXPECT_LE(worked.load(), 10u + 6u);
}

}  // namespace
