/*
 * Passes the areas of a run to a TJsonListing that writes into an output file. If begin() cannot
 * open the file, fJson stays null and the later steps do nothing. area() notes the file position
 * and area count before it writes, and dropArea() returns to both.
 */
#include "output/TJsonSink.h"

#include "areas/TArea.h"
#include "files/TFileList.h"

TJsonSink::TJsonSink(THostFs& host, const TRunFacts& facts, std::string path, TExportLinks links)
    : fFacts(facts), fPath(std::move(path)), fLinks(std::move(links)), fFile(host) {}

void TJsonSink::begin(TOutputStatus& status) {
    TOutputOptions options;
    options.durable = true;
    const TOutputFile::OpenResult opened = fFile.open(fPath, options);
    if (!status.opened(fPath, TOutputStatus::TRole::OTHER, opened, fFile.error())) {
        return;
    }
    fJson = std::make_unique<TJsonListing>(fFile);
    fJson->writeHead(fFacts.bbsName, fFacts.runTime);
}

void TJsonSink::area(const TAreaInput& input) {
    if (!fJson || !input.row) return;
    fMarkIndex = input.index;
    fMark = fFile.mark();
    fMarkAreas = fJson->areas();
    const TFileList& files = *input.files;
    fJson->beginArea(*input.area, input.level, files, *input.page, fLinks(input.folderLink()));
    size_t at = 0;
    for (const TFileEntry& entry : files) {
        const TArchiveContents* archive = input.archiveAt(at);
        fJson->addEntry(entry, input.exportTexts->at(at, entry),
                        entry.isNew(), archive);
        ++at;
    }
    fJson->endArea();
}

void TJsonSink::dropArea(const TAreaInput& input) {
    // Only the area written last can be dropped; one skipped for want of a row never set the mark.
    if (fMarkIndex != input.index) return;
    fMarkIndex = SIZE_MAX;
    // A failed cut leaves the dropped area in the file, so the stream is marked bad and takes no
    // further writes.
    if (!fFile.rollBack(fMark)) fFile.setstate(std::ios::badbit);
    fJson->restoreAreas(fMarkAreas);
}

void TJsonSink::finish() {
    if (fJson) fJson->writeTail();
}

void TJsonSink::commit(TOutputStatus& status) {
    if (!fJson) return;
    const TOutputFile::Outcome outcome = fFile.commit();
    status.finished(fPath, TOutputStatus::TRole::OTHER, outcome, fFile.error());
}
