// Work read ahead on a fixed pool of threads and handed over strictly in order.
//
// Items are claimed one after the other (`claim`, under the pool's lock, so it may walk a
// list that is not safe to share), worked on by whichever worker claimed them (`work`,
// without the lock, several at once), and taken by the one consumer in the order they were
// claimed. What is claimed and not yet taken is bounded by the window: at most `items` items,
// and no item is claimed while those held weigh `weight` or more (the weight of an item is
// what `weigh` tells once it is claimed, in bytes); each worker may hold one item in any case,
// so items heavier than the window are held one per worker: memory follows the window and the
// workers, not the length of the list. An exception from `claim` or `work` ends the claiming; `next` hands over
// the items claimed before it and then throws it.
//
// A worker that the system cannot start (no memory for its stack) is left out: the pool works
// with those it could start, and with none, `next` claims and works on the calling thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/TMutex.h"
#include "platform/TParallel.h"

template <class T>
class TReadAhead {
  public:
    struct TWindow {
        size_t items = 1;
        uint64_t weight = UINT64_MAX;
    };

    // `claim(T&)` fills the next item and returns false at the end; `work(T&)` does the rest;
    // `weigh(const T&)` tells what a claimed item weighs.
    template <class Claim, class Work, class Weigh>
    TReadAhead(unsigned workers, TWindow window, Claim claim, Work work, Weigh weigh)
        : fWindow{window.items == 0 ? 1 : window.items, window.weight},
          fClaim(std::move(claim)),
          fWork(std::move(work)),
          fWeigh(std::move(weigh)) {
        fWorkers.reserve(workers);
        for (unsigned i = 0; i < workers; ++i) {
            try {
                fWorkers.emplace_back([this] { run(); });
            } catch (const std::system_error&) {
                break;  // the workers started so far do the work
            }
        }
        {
            const TMutexLock lock(fMutex);
            fStarted = fWorkers.size();
        }
        fRoom.notifyAll();
    }
    // The same with every item weighing nothing: at most `window` items ahead.
    template <class Claim, class Work>
    TReadAhead(unsigned workers, size_t window, Claim claim, Work work)
        : TReadAhead(workers, TWindow{window, UINT64_MAX}, std::move(claim), std::move(work),
                     [](const T&) { return uint64_t{0}; }) {}

    // Stops the workers (an item being worked on is finished first) and waits for them.
    ~TReadAhead() {
        {
            const TMutexLock lock(fMutex);
            fStop = true;
        }
        fRoom.notifyAll();
        for (std::thread& worker : fWorkers) worker.join();
    }

    TReadAhead(const TReadAhead&) = delete;
    TReadAhead& operator=(const TReadAhead&) = delete;

    // The workers that run (fewer than asked when the system could not start them all).
    size_t workers() const { return fWorkers.size(); }

    // The next item in claiming order; null after the last one. Rethrows what ended the
    // claiming, in the place of the item it hit, once every item before it has been taken.
    std::unique_ptr<T> next() KAP_EXCLUDES(fMutex) {
        if (fWorkers.empty()) return nextHere();
        TDone done;
        {
            const TMutexLock lock(fMutex);
            while (fDone.count(fTaken) == 0 && !(fEnded && fTaken == fClaimed)) {
                fReady.wait(fMutex);
            }
            const auto found = fDone.find(fTaken);
            if (found == fDone.end()) {
                if (fError) std::rethrow_exception(std::exchange(fError, nullptr));
                return nullptr;
            }
            done = std::move(found->second);
            fDone.erase(found);
            ++fTaken;
            fHeldWeight -= done.weight;
            // A worker waits for room only when the window is full; it has room now.
            if (fWaitingForRoom) fRoom.notifyAll();
        }
        if (done.error) std::rethrow_exception(done.error);
        return std::move(done.item);
    }

  private:
    struct TDone {
        std::unique_ptr<T> item;
        std::exception_ptr error;  // what `work` threw on it
        uint64_t weight = 0;
    };

    // Each worker may hold an item, whatever it weighs; more only while the window has room.
    bool full() const KAP_REQUIRES(fMutex) {
        const size_t held = fClaimed - fTaken;
        return held >= fStarted && (held >= fWindow.items || fHeldWeight >= fWindow.weight);
    }

    void run() KAP_EXCLUDES(fMutex) {
        const TMutexLock lock(fMutex);
        while (true) {
            while (!fStop && !fEnded && full()) {
                ++fWaitingForRoom;
                fRoom.wait(fMutex);
                --fWaitingForRoom;
            }
            if (fStop || fEnded) return;
            TDone done;
            try {
                done.item = std::make_unique<T>();
                if (!fClaim(*done.item)) {
                    end(nullptr);
                    return;
                }
                done.weight = fWeigh(*done.item);
            } catch (...) {
                end(std::current_exception());
                return;
            }
            const size_t number = fClaimed++;
            fHeldWeight += done.weight;
            {
                const TMutexUnlock unlock(fMutex);
                try {
                    fWork(*done.item);
                } catch (...) {
                    done.item.reset();
                    done.error = std::current_exception();
                }
            }
            // What failed is handed over in its place, and nothing is claimed after it.
            if (done.error) end(nullptr);
            const bool awaited = number == fTaken;
            fDone.emplace(number, std::move(done));
            // The consumer waits for the item it takes next, and for nothing else.
            if (awaited) fReady.notifyAll();
        }
    }

    // No worker runs: the item is claimed and worked on here.
    std::unique_ptr<T> nextHere() KAP_EXCLUDES(fMutex) {
        const TMutexLock lock(fMutex);
        if (fEnded) {
            if (fError) std::rethrow_exception(std::exchange(fError, nullptr));
            return nullptr;
        }
        auto item = std::make_unique<T>();
        try {
            if (!fClaim(*item)) {
                fEnded = true;
                return nullptr;
            }
        } catch (...) {
            fEnded = true;
            throw;
        }
        const TMutexUnlock unlock(fMutex);
        try {
            fWork(*item);
        } catch (...) {
            const TMutexLock relock(fMutex);
            fEnded = true;
            throw;
        }
        return item;
    }

    // Ends the claiming, with the exception that ended it, if any.
    void end(std::exception_ptr error) KAP_REQUIRES(fMutex) {
        if (!fEnded && error) fError = std::move(error);
        fEnded = true;
        fReady.notifyAll();
        fRoom.notifyAll();
    }

    // `claim` runs with fMutex held, one claim at a time; `work` without it.
    const TWindow fWindow;
    const std::function<bool(T&)> fClaim;
    const std::function<void(T&)> fWork;
    const std::function<uint64_t(const T&)> fWeigh;
    TMutex fMutex;
    TCondition fReady;  // the item to be taken next is done, or the claiming ended
    TCondition fRoom;   // the window has room, or the pool stops
    std::map<size_t, TDone> fDone KAP_GUARDED_BY(fMutex);  // worked on, not yet taken, by number
    size_t fClaimed KAP_GUARDED_BY(fMutex) = 0;
    size_t fTaken KAP_GUARDED_BY(fMutex) = 0;
    uint64_t fHeldWeight KAP_GUARDED_BY(fMutex) = 0;  // of the items claimed and not taken
    size_t fWaitingForRoom KAP_GUARDED_BY(fMutex) = 0;
    size_t fStarted KAP_GUARDED_BY(fMutex) = 0;  // the workers that run, once all are started
    bool fEnded KAP_GUARDED_BY(fMutex) = false;
    bool fStop KAP_GUARDED_BY(fMutex) = false;
    std::exception_ptr fError KAP_GUARDED_BY(fMutex);
    std::vector<std::thread> fWorkers;  // last: started once everything above is made
};
