// The HTML site as an output of the run: a page per listed area with files, the index pages
// of the divisions, the search page with its data, and the page record (.kap-pages) that
// tells the next run which pages are its own.
//
// An area page whose inputs are those of the recorded page, while the file is still the
// recorded one, is not made again. A page made anew is written out with its area and
// replaces the old one only when every output kept the area (keepArea); an area left out
// keeps its old page. The index pages and the search page are written and replaced at the
// end (finish). The site is committed last: the pages of the last run's record that this
// run did not write are deleted only when the run was clean (no warning, no failure), and
// the record is written.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "config/TTemplate.h"
#include "output/TAreaInfo.h"
#include "output/TFormattedOutput.h"
#include "output/TOutputSink.h"
#include "output/TPageManifest.h"
#include "platform/TOutputFile.h"

class TAreaList;
class THtmlAreaWriter;
class THtmlTree;
class TSearchData;

class TSiteSink : public TOutputSink {
  public:
    struct TOptions {
        std::string folder;      // the HTML folder as a board path, ending in its separator
        bool searchPage = true;  // the search page and its data
        std::string marker;      // marks a new file
        long wordBreak = 0;
        bool checkOnly = false;       // stale pages are only counted
        bool archiveMembers = false;  // archive contents on: the search finds member names
        // The outputs that lie inside the HTML folder, as the top page links them: each its
        // name and its link from the folder; the feed's link again for the pages' heads.
        struct TLink {
            std::string label;
            std::string link;
        };
        std::vector<TLink> outputLinks;
        std::string feedLink;
    };
    struct TTemplates {
        const TTemplate& page;    // an area's page
        const TTemplate& index;   // the index pages
        const TTemplate& search;  // the search page
    };

    // `tree`: the page names of the run; `areas`: the descriptions of the divisions.
    TSiteSink(THostFs& host, const TRunFacts& facts, TOptions options, const TTemplates& templates,
              const THtmlTree& tree, const TAreaList& areas);
    ~TSiteSink() override;

    void begin(TOutputStatus& status) override;
    std::unique_ptr<TPrepareSpace> prepareSpace() const override;
    // The area's page (or, when the recorded page may stand for the same inputs, only their
    // fingerprint) and its search rows.
    std::unique_ptr<TPrepared> prepare(const TAreaInput& input,
                                       TPrepareSpace& space) const override;
    void area(const TAreaInput& input, TPrepared* prepared) override;
    void keepArea(const TAreaInput& input) override;
    void dropArea(const TAreaInput& input) override;
    void finish() override;
    void commit(TOutputStatus& status) override;

    // The pages tried, written anew, and deleted as stale (or that a check would delete).
    size_t pages() const { return fPages; }
    size_t pagesWritten() const { return fPagesWritten; }
    size_t pagesDeleted() const { return fPagesDeleted; }

  private:
    TOutputOptions pageOptions(const std::string& page) const;
    bool pageOpened(const std::string& page, TOutputFile::OpenResult result, int error);
    void pageFinished(const std::string& page, const TOutputFile& out,
                      TOutputFile::Outcome outcome);
    // The area as its page shows it: its folder as the pages link it.
    TArea mappedArea(const TAreaInput& input) const;
    struct TPreparedPage;
    void writeAreaPage(const TAreaInput& input, TPreparedPage* prepared);
    void writeSearchData(const TAreaInput& input, const TPreparedPage* prepared);
    void writeIndex(const TAreaInfoList& rows, THtmlAreaWriter& writer, const std::string& section,
                    int depth);
    void finishIndexPage(THtmlAreaWriter& writer, const std::string& page);
    // The top page's links to the outputs inside the HTML folder (markup), "" without any.
    std::string outputLinks() const;
    void writeSearchPage();

    THostFs& fHost;
    const TRunFacts& fFacts;
    TOptions fOptions;
    TFormattedOutput fPageFormat;
    TFormattedOutput fReadersFormat;  // fPageFormat as begin left it, for the readers to copy
    TFormattedOutput fIndexFormat;
    TFormattedOutput fSearchFormat;
    const THtmlTree& fTree;
    const TAreaList& fAreas;
    TOutputStatus* fStatus = nullptr;  // of the run, from begin on
    TPageManifest fManifest;
    TAreaInfoList fRows;  // of the areas with files, for the index pages
    // What stands only when the whole area does: its page, written out but not yet in place.
    struct TPending {
        size_t index = SIZE_MAX;
        std::string pageName;               // "" when the area has no page
        std::unique_ptr<TOutputFile> page;  // prepared, to be published
        bool keptPage = false;              // the old page stays as it is
        TContentRecord record;              // of the page that will stand
    } fPending;
    // The search data, and where the area at hand began in it; null when it is not written.
    TOutputFile fSearchFile;
    std::unique_ptr<TSearchData> fSearch;
    bool fSearchOpened = false;  // fSearch was made (fixed in begin)
    size_t fSearchMarkIndex = SIZE_MAX;
    uint64_t fSearchMark = 0;
    size_t fSearchMarkAreas = 0;
    size_t fPages = 0;
    size_t fPagesWritten = 0;
    size_t fPagesDeleted = 0;
};
