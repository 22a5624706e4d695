// The two text lists: the all-files list and, when it is configured, the new-files list. Each
// has a head (the information file and the time of the run), a section per area with files,
// the summary table and the footer line. They are replaced as a pair: both are written out
// and synced first, and neither replaces its old file unless both can.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "config/TTemplate.h"
#include "output/TAreaInfo.h"
#include "output/TFormattedOutput.h"
#include "output/TOutputSink.h"
#include "platform/TOutputFile.h"

class THostFs;
class TWriteArea;

class TListsSink : public TOutputSink {
  public:
    struct TOptions {
        std::string allFiles;  // board paths of the lists; newFiles "" when it is not written
        std::string newFiles;
        std::string allHeader;  // the information files at their tops; "" for none
        std::string newHeader;
        std::string marker;  // marks a new file in the all-files list
        long wordBreak = 0;
        bool summary = true;  // the summary table at the end
        std::string allZip;   // board paths of the ZIP copies of the lists; "" for none
        std::string newZip;
        unsigned threads = 1;  // that deflate the ZIP copies
    };

    TListsSink(THostFs& host, const TRunFacts& facts, TOptions options,
               const TTemplate& areaTemplate, const TTemplate& summaryTemplate);
    ~TListsSink() override;

    // A list that cannot be opened fails the run (the status tells which); nothing is
    // written then.
    void begin(TOutputStatus& status) override;
    std::unique_ptr<TPrepareSpace> prepareSpace() const override;
    // The area's sections, as they go into the lists.
    std::unique_ptr<TPrepared> prepare(const TAreaInput& input,
                                       TPrepareSpace& space) const override;
    void area(const TAreaInput& input, TPrepared* prepared) override;
    void keepArea(const TAreaInput& input) override;
    void dropArea(const TAreaInput& input) override;
    void finish() override;
    void commit(TOutputStatus& status) override;

  private:
    bool newListOpen() const;
    void writeHead(TOutputStatus& status, std::ostream& list, const std::string& infoFile);

    THostFs& fHost;
    const TRunFacts& fFacts;
    TOptions fOptions;
    TFormattedOutput fAreaFormat;
    TFormattedOutput fReadersFormat;  // fAreaFormat as begin left it, for the readers to copy
    TFormattedOutput fSummaryFormat;
    TOutputFile fAll;
    TOutputFile fNew;
    TOutputFile fAllZip;
    TOutputFile fNewZip;
    std::unique_ptr<TWriteArea> fWriter;
    bool fNewOpened = false;  // the new-files list was opened (fixed in begin)
    TAreaInfoList fAllRows;
    TAreaInfoList fNewRows;
    // Where the area at hand began, and its rows until it is kept.
    struct TMark {
        size_t index = SIZE_MAX;
        uint64_t all = 0;
        uint64_t news = 0;
    } fMark;
    std::unique_ptr<TAreaInfo> fNewRow;
};
