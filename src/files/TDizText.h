// The description an author put into an archive (FILE_ID.DIZ or DESC.SDI), shaped as a
// catalogue description: read as code page 437 bytes up to its first ^Z, control bytes other
// than tab removed, blanks at line ends and empty lines at its start and end dropped, lines
// longer than kWidth wrapped at the last blank that keeps them within it (cut there when there
// is none), at most kLines lines kept: the FILE_ID.DIZ convention.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class TDizText {
  public:
    static constexpr size_t kWidth = 45;
    static constexpr size_t kLines = 10;

    // The description lines of `raw`; none when it holds no text.
    static std::vector<std::string> shape(std::string_view raw);
    // The lines joined as a catalogue's continuation lines are: one LF between lines.
    static std::string joined(const std::vector<std::string>& lines);
    // The catalogue lines of the file `name` with the description `lines`: "NAME  first line",
    // then each further line as a continuation line the catalogue reader takes back (with a
    // blank `tagChar`, indented by `indent` blanks; else the tag, then blanks up to `indent`).
    static std::vector<std::string> catalogueLines(std::string_view name,
                                                   const std::vector<std::string>& lines,
                                                   char tagChar, size_t indent);
};
