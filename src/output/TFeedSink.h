// The Atom feed as an output of the run: the newest files of the listed areas, each area's
// offers kept or dropped with the area, written at the end. An unchanged board leaves the
// feed's bytes and inode alone.
#pragma once

#include <memory>
#include <string>

#include "output/TAtomFeed.h"
#include "output/TExportText.h"
#include "output/TOutputSink.h"
#include "platform/TOutputFile.h"

class TFeedSink : public TOutputSink {
  public:
    // `path`: the feed's board path; `selfLink`: its own address and `siteLink` that of the
    // site's top page ("" without SiteUrl or pages); `size`: how many entries it holds;
    // `links`: how it links the area folders.
    TFeedSink(THostFs& host, const TRunFacts& facts, std::string path, std::string selfLink,
              std::string siteLink, size_t size, TExportLinks links);

    void begin(TOutputStatus& status) override;
    std::unique_ptr<TPrepareSpace> prepareSpace() const override;
    // The area's new files that a feed of their own keeps, in catalogue order: no file the
    // run's feed would keep is left out.
    std::unique_ptr<TPrepared> prepare(const TAreaInput& input,
                                       TPrepareSpace& space) const override;
    void area(const TAreaInput& input, TPrepared* prepared) override;
    void keepArea(const TAreaInput& input) override;
    void dropArea(const TAreaInput& input) override;
    void finish() override;
    void commit(TOutputStatus& status) override;

  private:
    const TRunFacts& fFacts;
    std::string fPath;
    std::string fSelfLink;
    std::string fSiteLink;
    size_t fSize;
    TExportLinks fLinks;
    TOutputFile fFile;
    std::unique_ptr<TAtomFeed> fFeed;  // null when the feed is not written
    bool fOpened = false;              // fFeed was made (fixed in begin)
    // Offers the new files of the area `input` to `feed`.
    void offerArea(TAtomFeed& feed, const TAreaInput& input) const;
};
