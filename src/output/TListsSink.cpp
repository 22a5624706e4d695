/*
 * Writes the all-files list and the optional new-files list side by side, with optional ZIP copies
 * of both. begin opens the files and writes the heads, area appends a section to each list, and
 * finish adds the summaries and the footer. An area stays provisional until keepArea adds its
 * summary rows or dropArea cuts its sections off again. commit then prepares the lists, packs the
 * ZIP copies from them and only after that replaces the old files.
 */
#include "output/TListsSink.h"


#include <cstring>

#include "files/TFileList.h"
#include "output/TStringOut.h"
#include "output/TWriteArea.h"
#include "platform/TAreaFolder.h"
#include "platform/THostFs.h"
#include "platform/TReport.h"
#include "platform/TText.h"
#include "platform/TZipWriter.h"

// The two row lists are built from fSummaryFormat, so the class has to declare it before them:
// members are constructed in the order of declaration.
TListsSink::TListsSink(THostFs& host, const TRunFacts& facts, TOptions options,
                       const TTemplate& areaTemplate, const TTemplate& summaryTemplate)
    : fHost(host),
      fFacts(facts),
      fOptions(std::move(options)),
      fAreaFormat(areaTemplate),
      fSummaryFormat(summaryTemplate),
      fAll(host),
      fNew(host),
      fAllZip(host),
      fNewZip(host),
      fAllRows(fSummaryFormat),
      fNewRows(fSummaryFormat) {}

// Defined here because the header only declares TWriteArea, and a unique_ptr needs the complete
// type to destroy it.
TListsSink::~TListsSink() = default;

// Turns false during the run when a write to the list fails, not only when no such list was asked
// for.
bool TListsSink::newListOpen() const { return fNew.isOpen() && fNew.good(); }

void TListsSink::begin(TOutputStatus& status) {
    TOutputOptions options;
    options.durable = true;
    using TRole = TOutputStatus::TRole;
    const TOutputFile::OpenResult all = fAll.open(fOptions.allFiles, options);
    if (!status.opened(fOptions.allFiles, TRole::ALL_FILES, all, fAll.error())) return;
    if (!fOptions.newFiles.empty()) {
        const TOutputFile::OpenResult news = fNew.open(fOptions.newFiles, options);
        if (!status.opened(fOptions.newFiles, TRole::NEW_FILES, news, fNew.error())) {
            // The lists stand or fall together, so the first is given up when the second cannot be
            // opened.
            fAll.abandon();
            return;
        }
    }
    // The ZIP copies fail as their lists do.
    const auto openZip = [&](TOutputFile& zip, const std::string& path, TRole role) {
        if (path.empty()) return true;
        const TOutputFile::OpenResult opened = zip.open(path, options);
        return status.opened(path, role, opened, zip.error());
    };
    // The new ZIP is tried only after the all-files ZIP succeeded and only beside an open
    // new-files list. Being the last one opened, it is not among the files given up below.
    if (!openZip(fAllZip, fOptions.allZip, TRole::ALL_FILES) ||
        (newListOpen() && !openZip(fNewZip, fOptions.newZip, TRole::NEW_FILES))) {
        fAll.abandon();
        fNew.abandon();
        fAllZip.abandon();
        return;
    }
    // Readers on other threads need an answer that stays put, while newListOpen() can change as
    // the writer goes on.
    fNewOpened = newListOpen();
    fWriter = std::make_unique<TWriteArea>(
        fAll, newListOpen() ? &fNew : nullptr, fOptions.marker, fFacts.inKBytes, fOptions.wordBreak,
        TWriteArea::STYLE_TEXT, fAreaFormat);
    writeHead(status, fAll, fOptions.allHeader);
    if (newListOpen()) writeHead(status, fNew, fOptions.newHeader);
    // These values have to be set before the copy below is taken, or the sections made by the
    // readers would lack them.
    for (TFormattedOutput* format : {&fAreaFormat, &fSummaryFormat}) {
        format->setParam(TFormattedOutput::CREATION_DATE, fFacts.timeText);
        format->setParam(TFormattedOutput::BBS_NAME, fFacts.bbsName);
        format->setParam(TFormattedOutput::COPYRIGHT, fFacts.copyright);
    }
    // What the readers copy: the template as the walk begins (fAreaFormat changes with it).
    fReadersFormat = fAreaFormat;
}

// The information file, copied line by line, and the time of the run. Every line feed ends a
// line, and the text after the last one is a line too, so a file that ends with a line feed
// gives one empty line more than it has lines; the file ends at its first ^Z.
void TListsSink::writeHead(TOutputStatus& status, std::ostream& list, const std::string& info) {
    if (!info.empty()) {
        std::string text;
        int error = 0;
        std::vector<THostFs::TRefusedLink> refused;
        const THostFs::TRead read =
            TAreaFolder::readNamedText(fHost, info, &text, THostFs::kMaxTextFile, &error, &refused);
        TReporter& reporter = status.reporter();
        // Told whatever the read gave, since a refused link may come with any result; this is why
        // REFUSED needs no warning of its own below.
        for (const THostFs::TRefusedLink& link : refused) {
            reporter.warning("Warning : file " + info + ": " + link.link + " leads to " +
                             link.target +
                             ", outside the folders of the listed areas; not followed");
        }
        // No failure here stops the run: the list goes on with the time of the run and without the
        // text.
        switch (read) {
            case THostFs::TRead::OK:
            case THostFs::TRead::REFUSED:  // told above
                break;
            case THostFs::TRead::MISSING:
                reporter.warning("Warning : file " + info +
                                 (error != 0 ? " cannot be read" + reasonOf(error) : " not found") +
                                 "; it is left out");
                break;
            case THostFs::TRead::UNREADABLE:
                reporter.warning("Warning : file " + info + " cannot be read" + reasonOf(error) +
                                 "; it is left out");
                break;
            case THostFs::TRead::TOO_LARGE:
                reporter.warning("Warning : file " + info +
                                 " is too large to be read (more than 256 MiB); it is left out");
                break;
            case THostFs::TRead::NOT_REGULAR:
                reporter.warning("Warning : file " + info +
                                 " is not a regular file; it is left out");
                break;
        }
        if (read == THostFs::TRead::OK) {
            size_t start = 0;
            // "A\r\nB" gives the lines "A" and "B", and an empty text gives one empty line. A
            // carriage return is taken off only before a line feed, so one at the very end of the
            // text stays.
            while (true) {
                const size_t lf = text.find('\n', start);
                std::string_view line(text.data() + start,
                                      (lf == std::string::npos ? text.size() : lf) - start);
                if (lf != std::string::npos && !line.empty() && line.back() == '\r') {
                    line.remove_suffix(1);
                }
                list.write(line.data(), static_cast<std::streamsize>(line.size()));
                list << kEol;
                if (lf == std::string::npos) break;
                start = lf + 1;
            }
        }
    }
    list << kEol << kEol << "Generated at : " << fFacts.timeText << kEol << kEol << kEol;
}

namespace {

// What one reader formats sections with. The writer is made with the format and the streams of the
// same object, so it is declared last and destroyed first, and the object must stay where it was
// made.
struct TListsSpace final : TPrepareSpace {
    TFormattedOutput format;
    TStringOut all;
    TStringOut news;
    std::unique_ptr<TWriteArea> writer;
};

struct TListsPrepared final : TPrepared {
    std::string all;
    std::string news;
};

}  // namespace

std::unique_ptr<TPrepareSpace> TListsSink::prepareSpace() const {
    if (!fWriter) return nullptr;
    auto space = std::make_unique<TListsSpace>();
    // Set before the writer is made from it. The source is fReadersFormat because fAreaFormat
    // changes while the writer thread works through the areas.
    space->format = fReadersFormat;
    space->writer = std::make_unique<TWriteArea>(
        space->all, fNewOpened ? &space->news : nullptr, fOptions.marker, fFacts.inKBytes,
        fOptions.wordBreak, TWriteArea::STYLE_TEXT, space->format);
    return space;
}

std::unique_ptr<TPrepared> TListsSink::prepare(const TAreaInput& input,
                                               TPrepareSpace& space) const {
    if (!input.row) return nullptr;
    auto& lists = static_cast<TListsSpace&>(space);
    // One space serves several areas in turn, so the streams have to be empty again once their
    // text is taken below. Without a new-files list the second text is simply empty.
    lists.writer->writeArea(*input.area, *input.files);
    auto prepared = std::make_unique<TListsPrepared>();
    prepared->all = lists.all.take();
    prepared->news = lists.news.take();
    return prepared;
}

void TListsSink::area(const TAreaInput& input, TPrepared* prepared) {
    if (!input.row) return;  // an area without files has no section
    // Marked before anything is written, so that a section left half done by a lack of memory can
    // be cut off too.
    fMark.index = input.index;
    fMark.all = fAll.mark();
    if (newListOpen()) fMark.news = fNew.mark();
    if (prepared != nullptr) {
        const auto& sections = static_cast<const TListsPrepared&>(*prepared);
        fAll.write(sections.all.data(), static_cast<std::streamsize>(sections.all.size()));
        // The list may have failed since the reader formatted this section; the text is then
        // passed over.
        if (newListOpen()) {
            fNew.write(sections.news.data(), static_cast<std::streamsize>(sections.news.size()));
        }
    } else {
        fWriter->writeArea(*input.area, *input.files);
    }
    // The row only waits in fNewRow here. An area without new files gets no row in the summary of
    // the new-files list.
    if (newListOpen() && input.files->getNewCount() > 0) {
        fNewRow = std::make_unique<TAreaInfo>(*input.area, input.files->getNewCount(),
                                              input.files->getNewSize());
    }
    // Room for the rows now, so that keeping them cannot fail.
    fAllRows.reserveOne();
    if (fNewRow) fNewRows.reserveOne();
}

void TListsSink::keepArea(const TAreaInput& input) {
    // An area without files set no mark and has no rows to keep.
    if (fMark.index != input.index) return;
    fAllRows.add(*input.row);
    if (fNewRow) fNewRows.add(*fNewRow);
    fNewRow.reset();
    // Closes the mark, so a later dropArea for this area would cut nothing.
    fMark.index = SIZE_MAX;
}

// The sections of the area are cut back to where they began (a list that cannot be cut back
// fails).
void TListsSink::dropArea(const TAreaInput& input) {
    // Cleared before the index is looked at, so a waiting row can never reach the next area.
    fNewRow.reset();
    if (fMark.index != input.index) return;
    fMark.index = SIZE_MAX;
    const auto cut = [](TOutputFile& file, uint64_t at) {
        // The bad bit keeps later text from being added after a section that should be gone.
        if (file.isOpen() && !file.rollBack(at)) file.setstate(std::ios::badbit);
    };
    cut(fAll, fMark.all);
    if (newListOpen()) cut(fNew, fMark.news);
}

void TListsSink::finish() {
    // The rows are complete only now, after the last area was kept or dropped.
    if (fOptions.summary) {
        fAllRows.write(fAll, fFacts.inKBytes);
        if (newListOpen()) fNewRows.write(fNew, fFacts.inKBytes);
    }
    fAll << kEol << fFacts.copyright << kEol;
    if (newListOpen()) fNew << kEol << fFacts.copyright << kEol;
}

// Works in three stages: prepare both lists, fill and prepare the ZIP copies, then publish. Each
// step first asks the status whether a list has failed, so a failure told in one stage holds back
// what comes after it. No old file is replaced before the first two stages are through.
void TListsSink::commit(TOutputStatus& status) {
    using TRole = TOutputStatus::TRole;
    const auto prepare = [&status](TOutputFile& list, const std::string& path, TRole role) {
        // A list that is not open was not asked for or was given up earlier, and there is nothing
        // to report.
        if (!list.isOpen() || status.listFailed()) return;
        const TOutputFile::Outcome outcome = list.prepare();
        status.finished(path, role, outcome, list.error());
    };
    prepare(fAll, fOptions.allFiles, TRole::ALL_FILES);
    prepare(fNew, fOptions.newFiles, TRole::NEW_FILES);
    // Each ZIP copy holds its list as prepared, under the list's own file name.
    const auto zip = [&](TOutputFile& zip, const std::string& path, TOutputFile& list,
                         const std::string& listPath, TRole role) {
        // The copy is read from the prepared list, so this stage has to run after the lists are
        // prepared and before they are published.
        if (!zip.isOpen() || status.listFailed() || !list.prepared()) return;
        // A check wrote no list to copy: the ZIP is looked at as its list was.
        int error = 0;
        if (!fHost.outputs().dryRun()) {
            const TFd file = list.openPrepared(&error);
            if (file) TZipWriter::write(zip, file, fileNameOf(listPath), fFacts.runTime, &error,
                                  fOptions.threads);
        }
        if (error != 0) {
            // A half-written ZIP is thrown away first, then reported under the role of its list.
            zip.abandon();
            status.finished(path, role, TOutputFile::FAILED, error);
            return;
        }
        const TOutputFile::Outcome outcome = zip.prepare();
        status.finished(path, role, outcome, zip.error());
    };
    zip(fAllZip, fOptions.allZip, fAll, fOptions.allFiles, TRole::ALL_FILES);
    zip(fNewZip, fOptions.newZip, fNew, fOptions.newFiles, TRole::NEW_FILES);
    const auto publish = [&status](TOutputFile& list, const std::string& path, TRole role) {
        // Asked again before each file, since publishing the one before may have failed. The lists
        // go first, their copies after them.
        if (status.listFailed() || !list.prepared()) return;
        const TOutputFile::Outcome outcome = list.publish();
        status.finished(path, role, outcome, list.error());
    };
    publish(fAll, fOptions.allFiles, TRole::ALL_FILES);
    publish(fNew, fOptions.newFiles, TRole::NEW_FILES);
    publish(fAllZip, fOptions.allZip, TRole::ALL_FILES);
    publish(fNewZip, fOptions.newZip, TRole::NEW_FILES);
    // Whatever was not replaced goes.
    fAll.abandon();
    fNew.abandon();
    fAllZip.abandon();
    fNewZip.abandon();
}
