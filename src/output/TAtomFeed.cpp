/*
 * Collects the newest items offered during a run in two bounded heaps and writes them as one Atom
 * document. offer() fills the heap of the area at hand; keepArea() merges it into the feed's heap,
 * dropArea() empties it, and takeOffers() hands its items back. write() reads the feed's heap
 * alone, so offers still pending do not appear.
 */
#include "output/TAtomFeed.h"

#include <algorithm>

#include "output/TExportText.h"
#include "platform/TNameUuid.h"
#include "platform/TText.h"

TAtomFeed::TAtomFeed(std::string boardName, std::string selfLink, size_t size, std::string version)
    : fBoardName(std::move(boardName)),
      fSelfLink(std::move(selfLink)),
      fSize(size),
      fVersion(std::move(version)) {}

bool TAtomFeed::wants(time_t time) const {
    // A later offer of the same time as the oldest kept item comes after it, so it is not kept.
    const auto beats = [time, this](const std::vector<TQueued>& heap) {
        return heap.size() < fSize || time > heap.front().item.time;
    };
    // The size is tested first: with 0 an empty heap counts as full, and front() would have no
    // item to read. Both heaps must have room or an older front, since keepArea() would drop an
    // item that fails against fKept.
    return fSize > 0 && beats(fKept) && beats(fPending);
}

void TAtomFeed::keep(std::vector<TQueued>& heap, TQueued&& queued) const {
    if (heap.size() == fSize) {
        // The front is the oldest item, so it alone decides. With three places holding 500, 900
        // and 900, a 700 pushes out the 500, while a later 500 is turned away.
        if (!TNewer()(queued, heap.front())) return;
        std::pop_heap(heap.begin(), heap.end(), TNewer());
        heap.pop_back();
    }
    heap.push_back(std::move(queued));
    std::push_heap(heap.begin(), heap.end(), TNewer());
}

void TAtomFeed::offer(TItem item) {
    if (!wants(item.time)) return;
    // The number runs on across areas, so equal times from different areas still rank by offer.
    keep(fPending, TQueued{std::move(item), fOffered++});
}

void TAtomFeed::keepArea() {
    // keep() pops before it pushes, so the heap never outgrows this room: 2 kept and 3 pending
    // with a size of 3 reserve 3.
    fKept.reserve(std::min(fSize, fKept.size() + fPending.size()));
    for (TQueued& queued : fPending) keep(fKept, std::move(queued));
    fPending.clear();
}

void TAtomFeed::dropArea() { fPending.clear(); }

std::vector<TAtomFeed::TItem> TAtomFeed::takeOffers() {
    // A heap's storage is not in offer order; the numbers restore it.
    std::sort(fPending.begin(), fPending.end(),
              [](const TQueued& a, const TQueued& b) { return a.order < b.order; });
    std::vector<TItem> items;
    items.reserve(fPending.size());
    for (TQueued& queued : fPending) items.push_back(std::move(queued.item));
    fPending.clear();
    return items;
}

void TAtomFeed::write(std::ostream& out, time_t runTime) const {
    std::vector<const TQueued*> items;
    items.reserve(fKept.size());
    for (const TQueued& queued : fKept) items.push_back(&queued);
    // The newest first: the reverse of the heap's order.
    std::sort(items.begin(), items.end(),
              [](const TQueued* a, const TQueued* b) { return TNewer()(*a, *b); });

    std::string text;
    const auto line = [&text](std::string_view part) { text.append(part).append(kEol); };
    // The feed changed last when its newest entry came: an unchanged board gives the same
    // feed, byte for byte.
    std::string updated;
    bool dated = false;
    for (const TQueued* queued : items) {
        // An item whose time has no date is passed over, so the newest one that has a date counts.
        if ((dated = TExportText::utcTime(queued->item.time, &updated))) break;
    }
    if (!dated && !TExportText::utcTime(runTime, &updated)) updated = "1970-01-01T00:00:00Z";
    line("<?xml version=\"1.0\" encoding=\"utf-8\"?>");
    line("<feed xmlns=\"http://www.w3.org/2005/Atom\">");
    text += "  <title>";
    TExportText::appendXml(text, "New files of " + fBoardName);
    line("</title>");
    line("  <id>urn:uuid:" + TNameUuid::make(TNameUuid::kKapNamespace, fBoardName) + "</id>");
    line("  <updated>" + updated + "</updated>");
    text += "  <author><name>";
    TExportText::appendXml(text, fBoardName);
    line("</name></author>");
    if (!fSelfLink.empty()) {
        text += "  <link rel=\"self\" type=\"application/atom+xml\" href=\"";
        TExportText::appendXml(text, fSelfLink);
        line("\"/>");
    }
    if (!fSiteLink.empty()) {
        text += "  <link rel=\"alternate\" type=\"text/html\" href=\"";
        TExportText::appendXml(text, fSiteLink);
        line("\"/>");
    }
    text += "  <generator version=\"";
    TExportText::appendXml(text, fVersion);
    line("\">KAP</generator>");
    for (const TQueued* queued : items) {
        const TItem& item = queued->item;
        std::string date;
        // It still held one of the fSize places, so fewer entries may come out.
        if (!TExportText::utcTime(item.time, &date)) continue;  // no date an entry can carry
        line("  <entry>");
        text += "    <title>";
        TExportText::appendXml(text, item.area + ": " + item.name);
        line("</title>");
        // The name of an entry: board, area, the file's name and date, one per line.
        const std::string name = fBoardName + "\n" + item.area + "\n" + item.name + "\n" + date;
        // The id follows from this text alone: changing its parts, their order or the separators
        // would make feed readers take old entries for new ones.
        line("    <id>urn:uuid:" + TNameUuid::make(TNameUuid::kKapNamespace, name) + "</id>");
        line("    <updated>" + date + "</updated>");
        text += "    <link href=\"";
        TExportText::appendXml(text, item.link);
        line("\" length=\"" + std::to_string(item.bytes) + "\"/>");
        text += "    <summary type=\"text\">";
        TExportText::appendXml(text, "Size: " + item.size + "\n" + item.description);
        line("</summary>");
        line("  </entry>");
    }
    line("</feed>");
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}
