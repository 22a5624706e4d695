// The Atom 1.0 feed (RFC 4287) of the new files of a run: the newest first, at most a given
// number. Each entry's id is a name-based UUID of the board, the area, the catalogue's name of
// the file and its date, so it stays the same from run to run (and does not depend on the
// address of the site); the feed's id is that of the board's name.
//
// The candidates are offered area by area as the run reads them; only the newest ones are
// kept, so the memory does not grow with the board.
#pragma once

#include <cstdint>
#include <ctime>
#include <ostream>
#include <queue>
#include <string>
#include <vector>

class TAtomFeed {
  public:
    struct TItem {
        std::string area;
        std::string name;  // as the catalogue writes it
        std::string link;  // the download link, absolute where the site's address is known
        std::string size;  // as the lists show it ("198K")
        uint64_t bytes = 0;
        time_t time = 0;
        std::string description;  // its lines joined by line feeds
    };

    // `boardName` as the configuration gives it; `selfLink` the feed's own address ("" when
    // unknown); at most `size` entries; `version` that of the generator (KAP).
    TAtomFeed(std::string boardName, std::string selfLink, size_t size, std::string version);

    // True when a file of `time` offered now would be kept: the caller need not make the item
    // of one that would not.
    bool wants(time_t time) const;
    // A new file; kept when it is among the newest so far (of equal times, the earlier offered).
    void offer(TItem item);

    // Writes the feed, its time `runTime`.
    void write(std::ostream& out, time_t runTime) const;

  private:
    struct TQueued {
        TItem item;
        uint64_t order;  // of offering
    };
    // The oldest kept item on top, to be dropped first.
    struct TNewer {
        bool operator()(const TQueued& a, const TQueued& b) const {
            return a.item.time != b.item.time ? a.item.time > b.item.time : a.order < b.order;
        }
    };

    std::string fBoardName;
    std::string fSelfLink;
    size_t fSize;
    std::string fVersion;
    uint64_t fOffered = 0;
    std::priority_queue<TQueued, std::vector<TQueued>, TNewer> fKept;
};
