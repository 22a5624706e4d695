#include "platform/TZipWriter.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <memory>
#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/TReadAhead.h"

namespace {

// Low byte first whatever the host's byte order: through put32, 0x04034B50 becomes 50 4B 03 04.
void put16(std::string& out, uint32_t value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

void put32(std::string& out, uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

// The DOS date and time of `time` in UTC; 1980-01-01 00:00 for a time before 1980, 2107-12-31
// for one after what the fields hold.
void dosTime(time_t time, uint32_t* dosDate, uint32_t* dosClock) {
    std::tm utc{};
    // tm_year counts from 1900, so 80 is 1980, the first year the date field can express.
    if (::gmtime_r(&time, &utc) == nullptr || utc.tm_year < 80) {
        *dosDate = (1 << 5) | 1;
        *dosClock = 0;
        return;
    }
    // The year has seven bits, 0 to 127 from 1980. For 2024-03-15 the date is 44 << 9 | 3 << 5 |
    // 15, or 0x586F. Seconds are stored halved, so 59 becomes 29.
    if (utc.tm_year > 80 + 127) {
        *dosDate = (127U << 9) | (12 << 5) | 31;
        *dosClock = (23 << 11) | (59 << 5) | 29;
        return;
    }
    *dosDate =
        static_cast<uint32_t>(((utc.tm_year - 80) << 9) | ((utc.tm_mon + 1) << 5) | utc.tm_mday);
    *dosClock = static_cast<uint32_t>((utc.tm_hour << 11) | (utc.tm_min << 5) | (utc.tm_sec / 2));
}

// The extended-timestamp field: modification time only, as seconds since 1970 in 32 bits.
std::string timestampField(time_t time) {
    std::string field;
    put16(field, 0x5455);
    // The length counts what follows it: one flag byte and four bytes of time. The flag value 1
    // says that just the modification time is present.
    put16(field, 5);
    field.push_back(1);
    const int64_t seconds = time < 0 ? 0 : (time > INT32_MAX ? INT32_MAX : time);
    put32(field, static_cast<uint32_t>(seconds));
    return field;
}

constexpr uint32_t kVersion = 20;               // 2.0: deflate; made by MS-DOS (high byte 0)
constexpr uint32_t kFlags = 1U << 3;  // sizes after the data; normal compression

}  // namespace

namespace {

// Reads `count` bytes at `offset` of `fd` into `out`; false, with errno in `error`, when the
// file ends before or a read fails.
bool readAt(int fd, uint64_t offset, size_t count, unsigned char* out, int* error) {
    size_t done = 0;
    while (done < count) {
        const ssize_t got = ::pread(fd, out + done, count - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            *error = got < 0 ? errno : EIO;  // shorter than its status said
            return false;
        }
        done += static_cast<size_t>(got);
    }
    return true;
}

// One piece of the member: kChunk bytes of the list (fewer at its end), deflated on their own
// with the kDictionary bytes before them as the dictionary, so that the pieces pack as one
// stream would. Each but the last ends with a sync flush (on a byte boundary, no final block):
// the pieces, one after the other, are one deflate stream, whatever thread made each.
struct TPiece {
    std::vector<unsigned char> packed;
    uLong crc = 0;
    size_t size = 0;
    int error = 0;
};

void deflatePiece(int fd, uint64_t size, uint64_t piece, bool last, TPiece* out) {
    const uint64_t begin = piece * TZipWriter::kChunk;
    const uint64_t end = std::min<uint64_t>(size, begin + TZipWriter::kChunk);
    const uint64_t from = begin > TZipWriter::kDictionary ? begin - TZipWriter::kDictionary : 0;
    std::vector<unsigned char> input(static_cast<size_t>(end - from));
    if (!readAt(fd, from, input.size(), input.data(), &out->error)) return;
    const size_t dictionary = static_cast<size_t>(begin - from);
    out->size = static_cast<size_t>(end - begin);
    out->crc = crc32(crc32(0L, Z_NULL, 0), input.data() + dictionary,
                     static_cast<uInt>(out->size));
    z_stream stream{};
    if (deflateInit2(&stream, TZipWriter::kLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK) {
        out->error = ENOMEM;
        return;
    }
    if (dictionary > 0 &&
        deflateSetDictionary(&stream, input.data(), static_cast<uInt>(dictionary)) != Z_OK) {
        deflateEnd(&stream);
        out->error = EIO;
        return;
    }
    // Room for the worst case and the flush's few bytes, so that one call does it all.
    out->packed.resize(deflateBound(&stream, static_cast<uLong>(out->size)) + 16);
    stream.next_in = input.data() + dictionary;
    stream.avail_in = static_cast<uInt>(out->size);
    stream.next_out = out->packed.data();
    stream.avail_out = static_cast<uInt>(out->packed.size());
    const int result = deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH);
    const bool done = last ? result == Z_STREAM_END : result == Z_OK && stream.avail_in == 0;
    out->packed.resize(out->packed.size() - stream.avail_out);
    deflateEnd(&stream);
    if (!done || stream.avail_out == 0) out->error = EIO;
}

}  // namespace

bool TZipWriter::write(std::ostream& out, const TFd& file, std::string_view name, time_t time,
                       int* error, unsigned threads) {
    *error = 0;
    const int fd = file.get();
    struct stat sb;
    if (::fstat(fd, &sb) != 0) {
        *error = errno;
        return false;
    }
    const auto size = static_cast<uint64_t>(sb.st_size);
    if (size >= UINT32_MAX) {
        *error = EFBIG;
        return false;
    }
    uint32_t dosDate = 0;
    uint32_t dosClock = 0;
    dosTime(time, &dosDate, &dosClock);
    const std::string extra = timestampField(time);

    std::string header;
    put32(header, 0x04034B50);
    put16(header, kVersion);
    put16(header, kFlags);
    put16(header, 8);  // deflate
    put16(header, dosClock);
    put16(header, dosDate);
    put32(header, 0);  // CRC-32 and sizes: in the data descriptor
    put32(header, 0);
    put32(header, 0);
    put16(header, static_cast<uint32_t>(name.size()));
    put16(header, static_cast<uint32_t>(extra.size()));
    header.append(name).append(extra);
    out.write(header.data(), static_cast<std::streamsize>(header.size()));

    // The pieces are made on `threads` threads, a few per thread ahead of the one that writes
    // them in their order, so that memory follows the threads, not the list.
    const uint64_t pieces = size == 0 ? 1 : (size + kChunk - 1) / kChunk;
    const unsigned workers = threads == 0 ? 1 : threads;
    uLong crc = crc32(0L, Z_NULL, 0);
    uint64_t packed = 0;
    struct TNumbered {
        uint64_t number = 0;
        TPiece piece;
    };
    uint64_t claimed = 0;
    TReadAhead<TNumbered> deflaters(
        workers, size_t{workers} * 2,
        [&claimed, pieces](TNumbered& item) {
            if (claimed == pieces) return false;
            item.number = claimed++;
            return true;
        },
        [fd, size, pieces](TNumbered& item) {
            deflatePiece(fd, size, item.number, item.number + 1 == pieces, &item.piece);
        });
    while (const std::unique_ptr<TNumbered> item = deflaters.next()) {
        const TPiece& piece = item->piece;
        if (piece.error != 0) {
            *error = piece.error;
            return false;
        }
        crc = crc32_combine(crc, piece.crc, static_cast<z_off_t>(piece.size));
        packed += piece.packed.size();
        out.write(reinterpret_cast<const char*>(piece.packed.data()),
                  static_cast<std::streamsize>(piece.packed.size()));
    }
    if (packed >= UINT32_MAX) {
        *error = EFBIG;
        return false;
    }

    std::string tail;
    put32(tail, 0x08074B50);  // the data descriptor
    put32(tail, static_cast<uint32_t>(crc));
    put32(tail, static_cast<uint32_t>(packed));
    put32(tail, static_cast<uint32_t>(size));
    const uint64_t centralAt = header.size() + packed + tail.size();
    std::string central;
    put32(central, 0x02014B50);
    put16(central, kVersion);  // made by
    put16(central, kVersion);  // needed
    put16(central, kFlags);
    put16(central, 8);
    put16(central, dosClock);
    put16(central, dosDate);
    put32(central, static_cast<uint32_t>(crc));
    put32(central, static_cast<uint32_t>(packed));
    put32(central, static_cast<uint32_t>(size));
    put16(central, static_cast<uint32_t>(name.size()));
    put16(central, static_cast<uint32_t>(extra.size()));
    put16(central, 0);  // comment
    put16(central, 0);  // disk
    put16(central, 0);  // internal attributes
    put32(central, 0);  // external attributes
    put32(central, 0);  // the local header's offset
    central.append(name).append(extra);
    tail.append(central);
    put32(tail, 0x06054B50);  // end of central directory
    put16(tail, 0);
    put16(tail, 0);
    put16(tail, 1);
    put16(tail, 1);
    put32(tail, static_cast<uint32_t>(central.size()));
    put32(tail, static_cast<uint32_t>(centralAt));
    put16(tail, 0);
    out.write(tail.data(), static_cast<std::streamsize>(tail.size()));
    return true;
}
