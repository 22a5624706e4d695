/*
 * Walks the file-area database of Maximus 3, whose records vary in length with an override entry
 * size that the file does not state. parse() therefore settles that size by trial before any walk,
 * since both the step to the next record and the place of a record's heap depend on it.
 * locateNextRecord() then decodes and classifies record after record and hands out entries
 * carrying byte offsets. getArea() decodes again from such an offset without classifying, so
 * description-only records can be read as well.
 */
#include "areas/TMaxAreaConfig_v3.h"

#include <string_view>

#include "platform/TRecordReader.h"
#include "platform/TText.h"

namespace {

constexpr std::string_view kSignature("\x3A\x95\x01\x1A", 4);

}  // namespace

TMaxAreaConfig_v3::TMaxAreaConfig_v3(THostFs& host, const std::string& path, const TAreaSort& sort)
    : TAreaConfig(sort) {
    std::string bytes;
    if (loadDatabase(host, path, "FAREA.DAT", &bytes)) parse(std::move(bytes));
}

bool TMaxAreaConfig_v3::parse(std::string bytes) {
    fData.clear();
    fValid = false;
    fLocation = kFirstRecord;
    // Reset along with the rest, so that a rejected file does not leave the size found for an
    // earlier one.
    fOverrideSize = 8;
    if (bytes.size() < kSignature.size() || bytes.compare(0, kSignature.size(), kSignature) != 0) {
        return false;
    }
    // The bytes must be in place before the size is sought, because the trial chains below read
    // fData.
    fData = std::move(bytes);
    fValid = true;
    // Without overrides both sizes fit; 8 is what most boards wrote.
    fOverrideSize = (!chainEndsAtEof(8) && chainEndsAtEof(12)) ? 12 : 8;
    return true;
}

bool TMaxAreaConfig_v3::nextRecord(size_t start, size_t overrideSize, size_t* next) const {
    TRecordReader reader(fData);
    uint16_t len = 0, numOver = 0, cbHeap = 0;
    reader.seek(start);
    reader.u16(&len);
    reader.u16(&numOver);
    reader.u16(&cbHeap);
    // Only the first six bytes are needed here. A record with a LEN of 10 or a heap reaching past
    // the end still yields a next position; decode() is what rejects it.
    if (reader.failed() || len == 0) return false;
    // At most 64 KiB + 65535 * 12 + 64 KiB: no overflow, and always forward since len > 0.
    *next = start + len + size_t{numOver} * overrideSize + cbHeap;
    return true;
}

// Follows the chain with a trial size and accepts it only if it lands on the end exactly. Take one
// record at 4 with LEN 64, 3 overrides and a heap of 40 in a file of 144 bytes: size 12 gives 4 +
// 64 + 36 + 40 = 144 and fits, while size 8 gives 132, inside the heap, where stray bytes are then
// read as a header. A file holding just the signature fits any size.
bool TMaxAreaConfig_v3::chainEndsAtEof(size_t overrideSize) const {
    size_t position = kFirstRecord;
    while (position < fData.size()) {
        if (!nextRecord(position, overrideSize, &position)) return false;
    }
    return position == fData.size();
}

bool TMaxAreaConfig_v3::decode(size_t start, TRecord* record) const {
    TRecordReader reader(fData);
    const uint8_t* fixed = nullptr;
    if (!reader.seek(start) || !reader.take(FAREA_SIZE, &fixed)) return false;
    const uint16_t len = readLe16(fixed + LEN);
    const uint16_t cbHeap = readLe16(fixed + CB_HEAP);
    if (len < FAREA_SIZE || cbHeap == 0) return false;
    // The heap lies behind the overrides, not right behind the 64 bytes of the fixed part.
    const size_t heapStart = start + len + size_t{readLe16(fixed + NUM_OVER)} * fOverrideSize;
    // The first test must come first, as the subtraction would wrap round if heapStart lay beyond
    // the data.
    if (heapStart > fData.size() || cbHeap > fData.size() - heapStart) return false;
    // Limiting the view to this heap keeps a text without a NUL from running on into the next
    // record.
    const TRecordReader heap(std::string_view(fData).substr(heapStart, cbHeap));

    TRecord decoded;
    decoded.attribs = readLe16(fixed + ATTRIBS_OFFSET);
    // Offset 0 leaves the directory empty without a look into the heap; the other texts are looked
    // up even at 0.
    const uint16_t downpath = readLe16(fixed + DOWNPATH_OFFSET);
    if (!heap.textAt(readLe16(fixed + ACS_OFFSET), &decoded.access) ||
        !heap.textAt(readLe16(fixed + NAME_OFFSET), &decoded.name) ||
        (downpath != 0 && !heap.textAt(downpath, &decoded.downpath)) ||
        !heap.textAt(readLe16(fixed + FILESBBS_OFFSET), &decoded.filesbbs) ||
        !heap.textAt(readLe16(fixed + DESCRIPT_OFFSET), &decoded.descript)) {
        return false;
    }
    *record = std::move(decoded);
    return true;
}

TMaxAreaConfig_v3::Kind TMaxAreaConfig_v3::classify(const TRecord& record) {
    // A division end has no name and no path; any record with both is a file area.
    if (record.name.empty()) return Kind::SKIP;
    const bool usablePath = isUsablePath(record.downpath);
    // The whole word is compared, so 0x4008 does not count as a division. A record with 0x4000 and
    // a usable path passes on and becomes a file area, as the hidden bit is not set in it.
    if (record.attribs == kDivisionBegin && !usablePath) return Kind::DESCRIPTION_ONLY;
    if (!usablePath) return Kind::SKIP;
    return (record.attribs & kHidden) != 0 ? Kind::DESCRIPTION_ONLY : Kind::FILE_AREA;
}

void TMaxAreaConfig_v3::locateToTop() { fLocation = kFirstRecord; }

std::unique_ptr<TAreaListEntry> TMaxAreaConfig_v3::locateNextRecord(std::string& name,
                                                                    bool& descOnly) {
    descOnly = false;
    if (!fValid) return nullptr;
    while (fLocation < fData.size()) {
        const size_t start = fLocation;
        // The step is taken before decoding, so a malformed or skipped record cannot hold up the
        // walk.
        if (!nextRecord(start, fOverrideSize, &fLocation)) {
            fLocation = fData.size();
            break;
        }
        TRecord record;
        if (!decode(start, &record)) continue;
        const Kind kind = classify(record);
        if (kind == Kind::SKIP) continue;
        name = upperCopy(record.name);
        descOnly = kind == Kind::DESCRIPTION_ONLY;
        return std::make_unique<TAreaListEntry>(name, static_cast<int64_t>(start), fSort);
    }
    return nullptr;
}

bool TMaxAreaConfig_v3::getArea(TArea& inf, const TAreaListEntry& entry) const {
    // Besides negative offsets this turns away 0 to 3, where the signature would be read as part
    // of a record.
    if (!fValid || entry.offset() < static_cast<int64_t>(kFirstRecord)) return false;
    TRecord record;
    if (!decode(static_cast<size_t>(entry.offset()), &record)) return false;
    fillArea(inf, std::move(record.downpath), std::move(record.descript),
             std::move(record.filesbbs), std::move(record.access));
    return true;
}
