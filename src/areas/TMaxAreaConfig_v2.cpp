/*
 * Walks the records of a Maximus 2 area database held in memory and turns the usable ones into
 * list entries and filled areas. parse() takes over the bytes and resets the walk, then
 * locateNextRecord() moves fLocation from record to record and hands out entries that carry a
 * record's byte offset. getArea() decodes again from that offset, so an entry only makes sense to
 * a reader holding the same bytes. Until parse() has succeeded, both find nothing.
 */
#include "areas/TMaxAreaConfig_v2.h"

#include <string_view>

#include "areas/TMaxSeverity.h"
#include "platform/TRecordReader.h"
#include "platform/TText.h"

namespace {

constexpr std::string_view kSignature("ADAT", 4);

}  // namespace

TMaxAreaConfig_v2::TMaxAreaConfig_v2(THostFs& host, const std::string& path, const TAreaSort& sort,
                                     const TMaxSeverity* privileges)
    : TAreaConfig(sort, privileges) {
    std::string bytes;
    if (loadDatabase(host, path, "AREA.DAT", &bytes)) parse(std::move(bytes));
}

bool TMaxAreaConfig_v2::parse(std::string bytes) {
    fData.clear();
    fValid = false;
    fLocation = 0;
    if (bytes.size() < kSignature.size() || bytes.compare(0, kSignature.size(), kSignature) != 0) {
        return false;
    }
    fData = std::move(bytes);
    fValid = true;
    return true;
}

bool TMaxAreaConfig_v2::nextRecord(size_t start, size_t* next) const {
    TRecordReader reader(fData);
    uint16_t len = 0;
    reader.seek(start);
    reader.skip(LEN);
    reader.u16(&len);
    // One check after the last read covers the seek and the skip too, so len is not used unless
    // all three worked.
    if (reader.failed()) return false;
    // A record of length 0 is still examined; the walk ends after it, as it cannot move on.
    *next = len == 0 ? fData.size() : start + len;
    return true;
}

bool TMaxAreaConfig_v2::decode(size_t start, TRecord* record) const {
    TRecordReader reader(fData);
    const uint8_t* bytes = nullptr;
    if (!reader.seek(start) || !reader.take(AREA_SIZE, &bytes)) return false;
    const TRecordReader area(bytes, AREA_SIZE);
    TRecord decoded;
    decoded.priv = readLe16(bytes + PRIV);
    if (!area.textAt(NAME, &decoded.name) || !area.textAt(PATH, &decoded.path) ||
        !area.textAt(FILESBBS, &decoded.filesbbs) || !area.textAt(INFO, &decoded.info)) {
        return false;
    }
    *record = std::move(decoded);
    return true;
}

void TMaxAreaConfig_v2::locateToTop() { fLocation = 0; }

std::unique_ptr<TAreaListEntry> TMaxAreaConfig_v2::locateNextRecord(std::string& name,
                                                                    bool& descOnly) {
    descOnly = false;
    if (!fValid) return nullptr;
    while (fLocation < fData.size()) {
        const size_t start = fLocation;
        // fLocation moves on before the record is decoded, so each continue below goes to the next
        // record instead of retrying this one.
        if (!nextRecord(start, &fLocation)) {
            fLocation = fData.size();
            break;
        }
        TRecord record;
        if (!decode(start, &record)) continue;
        if (record.name.empty() || !isUsablePath(record.path)) continue;
        name = upperCopy(record.name);
        return std::make_unique<TAreaListEntry>(name, static_cast<int64_t>(start), fSort);
    }
    return nullptr;
}

bool TMaxAreaConfig_v2::getArea(TArea& inf, const TAreaListEntry& entry) const {
    // The sign is tested before the cast, as -1 would turn into a huge size_t.
    if (!fValid || entry.offset() < 0) return false;
    TRecord record;
    if (!decode(static_cast<size_t>(entry.offset()), &record)) return false;
    fillArea(
        inf, std::move(record.path), std::move(record.info), std::move(record.filesbbs),
        fPrivileges != nullptr ? fPrivileges->levelText(record.priv) : std::to_string(record.priv));
    return true;
}
