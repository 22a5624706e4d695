// A ZIP file of one member, written from the bytes of an open file: the ZIP copies of the lists.
//
// The member is deflated (zlib, raw deflate at kLevel) and written in one pass: the local
// header carries flag bit 3, the CRC-32 and both sizes follow the data in a data descriptor and
// are repeated in the central directory. The list is deflated in pieces of kChunk bytes, each
// with the kDictionary bytes before it as its dictionary and ended by a sync flush (the way
// pigz does it), on several threads at once: the pieces depend on the list alone, so the
// bytes are the same whatever the number of threads, and pack within a fraction of a percent
// of one stream. Everything that could vary is fixed, so that the same
// list gives the same bytes on every machine and in every time zone: the DOS date and time are
// those of `time` in UTC, an extended-timestamp field ("UT", 0x5455) gives the same time,
// version 2.0 made by MS-DOS, no attributes, no comment. The member's name is written as it is
// (code page 437, as the ZIP format takes names without the UTF-8 flag). A member of 4 GiB or
// more would need ZIP64: it is refused (EFBIG).
#pragma once

#include <cstdint>
#include <ctime>
#include <ostream>
#include <string_view>

#include "platform/TFd.h"

class TZipWriter {
  public:
    // zlib's default: on the all-files list of a board of a million files it packs within one
    // percent of level 9 in two thirds of the time.
    static constexpr int kLevel = 6;
    static constexpr uint64_t kChunk = 256 << 10;
    static constexpr uint64_t kDictionary = 32 << 10;  // deflate's window
    // Writes the ZIP to `out`, the member `name` holding the whole regular file `file`, on
    // `threads` threads. False, with errno in `error`, when reading or deflating fails or the
    // member is too large.
    static bool write(std::ostream& out, const TFd& file, std::string_view name, time_t time,
                      int* error, unsigned threads = 1);
};
