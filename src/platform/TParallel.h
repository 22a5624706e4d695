// Work spread over a few threads for a short while (the run's start: finding the board's
// folders and catalogues), returning when all of it is done.
#pragma once

#include <atomic>
#include <cstddef>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/TMutex.h"

// Calls `work(i)` for every i below `count`, on `threads` threads (the calling one among them),
// in no particular order; returns when all are done. The first exception thrown is rethrown
// then (the others are dropped), and no further i is started after it. A thread the system
// cannot start is left out.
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
    helpers.reserve(threads);
    for (unsigned t = 1; t < threads && t < count; ++t) {
        try {
            helpers.emplace_back(run);
        } catch (const std::system_error&) {
            break;
        }
    }
    run();
    for (std::thread& helper : helpers) helper.join();
    if (error) std::rethrow_exception(error);
}
