#include "platform/TZipWriter.h"

#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

namespace {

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
    if (::gmtime_r(&time, &utc) == nullptr || utc.tm_year < 80) {
        *dosDate = (1 << 5) | 1;
        *dosClock = 0;
        return;
    }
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
    put16(field, 5);
    field.push_back(1);
    const int64_t seconds = time < 0 ? 0 : (time > INT32_MAX ? INT32_MAX : time);
    put32(field, static_cast<uint32_t>(seconds));
    return field;
}

constexpr uint32_t kVersion = 20;               // 2.0: deflate; made by MS-DOS (high byte 0)
constexpr uint32_t kFlags = 1U << 3 | 1U << 1;  // sizes after the data; maximum compression

}  // namespace

bool TZipWriter::write(std::ostream& out, const TFd& file, std::string_view name, time_t time,
                       int* error) {
    *error = 0;
    const int fd = file.get();
    if (::lseek(fd, 0, SEEK_SET) != 0) {
        *error = errno;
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

    z_stream stream{};
    if (deflateInit2(&stream, kLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        *error = ENOMEM;
        return false;
    }
    std::vector<unsigned char> input(1 << 16);
    std::vector<unsigned char> output(1 << 16);
    uLong crc = crc32(0L, Z_NULL, 0);
    uint64_t size = 0;
    uint64_t packed = 0;
    bool ok = true;
    bool end = false;
    while (ok && !end) {
        const ssize_t got = ::read(fd, input.data(), input.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            *error = errno;
            ok = false;
            break;
        }
        end = got == 0;
        crc = crc32(crc, input.data(), static_cast<uInt>(got));
        size += static_cast<uint64_t>(got);
        stream.next_in = input.data();
        stream.avail_in = static_cast<uInt>(got);
        int result = Z_OK;
        do {
            stream.next_out = output.data();
            stream.avail_out = static_cast<uInt>(output.size());
            result = deflate(&stream, end ? Z_FINISH : Z_NO_FLUSH);
            if (result == Z_STREAM_ERROR) {
                *error = EIO;
                ok = false;
                break;
            }
            const size_t produced = output.size() - stream.avail_out;
            packed += produced;
            out.write(reinterpret_cast<const char*>(output.data()),
                      static_cast<std::streamsize>(produced));
        } while (stream.avail_out == 0);
        if (ok && end && result != Z_STREAM_END) {
            *error = EIO;
            ok = false;
        }
    }
    deflateEnd(&stream);
    if (ok && (size >= UINT32_MAX || packed >= UINT32_MAX)) {
        *error = EFBIG;
        ok = false;
    }
    if (!ok) return false;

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
