#include "files/TFileList.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "platform/THostFs.h"

namespace {

constexpr int64_t kProgressStep = 10;
constexpr auto kProgressFlushInterval = std::chrono::milliseconds(100);
std::chrono::steady_clock::time_point lastProgressFlush;

bool isAsciiAlnum(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

}  // namespace

TFileList::TFileList(TUnread, const std::string& path, long skipLines, bool killsize,
                     time_t runtime, time_t agenew, const TAreaSort& sort, char tagChar,
                     long bbsIndent, std::ostream* progress)
    : fPath(path),
      fSkipLines(skipLines),
      fKillSize(killsize),
      fTagChar(tagChar),
      fBbsIndent(bbsIndent > 0 ? static_cast<size_t>(bbsIndent) : 0),
      fProgress(progress),
      fRunTime(runtime),
      fAgeNew(agenew),
      fSort(sort) {}

TFileList::TFileList(const std::string& path, const std::string& fbbs, long skipLines,
                     bool killsize, time_t runtime, time_t agenew, const TAreaSort& sort,
                     char tagChar, long bbsIndent, std::ostream* progress)
    : TFileList(TUnread{}, path, skipLines, killsize, runtime, agenew, sort, tagChar, bbsIndent,
                progress) {
    std::string text;
    if (THostFs::readTextFile(fbbs, &text)) read(text);
}

TFileList TFileList::fromText(std::string_view text, const std::string& path, long skipLines,
                              bool killsize, time_t runtime, time_t agenew, const TAreaSort& sort,
                              char tagChar, long bbsIndent, std::ostream* progress) {
    TFileList list(TUnread{}, path, skipLines, killsize, runtime, agenew, sort, tagChar, bbsIndent,
                   progress);
    list.read(text.substr(0, text.find('\x1a')));
    return list;
}

const TFileEntry* TFileList::getNewestFile() const {
    return fSumFiles > 0 ? &fLatestFile : nullptr;
}

void TFileList::read(std::string_view text) {
    // The file entry of the latest file line stays at the back of the list while its
    // continuation lines follow; a comment line ends it.
    bool pending = false;
    int64_t counter = 0;
    forEachLine(text, [&](std::string_view line) {
        ++counter;
        if (counter % kProgressStep == 0) reportLine(counter);
        if (counter <= fSkipLines) return;
        if (line.find('\t') != std::string_view::npos) {
            fLineBuffer.assign(line);
            std::replace(fLineBuffer.begin(), fLineBuffer.end(), '\t', ' ');
            line = fLineBuffer;
        }
        if (isFileLine(line)) {
            handleFBbsEntry(line);
            pending = true;
        } else if (pending && isContinuation(line)) {
            fEntries.back().appendDesc(line.substr(fBbsIndent));
        } else {
            fEntries.emplace_back(std::string(), std::string(), std::string(line), fSort);
            pending = false;
        }
    });
    reportLine(counter);
    sortEntries();
}

bool TFileList::isFileLine(std::string_view line) const {
    if (line.empty()) return false;
    const char c = line.front();
    return isAsciiAlnum(c) || c == '_' || c == '&' || c == '$' || c == '!' || c == '#';
}

bool TFileList::isContinuation(std::string_view line) const {
    if (line.size() < fBbsIndent) return false;
    if (fTagChar == ' ') {
        const size_t text = line.find_first_not_of(' ');
        return text == std::string_view::npos || text >= fBbsIndent;
    }
    return !line.empty() && line.front() == fTagChar;
}

void TFileList::handleFBbsEntry(std::string_view line) {
    const size_t blank = line.find(' ');
    const std::string_view name = line.substr(0, blank);
    std::string_view desc;
    if (blank != std::string_view::npos) {
        const size_t start = line.find_first_not_of(' ', blank);
        if (start != std::string_view::npos) {
            desc = line.substr(start);
            // An options word ("/b", "/t") stands between name and description, but only
            // when something follows it; a last word is the description itself.
            const size_t wordEnd = desc.front() == '/' ? desc.find(' ') : std::string_view::npos;
            if (wordEnd != std::string_view::npos) {
                const size_t next = desc.find_first_not_of(' ', wordEnd);
                desc = next == std::string_view::npos ? std::string_view() : desc.substr(next);
            }
        }
    }

    // Only a file that is the very first item of the catalogue is taken as the newest
    // without comparing; after that a file must be strictly later to replace it.
    const bool first = fEntries.empty();
    TFileEntry& entry = fEntries.emplace_back(fPath, std::string(name), std::string(desc), fSort);
    ++fSumFiles;
    fSumSize += entry.size();
    if (TFileEntry::isNew(fRunTime, entry.fileTime(), fAgeNew)) {
        ++fNewFiles;
        fNewSize += entry.size();
    }
    if (first || entry.fileTime() > fLatestFile.fileTime()) fLatestFile = entry;
    if (fKillSize) entry.purgeSize();
}

void TFileList::sortEntries() {
    if (fSort.getSortKey() == TAreaSort::NoSorting) return;
    // The stable ascending order; the ascending direction of the area is its exact reverse
    // (names Z to A, newest first, equal keys in reverse catalogue order).
    std::stable_sort(fEntries.begin(), fEntries.end(),
                     [](const TFileEntry& a, const TFileEntry& b) { return a.keyLess(b); });
    if (fSort.getSortOrder() == TAreaSort::SortAscending) {
        std::reverse(fEntries.begin(), fEntries.end());
    }
}

void TFileList::reportLine(int64_t counter) const {
    if (fProgress == nullptr) return;
    *fProgress << "Line " << counter << '\r';
    // What is written is the same whether it is flushed or not; flushing at most ten times a
    // second keeps a terminal's counter moving without a write for every ten lines.
    const auto now = std::chrono::steady_clock::now();
    if (now - lastProgressFlush >= kProgressFlushInterval) {
        fProgress->flush();
        lastProgressFlush = now;
    }
}
