/*
 * Builds the bytes of two area file formats from plain structs. The farea helpers fill records
 * that buildFAreaRecord lays out as a fixed part, override filler and a text heap; areaDatArea
 * fills records that buildAreaDatRecord lays out with texts in place. The two file builders join
 * such records in the given order. Optional fields and patches replace computed values last, so a
 * record can state lengths or offsets that disagree with its real layout.
 */
#include "TAreaDbBuilder.h"

#include <algorithm>

namespace {

void storeLe16(std::string& bytes, size_t offset, uint16_t value) {
    if (offset + 2 > bytes.size()) bytes.resize(offset + 2, '\0');
    bytes[offset] = static_cast<char>(value & 0xFF);
    bytes[offset + 1] = static_cast<char>(value >> 8);
}

// Appends `text` with its NUL to the heap and returns its offset; the empty text is offset 0.
uint16_t heapText(std::string& heap, const std::string& text) {
    if (text.empty()) return 0;
    const auto offset = static_cast<uint16_t>(heap.size());
    heap.append(text);
    heap.push_back('\0');
    return offset;
}

// Writes `text` and its NUL at `offset`, cut so that the NUL stays before `limit`.
void putText(std::string& bytes, size_t offset, size_t limit, const std::string& text) {
    // `limit` must be greater than `offset`, or this unsigned subtraction wraps. With offset 10
    // and limit 20 there is room for 9 characters, and the NUL lands at 19 at the latest.
    const size_t room = limit - offset - 1;
    const size_t length = std::min(text.size(), room);
    bytes.replace(offset, length, text, 0, length);
    bytes[offset + length] = '\0';
}

}  // namespace

TFAreaRecord fareaArea(const std::string& name, const std::string& downpath,
                       const std::string& descript, const std::string& access,
                       const std::string& filesbbs) {
    TFAreaRecord record;
    record.name = name;
    record.downpath = downpath;
    record.descript = descript;
    record.access = access;
    record.filesbbs = filesbbs;
    return record;
}

// The display file travels in filesbbs, so buildFAreaRecord writes it to the same slot as an
// area's file list; the attribs value is what marks the record as a division.
TFAreaRecord fareaDivision(const std::string& name, const std::string& descript,
                           const std::string& access, const std::string& displayFile) {
    TFAreaRecord record;
    record.name = name;
    record.descript = descript;
    record.access = access;
    record.filesbbs = displayFile;
    record.attribs = kFAreaDivisionBegin;
    return record;
}

TFAreaRecord fareaDivisionEnd() {
    TFAreaRecord record;
    record.attribs = kFAreaDivisionEnd;
    return record;
}

std::string buildFAreaRecord(const TFAreaRecord& record, int overrideSize) {
    std::string heap(1, '\0');
    std::string fixed(64, '\0');
    // The call order decides the heap order: name "A" gets offset 1 behind the leading NUL, then
    // access "B" gets 3.
    storeLe16(fixed, 10, heapText(heap, record.name));
    storeLe16(fixed, 8, heapText(heap, record.access));
    storeLe16(fixed, 18, heapText(heap, record.descript));
    storeLe16(fixed, 12, heapText(heap, record.downpath));
    storeLe16(fixed, 14, heapText(heap, record.uppath));
    storeLe16(fixed, 16, heapText(heap, record.filesbbs));
    storeLe16(fixed, 32, record.attribs);
    // Replaces the heap but leaves the text offsets computed above. It has to come before the heap
    // size is stored, so that the size counts the replacement unless heapCbField overrides it.
    if (record.rawHeap) heap = *record.rawHeap;

    storeLe16(fixed, 0, record.lenField.value_or(record.fixedLen));
    storeLe16(fixed, 2, record.numOverField.value_or(record.numOver));
    storeLe16(fixed, 4, record.cbHeapField.value_or(static_cast<uint16_t>(heap.size())));
    // Patches come after all the fields and so win over them. One beyond fixedLen is lost again in
    // the resize below.
    for (const auto& [offset, value] : record.patches) storeLe16(fixed, offset, value);
    fixed.resize(record.fixedLen, '\0');

    std::string bytes = fixed;
    bytes.append(size_t{record.numOver} * static_cast<size_t>(overrideSize), 'O');
    bytes.append(heap);
    return bytes;
}

std::string buildFAreaDat(const std::vector<TFAreaRecord>& records, int overrideSize) {
    // Written once, ahead of the records; an empty list gives just these four bytes.
    std::string bytes("\x3A\x95\x01\x1A", 4);
    for (const TFAreaRecord& record : records) bytes += buildFAreaRecord(record, overrideSize);
    return bytes;
}

TAreaDatRecord areaDatArea(const std::string& name, const std::string& path,
                           const std::string& info, uint16_t priv, const std::string& filesbbs) {
    TAreaDatRecord record;
    record.name = name;
    record.path = path;
    record.info = info;
    record.priv = priv;
    record.filesbbs = filesbbs;
    return record;
}

std::string buildAreaDatRecord(const TAreaDatRecord& record) {
    // Laid out at full size even for a short record, so that every putText below stays inside the
    // buffer; the last resize then cuts it to recordLength.
    const size_t laidOut = std::max<size_t>(kAreaDatSize, record.recordLength);
    std::string bytes(laidOut, '\0');
    // Replaces as many bytes as it copies, at most four, so a short id leaves zeros behind it and
    // nothing after it shifts.
    bytes.replace(0, std::min<size_t>(record.id.size(), 4), record.id, 0, 4);
    storeLe16(bytes, 4, record.lenField.value_or(record.recordLength));
    putText(bytes, kAreaDatName, kAreaDatPath, record.name);
    putText(bytes, kAreaDatPath, kAreaDatFilesBbs, record.path);
    putText(bytes, kAreaDatFilesBbs, kAreaDatInfo, record.filesbbs);
    putText(bytes, kAreaDatInfo, kAreaDatPriv, record.info);
    storeLe16(bytes, kAreaDatPriv, record.priv);
    for (const auto& [offset, raw] : record.patches) {
        if (offset + raw.size() > bytes.size()) bytes.resize(offset + raw.size(), '\0');
        // Equal lengths on both sides make this an overwrite, not an insertion.
        bytes.replace(offset, raw.size(), raw);
    }
    bytes.resize(record.recordLength);
    return bytes;
}

std::string buildAreaDat(const std::vector<TAreaDatRecord>& records) {
    std::string bytes;
    for (const TAreaDatRecord& record : records) bytes += buildAreaDatRecord(record);
    return bytes;
}
