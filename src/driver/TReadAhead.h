// Work read ahead on a fixed pool of threads and handed over strictly in order.
//
// Items are claimed one after the other (`claim`, under the pool's lock, so it may walk a
// list that is not safe to share), worked on by whichever worker claimed them (`work`,
// without the lock, several at once), and taken by the one consumer in the order they were
// claimed. At most `window` items are claimed and not yet taken, so memory follows the window,
// not the length of the list. An exception from `claim` or `work` ends the claiming; `next`
// hands over the items claimed before it and then throws it.
#pragma once

#include <atomic>
#include <cstddef>
#include <exception>
#include <map>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "platform/TMutex.h"

template <class T>
class TReadAhead {
  public:
    // `claim(T&)` fills the next item and returns false at the end; `work(T&)` does the rest.
    template <class Claim, class Work>
    TReadAhead(unsigned workers, size_t window, Claim claim, Work work)
        : fWindow(window == 0 ? 1 : window) {
        fWorkers.reserve(workers);
        for (unsigned i = 0; i < workers; ++i) {
            fWorkers.emplace_back([this, claim, work] { run(claim, work); });
        }
    }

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

    // The next item in claiming order; null after the last one. Rethrows what ended the
    // claiming, in the place of the item it hit, once every item before it has been taken.
    std::unique_ptr<T> next() KAP_EXCLUDES(fMutex) {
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
        }
        fRoom.notifyAll();
        if (done.error) std::rethrow_exception(done.error);
        return std::move(done.item);
    }

  private:
    struct TDone {
        std::unique_ptr<T> item;
        std::exception_ptr error;  // what `work` threw on it
    };

    template <class Claim, class Work>
    void run(const Claim& claim, const Work& work) KAP_EXCLUDES(fMutex) {
        const TMutexLock lock(fMutex);
        while (true) {
            while (!fStop && !fEnded && fClaimed - fTaken >= fWindow) fRoom.wait(fMutex);
            if (fStop || fEnded) return;
            TDone done;
            try {
                done.item = std::make_unique<T>();
                if (!claim(*done.item)) {
                    end(nullptr);
                    return;
                }
            } catch (...) {
                end(std::current_exception());
                return;
            }
            const size_t number = fClaimed++;
            {
                const TMutexUnlock unlock(fMutex);
                try {
                    work(*done.item);
                } catch (...) {
                    done.item.reset();
                    done.error = std::current_exception();
                }
            }
            // What failed is handed over in its place, and nothing is claimed after it.
            if (done.error) end(nullptr);
            fDone.emplace(number, std::move(done));
            fReady.notifyAll();
        }
    }

    // Ends the claiming, with the exception that ended it, if any.
    void end(std::exception_ptr error) KAP_REQUIRES(fMutex) {
        if (!fEnded && error) fError = std::move(error);
        fEnded = true;
        fReady.notifyAll();
        fRoom.notifyAll();
    }

    // `claim` runs with fMutex held, one claim at a time; `work` without it.
    const size_t fWindow;
    TMutex fMutex;
    TCondition fReady;  // an item is done, or the claiming ended
    TCondition fRoom;   // the window has room, or the pool stops
    std::map<size_t, TDone> fDone KAP_GUARDED_BY(fMutex);  // worked on, not yet taken, by number
    size_t fClaimed KAP_GUARDED_BY(fMutex) = 0;
    size_t fTaken KAP_GUARDED_BY(fMutex) = 0;
    bool fEnded KAP_GUARDED_BY(fMutex) = false;
    bool fStop KAP_GUARDED_BY(fMutex) = false;
    std::exception_ptr fError KAP_GUARDED_BY(fMutex);
    std::vector<std::thread> fWorkers;  // last: started once everything above is made
};

// Calls `work(i)` for every i below `count`, on `threads` threads (the calling one among them),
// in no particular order; returns when all are done. The first exception thrown is rethrown
// then (the others are dropped), and no further i is started after it.
template <class Work>
void forEachInParallel(size_t count, unsigned threads, const Work& work) {
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    std::exception_ptr error;
    TMutex errorMutex;
    const auto run = [&] {
        for (size_t i = next++; i < count && !failed; i = next++) {
            try {
                work(i);
            } catch (...) {
                const TMutexLock lock(errorMutex);
                if (!error) error = std::current_exception();
                failed = true;
            }
        }
    };
    std::vector<std::thread> helpers;
    for (unsigned t = 1; t < threads && t < count; ++t) helpers.emplace_back(run);
    run();
    for (std::thread& helper : helpers) helper.join();
    if (error) std::rethrow_exception(error);
}
