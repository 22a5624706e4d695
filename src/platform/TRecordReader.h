// A bounded little-endian reader over bytes held in memory. Every binary format (ACCESS.DAT,
// AREA.DAT, FAREA.DAT) is decoded through it: a record is read by a run of calls and checked
// once with failed(). A read past the end fails, leaves its output untouched and makes every
// later read fail too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class TRecordReader {
  public:
    TRecordReader(const uint8_t* data, size_t size) : fData(data), fSize(size) {}
    explicit TRecordReader(std::string_view bytes)
        : fData(reinterpret_cast<const uint8_t*>(bytes.data())), fSize(bytes.size()) {}

    bool take(size_t count, const uint8_t** where);
    bool skip(size_t count);
    bool seek(size_t offset);
    bool u8(uint8_t* value);
    bool u16(uint16_t* value);
    bool u32(uint32_t* value);
    // The NUL-terminated text that starts at `offset` of the whole buffer; fails when the
    // offset lies outside or no NUL follows inside the buffer. Does not move the position.
    bool textAt(size_t offset, std::string* text) const;

    size_t offset() const { return fOffset; }
    size_t size() const { return fSize; }
    size_t remaining() const { return fSize - fOffset; }
    bool failed() const { return fFailed; }

  private:
    const uint8_t* fData;
    size_t fSize;
    size_t fOffset = 0;  // fOffset <= fSize always holds
    bool fFailed = false;
};

// Decoders for fields at fixed offsets of a record already held in memory; the caller has
// checked that the record is long enough.
inline uint16_t readLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t readLe32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
