#include "output/TTextFileWriter.h"

#include <cstdio>

TTextFileWriter::TTextFileWriter(std::ostream* file, bool inKBytes, char fileMarker, long wordBreak,
                                 TFormattedOutput& format)
    : TFileWriter(file),
      fInKBytes(inKBytes),
      fFileMarker(fileMarker),
      fWordBreak(wordBreak),
      fFormat(&format) {}

void TTextFileWriter::write(const TFileEntry& entry, bool isNew) {
    if (!fFile || !fFile->good()) return;
    if (entry.name().empty()) {
        // The file parameters were cleared after the last file line, so the optional lines
        // see only the comment.
        fFormat->setParam(TFormattedOutput::ENTRY_DESC, entry.desc());
        fFormat->writeLine(*fFile, true);
        return;
    }
    setFileValues(*fFormat, entry, isNew, fInKBytes, fFileMarker, false);
    breakDescription(entry.desc());
}

void TTextFileWriter::clearFileParams() {
    fFormat->clearParam(TFormattedOutput::ENTRY_NAME);
    fFormat->clearParam(TFormattedOutput::ENTRY_SIZE);
    fFormat->clearParam(TFormattedOutput::ENTRY_DATE);
    fFormat->clearParam(TFormattedOutput::ENTRY_ISODATE);
    fFormat->clearParam(TFormattedOutput::ENTRY_NEWMARKER);
}

void TTextFileWriter::breakDescription(std::string_view desc) {
    // Only the first line is wrapped; continuation lines of the catalogue were laid out by
    // the uploader and stand as they are.
    size_t lf = desc.find('\n');
    const std::string_view first = desc.substr(0, lf);
    const size_t width = fWordBreak > 0 ? static_cast<size_t>(fWordBreak) : 0;
    bool written = false;
    wrapLine(first, width, [&](std::string_view piece) {
        fFormat->setParam(TFormattedOutput::ENTRY_DESC, piece);
        fFormat->writeLine(*fFile, false);
        if (!written) clearFileParams();
        written = true;
    });
    if (!written) {
        fFormat->clearParam(TFormattedOutput::ENTRY_DESC);
        fFormat->writeLine(*fFile, false);
        clearFileParams();
    }
    while (lf != std::string_view::npos) {
        const size_t start = lf + 1;
        lf = desc.find('\n', start);
        fFormat->setParam(TFormattedOutput::ENTRY_DESC, desc.substr(start, lf - start));
        fFormat->writeLine(*fFile, false);
    }
}
