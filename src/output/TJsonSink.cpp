/*
 * Feeds the listed areas to a TJsonListing that writes straight into the output file. An area
 * comes either as text that prepare made on a reader thread with a listing of its own, or is
 * written directly by area; both ways share writeArea. Before an area is written its place and the
 * area count are marked, so that dropArea can restore both.
 */
#include "output/TJsonSink.h"

#include "areas/TArea.h"
#include "files/TFileList.h"
#include "output/TStringOut.h"

TJsonSink::TJsonSink(THostFs& host, const TRunFacts& facts, std::string path, TExportLinks links)
    : fFacts(facts), fPath(std::move(path)), fLinks(std::move(links)), fFile(host) {}

void TJsonSink::begin(TOutputStatus& status) {
    TOutputOptions options;
    options.durable = true;
    const TOutputFile::OpenResult opened = fFile.open(fPath, options);
    // When this fails fJson stays null, and the later calls find nothing to do.
    if (!status.opened(fPath, TOutputStatus::TRole::OTHER, opened, fFile.error())) {
        return;
    }
    fJson = std::make_unique<TJsonListing>(fFile);
    fJson->writeHead(fFacts.bbsName, fFacts.runTime);
    fOpened = true;
}

namespace {

struct TJsonPrepared final : TPrepared {
    std::string area;
};

}  // namespace

std::unique_ptr<TPrepareSpace> TJsonSink::prepareSpace() const {
    // Readers test fOpened, which does not change after begin.
    if (!fOpened) return nullptr;
    return std::make_unique<TPrepareSpace>();  // it needs nothing of its own
}

std::unique_ptr<TPrepared> TJsonSink::prepare(const TAreaInput& input, TPrepareSpace&) const {
    if (!input.row) return nullptr;
    TStringOut out;
    TJsonListing json(out);
    writeArea(json, input);
    auto prepared = std::make_unique<TJsonPrepared>();
    prepared->area = out.take();
    return prepared;
}

void TJsonSink::writeArea(TJsonListing& json, const TAreaInput& input) const {
    const TFileList& files = *input.files;
    json.beginArea(*input.area, input.level, files, *input.page, fLinks(input.folderLink()));
    // Counts along with the loop, because the export texts must be asked for in order from the
    // first entry.
    size_t at = 0;
    for (const TFileEntry& entry : files) {
        json.addEntry(entry, input.exportTexts->at(at, entry), entry.isNew(), input.archiveAt(at));
        ++at;
    }
    json.endArea();
}

void TJsonSink::area(const TAreaInput& input, TPrepared* prepared) {
    if (!fJson || !input.row) return;
    // Marked before the first byte, separator included.
    fMarkIndex = input.index;
    fMark = fFile.mark();
    fMarkAreas = fJson->areas();
    if (prepared != nullptr) {
        fJson->addArea(static_cast<const TJsonPrepared&>(*prepared).area);
    } else {
        writeArea(*fJson, input);
    }
}

void TJsonSink::dropArea(const TAreaInput& input) {
    // A different index means that area() wrote nothing for this area, as with one without files.
    if (fMarkIndex != input.index) return;
    fMarkIndex = SIZE_MAX;
    // A file that cannot be cut back still holds the dropped area; the bad bit makes later writes
    // to the stream fail.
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
