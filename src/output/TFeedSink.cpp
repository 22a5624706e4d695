/*
 * Collects the new files of the listed areas into an Atom feed and writes it through one output
 * file. `begin` opens the file and only then creates the feed, so a null `fFeed` marks a failed
 * opening and turns every later call into a no-op. `area` offers entries, `keepArea` or `dropArea`
 * settles them, `finish` writes the feed and `commit` completes the file and reports its outcome.
 */
#include "output/TFeedSink.h"

#include "areas/TArea.h"
#include "files/TFileList.h"
#include "output/TFileWriter.h"
#include "platform/TText.h"

// `facts` is kept by reference and read again up to `finish`, so it must outlive the sink.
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
}

void TFeedSink::area(const TAreaInput& input) {
    if (!fFeed || !input.row || input.files->getNewCount() == 0) return;
    const std::string base = fLinks(input.folderLink());
    for (const TFileEntry& entry : *input.files) {
        // Asking `wants` first spares building the item's strings for an entry the feed would not
        // take.
        if (!entry.isNew() || !fFeed->wants(entry.fileTime())) {
            continue;
        }
        TAtomFeed::TItem item;
        item.area = input.area->fName;
        item.name = entry.name();
        item.link = base;
        // The link ends in the name on disk, while the item shows the catalogue name.
        appendPercentEncoded(item.link, entry.diskName());
        item.bytes = entry.size();
        // `bytes` keeps the exact size; this text is rounded up, so 1025 bytes read "2K" in
        // kilobytes.
        item.size = std::to_string(TFileWriter::shownSize(entry.size(), fFacts.inKBytes));
        if (fFacts.inKBytes) item.size.push_back('K');
        item.time = entry.fileTime();
        item.description = entry.desc();
        fFeed->offer(std::move(item));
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
