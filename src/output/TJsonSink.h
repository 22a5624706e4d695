// The JSON listing as an output of the run: its head when it begins, an object per area with
// files (cut back again when the area is left out), its tail at the end; it replaces its file
// only when whole.
#pragma once

#include <memory>
#include <string>

#include "output/TExportText.h"
#include "output/TJsonListing.h"
#include "output/TOutputSink.h"
#include "platform/TOutputFile.h"

class TJsonSink : public TOutputSink {
  public:
    // `path`: the listing's board path; `links`: how it links the area folders.
    TJsonSink(THostFs& host, const TRunFacts& facts, std::string path, TExportLinks links);

    void begin(TOutputStatus& status) override;
    std::unique_ptr<TPrepareSpace> prepareSpace() const override;
    // The area's object, as a listing of its own writes it as its first area.
    std::unique_ptr<TPrepared> prepare(const TAreaInput& input,
                                       TPrepareSpace& space) const override;
    void area(const TAreaInput& input, TPrepared* prepared) override;
    void dropArea(const TAreaInput& input) override;
    void finish() override;
    void commit(TOutputStatus& status) override;

  private:
    const TRunFacts& fFacts;
    std::string fPath;
    TExportLinks fLinks;
    TOutputFile fFile;
    std::unique_ptr<TJsonListing> fJson;  // null when the listing is not written
    bool fOpened = false;                  // fJson was made (fixed in begin)
    void writeArea(TJsonListing& json, const TAreaInput& input) const;
    // Where the area at hand began.
    size_t fMarkIndex = SIZE_MAX;
    uint64_t fMark = 0;
    size_t fMarkAreas = 0;
};
