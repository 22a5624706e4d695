// Writes one catalogue entry (a file or a comment line) of an area through a template.
// The text lists and the HTML area pages each have their own writer.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "files/TFileEntry.h"

class TFileWriter {
  public:
    // `file` is not owned and may be null (then nothing is written).
    explicit TFileWriter(std::ostream* file) : fFile(file) {}
    virtual ~TFileWriter() = default;
    TFileWriter(const TFileWriter&) = delete;
    TFileWriter& operator=(const TFileWriter&) = delete;

    virtual void write(const TFileEntry& entry, bool isNew) = 0;

    // The size as the lists show it: bytes, or kilobytes rounded up with "K" appended.
    // Returns the number to store and leaves the "K" to the caller's flag.
    static uint64_t shownSize(uint64_t bytes, bool inKBytes) {
        return inKBytes ? bytes / 1024 + (bytes % 1024 != 0) : bytes;
    }
    // The marker value of a file line: the marker character for a new file (nothing when
    // the marker setting is empty), else a blank.
    static std::string markerText(char fileMarker, bool isNew) {
        if (!isNew) return " ";
        return fileMarker ? std::string(1, fileMarker) : std::string();
    }

  protected:
    std::ostream* fFile;
};
