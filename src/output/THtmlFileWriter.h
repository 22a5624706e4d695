// The file lines of an area's HTML page: one list-line group per file, the whole
// description in one value with its lines joined by "<br>" (no word wrapping), comment
// lines of the catalogue through the optional lines.
#pragma once

#include <string>
#include <string_view>

#include "output/TFileWriter.h"
#include "output/TFormattedOutput.h"

class THtmlFileWriter final : public TFileWriter {
  public:
    THtmlFileWriter(std::ostream* file, bool inKBytes, char fileMarker, TFormattedOutput& format);

    void write(const TFileEntry& entry, bool isNew) override;

    // The description value of a file: each line (escaped when the template escapes) after a
    // line feed and six blanks, the lines after the first preceded by "<br>".
    static void joinDescription(std::string& out, std::string_view desc, bool escape);
    // The member list of an archive as markup: a list item per member kept (its name escaped,
    // its size in bytes and its date), then "… and N more" for the members not kept, and for
    // a damaged archive why; inside a <details> element with `details`, whose summary counts
    // the members ("empty archive" without any) and marks a damaged archive.
    static void membersHtml(std::string& out, const TArchiveContents& archive, bool details);
    // What follows the name of a file missing on disk in FILE_CELL.
    static constexpr std::string_view kMissingMark = " <span class=\"missing\">missing</span>";
    // What marks an archive that cannot be read to its end.
    static constexpr std::string_view kDamagedMark = " <span class=\"missing\">damaged</span>";

  private:
    bool fInKBytes;
    char fFileMarker;
    TFormattedOutput* fFormat;
    std::string fDescBuffer;  // reused from file to file
    std::string fLink;        // the same
    std::string fMembers;     // the same
    std::string fCell;        // the same
};
