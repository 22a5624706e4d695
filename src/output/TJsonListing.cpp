/*
 * Builds the JSON by plain string appends and hands it to the stream piece by piece. The calls go
 * writeHead, then per area either beginArea, addEntry and endArea or a single addArea, then
 * writeTail. fAreas decides whether an area needs a comma before it, and fFirstEntry does the same
 * for an entry. Both kinds of text go through fLine, the shared buffer that flush writes out and
 * empties.
 */
#include "output/TJsonListing.h"

#include "output/TExportText.h"
#include "platform/TText.h"

namespace {

// The opening quote goes in before it is known whether the time can be written. On failure that
// quote becomes the 'n' of null, which needs appendUtcTime to have left nothing after it.
void appendTimeOrNull(std::string& out, time_t time) {
    out.push_back('"');
    if (TExportText::appendUtcTime(out, time)) {
        out.push_back('"');
    } else {
        out.back() = 'n';
        out.append("ull");
    }
}

}  // namespace

TJsonListing::TJsonListing(std::ostream& out) : fOut(&out) {}

void TJsonListing::writeHead(std::string_view boardName, time_t runTime) {
    std::string head = "{\"board\":";
    TExportText::appendJson(head, boardName);
    head += ",\"generated\":";
    appendTimeOrNull(head, runTime);
    head += ",\"areas\":[";
    head += kEol;
    fOut->write(head.data(), static_cast<std::streamsize>(head.size()));
}

void TJsonListing::beginArea(const TArea& area, long level, const TFileList& files,
                             std::string_view page, std::string_view linkBase) {
    std::string& out = fLine;
    out.clear();
    // The separator belongs to the area that follows it, so cutting an area off the stream takes
    // its comma along and the text before stays valid.
    if (fAreas > 0) {
        out.push_back(',');
        out += kEol;
    }
    out += "{\"name\":";
    TExportText::appendJson(out, area.fName);
    out += ",\"description\":";
    TExportText::appendJson(out, area.fInfo);
    out += ",\"access\":{\"name\":";
    TExportText::appendJson(out, area.fPriv);
    out += ",\"level\":";
    TExportText::appendNumber(out, static_cast<int64_t>(level));
    out += "},\"files\":";
    TExportText::appendNumber(out, files.getCount());
    out += ",\"bytes\":";
    TExportText::appendNumber(out, files.getSize());
    out += ",\"newest\":";
    const TFileEntry* newest = files.getNewestFile();
    if (newest != nullptr) {
        appendTimeOrNull(out, newest->fileTime());
    } else {
        out += "null";
    }
    out += ",\"page\":";
    if (page.empty()) {
        out += "null";
    } else {
        TExportText::appendJson(out, page);
    }
    out += ",\"entries\":[";
    out += kEol;
    fFirstEntry = true;
    fLinkOpening.clear();
    TExportText::appendJson(fLinkOpening, linkBase);
    // Without its closing quote the string stays open for addEntry: "../files/games/ takes
    // game.zip and a quote to become one whole string.
    fLinkOpening.pop_back();
    flush();
}

void TJsonListing::flush() {
    fOut->write(fLine.data(), static_cast<std::streamsize>(fLine.size()));
    // endArea and addArea append to fLine without clearing it first, so it has to be empty between
    // calls.
    fLine.clear();
}

void TJsonListing::addEntry(const TFileEntry& entry, const TExportEntry& texts, bool isNew,
                            const TArchiveContents* archive) {
    std::string& out = fLine;
    if (!fFirstEntry) {
        out.push_back(',');
        out += kEol;
    }
    fFirstEntry = false;
    // An empty name marks a comment. Its description is then one complete JSON value, while that
    // of a file is the inside of an array, set between the brackets below.
    if (texts.name.empty()) {
        out += "{\"type\":\"comment\",\"text\":";
        out += texts.description;
        out += '}';
        flush();
        return;
    }
    out += "{\"type\":\"file\",\"name\":";
    out += texts.name;
    if (entry.available()) {
        out += ",\"disk\":";
        out += texts.diskName;
        out += ",\"size\":";
        TExportText::appendNumber(out, entry.size());
        out += ",\"date\":";
        appendTimeOrNull(out, entry.fileTime());
    } else {
        out += ",\"disk\":null,\"size\":null,\"date\":null";
    }
    out += isNew ? ",\"new\":true,\"description\":[" : ",\"new\":false,\"description\":[";
    out += texts.description;
    out += "],\"link\":";
    out += fLinkOpening;
    out += texts.component;  // nothing in it a string must escape
    out += '"';
    // Without an archive the key is missing altogether; an archive with no members listed gives an
    // empty array.
    if (archive != nullptr) {
        out += ",\"members\":[";
        for (size_t i = 0; i < archive->members.size(); ++i) {
            const TArchiveMember& member = archive->members[i];
            out += i == 0 ? "{\"name\":" : ",{\"name\":";
            TExportText::appendJsonUtf8(out, member.name);
            out += ",\"size\":";
            TExportText::appendNumber(out, member.size);
            out += ",\"date\":";
            appendTimeOrNull(out, member.time);
            out += '}';
        }
        out += ']';
        // The count can exceed the members held: 1200 counted and 1000 held gives 200. The test
        // also keeps the subtraction from going below zero.
        if (archive->count > archive->members.size()) {
            out += ",\"moreMembers\":";
            TExportText::appendNumber(out, archive->count - archive->members.size());
        }
        if (archive->damaged) out += ",\"damaged\":true";
    }
    out += '}';
    flush();
}

void TJsonListing::endArea() {
    fLine += kEol;
    fLine += "]}";
    flush();
    // Counted only once the object is closed, so beginArea still sees the number of areas before
    // its own.
    ++fAreas;
}

// The text comes without a leading comma, since the listing that wrote it had counted no area yet.
// The comma depends on the areas here.
void TJsonListing::addArea(std::string_view written) {
    if (fAreas > 0) {
        fLine.push_back(',');
        fLine += kEol;
    }
    fLine += written;
    flush();
    ++fAreas;
}

void TJsonListing::writeTail() {
    // An area leaves its last line open, so it is ended here. With no areas the head has already
    // ended the line.
    std::string tail(fAreas > 0 ? kEol : std::string_view());
    tail += "]}";
    tail += kEol;
    fOut->write(tail.data(), static_cast<std::streamsize>(tail.size()));
}
