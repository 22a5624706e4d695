/*
 * Turns class descriptions into file bytes in two stages. buildAccessDat gathers the names into a
 * heap and notes their offsets in records, then hands both to buildAccessDatRaw, which writes them
 * behind a header without checking offsets against the heap. putLe16 works on bytes already built,
 * growing them if the offset lies past the end.
 */
#include "TAccessBuilder.h"

namespace {

void appendLe16(std::string& bytes, uint16_t value) {
    bytes.push_back(static_cast<char>(value & 0xFF));
    bytes.push_back(static_cast<char>(value >> 8));
}

// The offset is the heap's size before the append: after the leading NUL, "AB" gets 1 and the next
// text 4. Offsets are 16 bits wide, so the heap must stay below 65536 bytes.
uint16_t addToHeap(std::string& heap, const std::string& text) {
    const auto offset = static_cast<uint16_t>(heap.size());
    heap += text;
    heap.push_back('\0');
    return offset;
}

}  // namespace

void putLe16(std::string& bytes, size_t offset, uint16_t value) {
    if (bytes.size() < offset + 2) bytes.resize(offset + 2, '\0');
    bytes[offset] = static_cast<char>(value & 0xFF);
    bytes[offset + 1] = static_cast<char>(value >> 8);
}

std::string buildAccessDat(const std::vector<TAccessClass>& classes, uint16_t recordSize) {
    std::string heap(1, '\0');
    std::vector<TAccessRecord> records;
    for (const TAccessClass& c : classes) {
        TAccessRecord record;
        record.level = c.level;
        record.abbrevOffset = addToHeap(heap, c.abbrev);
        if (c.desc == c.abbrev) {
            record.descOffset = record.abbrevOffset;
        } else if (!c.desc.empty()) {
            record.descOffset = addToHeap(heap, c.desc);
        }
        if (!c.alias.empty()) record.aliasOffset = addToHeap(heap, c.alias);
        records.push_back(record);
    }
    heap.push_back('\0');  // the board's compiler closes its heap with one more NUL
    return buildAccessDatRaw(records, heap, recordSize);
}

std::string buildAccessDatRaw(const std::vector<TAccessRecord>& records, const std::string& heap,
                              uint16_t recordSize) {
    constexpr uint16_t kFirstRecord = 12;
    // The length is passed because the array has no terminating NUL.
    std::string bytes(kAccessSignature, sizeof kAccessSignature);
    appendLe16(bytes, kFirstRecord);
    appendLe16(bytes, static_cast<uint16_t>(records.size()));
    appendLe16(bytes, recordSize);
    appendLe16(bytes, static_cast<uint16_t>(heap.size()));
    for (const TAccessRecord& r : records) {
        std::string record;
        appendLe16(record, r.level);
        appendLe16(record, 0);  // the class's key letter; not read
        appendLe16(record, r.abbrevOffset);
        appendLe16(record, r.descOffset);
        appendLe16(record, r.aliasOffset);
        // The five fields take 10 bytes, so a size of 48 adds 38 zeros, while 8 drops the alias
        // offset.
        record.resize(recordSize, '\0');
        bytes += record;
    }
    bytes += heap;
    return bytes;
}
