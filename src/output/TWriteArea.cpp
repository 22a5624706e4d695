#include "output/TWriteArea.h"

#include "output/THtmlFileWriter.h"
#include "output/TTextFileWriter.h"
#include "platform/TText.h"

TWriteArea::TWriteArea(std::ostream& fall, std::ostream* fnew, const std::string& fileMark,
                       bool inKBytes, long wordBreak, Style style, time_t runTime, time_t recentNew,
                       TFormattedOutput& format)
    : fAllfilesFile(&fall),
      fNewfilesFile(fnew),
      fInKBytes(inKBytes),
      fRuntime(runTime),
      fRecentNew(recentNew),
      fFormat(&format) {
    const char marker = fileMark.empty() ? '\0' : fileMark.front();
    const bool withNew = fnew != nullptr && fnew->good();
    auto makeWriter = [&](std::ostream* f) -> std::unique_ptr<TFileWriter> {
        if (style == STYLE_HTML) {
            return std::make_unique<THtmlFileWriter>(f, inKBytes, marker, format);
        }
        return std::make_unique<TTextFileWriter>(f, inKBytes, marker, wordBreak, format);
    };
    fAllFileWriter = makeWriter(&fall);
    if (withNew) fNewFileWriter = makeWriter(fnew);
}

TWriteArea::~TWriteArea() = default;

void TWriteArea::writeArea(const TArea& area, const TFileList& fileList) {
    if (fFormat->empty()) return;
    fFormat->setParam(TFormattedOutput::VERSATILE, area.fPath);
    const TFileEntry* latest = fileList.getNewestFile();
    writeHeader(*fAllfilesFile, area, fileList.getCount(), fileList.getSize(), latest);
    const bool newSection =
        fNewfilesFile != nullptr && fNewfilesFile->good() && fileList.getNewCount() != 0;
    if (newSection) {
        writeHeader(*fNewfilesFile, area, fileList.getNewCount(), fileList.getNewSize(), latest);
    }
    for (const TFileEntry& entry : fileList) {
        // Comment entries have the time 0, so they are never new.
        const bool isNew = TFileEntry::isNew(fRuntime, entry.fileTime(), fRecentNew);
        fAllFileWriter->write(entry, isNew);
        if (isNew && fNewFileWriter) fNewFileWriter->write(entry, true);
    }
    writeFooter(*fAllfilesFile, fileList.getCount(), fileList.getSize(), latest);
    if (newSection && fNewFileWriter) {
        writeFooter(*fNewfilesFile, fileList.getNewCount(), fileList.getNewSize(), latest);
    }
}

void TWriteArea::setTotals(int64_t count, uint64_t size, const TFileEntry* latest) {
    fFormat->setParam(TFormattedOutput::SECTION_COUNT, static_cast<uint64_t>(count), false);
    fFormat->setParam(TFormattedOutput::SECTION_SIZE, TFileWriter::shownSize(size, fInKBytes),
                      fInKBytes);
    if (latest) {
        fFormat->setParam(TFormattedOutput::SECTION_LATEST, latest->name());
    } else {
        fFormat->clearParam(TFormattedOutput::SECTION_LATEST);
    }
}

void TWriteArea::writeHeader(std::ostream& f, const TArea& area, int64_t count, uint64_t size,
                             const TFileEntry* latest) {
    if (!fFormat->empty()) {
        fFormat->setParam(TFormattedOutput::SECTION_NAME, area.fName);
        fFormat->setParam(TFormattedOutput::SECTION_DESC, area.fInfo);
        fFormat->setParam(TFormattedOutput::SECTION_ACCESS, area.fPriv);
        setTotals(count, size, latest);
        fFormat->writeTop(f);
    }
    f.write(kEol.data(), static_cast<std::streamsize>(kEol.size()));
}

void TWriteArea::writeFooter(std::ostream& f, int64_t count, uint64_t size,
                             const TFileEntry* latest) {
    if (fFormat->empty()) return;
    setTotals(count, size, latest);
    fFormat->writeTail(f);
}
