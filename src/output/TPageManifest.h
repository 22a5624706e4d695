// The record of the pages KAP wrote into the HTML folder, kept there as ".kap-pages" (one
// text file, CR LF lines):
//
//     KAP pages 1
//     <hash> <inputs> <size> <modification time: seconds.nanoseconds> <page name>
//
// The hash is that of the page's content (the run's date and time masked), the inputs a
// fingerprint of what an area page was made from (0 for an index page); both 16 hex digits.
//
// A run reads the record of the last run, lets each page it writes compare its new content
// with the old one (a page that did not change is left alone; an area page whose inputs did
// not change is not even made again), and writes the record anew.
// A page of the last run that this run no longer writes (an area or division that is gone or
// now hidden) is stale: a clean run deletes it, but only while the file still has the size
// and time of its record, so a file that KAP did not write is never deleted.
//
// The record is outside input like any other: a line that does not parse, or names anything
// but a plain page name (a name KAP could have given a page: no separator, no leading dot,
// ending in ".html"), is ignored.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/TOutputFile.h"

class TPageManifest {
  public:
    static constexpr std::string_view kFileName = ".kap-pages";

    // Reads the record of the last run; anything that does not parse is left out.
    void parse(std::string_view text);

    // The record of a page of the last run; null when there is none.
    const TContentRecord* previous(const std::string& page) const;
    // A page of this run and the record of the file that now stands there.
    void written(const std::string& page, const TContentRecord& record);
    // A page of this run that could not be written: its old file, if any, stays recorded.
    void keptOld(const std::string& page);

    // The pages of the last run that this run did not write, in name order.
    std::vector<std::string> stale() const;
    // Forgets a stale page (deleted, or no longer the file of its record).
    void forget(const std::string& page);

    // The record to write: this run's pages and the stale pages not forgotten.
    std::string text() const;

    // True for a name KAP could have given a page (the search page's data script too).
    static bool isPageName(std::string_view name);

  private:
    std::map<std::string, TContentRecord> fPrevious;
    std::map<std::string, TContentRecord> fCurrent;
};
