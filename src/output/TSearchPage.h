// The search page of the HTML tree: search.html filters the files of every listed area by
// name and description as one types. Its data is a script beside it, search-data.js, that
// assigns two variables; a script file loads from the folder (file://) as well as over HTTP,
// where a browser refuses to fetch a local file. The data is UTF-8 and begins with a byte
// order mark, so that it reads alike whatever encoding the page declares:
//
//   var KAP_FILES = [
//   [0,"GAME.ZIP","game.zip","198K","2000-03-05",["line one","line two"]],
//   ];
//   var KAP_AREAS = [
//   ["GAMES","GAMES.html","../files/games/"],
//   ];
//
// A file row: its area's index in KAP_AREAS, the catalogue's name, the name on disk as a link
// component (percent-encoded), the size and the date as the pages show them (empty for a file
// not on disk) and the description lines. An area row: name, page, and the link of its folder.
//
// The page is the template's H lines, the search field with the table of results and the
// scripts, then the T lines. The page's own script builds the rows with text nodes only, so
// no board text becomes markup.
#pragma once

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "areas/TArea.h"
#include "files/TFileList.h"
#include "output/TExportText.h"
#include "output/TFormattedOutput.h"

class TSearchData {
  public:
    static constexpr std::string_view kPageName = "search.html";
    static constexpr std::string_view kDataName = "search-data.js";

    // `out` is not owned; sizes show in kilobytes with `inKBytes`.
    TSearchData(std::ostream& out, bool inKBytes);

    void writeHead();
    // The files of one area, given in list order (comment lines are left out) between its
    // begin and end, each written at once. An area left out is cut from the stream by its
    // owner and forgotten here with restoreAreas(the count before it). `page` is its page,
    // `linkBase` the link of its folder from the HTML folder.
    void beginArea();
    // `archive`, when not null, is what the file holds: its member names are found too.
    void addEntry(const TFileEntry& entry, const TExportEntry& texts,
                  const TArchiveContents* archive = nullptr);
    // The row of a file as addEntry writes it, without its area's index (the opening "[12,"),
    // appended to `out`; false for a comment line, which has none.
    static bool appendRow(std::string& out, const TFileEntry& entry, const TExportEntry& texts,
                          const TArchiveContents* archive, bool inKBytes);
    // Rows made by appendRow, one after the other in `rows`, each ending where `ends` says:
    // each written with the index of the area at hand.
    void addRows(std::string_view rows, const std::vector<size_t>& ends);
    void endArea(const TArea& area, std::string_view page, std::string_view linkBase);
    // The areas, and the end of the script.
    void writeTail();
    // The areas taken so far, and a return to that count.
    size_t areas() const { return fAreas.size(); }
    void restoreAreas(size_t count) { fAreas.resize(std::min(count, fAreas.size())); }

    // Writes the page: `format`'s H lines, the fixed part, its T lines.
    // With `members`, the search finds files by the names of their archive members too.
    static void writePage(std::ostream& out, TFormattedOutput& format, bool members = false);
    // The fixed part of the page (search field, results, scripts).
    static std::string_view fixedPart();

  private:
    struct TAreaRow {
        std::string name;
        std::string page;
        std::string linkBase;
    };
    std::ostream* fOut;
    bool fInKBytes;
    std::vector<TAreaRow> fAreas;
    std::string fIndex;  // the opening of the area's rows: "[12,"
    std::string fLine;   // the row at hand, reused
};
