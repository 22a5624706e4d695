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
    return fSize > 0 && (fKept.size() < fSize || time > fKept.top().item.time);
}

void TAtomFeed::offer(TItem item) {
    if (!wants(item.time)) return;
    if (fKept.size() == fSize) fKept.pop();
    fKept.push(TQueued{std::move(item), fOffered++});
}

void TAtomFeed::write(std::ostream& out, time_t runTime) const {
    std::vector<TQueued> items;
    auto kept = fKept;
    while (!kept.empty()) {
        items.push_back(kept.top());
        kept.pop();
    }
    std::reverse(items.begin(), items.end());  // the newest first

    std::string text;
    const auto line = [&text](std::string_view part) { text.append(part).append(kEol); };
    std::string updated;
    if (!TExportText::utcTime(runTime, &updated)) updated = "1970-01-01T00:00:00Z";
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
    text += "  <generator version=\"";
    TExportText::appendXml(text, fVersion);
    line("\">KAP</generator>");
    for (const TQueued& queued : items) {
        const TItem& item = queued.item;
        std::string date;
        if (!TExportText::utcTime(item.time, &date)) continue;  // no date an entry can carry
        line("  <entry>");
        text += "    <title>";
        TExportText::appendXml(text, item.area + ": " + item.name);
        line("</title>");
        // The name of an entry: board, area, the file's name and date, one per line.
        const std::string name = fBoardName + "\n" + item.area + "\n" + item.name + "\n" + date;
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
