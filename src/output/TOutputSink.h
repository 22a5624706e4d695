// The one interface of every output of a run. The run walks the listed areas once and hands
// each to every sink in turn; a sink writes what it makes of the area, and keeps it or undoes
// it when told. The calls come in this order:
//
//   begin(status)            once; opens the sink's files and writes their heads. An output
//                            that cannot be opened is reported through the status and left
//                            out; the sink goes on with the others.
//   prepare(input, space)    on the thread that read the area, before the writer takes it
//                            (not with one thread, nor for an area too large to be held):
//                            formats what area() will append, with a reader's own copy of
//                            the templates (prepareSpace, one per batch of areas). It reads
//                            only the input, the space and what begin fixed, never what
//                            the sink changes as the areas go by. May throw std::bad_alloc.
//   area(input, prepared)    per listed area, in list order (empty areas too), with what
//                            prepare made of it, or null: then the sink does the work itself.
//                            What depends on the areas before (separators, counts, rows)
//                            is done here. May throw std::bad_alloc.
//   keepArea(input)          once every sink took the area: what stands only with the whole
//                            area (a page, summary rows) is kept now.
//   dropArea(input)          instead of keepArea when a sink (or the reading of the catalogue)
//                            ran out of memory: what area() did for this area is undone, also
//                            by a sink whose area() was never called for it.
//   finish()                 once after the last area: summaries, indexes, tails.
//   commit(status)           once, in the run's fixed order: the files replace the old ones
//                            (or keep them), every failure reported through the status.
//
// A new output is a new sink: the loop does not change.
#pragma once

#include <cstddef>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "output/TExportText.h"
#include "output/TOutputStatus.h"

struct TArea;
struct TArchiveContents;
class TAreaInfo;
class TAreaFolder;
class TFileEntry;
class TFileList;

// What every sink of a run knows of it: the time of the run and its text, the board's name
// and the texts that tell which KAP wrote an output.
struct TRunFacts {
    time_t runTime = 0;
    std::string timeText;  // "17.12.2026 01:30"; "" for a date beyond the text's room
    std::string bbsName;
    std::string copyright;  // the footer line of the lists, COPYRIGHT of the templates
    std::string version;    // "0.30"
    bool inKBytes = false;  // sizes in kilobytes
};

// The export texts of the entries of the area at hand, made once for the JSON listing and
// the search data: those of the first kKept entries are kept for the sink that comes second,
// those beyond are made again (so that a huge area costs no more memory than a small one).
class TExportTexts {
  public:
    static constexpr size_t kKept = 4096;
    // A new area: nothing kept yet.
    void reset() { fValid = 0; }
    // The texts of the entry at `index` (counted from 0 in catalogue order): the entries are
    // asked for in order, from the first.
    const TExportEntry& at(size_t index, const TFileEntry& entry);

  private:
    std::vector<TExportEntry> fKept;
    size_t fValid = 0;  // entries of the area at hand kept in fKept
    TExportEntry fScratch;
};

// One listed area as the sinks receive it.
struct TAreaInput {
    size_t index = 0;  // among the listed areas, from 0
    const TArea* area = nullptr;
    long level = 0;                       // the level of its access
    const std::string* page = nullptr;    // its page name; "" without the HTML tree
    const TFileList* files = nullptr;     // null when the catalogue could not be taken in
    const TAreaFolder* folder = nullptr;  // null together with `files`
    // The area's row of the summaries and the index pages (its name, description, count,
    // bytes and page), one value that every sink keeping it shares; null for an area without
    // files.
    const TAreaInfo* row = nullptr;
    TExportTexts* exportTexts = nullptr;
    // With archive contents on: per entry in list order, what the file holds when it is an
    // archive (null for any other entry); null when archive contents are off.
    const std::vector<const TArchiveContents*>* archives = nullptr;
    const TArchiveContents* archiveAt(size_t at) const {
        return archives != nullptr && at < archives->size() ? (*archives)[at] : nullptr;
    }
    // Per entry in list order, what the run looked into (with archive contents or
    // descriptions on): any file, archive or not, and one not looked into (`skipped`); null
    // for an entry not looked into at all. Null when the run looks into no archive.
    const std::vector<const TArchiveContents*>* lookedInto = nullptr;

    // The link of the area's folder as the pages write it (the HTML folder's link to it),
    // made on the first call.
    const std::string& folderLink() const;
    std::function<std::string()> makeFolderLink;  // set by the run

  private:
    mutable bool fLinkMade = false;
    mutable std::string fLink;
};

// What a sink made of one area on the reader that read it, for area() to append.
class TPrepared {
  public:
    virtual ~TPrepared() = default;
};

// What a reader formats an area with for one sink (its own copy of the templates).
class TPrepareSpace {
  public:
    virtual ~TPrepareSpace() = default;
};

// Threads: prepareSpace and prepare are the calls a reader makes, several readers at once;
// every other call comes from the writer only.
class TOutputSink {
  public:
    virtual ~TOutputSink() = default;
    virtual void begin(TOutputStatus& status) = 0;
    // Null when the sink prepares nothing (then prepare is not called).
    virtual std::unique_ptr<TPrepareSpace> prepareSpace() const { return nullptr; }
    virtual std::unique_ptr<TPrepared> prepare(const TAreaInput& input,
                                               TPrepareSpace& space) const {
        (void)input;
        (void)space;
        return nullptr;
    }
    virtual void area(const TAreaInput& input, TPrepared* prepared) = 0;
    virtual void keepArea(const TAreaInput& input) { (void)input; }
    virtual void dropArea(const TAreaInput& input) = 0;
    virtual void finish() {}
    virtual void commit(TOutputStatus& status) = 0;
};
