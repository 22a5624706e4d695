#include "output/THtmlFileWriter.h"

#include <cstdio>

#include "platform/TText.h"

THtmlFileWriter::THtmlFileWriter(std::ostream* file, bool inKBytes, char fileMarker,
                                 TFormattedOutput& format)
    : TFileWriter(file), fInKBytes(inKBytes), fFileMarker(fileMarker), fFormat(&format) {}

void THtmlFileWriter::joinDescription(std::string& out, std::string_view desc, bool escape) {
    out.clear();
    size_t start = 0;
    while (true) {
        const size_t lf = desc.find('\n', start);
        if (start > 0) out.append("<br>");
        out.append("\n      ");
        const std::string_view line = desc.substr(start, lf - start);
        if (escape) {
            TFormattedOutput::appendHtmlEscaped(out, line);
        } else {
            out.append(line);
        }
        if (lf == std::string_view::npos) break;
        start = lf + 1;
    }
}

void THtmlFileWriter::write(const TFileEntry& entry, bool isNew) {
    if (!fFile || !fFile->good() || fFormat->empty()) return;
    if (entry.name().empty()) {
        fFormat->setParam(TFormattedOutput::ENTRY_DESC, entry.desc());
        fFormat->writeLine(*fFile, true);
        return;
    }
    // File values stay set after the line: a comment line that follows still sees them.
    setFileValues(*fFormat, entry, isNew, fInKBytes, fFileMarker, true);
    // The link of the file as the folder holds it, its name one component of the link.
    fLink.assign(fLinkBase);
    appendPercentEncoded(fLink, entry.diskName());
    fFormat->setParam(TFormattedOutput::FILE_LINK, fLink);
    // Each line is escaped on its own so that only the joining "<br>" stays markup.
    joinDescription(fDescBuffer, entry.desc(), fFormat->htmlEscaping());
    fFormat->swapRawParam(TFormattedOutput::ENTRY_DESC, fDescBuffer);
    fFormat->writeLine(*fFile, false);
}
