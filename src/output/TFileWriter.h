// Writes one catalogue entry (a file or a comment line) of an area through a template.
// The text lists and the HTML area pages each have their own writer.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <string_view>

#include "files/TFileEntry.h"
#include "output/TExportText.h"
#include "output/TFormattedOutput.h"
#include "platform/TArchiveReader.h"

class TFileWriter {
  public:
    // `file` is not owned and may be null (then nothing is written).
    explicit TFileWriter(std::ostream* file) : fFile(file) {}
    virtual ~TFileWriter() = default;
    TFileWriter(const TFileWriter&) = delete;
    TFileWriter& operator=(const TFileWriter&) = delete;

    virtual void write(const TFileEntry& entry, bool isNew) = 0;
    // The link of the area's folder, in front of each file's link (pages only).
    void setLinkBase(std::string_view link) { fLinkBase.assign(link); }
    // What the file written next holds when it is an archive; null for any other (pages only).
    void setArchive(const TArchiveContents* archive) { fArchive = archive; }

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

    // The date of a file line, day.month.year with two digits each (the year of the century)
    // and the day padded with a blank, or with a zero when `zeroDay`; written into `buffer`.
    static std::string_view shownDate(char (&buffer)[40], int day, int month, int year,
                                      bool zeroDay) {
        const int yy = year % 100;
        if (day < 0 || day > 99 || month < 0 || month > 99 || yy < 0) {
            const int n =
                std::snprintf(buffer, sizeof buffer, zeroDay ? "%02i.%02i.%02i" : "%2i.%02i.%02i",
                              day, month, yy);
            return std::string_view(
                buffer, n > 0 ? std::min(static_cast<size_t>(n), sizeof buffer - 1) : 0);
        }
        buffer[0] = day < 10 ? (zeroDay ? '0' : ' ') : static_cast<char>('0' + day / 10);
        buffer[1] = static_cast<char>('0' + day % 10);
        buffer[2] = '.';
        buffer[3] = static_cast<char>('0' + month / 10);
        buffer[4] = static_cast<char>('0' + month % 10);
        buffer[5] = '.';
        buffer[6] = static_cast<char>('0' + yy / 10);
        buffer[7] = static_cast<char>('0' + yy % 10);
        return std::string_view(buffer, 8);
    }

    // Sets the values of a file line in `format`: the name, the date in both forms and the size
    // (for a file that was not found no date and the size "<unknown>") and the new-file marker.
    static void setFileValues(TFormattedOutput& format, const TFileEntry& entry, bool isNew,
                              bool inKBytes, char fileMarker, bool zeroDay) {
        format.setParam(TFormattedOutput::ENTRY_NAME, entry.name());
        if (entry.available()) {
            char date[40];
            format.setParam(TFormattedOutput::ENTRY_DATE,
                            shownDate(date, entry.day(), entry.month(), entry.year(), zeroDay));
            format.setParam(TFormattedOutput::ENTRY_SIZE, shownSize(entry.size(), inKBytes),
                            inKBytes);
            std::string iso;
            TExportText::appendDate(iso, entry.year(), entry.month(), entry.day());
            format.setParam(TFormattedOutput::ENTRY_ISODATE, iso);
        } else {
            format.clearParam(TFormattedOutput::ENTRY_DATE);
            format.clearParam(TFormattedOutput::ENTRY_ISODATE);
            format.setParam(TFormattedOutput::ENTRY_SIZE, "<unknown>");
        }
        format.setParam(TFormattedOutput::ENTRY_NEWMARKER, markerText(fileMarker, isNew));
    }

  protected:
    std::ostream* fFile;
    std::string fLinkBase;
    const TArchiveContents* fArchive = nullptr;
};
