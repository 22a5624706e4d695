#include "output/TSiteSink.h"

#include <vector>

#include "areas/TArea.h"
#include "areas/TAreaList.h"
#include "files/TFileList.h"
#include "output/TFileWriter.h"
#include "output/THtmlAreaWriter.h"
#include "output/THtmlTree.h"
#include "output/TSearchPage.h"
#include "output/TStringOut.h"
#include "output/TWriteArea.h"
#include "platform/THostFs.h"
#include "platform/TReport.h"
#include "platform/TText.h"

TSiteSink::TSiteSink(THostFs& host, const TRunFacts& facts, TOptions options,
                     const TTemplates& templates, const THtmlTree& tree, const TAreaList& areas)
    : fHost(host),
      fFacts(facts),
      fOptions(std::move(options)),
      fPageFormat(templates.page),
      fIndexFormat(templates.index),
      fSearchFormat(templates.search),
      fTree(tree),
      fAreas(areas),
      fRows(fIndexFormat),
      fSearchFile(host) {}

TSiteSink::~TSiteSink() = default;

void TSiteSink::begin(TOutputStatus& status) {
    fStatus = &status;
    std::string record;
    std::string distrust;
    if (fHost.readOwnFile(fOptions.folder + std::string(TPageManifest::kFileName), &record,
                          &distrust)) {
        fManifest.parse(record);
    } else if (!distrust.empty()) {
        // Not a warning: the run makes every page anew and goes on as with no record.
        status.reporter().out() << "Note : the page record is not used: " << shownText(distrust)
                                << "; anyone who can write there could forge it\n";
    }
    std::string feed;
    if (!fOptions.feedLink.empty()) {
        feed = "<link rel=\"alternate\" type=\"application/atom+xml\" title=\"New files\" href=\"" +
               TFormattedOutput::htmlEscape(fOptions.feedLink) + "\">";
    }
    for (TFormattedOutput* format : {&fPageFormat, &fIndexFormat, &fSearchFormat}) {
        format->setParam(TFormattedOutput::CREATION_DATE, fFacts.timeText);
        format->setParam(TFormattedOutput::BBS_NAME, fFacts.bbsName);
        format->setParam(TFormattedOutput::COPYRIGHT, fFacts.copyright);
        format->setRawParam(TFormattedOutput::FEED_LINK, feed);
    }
    // What the readers copy: the page template as the walk begins (fPageFormat changes with it).
    fReadersFormat = fPageFormat;
    if (fOptions.searchPage) {
        const std::string page(TSearchData::kDataName);
        TOutputOptions options = pageOptions(page);
        options.volatileText = {};  // the data holds no run time
        const TOutputFile::OpenResult opened = fSearchFile.open(fOptions.folder + page, options);
        if (pageOpened(page, opened, fSearchFile.error())) {
            fSearch = std::make_unique<TSearchData>(fSearchFile, fFacts.inKBytes);
            fSearch->writeHead();
            fSearchOpened = true;
        }
    }
}

namespace {

struct TSiteSpace final : TPrepareSpace {
    TFormattedOutput format;
    TStringOut out;
};

}  // namespace

// An area's page made on its reader (unless the recorded page may stand: then only its
// fingerprint), and its search rows.
struct TSiteSink::TPreparedPage final : TPrepared {
    uint64_t inputs = 0;
    bool made = false;
    std::string page;
    std::string rows;             // the search rows, each without its area's index
    std::vector<size_t> rowEnds;  // where each row ends in `rows`
};

std::unique_ptr<TPrepareSpace> TSiteSink::prepareSpace() const {
    auto space = std::make_unique<TSiteSpace>();
    space->format = fReadersFormat;
    return space;
}

TArea TSiteSink::mappedArea(const TAreaInput& input) const {
    TArea mapped = *input.area;
    mapped.fPath = input.folderLink();
    return mapped;
}

std::unique_ptr<TPrepared> TSiteSink::prepare(const TAreaInput& input,
                                              TPrepareSpace& space) const {
    if (!input.row) return nullptr;
    auto& site = static_cast<TSiteSpace&>(space);
    auto prepared = std::make_unique<TPreparedPage>();
    const TArea mapped = mappedArea(input);
    site.format.setRawParam(TFormattedOutput::BREADCRUMBS,
                            fTree.breadcrumbs(THtmlTree::divisionsAbove(mapped.fName)));
    TWriteArea writer(site.out, nullptr, fOptions.marker, fFacts.inKBytes, fOptions.wordBreak,
                      TWriteArea::STYLE_HTML, site.format);
    prepared->inputs = writer.fingerprint(mapped, *input.files, input.archives);
    // The record of the last run is only read while the areas go by.
    const TContentRecord* previous = fManifest.previous(*input.page);
    if (previous == nullptr || previous->inputs != prepared->inputs) {
        writer.writeArea(mapped, *input.files, input.archives);
        prepared->page = site.out.take();
        prepared->made = true;
    }
    if (fSearchOpened) {
        size_t at = 0;
        for (const TFileEntry& entry : *input.files) {
            if (TSearchData::appendRow(prepared->rows, entry, input.exportTexts->at(at, entry),
                                       input.archiveAt(at), fFacts.inKBytes)) {
                prepared->rowEnds.push_back(prepared->rows.size());
            }
            ++at;
        }
    }
    return prepared;
}

void TSiteSink::area(const TAreaInput& input, TPrepared* prepared) {
    if (!input.row) return;  // an area without files has no page
    // Room for the row now, so that keeping it cannot fail.
    fRows.reserveOne();
    auto* made = static_cast<TPreparedPage*>(prepared);
    writeAreaPage(input, made);
    if (fSearch) writeSearchData(input, made);
}

// The area's page, unless the recorded one still stands for the same inputs; what is written
// anew waits in fPending for keepArea. `prepared`, when not null, holds its fingerprint and,
// unless the recorded page may stand, the page itself.
void TSiteSink::writeAreaPage(const TAreaInput& input, TPreparedPage* prepared) {
    const std::string& page = *input.page;
    const std::string path = fOptions.folder + page;
    const TArea mapped = mappedArea(input);
    // What the writer's own template needs when it fingerprints or makes the page here.
    if (!prepared || !prepared->made) {
        fPageFormat.setRawParam(TFormattedOutput::BREADCRUMBS,
                                fTree.breadcrumbs(THtmlTree::divisionsAbove(mapped.fName)));
    }
    fPending.index = input.index;
    fPending.pageName = page;
    auto out = std::make_unique<TOutputFile>(fHost);
    TWriteArea writer(*out, nullptr, fOptions.marker, fFacts.inKBytes, fOptions.wordBreak,
                      TWriteArea::STYLE_HTML, fPageFormat);
    const uint64_t inputs =
        prepared ? prepared->inputs : writer.fingerprint(mapped, *input.files, input.archives);
    const TContentRecord* previous = fManifest.previous(page);
    if (previous != nullptr && previous->inputs == inputs) {
        bool kept = false;
        const TOutputFile::OpenResult claimed = fHost.outputs().claimKept(path, *previous, &kept);
        if (!pageOpened(page, claimed, 0)) return;
        if (kept) {
            fPending.keptPage = true;
            fPending.record = *previous;
            return;
        }
    }
    const TOutputFile::OpenResult opened = out->open(path, pageOptions(page));
    if (!pageOpened(page, opened, out->error())) return;
    if (prepared && prepared->made) {
        out->write(prepared->page.data(), static_cast<std::streamsize>(prepared->page.size()));
    } else {
        // Made here: the recorded page was to stand, but its file is no longer the one recorded.
        writer.writeArea(mapped, *input.files, input.archives);
    }
    const TOutputFile::Outcome outcome = out->prepare();
    fPending.record = out->record();
    fPending.record.inputs = inputs;
    if (outcome == TOutputFile::REPLACED) {
        fPending.page = std::move(out);
    } else if (fStatus->finished(path, TOutputStatus::TRole::OTHER, outcome, out->error())) {
        fPending.keptPage = true;  // unchanged: the old file stays
    } else {
        fManifest.keptOld(page);
        fPending.pageName.clear();
    }
}

void TSiteSink::writeSearchData(const TAreaInput& input, const TPreparedPage* prepared) {
    fSearchMarkIndex = input.index;
    fSearchMark = fSearchFile.mark();
    fSearchMarkAreas = fSearch->areas();
    fSearch->beginArea();
    if (prepared) {
        fSearch->addRows(prepared->rows, prepared->rowEnds);
    } else {
        size_t at = 0;
        for (const TFileEntry& entry : *input.files) {
            fSearch->addEntry(entry, input.exportTexts->at(at, entry), input.archiveAt(at));
            ++at;
        }
    }
    fSearch->endArea(*input.area, *input.page, input.folderLink());
}

// The area is whole: its page replaces the old one, its row joins the index.
void TSiteSink::keepArea(const TAreaInput& input) {
    if (!input.row) return;
    if (fPending.page) {
        const std::string path = fOptions.folder + fPending.pageName;
        const TOutputFile::Outcome outcome = fPending.page->publish();
        if (outcome == TOutputFile::REPLACED) ++fPagesWritten;
        if (fStatus->finished(path, TOutputStatus::TRole::OTHER, outcome, fPending.page->error())) {
            fManifest.written(fPending.pageName, fPending.record);
        } else {
            fManifest.keptOld(fPending.pageName);
        }
    } else if (fPending.keptPage) {
        fManifest.written(fPending.pageName, fPending.record);
    }
    fPending = TPending();
    fRows.add(*input.row);
}

// The area is left out: its search data is cut back, its page stays as the last run wrote it.
void TSiteSink::dropArea(const TAreaInput& input) {
    if (fSearch && fSearchMarkIndex == input.index) {
        if (!fSearchFile.rollBack(fSearchMark)) fSearchFile.setstate(std::ios::badbit);
        fSearch->restoreAreas(fSearchMarkAreas);
    }
    fSearchMarkIndex = SIZE_MAX;
    if (fPending.page) fPending.page->abandon();
    if (!input.page->empty()) fManifest.keptOld(*input.page);
    fPending = TPending();
}

// The index pages, from the top page down, and the search page.
void TSiteSink::finish() {
    TReporter& reporter = fStatus->reporter();
    if (reporter.progress()) {
        reporter.out() << std::string(17, ' ') << '\n' << "Writing HTML Tree\n" << '\n';
    } else {
        reporter.out() << "Writing HTML Tree\n";
    }
    const std::string page(THtmlTree::kTopPage);
    THtmlAreaWriter top(fHost, fOptions.folder + page, "All Files",
                        "All Files of " + fFacts.bbsName, fIndexFormat, pageOptions(page), {},
                        outputLinks());
    pageOpened(page, top.openResult(), top.file().error());
    writeIndex(fRows, top, "", 0);
    finishIndexPage(top, page);
    if (fOptions.searchPage) writeSearchPage();
}

// Writes the entries of one index page: the areas of this level, and one entry per division
// below it, each division getting its own page first. Divisions are formed from the areas of
// this page only, in the order of their first area.
void TSiteSink::writeIndex(const TAreaInfoList& rows, THtmlAreaWriter& writer,
                           const std::string& section, int depth) {
    writer.open(rows.getCount(), rows.getSize());
    std::vector<std::string_view> names;
    names.reserve(rows.size());
    for (const TAreaInfo& row : rows) names.push_back(row.name());
    for (const THtmlTree::TGroup& group : THtmlTree::group(names, section, depth)) {
        if (group.division.empty()) {
            const TAreaInfo& row = rows[group.first];
            writer.writeEntry(row.name(), row.page(), row.desc(),
                              static_cast<uint64_t>(row.count()),
                              TFileWriter::shownSize(row.size(), true), false);
            continue;
        }
        const std::string& division = group.division;
        const std::string desc = fAreas.divisionDescription(division);
        TAreaInfoList divisionRows(fIndexFormat);
        for (const size_t row : group.rows) divisionRows.add(rows[row]);
        const std::string& page = fTree.divisionPage(division);
        THtmlAreaWriter divisionWriter(fHost, fOptions.folder + page, division, desc, fIndexFormat,
                                       pageOptions(page),
                                       fTree.breadcrumbs(THtmlTree::divisionsAbove(division)));
        pageOpened(page, divisionWriter.openResult(), divisionWriter.file().error());
        writeIndex(divisionRows, divisionWriter, division, depth + 1);
        writer.writeEntry(division, page, desc, static_cast<uint64_t>(divisionRows.getCount()),
                          divisionRows.getSize(), true);
        finishIndexPage(divisionWriter, page);
    }
}

std::string TSiteSink::outputLinks() const {
    if (fOptions.outputLinks.empty()) return {};
    std::string links = "<p>";
    for (const TOptions::TLink& output : fOptions.outputLinks) {
        if (links.size() > 3) links += " &middot; ";
        links += "<a href=\"" + TFormattedOutput::htmlEscape(output.link) + "\">" +
                 TFormattedOutput::htmlEscape(output.label) + "</a>";
    }
    return links + "</p>";
}

void TSiteSink::finishIndexPage(THtmlAreaWriter& writer, const std::string& page) {
    if (writer.openResult() != TOutputFile::OPENED) return;  // reported when it was opened
    pageFinished(page, writer.file(), writer.finish());
}

// The search data and the search page.
void TSiteSink::writeSearchPage() {
    if (fSearch) {
        fSearch->writeTail();
        const std::string page(TSearchData::kDataName);
        pageFinished(page, fSearchFile, fSearchFile.commit());
    }
    const std::string page(TSearchData::kPageName);
    TFormattedOutput& format = fSearchFormat;
    format.setParam(TFormattedOutput::SECTION_NAME, "Search");
    format.setParam(TFormattedOutput::SECTION_DESC, "Search the files of " + fFacts.bbsName);
    format.setParam(TFormattedOutput::SECTION_COUNT, static_cast<uint64_t>(fRows.getCount()),
                    false);
    format.setParam(TFormattedOutput::SECTION_SIZE, fRows.getSize(), true);
    format.setRawParam(TFormattedOutput::BREADCRUMBS, fTree.breadcrumbs({}));
    TOutputFile out(fHost);
    const TOutputFile::OpenResult opened = out.open(fOptions.folder + page, pageOptions(page));
    if (!pageOpened(page, opened, out.error())) return;
    TSearchData::writePage(out, format, fOptions.archiveMembers);
    pageFinished(page, out, out.commit());
}

// Deletes the stale pages of a clean run (a page of the last run's record that this run did
// not write, while the file still has its recorded size and time), then writes the record.
// A run with a warning or a failure deletes nothing: a typo in MaxDir must not wipe the site.
void TSiteSink::commit(TOutputStatus& status) {
    const bool clean = status.clean();
    size_t deleted = 0;
    for (const std::string& page : fManifest.stale()) {
        const TContentRecord* record = fManifest.previous(page);
        const std::string path = fOptions.folder + page;
        if (!fHost.isRecordedFile(path, *record)) {
            fManifest.forget(page);
        } else if (clean && fOptions.checkOnly) {
            ++deleted;  // a check only counts what a run would delete
        } else if (clean) {
            if (fHost.removeFile(path)) {
                fManifest.forget(page);
                ++deleted;
            }
        }
    }
    fPagesDeleted = deleted;
    std::ostream& out = status.reporter().out();
    if (deleted > 0 && !fOptions.checkOnly) out << "   Stale pages deleted : " << deleted << '\n';
    const size_t kept = fManifest.stale().size();
    if (!clean && kept > 0) {
        out << "   Stale pages kept    : " << kept
            << " (a run with warnings or errors deletes none)\n";
    }
    TOutputFile record(fHost);
    const std::string path = fOptions.folder + std::string(TPageManifest::kFileName);
    TOutputOptions options;
    options.keepSame = true;  // written only when it changes
    const TOutputFile::OpenResult opened = record.open(path, options);
    if (!status.opened(path, TOutputStatus::TRole::OTHER, opened, record.error())) return;
    const std::string text = fManifest.text();
    record.write(text.data(), static_cast<std::streamsize>(text.size()));
    const TOutputFile::Outcome outcome = record.commit();
    status.finished(path, TOutputStatus::TRole::OTHER, outcome, record.error());
}

TOutputOptions TSiteSink::pageOptions(const std::string& page) const {
    TOutputOptions options;
    options.recorded = true;
    options.volatileText = fFacts.timeText;
    options.previous = fManifest.previous(page);
    return options;
}

bool TSiteSink::pageOpened(const std::string& page, TOutputFile::OpenResult result, int error) {
    ++fPages;
    if (fStatus->opened(fOptions.folder + page, TOutputStatus::TRole::OTHER, result, error)) {
        return true;
    }
    fManifest.keptOld(page);
    return false;
}

void TSiteSink::pageFinished(const std::string& page, const TOutputFile& out,
                             TOutputFile::Outcome outcome) {
    if (outcome == TOutputFile::REPLACED) ++fPagesWritten;
    if (fStatus->finished(fOptions.folder + page, TOutputStatus::TRole::OTHER, outcome,
                          out.error())) {
        fManifest.written(page, out.record());
    } else {
        fManifest.keptOld(page);
    }
}
