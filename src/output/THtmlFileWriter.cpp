/*
 * Turns one catalogue entry into template values and has the template write its lines. An entry
 * without a name goes out as a comment line; any other gets its link cell, its description and,
 * when an archive is set, the member list, built in buffers kept between files. Values persist in
 * the template from one entry to the next, so those that do not apply to a file are cleared.
 */
#include "output/THtmlFileWriter.h"

#include <cstdio>

#include "platform/TText.h"

THtmlFileWriter::THtmlFileWriter(std::ostream* file, bool inKBytes, char fileMarker,
                                 TFormattedOutput& format)
    : TFileWriter(file), fInKBytes(inKBytes), fFileMarker(fileMarker), fFormat(&format) {}

// With a line feed and six blanks before each line, "a\nb" becomes a, then "<br>", then b. An
// empty description still gives one blank line, and a trailing line feed adds an empty last one.
void THtmlFileWriter::joinDescription(std::string& out, std::string_view desc, bool escape) {
    out.clear();
    size_t start = 0;
    while (true) {
        const size_t lf = desc.find('\n', start);
        if (start > 0) out.append("<br>");
        out.append("\n      ");
        // For the last line lf is npos, and substr() limits the huge length to the rest of the
        // text.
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

void THtmlFileWriter::membersHtml(std::string& out, const TArchiveContents& archive, bool details) {
    out.clear();
    // A truncated archive with a count of 0 is not called empty: it goes on to the list, with "0+
    // files inside" as its summary and "more than 0 more" as an item.
    if (archive.count == 0 && !archive.truncated) {
        // Nothing to open: the page says so.
        out.append("<p>empty archive");
        if (archive.damaged) {
            out.append(kDamagedMark).append(": ");
            TFormattedOutput::appendHtmlUtf8(out, archive.damage);
        }
        out.append("</p>");
        return;
    }
    if (details) {
        out.append("<details><summary>").append(std::to_string(archive.count));
        if (archive.truncated) out.push_back('+');
        out.append(archive.count == 1 ? " file inside" : " files inside");
        if (archive.damaged) out.append(kDamagedMark);
        out.append("</summary>");
    }
    out.append("<ul>");
    for (const TArchiveMember& member : archive.members) {
        out.append("<li>");
        TFormattedOutput::appendHtmlUtf8(out, member.name);
        out.append(" &middot; ").append(std::to_string(member.size)).append(" bytes");
        int day = 0;
        int month = 0;
        int year = 0;
        std::string date;
        // The date is left out when the time cannot be converted or the date cannot be formatted;
        // the item then ends with the size.
        if (TArchiveReader::localDate(member.time, &day, &month, &year) &&
            TExportText::appendDate(date, year, month, day)) {
            out.append(" &middot; ").append(date);
        }
        out.append("</li>");
    }
    // With 120 members counted and 100 kept, the item says "20 more", or "more than 20 more" if
    // the archive was truncated.
    if (archive.count > archive.members.size() || archive.truncated) {
        out.append("<li>&hellip; and ");
        if (archive.truncated) out.append("more than ");
        out.append(std::to_string(archive.count - archive.members.size()));
        out.append(" more</li>");
    }
    if (archive.damaged) {
        out.append("<li class=\"damaged\">damaged: ");
        TFormattedOutput::appendHtmlUtf8(out, archive.damage);
        out.append("</li>");
    }
    out.append("</ul>");
    if (details) out.append("</details>");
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
    // The link of the file as the folder holds it, its name one component of the link; a
    // file missing on disk has none (it would only lead to "not found").
    fCell.clear();
    if (entry.available()) {
        fLink.assign(fLinkBase);
        appendPercentEncoded(fLink, entry.diskName());
        fFormat->setParam(TFormattedOutput::FILE_LINK, fLink);
        fCell.append("<a href=\"");
        // The link is percent-encoded as a URL above and escaped here as an attribute value. It
        // uses the disk name, while the visible text is the catalogue name.
        TFormattedOutput::appendHtmlEscaped(fCell, fLink);
        fCell.append("\">");
        TFormattedOutput::appendHtmlEscaped(fCell, entry.name());
        fCell.append("</a>");
    } else {
        // Without this the link of an earlier file would remain set for the missing one.
        fFormat->clearParam(TFormattedOutput::FILE_LINK);
        TFormattedOutput::appendHtmlEscaped(fCell, entry.name());
        fCell.append(kMissingMark);
    }
    fFormat->swapRawParam(TFormattedOutput::FILE_CELL, fCell);
    // Each line is escaped on its own so that only the joining "<br>" stays markup.
    joinDescription(fDescBuffer, entry.desc(), fFormat->htmlEscaping());
    fFormat->swapRawParam(TFormattedOutput::ENTRY_DESC, fDescBuffer);
    if (fArchive != nullptr) {
        membersHtml(fMembers, *fArchive, fFormat->membersInDetails());
        fFormat->swapRawParam(TFormattedOutput::ARCHIVE_MEMBERS, fMembers);
    } else {
        // Keeps the member list of an earlier archive off this file's lines.
        fFormat->clearParam(TFormattedOutput::ARCHIVE_MEMBERS);
    }
    fFormat->writeLine(*fFile, false);
}
