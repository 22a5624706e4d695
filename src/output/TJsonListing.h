// The whole listing as one JSON document (RFC 8259, UTF-8): the board, the time of the run,
// and every listed area in list order with its entries. Written as the run goes, entry by
// entry, so that memory grows neither with the board nor with an area; lines end in CR LF.
//
//   {"board":"...","generated":"2000-03-05T14:07:00Z","areas":[
//   {"name":"...","description":"...","access":{"name":"Normal","level":30},"files":2,
//    "bytes":4096,"newest":"...","page":"GAMES.html","entries":[
//   {"type":"file","name":"GAME.ZIP","disk":"game.zip","size":2048,"date":"...","new":true,
//    "description":["line one","line two"],"link":"../files/games/game.zip"},
//   {"type":"comment","text":"------"}
//   ]}
//   ]}
//
// A file not found on disk has null for "disk", "size" and "date"; an area without a page
// (no HTML tree) null for "page", one without a found file null for "newest". Times are UTC.
// docs/kap-files.schema.json describes the document.
#pragma once

#include <cstdint>
#include <ctime>
#include <ostream>
#include <string>
#include <string_view>

#include "areas/TArea.h"
#include "files/TFileList.h"
#include "output/TExportText.h"

class TJsonListing {
  public:
    // `out` is not owned.
    explicit TJsonListing(std::ostream& out);

    void writeHead(std::string_view boardName, time_t runTime);
    // An area is begun, given its entries in list order and ended, each part written at once.
    // An area left out is cut from the stream by its owner, back to where the area began, and
    // forgotten here with restoreAreas(the count before it). `level` is its access level,
    // `page` its page ("" for none), `linkBase` the link of its folder (ending in '/'), a
    // file's name on disk percent-encoded after it.
    void beginArea(const TArea& area, long level, const TFileList& files, std::string_view page,
                   std::string_view linkBase);
    // `texts` are those of `entry`; `isNew` tells whether the file counts as new.
    // `archive`, when not null, is what the file holds (archive contents on).
    void addEntry(const TFileEntry& entry, const TExportEntry& texts, bool isNew,
                  const TArchiveContents* archive = nullptr);
    void endArea();
    // An area that another listing of its own wrote (beginArea to endArea as its first area),
    // taken in as the next one.
    void addArea(std::string_view written);
    void writeTail();
    // The areas written so far, and a return to that count.
    size_t areas() const { return fAreas; }
    void restoreAreas(size_t count) { fAreas = count; }

  private:
    void flush();

    std::ostream* fOut;
    size_t fAreas = 0;
    bool fFirstEntry = true;
    std::string fLinkOpening;  // the folder's link as the opening of a JSON string
    std::string fLine;         // the part at hand, reused
};
