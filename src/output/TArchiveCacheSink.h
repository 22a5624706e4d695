// The archive cache as an output of the run: what the run read from archives (and which files
// were no archive) replaces the cache file at the end, through the replacing writer, and only
// when it changed. It writes nothing while the areas go by.
#pragma once

#include <string>

#include "output/TOutputSink.h"

class TArchiveCache;
class THostFs;

class TArchiveCacheSink : public TOutputSink {
  public:
    // `path`: the cache file's board path.
    TArchiveCacheSink(THostFs& host, std::string path, const TArchiveCache& cache)
        : fHost(host), fPath(std::move(path)), fCache(cache) {}

    void begin(TOutputStatus& status) override { (void)status; }
    void area(const TAreaInput& input, TPrepared* prepared) override {
        (void)input;
        (void)prepared;
    }
    void dropArea(const TAreaInput& input) override { (void)input; }
    void commit(TOutputStatus& status) override;

  private:
    THostFs& fHost;
    std::string fPath;
    const TArchiveCache& fCache;
};
