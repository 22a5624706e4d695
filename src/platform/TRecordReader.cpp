/*
 * Every sequential read goes through take(), which checks the bounds, hands out a pointer and
 * advances; seek() repositions under the same sticky failure flag, while textAt() works from an
 * absolute offset and touches neither.
 */
#include "platform/TRecordReader.h"

#include <cstring>

bool TRecordReader::take(size_t count, const uint8_t** where) {
    // Comparing with what is left avoids fOffset + count, which could wrap: with size 10 and
    // offset 8, a count of 3 exceeds 2 and fails.
    if (fFailed || count > fSize - fOffset) {  // fOffset <= fSize always holds
        fFailed = true;
        return false;
    }
    *where = fData + fOffset;
    fOffset += count;
    return true;
}

bool TRecordReader::skip(size_t count) {
    const uint8_t* unused = nullptr;
    return take(count, &unused);
}

bool TRecordReader::seek(size_t offset) {
    // An offset equal to the size is accepted, leaving nothing to read.
    if (fFailed || offset > fSize) {
        fFailed = true;
        return false;
    }
    fOffset = offset;
    return true;
}

bool TRecordReader::u8(uint8_t* value) {
    const uint8_t* p = nullptr;
    if (!take(1, &p)) return false;
    *value = p[0];
    return true;
}

bool TRecordReader::u16(uint16_t* value) {
    const uint8_t* p = nullptr;
    if (!take(2, &p)) return false;
    *value = readLe16(p);
    return true;
}

bool TRecordReader::u32(uint32_t* value) {
    const uint8_t* p = nullptr;
    if (!take(4, &p)) return false;
    *value = readLe32(p);
    return true;
}

bool TRecordReader::textAt(size_t offset, std::string* text) const {
    if (offset >= fSize) return false;
    const void* nul = std::memchr(fData + offset, 0, fSize - offset);
    if (nul == nullptr) return false;
    const size_t length = static_cast<const uint8_t*>(nul) - (fData + offset);
    text->assign(reinterpret_cast<const char*>(fData + offset), length);
    return true;
}
