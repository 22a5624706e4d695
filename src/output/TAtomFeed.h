// The Atom 1.0 feed (RFC 4287) of the new files of a run: the newest first, at most a given
// number. Each entry's id is a name-based UUID of the board, the area, the catalogue's name of
// the file and its date, so it stays the same from run to run (and does not depend on the
// address of the site); the feed's id is that of the board's name.
//
// The candidates are offered area by area as the run reads them; only the newest ones are
// kept, so the memory does not grow with the board. An area's offers are kept apart until the
// area is kept (keepArea) or dropped (dropArea: an area left out leaves nothing in the feed).
#pragma once

#include <cstdint>
#include <ctime>
#include <ostream>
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
    // The address of the site the feed belongs to (its top page), which feed readers show as
    // the feed's home; "" for none.
    void setSiteLink(std::string link) { fSiteLink = std::move(link); }

    // True when a file of `time` offered now would be kept: the caller need not make the item
    // of one that would not.
    bool wants(time_t time) const;
    // A new file of the area at hand; kept when it is among the newest so far (of equal times,
    // the earlier offered).
    void offer(TItem item);
    // The offers of the area at hand join the feed, or are forgotten. keepArea takes memory
    // only before the first item moves, so it leaves the feed as it was or takes them all.
    void keepArea();
    void dropArea();
    // The offers of the area at hand that are kept so far, in the order they were offered,
    // and forgets them: what a feed of its own makes of one area, to be offered to the run's
    // feed as the area comes.
    std::vector<TItem> takeOffers();

    // Writes the feed. Its time is that of the newest entry (the last time it changed), the
    // run's `runTime` when it has none.
    void write(std::ostream& out, time_t runTime) const;

  private:
    struct TQueued {
        TItem item;
        uint64_t order;  // of offering
    };
    // The order of the heaps: the oldest item on top, to be dropped first (of equal times, the
    // later offered).
    struct TNewer {
        bool operator()(const TQueued& a, const TQueued& b) const {
            return a.item.time != b.item.time ? a.item.time > b.item.time : a.order < b.order;
        }
    };
    // Adds `queued` to the heap `heap` of at most fSize items when it is among the newest.
    void keep(std::vector<TQueued>& heap, TQueued&& queued) const;

    std::string fBoardName;
    std::string fSelfLink;
    std::string fSiteLink;
    size_t fSize;
    std::string fVersion;
    uint64_t fOffered = 0;
    std::vector<TQueued> fKept;     // a heap (TNewer)
    std::vector<TQueued> fPending;  // the offers of the area at hand, a heap too
};
