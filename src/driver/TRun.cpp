#include "driver/TRun.h"

#include <iostream>
#include <new>
#include <optional>

#include "areas/TArea.h"
#include "driver/TAreaWarnings.h"
#include "platform/TReadAhead.h"
#include "driver/TRunPlan.h"
#include "files/TArchives.h"
#include "files/TFileList.h"
#include "output/TSiteSink.h"
#include "platform/TAreaFolder.h"
#include "platform/THostFs.h"
#include "platform/TLinkRule.h"
#include "platform/TReport.h"
#include "platform/TText.h"

const std::string versionNumber = "0.30";
const std::string version = "Version " + versionNumber;
const std::string copywr = "Created with KAP Version " + versionNumber;

void printExplanation() { std::cout << TConfig::helpText(); }

TRun::TRun(THostFs& host, TReporter& reporter, const char* confpath)
    : fHost(host),
      fReporter(reporter),
      fConfig(host, confpath ? confpath : ""),
      fStatus(reporter) {}

TRun::~TRun() = default;

bool TRun::analyzeCmdLine(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (!fConfig.treatCmdLine(argv[i])) {
            fReporter.error(std::string("Parameter in error : ") + argv[i]);
            return false;
        }
    }
    reportSettingsWarnings();
    return true;
}

void TRun::reportSettingsWarnings() {
    const std::vector<std::string>& warnings = fConfig.warnings();
    for (; fWarningsReported < warnings.size(); ++fWarningsReported) {
        fReporter.warning(warnings[fWarningsReported]);
    }
}

bool TRun::reportSettingsErrors() {
    for (const std::string& error : fConfig.errors()) fReporter.error(error);
    return !fConfig.errors().empty();
}

int TRun::run() {
    if (const int code = start(); code != 0) return code;
    return walkAndCommit();
}

// Everything before the first area: the plan (the area list read once), the output folders
// locked, the inputs noted, what the kernel is to hold the run to, and every sink begun. 0, or
// the exit code that ends the run.
int TRun::start() {
    int code = 0;
    fPlan = TRunPlan::make(fHost, fConfig, fReporter, copywr, versionNumber, &code);
    if (!fPlan) return code;
    if (code = fPlan->outputs().lock(fHost, fStatus, fReporter, fPlan->checkOnly()); code != 0) {
        return code;
    }
    fPlan->settle(fHost);
    fPlan->planConfinement(fHost, fReporter);
    fArchives = fPlan->openArchiveCache(fHost, fReporter);
    fSinks = fPlan->outputs().makeSinks({fHost, fConfig, *fPlan, fPlan->areas(), fArchives.get()},
                                        std::move(fExtraSinks), &fSite);
    for (const auto& sink : fSinks) {
        sink->begin(fStatus);
        // A list that cannot be opened ends the run: nothing else is opened.
        if (fStatus.listFailed()) return fStatus.exitCode();
    }
    return 0;
}

bool TRun::confines() const { return fPlan && fPlan->confines(); }

const TConfineRules& TRun::confinement() const { return fPlan->confinement(); }

unsigned TRun::threads() const { return fPlan->threads(); }

void TRun::confined() { fPlan->confined(); }

int TRun::walkAndCommit() {
    walk();
    for (const auto& sink : fSinks) sink->finish();
    fReporter.out() << "   Number of Files : " << fTotals.count << '\n'
                    << "   Used Space      : " << fTotals.kbytes << '\n';
    for (const auto& sink : fSinks) sink->commit(fStatus);
    const int code = fStatus.exitCode();
    if (fPlan->checkOnly()) {
        // A check ends as the run would, and with its own code when the run would only warn.
        printCheckSummary();
        if (code != 0) return code;
        return fReporter.warnings() > 0 ? TOutputStatus::EXIT_CHECK_WARNINGS
                                        : TOutputStatus::EXIT_LISTS_WRITTEN;
    }
    if (code != 0) return code;
    fReporter.out() << '\n' << "Filelist written\n";
    return TOutputStatus::EXIT_LISTS_WRITTEN;
}

struct TRun::TAreaRead {
    const TRunPlan::TListed* listed = nullptr;
    size_t index = 0;  // among the listed areas
    std::unique_ptr<TAreaFolder> folder;
    std::unique_ptr<TFileList> files;
    TAreaArchives archives;  // what its archives hold, when the run looks into them
    bool outOfMemory = false;
    // What the sinks made of it on its reader (per sink, null where a sink made nothing), the
    // link of its folder when the reader made it, and its row.
    std::vector<std::unique_ptr<TPrepared>> prepared;
    std::optional<std::string> folderLink;
    std::unique_ptr<TAreaInfo> row;
};

// What the sinks format with on one reader: each sink's space, made when first needed, and the
// export texts the JSON listing and the search data share.
struct TRun::TPrepareSpaces {
    std::vector<std::unique_ptr<TPrepareSpace>> spaces;
    bool made = false;
    TExportTexts texts;
};

// The listed areas a reader takes at once, in list order: as many as hold about kBatchBytes of
// catalogue, so that a board of many small areas costs a hand-over per batch, not per area.
struct TRun::TBatch {
    std::vector<TAreaRead> areas;
    uint64_t bytes = 0;  // of their catalogues, and kAreaBytes per area
};

// The walk: every listed area, in list order, read once and handed to every sink; kept by all
// of them, or, when memory runs out, dropped from all of them. With more than one thread the
// areas are read in batches on a pool of readers, at most kReadAheadBytes of catalogue (and
// one batch in any case) ahead of the writer, and written strictly in list order, so every
// output and message is the same as with one.
void TRun::walk() {
    fClaimed = 0;
    TExportTexts texts;
    const unsigned threads = fPlan->threads();
    if (threads <= 1) {
        // One thread: the area is told before it is read, so its line counter follows it.
        TAreaRead read;
        while (claimArea(read)) {
            announceArea(read.listed->area);
            readArea(read, &fReporter);
            writeArea(read, texts);
            read = TAreaRead();
        }
    } else {
        // The readers show no line counter: it would mix areas.
        TReadAhead<TBatch> readers(
            threads, {size_t{threads} * kBatchesPerReader, kReadAheadBytes},
            [this](TBatch& batch) { return claimBatch(batch); },
            [this](TBatch& batch) {
                TPrepareSpaces spaces;
                for (TAreaRead& read : batch.areas) {
                    readArea(read, nullptr);
                    prepareArea(read, spaces);
                }
            },
            [](const TBatch& batch) { return batch.bytes; });
        while (const std::unique_ptr<TBatch> batch = readers.next()) {
            for (TAreaRead& read : batch->areas) {
                announceArea(read.listed->area);
                writeArea(read, texts);
                read = TAreaRead();  // what the area held goes now, not with its batch
            }
        }
    }
    if (fReporter.progress()) fReporter.out() << '\r' << std::string(15, ' ') << '\n';
}

// The next listed area; false after the last one.
bool TRun::claimArea(TAreaRead& read) {
    if (fClaimed == fPlan->listedCount()) return false;
    read.index = fClaimed++;
    read.listed = &fPlan->listedAreas()[read.index];
    return true;
}

// The next batch of listed areas; false after the last one.
bool TRun::claimBatch(TBatch& batch) {
    while (batch.bytes < kBatchBytes && fClaimed < fPlan->listedCount()) {
        const uint64_t bytes = fPlan->catalogueBytes(fClaimed) + kAreaBytes;
        claimArea(batch.areas.emplace_back());
        batch.bytes += bytes;
    }
    return !batch.areas.empty();
}

// Reads an area: its folder opened, its catalogue read and every file looked up. An area that
// does not fit into memory is marked, for the writer to leave out.
void TRun::readArea(TAreaRead& read, TReporter* progress) {
    const TArea& area = read.listed->area;
    try {
        if (fReadProbe) fReadProbe(read.index);
        read.folder = std::make_unique<TAreaFolder>(fHost, area.fPath);
        read.files = std::make_unique<TFileList>(*read.folder, area.fList, fPlan->fileListOptions(),
                                                 area.fSortInfo, progress);
        // Its archives are looked into here too; the writer takes what was found.
        if (fArchives && fPlan->looksIntoArchives()) {
            const TArchives& archives = *fArchives;
            TArchives::lookInto(archives.cache(), *read.folder, fPlan->archiveContents(),
                                fPlan->dizDescriptions(), read.files.get(), &read.archives);
        }
    } catch (const std::bad_alloc&) {
        read.files.reset();
        read.folder.reset();
        read.outOfMemory = true;
    }
}

// The sinks format the area read on its reader, for the writer to append (an area whose
// catalogue is larger than kPrepareBytes is formatted by the writer, into the outputs
// themselves, so that it is held once). What the area's archives hold is the reader's view of
// them until the writer takes them. An area that runs out of memory here is marked, as one
// whose reading did.
void TRun::prepareArea(TAreaRead& read, TPrepareSpaces& spaces) {
    if (read.outOfMemory || !read.files || fPlan->catalogueBytes(read.index) > kPrepareBytes) {
        return;
    }
    try {
        if (!spaces.made) {
            for (const auto& sink : fSinks) spaces.spaces.push_back(sink->prepareSpace());
            spaces.made = true;
        }
        std::vector<const TArchiveContents*> archives;
        std::vector<const TArchiveContents*> looked;
        TAreaInput input = inputOf(read, spaces.texts);
        input.row = makeRow(read);
        if (fArchives && fPlan->looksIntoArchives()) {
            read.archives.view(read.files->size(), fPlan->archiveContents(), &archives, &looked);
            if (fPlan->archiveContents()) input.archives = &archives;
            input.lookedInto = &looked;
        }
        read.prepared.resize(fSinks.size());
        for (size_t i = 0; i < fSinks.size(); ++i) {
            if (spaces.spaces[i]) read.prepared[i] = fSinks[i]->prepare(input, *spaces.spaces[i]);
        }
        read.folderLink = input.folderLink();
    } catch (const std::bad_alloc&) {
        read.prepared.clear();
        read.row.reset();
        read.files.reset();
        read.folder.reset();
        read.outOfMemory = true;
    }
}

void TRun::announceArea(const TArea& area) {
    std::string name = area.fName;
    if (name.size() < 16) name.resize(16, ' ');
    // On a terminal the line begins by overwriting the line counter of the last area.
    fReporter.out() << (fReporter.progress() ? "\rArea " : "Area ") << shownText(name) << " : "
                    << shownText(area.fInfo) << '\n';
}

// One area read: its warnings told and the area handed to every sink. An area that does not
// fit into memory is left out whole: every sink drops it (its sections are cut back, its page
// keeps the last run's, it has no summary or index row).
// The area `read` as the sinks receive it, its files and folder included; its archives and its
// summary row (makeRow) are the caller's to set. The link of its folder is the one its reader
// made, or made when first asked for.
TAreaInput TRun::inputOf(TAreaRead& read, TExportTexts& texts) {
    const TArea& area = read.listed->area;
    TAreaInput input;
    input.index = read.index;
    input.level = read.listed->level;
    input.area = &area;
    input.page = &fPlan->page(input.index);
    input.exportTexts = &texts;
    input.makeFolderLink = [this, &area, &read] {
        return read.folderLink ? *read.folderLink : fPlan->folderLink(fHost, area.fPath);
    };
    texts.reset();
    input.folder = read.folder.get();
    input.files = read.files.get();
    return input;
}

// The area's row of the summaries and the index pages, unless its reader made it already; none
// for an area without files. May throw std::bad_alloc.
const TAreaInfo* TRun::makeRow(TAreaRead& read) {
    if (!read.row && read.files && !read.files->empty()) {
        read.row = std::make_unique<TAreaInfo>(read.listed->area, read.files->getCount(),
                                               read.files->getSize(), fPlan->page(read.index));
    }
    return read.row.get();
}

void TRun::writeArea(TAreaRead& read, TExportTexts& texts) {
    const TArea& area = read.listed->area;
    TAreaInput input = inputOf(read, texts);
    bool kept = !read.outOfMemory;
    if (kept) {
        try {
            reportAreaWarnings(fHost, fReporter, area, *read.folder, *read.files);
            // The area's archives, those the check report looks into too, share one limit
            // of bytes unpacked.
            if (fArchives) {
                fArchives->take(read.archives, read.files->size(), fPlan->archiveContents(),
                                &fAreaArchives, &fAreaLooked);
            }
            if (fArchives && fPlan->looksIntoArchives()) {
                if (fPlan->archiveContents()) input.archives = &fAreaArchives;
                input.lookedInto = &fAreaLooked;
            }
            input.row = makeRow(read);
            for (size_t i = 0; i < fSinks.size(); ++i) {
                fSinks[i]->area(input, i < read.prepared.size() ? read.prepared[i].get() : nullptr);
            }
        } catch (const std::bad_alloc&) {
            kept = false;
        }
    }
    if (!kept) {
        input.files = nullptr;
        input.folder = nullptr;
        input.row = nullptr;
        input.archives = nullptr;
        input.lookedInto = nullptr;
        read.row.reset();
        read.files.reset();
        read.folder.reset();
        for (const auto& sink : fSinks) sink->dropArea(input);
        fReporter.warning("Warning : area " + area.fName + " is left out: not enough memory");
        return;
    }
    for (const auto& sink : fSinks) sink->keepArea(input);
    if (read.row) {
        ++fAreasListed;
        fTotals.add(read.row->count(), read.row->size());
    }
}

// What a run would have done: each output as the host sees it, the confinement, the areas,
// files and pages, and how many pages a run would write and delete.
void TRun::printCheckSummary() {
    std::ostream& out = fReporter.out();
    out << '\n' << "Check done, nothing was written:\n";
    fPlan->outputs().printSummary(out, fHost);
    fPlan->printConfinement(out);
    const bool toMake = fPlan->outputs().htmlToMake();
    const size_t pages = toMake ? fPlan->tree()->pageCount() : fSite ? fSite->pages() : 0;
    const size_t written = toMake ? pages : fSite ? fSite->pagesWritten() : 0;
    out << "   Areas " << fAreasListed << ", files " << fTotals.count << ", pages " << pages
        << ": a run writes " << written << " and deletes " << (fSite ? fSite->pagesDeleted() : 0)
        << '\n';
}
