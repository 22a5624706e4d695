// The file lines of the text lists: one list line per piece of a word-wrapped description,
// the later pieces with blank name, size, date and marker fields so that they line up
// under the first; comment lines of the catalogue through the optional lines.
#pragma once

#include <algorithm>
#include <string_view>

#include "output/TFileWriter.h"
#include "output/TFormattedOutput.h"

class TTextFileWriter final : public TFileWriter {
  public:
    TTextFileWriter(std::ostream* file, bool inKBytes, char fileMarker, long wordBreak,
                    TFormattedOutput& format);

    void write(const TFileEntry& entry, bool isNew) override;

    // Splits the first description line into pieces of at most `width` characters: whole
    // words with the blanks between them as they stand, a word longer than `width` alone
    // on its piece. Leading blanks of the line and blanks between pieces are dropped.
    // Calls `onPiece(std::string_view)` per piece; an empty or blank line gives none.
    template <class F>
    static void wrapLine(std::string_view line, size_t width, F&& onPiece);

  private:
    void breakDescription(std::string_view desc);
    void clearFileParams();

    bool fInKBytes;
    char fFileMarker;
    long fWordBreak;
    TFormattedOutput* fFormat;
};

template <class F>
void TTextFileWriter::wrapLine(std::string_view line, size_t width, F&& onPiece) {
    size_t pos = line.find_first_not_of(' ');
    while (pos != std::string_view::npos) {
        // The first word is always taken; each further unit (blanks, then a word) only while
        // the piece stays within the width. At the end of the line a unit may be blanks only.
        size_t end = std::min(line.find(' ', pos), line.size());
        while (end < line.size()) {
            const size_t word = line.find_first_not_of(' ', end);
            const size_t unitEnd = word == std::string_view::npos
                                       ? line.size()
                                       : std::min(line.find(' ', word), line.size());
            if (unitEnd - pos > width) break;
            end = unitEnd;
        }
        onPiece(line.substr(pos, end - pos));
        pos = line.find_first_not_of(' ', end);
    }
}
