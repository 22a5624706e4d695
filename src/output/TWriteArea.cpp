/*
 * Writes one area's section as header, one entry at a time and footer, and can hash the same
 * inputs without rendering anything. One template object is shared by the all-files list, the
 * new-files list and their writers, so a value set for one list stays visible to the other until
 * it is set again or cleared. Order therefore matters: file values are cleared before a section,
 * and totals are set directly before each header and footer. The fingerprint has to cover what the
 * writing path reads; an input added to one belongs in the other too, or an outdated page would
 * pass as current.
 */
#include "output/TWriteArea.h"

#include "output/THtmlFileWriter.h"
#include "output/TTextFileWriter.h"
#include "platform/TText.h"

TWriteArea::TWriteArea(std::ostream& fall, std::ostream* fnew, const std::string& fileMark,
                       bool inKBytes, long wordBreak, Style style, TFormattedOutput& format)
    : fStyle(style),
      fMarker(fileMark.empty() ? '\0' : fileMark.front()),
      fAllfilesFile(&fall),
      fNewfilesFile(fnew),
      fInKBytes(inKBytes),
      fFormat(&format) {
    const char marker = fMarker;
    // A page's fingerprint, taken before it is written, must not see the page before it.
    if (style == STYLE_HTML) clearFileValues();
    // Judged once, here: a stream that is null or failed at this moment gets no writer for the
    // life of the object, and the entry loop tests the writer, not the stream.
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

void TWriteArea::writeArea(const TArea& area, const TFileList& fileList,
                           const std::vector<const TArchiveContents*>* archives) {
    if (fFormat->empty()) return;
    // A section starts from no file values, so that nothing in it comes from the section
    // written before it (which, with several readers, another one may have written).
    clearFileValues();
    fFormat->setParam(TFormattedOutput::VERSATILE, area.fPath);
    if (fStyle == STYLE_HTML) fAllFileWriter->setLinkBase(area.fPath);
    // The newest file of the whole area, which both lists show; only the count and size differ
    // between them.
    const TFileEntry* latest = fileList.getNewestFile();
    writeHeader(*fAllfilesFile, area, fileList.getCount(), fileList.getSize(), latest);
    const bool newSection =
        fNewfilesFile != nullptr && fNewfilesFile->good() && fileList.getNewCount() != 0;
    if (newSection) {
        writeHeader(*fNewfilesFile, area, fileList.getNewCount(), fileList.getNewSize(), latest);
    }
    // Counts every entry, comment lines included, because the archive list runs parallel to the
    // whole file list.
    size_t at = 0;
    for (const TFileEntry& entry : fileList) {
        // Comment lines and files not found are never new, whatever the recency limit.
        const bool isNew = entry.isNew();
        if (archives != nullptr) {
            // Set for each entry, also to null, so that an entry without archive contents does not
            // keep those of the entry before it. A list shorter than the file list gives null for
            // the rest.
            fAllFileWriter->setArchive(at < archives->size() ? (*archives)[at] : nullptr);
        }
        ++at;
        fAllFileWriter->write(entry, isNew);
        if (isNew && fNewFileWriter) fNewFileWriter->write(entry, true);
    }
    // The totals are set anew, as the new-files header may have replaced them. With 120 files of
    // which 3 are new, the shared template holds 3 by now, and this footer has to show 120.
    writeFooter(*fAllfilesFile, fileList.getCount(), fileList.getSize(), latest);
    if (newSection && fNewFileWriter) {
        writeFooter(*fNewfilesFile, fileList.getNewCount(), fileList.getNewSize(), latest);
    }
}

namespace {

// What goes into a fingerprint, gathered in a buffer that is hashed in large pieces: a page of
// many files feeds a few small values per file.
class TFingerprintFeed {
  public:
    // A number or a text, each with its length, so that no two sequences feed alike.
    void add(uint64_t number) {
        fBuffer.append(reinterpret_cast<const char*>(&number), sizeof number);
        if (fBuffer.size() >= kPiece) flush();
    }
    void add(std::string_view text) {
        // The length goes first to mark where a text ends: "ab", "c" feeds 2 ab 1 c, while "a",
        // "bc" feeds 1 a 2 bc.
        add(text.size());
        fBuffer.append(text);
        if (fBuffer.size() >= kPiece) flush();
    }
    // Flushes before handing out the hash, so that what the caller feeds into it directly comes
    // after everything added so far.
    THash64& hash() {
        flush();
        return fHash;
    }
    uint64_t finish() { return hash().finish(); }

  private:
    // A threshold for flushing, not a cap: a longer text is buffered whole and hashed in one
    // piece.
    static constexpr size_t kPiece = 16384;
    void flush() {
        fHash.update(fBuffer);
        fBuffer.clear();
    }
    std::string fBuffer;
    THash64 fHash;
};

// Bumped whenever what an area page shows changes, so that old records no longer match.
constexpr uint64_t kFingerprintVersion = 2;

}  // namespace

// File values left in the template by an earlier section are not masked out and would change the
// result, so it is taken while they are clear.
uint64_t TWriteArea::fingerprint(const TArea& area, const TFileList& fileList,
                                 const std::vector<const TArchiveContents*>* archives) const {
    TFingerprintFeed feed;
    feed.add(kFingerprintVersion);
    // writeArea sets the section values and the area's path before the first line.
    constexpr uint32_t kSetByWriteArea =
        1U << TFormattedOutput::SECTION_NAME | 1U << TFormattedOutput::SECTION_DESC |
        1U << TFormattedOutput::SECTION_SIZE | 1U << TFormattedOutput::SECTION_COUNT |
        1U << TFormattedOutput::SECTION_ACCESS | 1U << TFormattedOutput::SECTION_LATEST |
        1U << TFormattedOutput::VERSATILE | 1U << TFormattedOutput::CREATION_DATE;
    // The masked values may still be those of another area at this point. What the page will show
    // in their place is fed below from the area and the list, except the creation date, which
    // would make every run differ.
    fFormat->fingerprint(feed.hash(), kSetByWriteArea);
    // Style from bit 16, the KB flag in bit 8, the marker in the low byte: HTML with KB and marker
    // '*' (0x2A) gives 0x1012A. The cast to unsigned char keeps a negative char from spreading
    // into the upper bits.
    feed.add(static_cast<uint64_t>(fStyle) << 16 | static_cast<uint64_t>(fInKBytes) << 8 |
             static_cast<unsigned char>(fMarker));
    for (const std::string* text : {&area.fName, &area.fInfo, &area.fPriv, &area.fPath}) {
        feed.add(*text);
    }
    feed.add(static_cast<uint64_t>(fileList.getCount()));
    feed.add(fileList.getSize());
    const TFileEntry* latest = fileList.getNewestFile();
    // The explicit length of 5 keeps the leading zero byte, which sets an area without a newest
    // file apart from one whose newest file is named "none".
    feed.add(latest ? std::string_view(latest->name()) : std::string_view("\0none", 5));
    feed.add(fileList.size());
    for (const TFileEntry& entry : fileList) {
        feed.add(entry.name());
        feed.add(entry.diskName());
        feed.add(entry.desc());
        feed.add(entry.size());
        for (const int part : {entry.day(), entry.month(), entry.year()}) {
            feed.add(static_cast<uint64_t>(static_cast<int64_t>(part)));
        }
        const bool isNew = entry.isNew();
        feed.add(static_cast<uint64_t>(entry.available()) << 1 | static_cast<uint64_t>(isNew));
    }
    // With archive contents on, what each archive holds (the option itself too).
    if (archives != nullptr) {
        feed.add(std::string_view("archives"));
        for (const TArchiveContents* archive : *archives) {
            // Shifted by one so that no archive (0) differs from an archive without listed members
            // (1).
            feed.add(archive == nullptr ? 0 : archive->members.size() + 1);
            if (archive == nullptr) continue;
            // The count is fed besides the list because it can exceed the members kept. A count of
            // 5, truncated, gives 11.
            feed.add(archive->count << 1 | static_cast<uint64_t>(archive->truncated));
            for (const TArchiveMember& member : archive->members) {
                feed.add(member.name);
                feed.add(member.size);
                feed.add(static_cast<uint64_t>(member.time));
            }
        }
    }
    return feed.finish();
}

void TWriteArea::clearFileValues() {
    for (const auto key : {TFormattedOutput::ENTRY_NAME, TFormattedOutput::ENTRY_DESC,
                           TFormattedOutput::ENTRY_SIZE, TFormattedOutput::ENTRY_DATE,
                           TFormattedOutput::ENTRY_COUNT, TFormattedOutput::ENTRY_NEWMARKER,
                           TFormattedOutput::FILE_LINK, TFormattedOutput::ARCHIVE_MEMBERS,
                           TFormattedOutput::ENTRY_ISODATE, TFormattedOutput::FILE_CELL}) {
        fFormat->clearParam(key);
    }
}

void TWriteArea::setTotals(int64_t count, uint64_t size, const TFileEntry* latest) {
    fFormat->setParam(TFormattedOutput::SECTION_COUNT, static_cast<uint64_t>(count), false);
    fFormat->setParam(TFormattedOutput::SECTION_SIZE, TFileWriter::shownSize(size, fInKBytes),
                      fInKBytes);
    if (latest) {
        fFormat->setParam(TFormattedOutput::SECTION_LATEST, latest->name());
    } else {
        // Without this, an area that has no newest file would show the name left by the area
        // before it.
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
    // Only the totals are refreshed; name, description and access still stand from the header of
    // this section.
    setTotals(count, size, latest);
    fFormat->writeTail(f);
}
