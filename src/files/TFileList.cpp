#include "files/TFileList.h"

#include <algorithm>
#include <chrono>
#include <tuple>
#include <utility>

#include "platform/THostFs.h"
#include "platform/TText.h"

namespace {

constexpr int64_t kProgressStep = 10;

bool isAsciiAlnum(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

enum class TLine { SKIPPED, FILE, CONTINUATION, COMMENT };

}  // namespace

TFileList::TFileList(TUnread, const TOptions& options, const TAreaSort& sort, TReporter* progress)
    : fSkipLines(options.skipLines),
      fKillSize(options.purgeSize),
      fTagChar(options.tagChar),
      fBbsIndent(options.indent > 0 ? static_cast<size_t>(options.indent) : 0),
      fProgress(progress),
      fRunTime(options.runTime),
      fAgeNew(options.recent),
      fSort(sort),
      fKeepKeys(options.keepKeys) {}

TFileList::TFileList(TAreaFolder& folder, const std::string& fbbs, const TOptions& options,
                     const TAreaSort& sort, TReporter* progress)
    : TFileList(TUnread{}, options, sort, progress) {
    readCatalogue(folder, fbbs);
}

void TFileList::readCatalogue(TAreaFolder& folder, const std::string& fbbs) {
    fRead = folder.readCatalogue(fbbs, &fText, kMaxCatalogue);
    fReadError = folder.readError();
    if (fRead == THostFs::TRead::OK) {
        read(&folder);
    } else {
        fText.clear();
        fText.shrink_to_fit();
    }
}

TFileList TFileList::fromText(std::string_view text, TAreaFolder* folder, const TOptions& options,
                              const TAreaSort& sort, TReporter* progress) {
    TFileList list(TUnread{}, options, sort, progress);
    text = text.substr(0, text.find('\x1a'));
    if (text.size() > kMaxCatalogue) {
        list.fRead = THostFs::TRead::TOO_LARGE;
    } else {
        list.fText.assign(text);
        list.read(folder);
    }
    return list;
}

TFileList::TFileList(TFileList&& other) noexcept
    : fSkipLines(other.fSkipLines),
      fKillSize(other.fKillSize),
      fTagChar(other.fTagChar),
      fBbsIndent(other.fBbsIndent),
      fProgress(other.fProgress),
      fSumSize(other.fSumSize),
      fSumFiles(other.fSumFiles),
      fNewSize(other.fNewSize),
      fNewFiles(other.fNewFiles),
      fRunTime(other.fRunTime),
      fAgeNew(other.fAgeNew),
      fSort(other.fSort),
      fRead(other.fRead),
      fReadError(other.fReadError),
      fRefusedNames(other.fRefusedNames),
      fText(std::move(other.fText)),
      fJoined(std::move(other.fJoined)),
      fFiles(std::move(other.fFiles)),
      fKeepKeys(other.fKeepKeys),
      fKeys(std::move(other.fKeys)),
      fDiskNames(std::move(other.fDiskNames)),
      fComments(std::move(other.fComments)),
      fOrder(std::move(other.fOrder)),
      fHasNewest(other.fHasNewest),
      fNewestIndex(other.fNewestIndex) {
    // The newest entry shows texts of this list, which may have moved.
    if (fHasNewest) fNewest = entryOf(fNewestIndex);
}

std::string_view TFileList::textOf(TText text) const {
    if (text.at & kInJoined)
        return std::string_view(fJoined).substr(text.at & ~kInJoined, text.length);
    return std::string_view(fText).substr(text.at, text.length);
}

TFileEntry TFileList::entryOf(uint32_t item) const {
    TFileEntry entry;
    fillEntry(item, entry);
    return entry;
}

void TFileList::fillEntry(uint32_t item, TFileEntry& entry) const {
    if (item & kComment) {
        entry.setView({}, textOf(fComments[item & ~kComment]), fSort, nullptr);
        return;
    }
    const TFileRecord& file = fFiles[item];
    const uint32_t diskName = fDiskNames[item];
    TFileEntry::TFound found;
    found.size = file.size;
    found.mtime = file.time;
    found.day = file.day;
    found.month = file.month;
    found.year = file.year;
    found.isNew = file.isNew;
    entry.setView(textOf(file.name), textOf(file.desc), fSort, file.found ? &found : nullptr,
                  diskName == kSameName
                      ? std::string_view()
                      : std::string_view(fJoined).substr(diskName, file.name.length));
}

TFileEntry TFileList::entry(size_t at) const { return entryOf(fOrder[at]); }

bool TFileList::archiveKey(size_t at, TArchiveKey* key) const {
    const uint32_t item = fOrder[at];
    if ((item & kComment) || !fKeepKeys || !fFiles[item].found) return false;
    *key = fKeys[item];
    return true;
}

void TFileList::setDescription(size_t at, std::string_view text) {
    const uint32_t item = fOrder[at];
    // The joined buffer is addressed with 31 bits; a description beyond that stays as it is.
    if ((item & kComment) || fJoined.size() + text.size() >= kInJoined) return;
    const auto start = static_cast<uint32_t>(fJoined.size());
    fJoined.append(text);
    fFiles[item].desc = {kInJoined | start, static_cast<uint32_t>(text.size())};
    if (fHasNewest) fNewest = entryOf(fNewestIndex);  // its texts may have moved
}

const TFileEntry& TFileList::const_iterator::operator*() const {
    fList->fillEntry(fList->fOrder[fAt], fEntry);
    return fEntry;
}

// Calls `visitor(kind, line)` for every line of `text` with its kind, the line with each tab
// turned into a blank. A file line opens an entry that continuation lines extend; anything
// else ends it.
template <class Visitor>
void TFileList::classify(std::string_view text, Visitor&& visitor) const {
    bool pending = false;
    int64_t counter = 0;
    std::string untabbed;  // a line with its tabs replaced, reused from line to line
    forEachLine(text, [&](std::string_view line) {
        ++counter;
        if (counter <= fSkipLines) {
            visitor(TLine::SKIPPED, line, line, counter);
            return;
        }
        std::string_view seen = line;
        if (line.find('\t') != std::string_view::npos) {
            untabbed.assign(line);
            std::replace(untabbed.begin(), untabbed.end(), '\t', ' ');
            seen = untabbed;
        }
        TLine kind = TLine::COMMENT;
        if (isFileLine(seen)) {
            kind = TLine::FILE;
            pending = true;
        } else if (pending && isContinuation(seen)) {
            kind = TLine::CONTINUATION;
        } else {
            pending = false;
        }
        visitor(kind, line, seen, counter);
    });
}

void TFileList::read(TAreaFolder* folder) {
    parse();
    lookUp(folder);
    sortEntries();
    if (fHasNewest) fNewest = entryOf(fNewestIndex);
}

void TFileList::parse() {
    // The first pass counts the entries, so that every buffer is sized once.
    size_t files = 0;
    size_t comments = 0;
    size_t nameBytes = 0;
    bool joins = false;
    classify(fText, [&](TLine kind, std::string_view line, std::string_view seen, int64_t) {
        if (kind == TLine::FILE) {
            ++files;
            nameBytes += std::min(seen.find(' '), seen.size());
        }
        if (kind == TLine::COMMENT) ++comments;
        if (kind == TLine::CONTINUATION || (kind != TLine::SKIPPED && seen.data() != line.data())) {
            joins = true;
        }
    });
    fFiles.reserve(files);
    fDiskNames.reserve(files);
    if (fKeepKeys) fKeys.reserve(files);
    fComments.reserve(comments);
    fOrder.reserve(files + comments);
    // Joined descriptions and untabbed lines never take more room than the lines they are
    // made of (a line end becomes the joining line feed).
    // Names as found on disk take as much as the names. Memory is only taken as it fills.
    if (joins || nameBytes > 0) fJoined.reserve((joins ? fText.size() + 1 : 0) + nameBytes);

    int64_t lines = 0;
    classify(fText, [&](TLine kind, std::string_view, std::string_view seen, int64_t counter) {
        lines = counter;
        if (counter % kProgressStep == 0) reportLine(counter);
        switch (kind) {
            case TLine::SKIPPED:
                break;
            case TLine::FILE:
                addFile(seen, keep(seen));
                break;
            case TLine::CONTINUATION:
                addContinuation(seen.substr(fBbsIndent));
                break;
            case TLine::COMMENT:
                fOrder.push_back(kComment | static_cast<uint32_t>(fComments.size()));
                fComments.push_back(keep(seen));
                break;
        }
    });
    reportLine(lines);
}

// Where `line` stands: in the catalogue text when it is part of it (a line without tabs), else
// copied to the end of the joined buffer.
TFileList::TText TFileList::keep(std::string_view line) {
    TText text;
    text.length = static_cast<uint32_t>(line.size());
    if (line.data() >= fText.data() && line.data() + line.size() <= fText.data() + fText.size()) {
        text.at = static_cast<uint32_t>(line.data() - fText.data());
    } else {
        text.at = kInJoined | static_cast<uint32_t>(fJoined.size());
        fJoined.append(line);
    }
    return text;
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

// `line` is the file line as read (its tabs made blanks), `lineText` where it is kept.
void TFileList::addFile(std::string_view line, TText lineText) {
    const size_t blank = line.find(' ');
    const size_t nameLength = std::min(blank, line.size());
    size_t descStart = line.size();
    if (blank != std::string_view::npos) {
        const size_t start = line.find_first_not_of(' ', blank);
        if (start != std::string_view::npos) {
            descStart = start;
            // An options word ("/b", "/t") stands between name and description, but only
            // when something follows it; a last word is the description itself.
            const size_t wordEnd =
                line[start] == '/' ? line.find(' ', start) : std::string_view::npos;
            if (wordEnd != std::string_view::npos) {
                const size_t next = line.find_first_not_of(' ', wordEnd);
                descStart = next == std::string_view::npos ? line.size() : next;
            }
        }
    }
    TFileRecord file;
    file.name = {lineText.at, static_cast<uint32_t>(nameLength)};
    file.desc = {lineText.at + static_cast<uint32_t>(descStart),
                 static_cast<uint32_t>(line.size() - descStart)};
    fOrder.push_back(static_cast<uint32_t>(fFiles.size()));
    fFiles.push_back(file);
}

// Every file of the catalogue looked up in the area folder (none found without a folder), in
// catalogue order, and what follows from it: its name on disk, its key, the sums, whether it
// is new, the newest file, and a size figure taken from the start of its description.
void TFileList::lookUp(TAreaFolder* folder) {
    for (uint32_t index = 0; index < fFiles.size(); ++index) {
        TFileRecord& file = fFiles[index];
        TFileEntry::TFound found;
        const std::string_view name = textOf(file.name);
        if (!isSafeFileName(name)) ++fRefusedNames;
        file.found = folder != nullptr && TFileEntry::lookUp(*folder, name, &found);
        if (file.found) {
            file.size = found.size;
            file.time = found.mtime;
            file.year = found.year;
            file.day = static_cast<uint8_t>(found.day);
            file.month = static_cast<uint8_t>(found.month);
        }
        uint32_t diskName = kSameName;
        if (file.found && found.diskName != name) {
            diskName = static_cast<uint32_t>(fJoined.size());
            fJoined.append(found.diskName);  // the buffer was sized for it: `name` stays put
        }
        fDiskNames.push_back(diskName);
        if (fKeepKeys) fKeys.push_back(file.found ? TArchiveKey(found) : TArchiveKey());
        if (fSumFiles < INT64_MAX) ++fSumFiles;
        fSumSize = addSaturated(fSumSize, file.size);
        file.isNew = file.found && TFileEntry::isNew(fRunTime, file.time, fAgeNew);
        if (file.isNew) {
            if (fNewFiles < INT64_MAX) ++fNewFiles;
            fNewSize = addSaturated(fNewSize, file.size);
        }
        // The first file found is the newest until a file strictly later comes.
        if (file.found && (!fHasNewest || file.time > fFiles[fNewestIndex].time)) {
            fHasNewest = true;
            fNewestIndex = index;
        }
        if (fKillSize) {
            // The figure stands at the start of the description's first line.
            const std::string_view desc = textOf(file.desc);
            const size_t cut =
                TFileEntry::sizeFigureLength(desc.substr(0, desc.find('\n')), file.size);
            file.desc.at += static_cast<uint32_t>(cut);
            file.desc.length -= static_cast<uint32_t>(cut);
        }
    }
}

// A further line of the latest file's description. The description is put together at the end
// of the joined buffer, where it stays while its lines come.
void TFileList::addContinuation(std::string_view line) {
    TText& desc = fFiles.back().desc;
    const bool atEnd =
        (desc.at & kInJoined) && (desc.at & ~kInJoined) + desc.length == fJoined.size();
    if (!atEnd) {
        const std::string_view first = textOf(desc);
        const auto at = static_cast<uint32_t>(fJoined.size());
        // `first` may lie in the joined buffer itself, which was sized for everything.
        fJoined.append(first.data(), first.size());
        desc.at = kInJoined | at;
    }
    fJoined.push_back('\n');
    fJoined.append(line);
    desc.length += static_cast<uint32_t>(1 + line.size());
}

void TFileList::sortEntries() {
    if (fSort.getSortKey() == TAreaSort::NoSorting) return;
    // The stable ascending order; the ascending direction of the area is its exact reverse
    // (names Z to A, newest first, equal keys in reverse catalogue order). A comment line sorts
    // as an entry without name and date.
    const auto name = [this](uint32_t item) {
        return (item & kComment) ? std::string_view() : textOf(fFiles[item].name);
    };
    const auto date = [this](uint32_t item) {
        if (item & kComment) return std::tuple<int, int, int>(0, 0, 0);
        const TFileRecord& file = fFiles[item];
        return std::tuple<int, int, int>(file.year, file.month, file.day);
    };
    if (fSort.getSortKey() == TAreaSort::SortByFile) {
        std::stable_sort(fOrder.begin(), fOrder.end(),
                         [&](uint32_t a, uint32_t b) { return name(a) < name(b); });
    } else {
        std::stable_sort(fOrder.begin(), fOrder.end(),
                         [&](uint32_t a, uint32_t b) { return date(a) < date(b); });
    }
    if (fSort.getSortOrder() == TAreaSort::SortAscending)
        std::reverse(fOrder.begin(), fOrder.end());
}

void TFileList::reportLine(int64_t counter) const {
    if (fProgress != nullptr) fProgress->lineProgress(counter);
}
