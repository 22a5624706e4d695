// The check report of the catalogues as an output of the run: the folders of the listed areas
// are announced when it begins, every listed area's catalogue is checked as it is read, and
// the report is written at the end. An area left out for want of memory keeps what its
// catalogue showed: the report is about the catalogue, which was read.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "output/TCheckReport.h"
#include "output/TOutputSink.h"
#include "platform/TOutputFile.h"

class TCheckSink : public TOutputSink {
  public:
    // `path`: the report's board path. `ignore`: the CheckIgnore values. `listedFolders`: the
    // folders of the listed areas in list order. `archives` (may be null) tells what the
    // unlisted files hold; their catalogue lines continue with `tagChar` and `indent`. With
    // `utf8` the report is written in UTF-8.
    TCheckSink(THostFs& host, const TRunFacts& facts, std::string path,
               const std::vector<std::string>& ignore,
               const std::vector<std::string>& listedFolders, TArchives* archives = nullptr,
               char tagChar = ' ', size_t indent = 31, bool utf8 = false);

    void begin(TOutputStatus& status) override;
    // On the writer: a folder's findings depend on every area that shares it.
    void area(const TAreaInput& input, TPrepared* prepared) override;
    void dropArea(const TAreaInput& input) override { (void)input; }
    void finish() override;
    void commit(TOutputStatus& status) override;

  private:
    THostFs& fHost;
    const TRunFacts& fFacts;
    TArchives* fArchives;
    char fTagChar;
    size_t fIndent;
    bool fUtf8;
    std::string fPath;
    const std::vector<std::string>& fIgnore;
    const std::vector<std::string>& fListedFolders;
    TOutputFile fFile;
    std::unique_ptr<TCheckReport> fReport;  // null when the report is not written
};
