/*
 * Collects the newest files of the run into one Atom feed and writes it through an output file
 * that is opened first and committed last. begin opens the file and makes the shared feed; if the
 * open fails the feed stays null, and every later step that would use it does nothing. An area's
 * items come either from prepare, which fills a feed of its own and leaves the shared one
 * untouched, or straight from the area's files when nothing was prepared. keepArea or dropArea
 * then settles those offers, before finish writes the feed and commit reports the outcome.
 */
#include "output/TFeedSink.h"

#include "areas/TArea.h"
#include "files/TFileList.h"
#include "output/TFileWriter.h"
#include "platform/TText.h"

TFeedSink::TFeedSink(THostFs& host, const TRunFacts& facts, std::string path, std::string selfLink,
                     std::string siteLink, size_t size, TExportLinks links)
    : fFacts(facts),
      fPath(std::move(path)),
      fSelfLink(std::move(selfLink)),
      fSiteLink(std::move(siteLink)),
      fSize(size),
      fLinks(std::move(links)),
      fFile(host) {}

void TFeedSink::begin(TOutputStatus& status) {
    TOutputOptions options;
    options.durable = true;
    options.keepSame = true;  // an unchanged board leaves the feed's bytes and inode alone
    const TOutputFile::OpenResult opened = fFile.open(fPath, options);
    if (!status.opened(fPath, TOutputStatus::TRole::OTHER, opened, fFile.error())) {
        return;
    }
    fFeed = std::make_unique<TAtomFeed>(fFacts.bbsName, fSelfLink, fSize, fFacts.version);
    fFeed->setSiteLink(fSiteLink);
    fOpened = true;
}

namespace {

struct TFeedPrepared final : TPrepared {
    std::vector<TAtomFeed::TItem> items;
};

}  // namespace

std::unique_ptr<TPrepareSpace> TFeedSink::prepareSpace() const {
    if (!fOpened) return nullptr;
    return std::make_unique<TPrepareSpace>();  // it needs nothing of its own
}

// An area's files beyond the newest `size` of its own can never be among the newest `size`
// of the run: a feed of the area's own, as large as the run's, keeps every one that can.
std::unique_ptr<TPrepared> TFeedSink::prepare(const TAreaInput& input, TPrepareSpace&) const {
    if (!input.row || input.files->getNewCount() == 0) return nullptr;
    // Only collects and is never written, so its name, link and version stay empty.
    TAtomFeed own(std::string(), std::string(), fSize, std::string());
    offerArea(own, input);
    auto prepared = std::make_unique<TFeedPrepared>();
    prepared->items = own.takeOffers();
    return prepared;
}

void TFeedSink::offerArea(TAtomFeed& feed, const TAreaInput& input) const {
    // With toHtml "../html/" and a folder link "../files/" the base is "files/", and each file's
    // encoded disk name is appended to it.
    const std::string base = fLinks(input.folderLink());
    for (const TFileEntry& entry : *input.files) {
        // Asked before the item is built, so a file the feed does not want costs no strings.
        if (!entry.isNew() || !feed.wants(entry.fileTime())) {
            continue;
        }
        TAtomFeed::TItem item;
        item.area = input.area->fName;
        item.name = entry.name();
        item.link = base;
        appendPercentEncoded(item.link, entry.diskName());
        item.bytes = entry.size();
        // With inKBytes, 1025 bytes show as "2K" and 1024 as "1K"; item.bytes keeps the exact
        // count.
        item.size = std::to_string(TFileWriter::shownSize(entry.size(), fFacts.inKBytes));
        if (fFacts.inKBytes) item.size.push_back('K');
        item.time = entry.fileTime();
        item.description = entry.desc();
        feed.offer(std::move(item));
    }
}

void TFeedSink::area(const TAreaInput& input, TPrepared* prepared) {
    if (!fFeed || !input.row || input.files->getNewCount() == 0) return;
    if (prepared != nullptr) {
        // The cast relies on `prepared` coming from this class's prepare. The items are moved out,
        // so it can be used only once.
        for (TAtomFeed::TItem& item : static_cast<TFeedPrepared&>(*prepared).items) {
            fFeed->offer(std::move(item));
        }
    } else {
        offerArea(*fFeed, input);
    }
}

void TFeedSink::keepArea(const TAreaInput& input) {
    (void)input;
    if (fFeed) fFeed->keepArea();
}

void TFeedSink::dropArea(const TAreaInput& input) {
    (void)input;
    if (fFeed) fFeed->dropArea();
}

void TFeedSink::finish() {
    if (fFeed) fFeed->write(fFile, fFacts.runTime);
}

void TFeedSink::commit(TOutputStatus& status) {
    if (!fFeed) return;
    const TOutputFile::Outcome outcome = fFile.commit();
    status.finished(fPath, TOutputStatus::TRole::OTHER, outcome, fFile.error());
}
