#include "output/TCheckReport.h"

#include <algorithm>
#include <deque>
#include <utility>

#include "areas/TArea.h"
#include "files/TArchives.h"
#include "files/TDizText.h"
#include "files/TFileList.h"
#include "output/TFormattedOutput.h"
#include "platform/TAreaFolder.h"
#include "platform/THostFs.h"
#include "platform/TOutputFile.h"
#include "platform/TText.h"

namespace {

// The width of a finding's kind, the name following it.
constexpr size_t kKindWidth = 9;

std::string_view kindText(size_t kind) {
    static constexpr std::string_view texts[] = {"missing", "unlisted", "twice",  "refused",
                                                 "stopped", "unread",   "damaged"};
    return texts[kind];
}

std::string upperCase(std::string_view text) {
    std::string upper(text);
    toUpperAscii(upper);
    return upper;
}

// The host folder without a separator at its end ("/" stays).
std::string withoutSeparator(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

}  // namespace

TNameIndex::TNameIndex(size_t count) {
    // The slot count stays a power of two, since slotOf uses it as a mask, and at least twice the
    // number of names: 20 names get 64 slots (16, 32, 64).
    size_t slots = 16;
    while (slots < 2 * count) slots *= 2;
    fSlots.assign(slots, kNone);
    fNames.reserve(count);
}

// Linear probing from the hash, wrapping at the end of the table: gives the slot that holds the
// name or the free slot where it belongs. The table needs at least one free slot, or the search
// for an unknown name would not end, and it must not be empty, as the mask is taken from its size.
size_t TNameIndex::slotOf(std::string_view name) const {
    const size_t mask = fSlots.size() - 1;
    for (size_t at = std::hash<std::string_view>()(name) & mask;; at = (at + 1) & mask) {
        if (fSlots[at] == kNone || fNames[fSlots[at]] == name) return at;
    }
}

void TNameIndex::grow() {
    fSlots.assign(fSlots.empty() ? 16 : fSlots.size() * 2, kNone);
    // A slot depends on the mask, so each name is placed anew. The numbers handed out stay as they
    // were, being positions in fNames.
    for (uint32_t i = 0; i < fNames.size(); ++i) fSlots[slotOf(fNames[i])] = i;
}

uint32_t TNameIndex::add(std::string_view name) {
    // Keeps the table at most half full, counting the name to come: with 16 slots, the ninth name
    // makes them 32. This has to happen before slotOf, both because growing moves the slots and
    // because a default-made index has none yet.
    if (2 * (fNames.size() + 1) > fSlots.size()) grow();
    const size_t slot = slotOf(name);
    if (fSlots[slot] == kNone) {
        fSlots[slot] = static_cast<uint32_t>(fNames.size());
        fNames.push_back(name);
    }
    return fSlots[slot];
}

uint32_t TNameIndex::find(std::string_view name) const {
    return fSlots.empty() ? kNone : fSlots[slotOf(name)];
}

TCheckReport::TCheckReport(THostFs& host, const std::vector<std::string>& ignore,
                           TArchives* archives, char tagChar, size_t indent)
    : fHost(host), fArchives(archives), fTagChar(tagChar), fIndent(indent) {
    for (const std::string& value : ignore) addPatterns(value, &fIgnore);
}

bool TCheckReport::matches(std::string_view pattern, std::string_view name) {
    // Greedy matching that goes back to the latest '*' on a mismatch: at most pattern times
    // name steps, whatever the pattern.
    size_t p = 0;
    size_t n = 0;
    // The position of the latest '*' in the pattern; starName is the end of the run of name bytes
    // that this '*' covers so far.
    size_t star = std::string_view::npos;
    size_t starName = 0;
    while (n < name.size()) {
        // Tested before the plain comparison, so that a '*' in the name does not use up the '*' of
        // the pattern as an ordinary byte. The '*' covers nothing at first.
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            starName = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == '?' || upperAscii(pattern[p]) == upperAscii(name[n]))) {
            ++p;
            ++n;
        } else if (star != std::string_view::npos) {
            // The '*' covers one byte more and the pattern after it is tried afresh. With "*.bak"
            // and "OLD.BAK" this happens three times, until the '*' covers "OLD" and ".bak" fits
            // the rest.
            p = star + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // Stars left over match the empty rest, so "*" fits an empty name; any other byte left over
    // makes the match fail.
    return p == pattern.size();
}

void TCheckReport::addPatterns(std::string_view value, std::vector<std::string>* patterns) {
    while (true) {
        const size_t comma = value.find(',');
        // For the last pattern comma is npos, and substr then takes all that is left.
        std::string_view pattern = value.substr(0, comma);
        // Only blanks and tabs at the ends go; those inside a pattern remain part of it.
        while (!pattern.empty() && (pattern.front() == ' ' || pattern.front() == '\t')) {
            pattern.remove_prefix(1);
        }
        while (!pattern.empty() && (pattern.back() == ' ' || pattern.back() == '\t')) {
            pattern.remove_suffix(1);
        }
        if (!pattern.empty()) patterns->emplace_back(pattern);
        if (comma == std::string_view::npos) break;
        value.remove_prefix(comma + 1);
    }
}

bool TCheckReport::ignored(std::string_view name) const {
    return std::any_of(fIgnore.begin(), fIgnore.end(),
                       [name](const std::string& pattern) { return matches(pattern, name); });
}

void TCheckReport::expect(const std::string& boardFolder) {
    std::string host;
    const bool found = fHost.areaFolder(boardFolder, &host);
    // A folder not on disk is known by its board path.
    std::string key(1, found ? '/' : '?');
    // The first character keeps host paths and board paths apart, so that a folder not on disk
    // cannot share a record with a found one of the same spelling. Without the separators at the
    // end, "/files" and "/files/" give one key.
    key.append(found ? withoutSeparator(host) : boardFolder);
    // The size before the push is the index the new folder will get. For a known key emplace
    // changes nothing and gives the index of the earlier folder.
    auto [at, fresh] = fFolderOf.emplace(key, fFolders.size());
    if (fresh) {
        TFolder folder;
        folder.found = found;
        if (found) {
            folder.shown = withoutSeparator(host);
            if (folder.shown != "/") folder.shown.push_back('/');
        } else {
            folder.shown = boardFolder;
        }
        fFolders.push_back(std::move(folder));
    }
    // Raised for each announcement, as check lowers it once per area. The position in fAreaFolders
    // is the index that check takes, which is why the calls must come in list order.
    ++fFolders[at->second].pending;
    fAreaFolders.push_back(at->second);
    ++fAreas;
}

// The files of the folder, from the listing that the lookups of the catalogue's files read.
void TCheckReport::takeFiles(TFolder& folder, const TAreaFolder& areaFolder) {
    // Set first, so that the listing is asked for once per folder even when it cannot be had. The
    // index then stays empty and lookups in it give kNone.
    folder.listed = true;
    if (!folder.found || !areaFolder.files(&folder.files)) return;
    // The index holds views into folder.files, which must therefore not change until settle drops
    // the index. Names are added in listing order, so the number of a name is also its position in
    // files and in named, provided the listing holds no name twice.
    folder.index = TNameIndex(folder.files.size());
    folder.named.assign(folder.files.size(), false);
    for (size_t i = 0; i < folder.files.size(); ++i) {
        const std::string_view name = folder.files[i];
        folder.index.add(name);
        if (TOutputFile::isTemporaryName(name) || name == TOutputFile::kLockName) {
            folder.named[i] = true;
        }
    }
}

void TCheckReport::leaveOut(TFolder& folder, std::string_view name) {
    // A name that the listing lacks is passed over. A mark in named only means that the file is
    // not to be told as unlisted, whether a catalogue names it or it is left out for another
    // reason.
    const uint32_t at = folder.index.find(name);
    if (at != TNameIndex::kNone) folder.named[at] = true;
}

// The catalogue `name` as the lookups find it: the exact name, else the first in byte order
// that equals it without regard to letter case.
void TCheckReport::leaveOutCatalogue(TFolder& folder, std::string_view name) {
    uint32_t at = folder.index.find(name);
    if (at == TNameIndex::kNone) {
        // The whole listing is searched only when the exact name is not there. Of "Files.bbs" and
        // "FILES.BBS", the second wins for "files.bbs", capitals coming first in byte order. The
        // test for kNone comes before `at` is used as an index.
        for (uint32_t i = 0; i < folder.files.size(); ++i) {
            if (equalNoCase(folder.files[i], name) &&
                (at == TNameIndex::kNone || folder.files[i] < folder.files[at])) {
                at = i;
            }
        }
    }
    if (at != TNameIndex::kNone) folder.named[at] = true;
}

void TCheckReport::add(TFolder& folder, TKind kind, std::string_view name,
                       const std::string& area) {
    folder.findings.push_back({kind, std::string(name), area, false, {}, {}});
    ++fCounts[static_cast<size_t>(kind)];
}

void TCheckReport::addUnread(TFolder& folder, const TArchiveContents& contents,
                             std::string_view name, const std::string& area) {
    if (contents.stopped) {
        add(folder, TKind::STOPPED, name, area);
    } else if (contents.skipped) {
        add(folder, TKind::UNREAD, name, area);
    }
    if (contents.damaged) {
        add(folder, TKind::DAMAGED, name, area);
        // The library's reason is UTF-8 text; the report is in code page 437.
        folder.findings.back().detail = "  (" + TFormattedOutput::utf8ToCp437(contents.damage) +
                                        "; " + std::to_string(contents.count) +
                                        (contents.count == 1 ? " member" : " members") + " read)";
    }
}

void TCheckReport::check(size_t index, const TArea& area, const TFileList& files,
                         const TAreaFolder& areaFolder,
                         const std::vector<const TArchiveContents*>* lookedInto) {
    // An index that was not announced has no folder record, so the call does nothing.
    if (index >= fAreaFolders.size()) return;
    TFolder& folder = fFolders[fAreaFolders[index]];
    if (!folder.listed) takeFiles(folder, areaFolder);
    std::string remark;
    // The check goes on without a catalogue, since the area must still lower the pending count of
    // its folder.
    if (files.readResult() != THostFs::TRead::OK) remark = " (no catalogue)";
    folder.areas.push_back(area.fName + remark);

    // The catalogue itself is no unlisted file when it lies in the folder; a catalogue that
    // two areas of the folder share is checked once.
    const std::string list = fHost.toHostPath(area.fList);
    std::string catalogue = upperCase(list);
    const bool checked = std::find(folder.catalogues.begin(), folder.catalogues.end(), catalogue) !=
                         folder.catalogues.end();
    std::string path = upperCase(fHost.toHostPath(area.fPath));
    // The '/' at the end keeps "/FILES" from matching the start of "/FILES2/LIST". With "/B/", the
    // catalogue "/B/FILES.BBS" lies in the folder, while "/B/X/FILES.BBS" has a further '/' and
    // does not.
    if (!path.empty() && path.back() != '/') path.push_back('/');
    if (catalogue.size() > path.size() && catalogue.compare(0, path.size(), path) == 0 &&
        catalogue.find('/', path.size()) == std::string::npos) {
        // The name is cut from the path as spelled, not from its upper case copy, so that the
        // exact name can be found first. Folding ASCII letters keeps the length, so the same
        // offset serves for both.
        leaveOutCatalogue(folder, std::string_view(list).substr(path.size()));
    }
    if (!checked) folder.catalogues.push_back(std::move(catalogue));

    // A line names the file it found, or else its name folded to upper case: two lines with
    // the same key name one file. The second is told as twice, any later one not at all.
    const size_t count = checked ? 0 : static_cast<size_t>(files.getCount());
    TNameIndex found(count);
    TNameIndex notFound;
    // A deque leaves its strings in place when it grows at the end, and notFound keeps views of
    // them; in a vector they could move.
    std::deque<std::string> folded;  // the keys of the names not found
    std::vector<uint8_t> foundSeen;  // per key: the lines met with it, counted up to 3
    std::vector<uint8_t> notFoundSeen;
    foundSeen.reserve(count);
    // The views of diskName are kept in `found`, so they have to stay valid until the walk ends.
    files.forEachFile([&](std::string_view name, std::string_view diskName, bool isFound) {
        if (isFound) {
            // Done for a shared catalogue checked before as well; only its findings and counts are
            // left out the second time.
            leaveOut(folder, diskName);
            if (!checked && diskName != name) ++fLetterCase;
        }
        if (checked) return;
        std::vector<uint8_t>& seen = isFound ? foundSeen : notFoundSeen;
        const uint32_t key =
            isFound ? found.add(diskName) : notFound.add(folded.emplace_back(upperCase(name)));
        // Numbers are given without gaps, so a key met for the first time equals the size of the
        // vector.
        if (key == seen.size()) seen.push_back(0);
        // Stopping at 3 keeps the byte from wrapping round and reaching 2 again. A name listed
        // five times counts 1, 2, 3, 3, 3 and is told as twice once.
        if (seen[key] < 3) ++seen[key];
        // A line gives at most one finding here. A repeated name is told as twice even when it is
        // unsafe or not found, as its first line has told that already, and an unsafe name is
        // refused rather than missing.
        if (seen[key] == 2) {
            add(folder, TKind::TWICE, name, area.fName);
        } else if (seen[key] == 1 && !isSafeFileName(name)) {
            add(folder, TKind::REFUSED, name, area.fName);
        } else if (seen[key] == 1 && !isFound) {
            add(folder, TKind::MISSING, name, area.fName);
        }
    });
    if (lookedInto != nullptr && !checked) {
        // Both lists go by the position of the entry, and the shorter one ends the walk. Null
        // marks an entry with no contents to tell of.
        for (size_t at = 0; at < lookedInto->size() && at < files.size(); ++at) {
            if ((*lookedInto)[at] != nullptr) {
                addUnread(folder, *(*lookedInto)[at], files.entry(at).diskName(), area.fName);
            }
        }
    }
    // Each announced index is to be checked once only: the count is unsigned and would wrap below
    // zero. The folder is handed on so that settle can look into its unlisted files.
    if (--folder.pending == 0) settle(folder, &areaFolder);
}

// Every area of the folder is checked: what no catalogue named is unlisted.
void TCheckReport::settle(TFolder& folder, const TAreaFolder* areaFolder) {
    std::vector<std::string_view> unlisted;
    for (size_t i = 0; i < folder.files.size(); ++i) {
        if (!folder.named[i] && !ignored(folder.files[i])) unlisted.push_back(folder.files[i]);
    }
    std::sort(unlisted.begin(), unlisted.end());
    const size_t first = folder.findings.size();
    for (const std::string_view name : unlisted) {
        add(folder, TKind::UNLISTED, name, std::string());
        if (fArchives == nullptr || areaFolder == nullptr) continue;
        const TArchiveContents* contents = fArchives->contents(*areaFolder, name);
        folder.findings.back().noArchive =
            contents == nullptr || (!contents->archive && !contents->skipped);
        if (contents == nullptr) continue;
        if (contents->archive && !contents->diz.empty()) {
            const std::vector<std::string> lines = TDizText::shape(contents->diz);
            if (!lines.empty()) {
                folder.findings.back().lines =
                    TDizText::catalogueLines(upperCase(name), lines, fTagChar, fIndent);
            }
        }
        addUnread(folder, *contents, name, std::string());
    }
    // The archives first, the files no archive after them; each group stays in byte order.
    std::stable_partition(folder.findings.begin() + static_cast<std::ptrdiff_t>(first),
                          folder.findings.end(),
                          [](const TFinding& finding) { return !finding.noArchive; });
    folder.index = TNameIndex();
    std::vector<std::string>().swap(folder.files);
    std::vector<bool>().swap(folder.named);
}

void TCheckReport::write(std::ostream& out, std::string_view bbsName, std::string_view timeString,
                         bool utf8) {
    // A folder whose areas were not all checked (one left out for want of memory) is settled
    // with what was checked.
    for (TFolder& folder : fFolders) {
        if (folder.pending > 0 && folder.listed) settle(folder, nullptr);
        folder.pending = 0;
    }
    // The report is code page 437 like the catalogues it is pasted into, or UTF-8 to be read
    // in a terminal; it goes out folder by folder.
    std::string text;
    const auto flush = [&] {
        if (utf8) {
            std::string converted;
            converted.reserve(text.size());
            for (const char c : text)
                converted += TFormattedOutput::cp437ToUtf8(static_cast<unsigned char>(c));
            out.write(converted.data(), static_cast<std::streamsize>(converted.size()));
        } else {
            out.write(text.data(), static_cast<std::streamsize>(text.size()));
        }
        text.clear();
    };
    const auto put = [&text](std::string_view line) { text.append(line).append(kEol); };
    std::string line;
    line.assign("Check of the catalogues of ");
    appendShown(line, bbsName);
    if (!timeString.empty()) line.append(" at ").append(timeString);
    put(line);
    size_t withFindings = 0;
    for (const TFolder& folder : fFolders) {
        if (folder.findings.empty() && folder.found) continue;
        if (folder.areas.empty()) continue;
        ++withFindings;
        // Names and paths from the board show their control bytes as ^G (see appendShown).
        line.clear();
        appendShown(line, folder.shown);
        line.append(folder.found ? " :" : " : not found,");
        for (size_t i = 0; i < folder.areas.size(); ++i) {
            line.append(i == 0 ? " " : ", ");
            appendShown(line, folder.areas[i]);
        }
        put("");
        put(line);
        writeFindings(folder, put);
        flush();
    }
    put("");
    put("Summary : " + std::to_string(fAreas) + (fAreas == 1 ? " area" : " areas") + " in " +
        std::to_string(fFolders.size()) + (fFolders.size() == 1 ? " folder" : " folders") + ", " +
        std::to_string(withFindings) + " with findings");
    for (size_t kind = 0; kind < fCounts.size(); ++kind) {
        if (kind >= static_cast<size_t>(TKind::STOPPED) && fCounts[kind] == 0) continue;
        line.assign("  ").append(kindText(kind));
        line.resize(2 + kKindWidth, ' ');
        const std::string number = std::to_string(fCounts[kind]);
        line.append(number.size() < 8 ? 8 - number.size() : 0, ' ').append(number);
        put(line);
    }
    put("Names that differ from the disk in letter case only (no finding): " +
        std::to_string(fLetterCase));
    flush();
}

// The findings of a folder: the catalogue findings and the unlisted archives, the unlisted files
// that are no archive, the damaged archives, each group under its heading, and last the
// catalogue lines of the unlisted archives, one block to append to the area's catalogue.
template <class Put>
void TCheckReport::writeFindings(const TFolder& folder, Put&& put) const {
    const bool several = folder.areas.size() > 1;
    std::vector<const TFinding*> ordered;
    for (const TFinding& finding : folder.findings) {
        if (finding.kind != TKind::DAMAGED) ordered.push_back(&finding);
    }
    for (const TFinding& finding : folder.findings) {
        if (finding.kind == TKind::DAMAGED) ordered.push_back(&finding);
    }
    bool noArchiveHeading = false;
    bool damagedHeading = false;
    std::string line;
    for (const TFinding* const at : ordered) {
        const TFinding& finding = *at;
        if (finding.kind == TKind::DAMAGED && !damagedHeading) {
            put("Damaged archives:");
            damagedHeading = true;
        } else if (finding.noArchive && !noArchiveHeading && !damagedHeading) {
            put("Unlisted files that are no archive KAP can read:");
            noArchiveHeading = true;
        }
        line.assign(kindText(static_cast<size_t>(finding.kind)));
        line.resize(kKindWidth, ' ');
        appendShown(line, finding.name);
        if (several && !finding.area.empty()) {
            line.append("  (");
            appendShown(line, finding.area);
            line.append(")");
        }
        if (finding.kind == TKind::STOPPED) {
            line.append(
                "  (unpacking reached its limit; the members after that point "
                "are not listed)");
        } else if (finding.kind == TKind::UNREAD) {
            line.append("  (the archives of its area unpacked ")
                .append(std::to_string(TArchiveReader::kMaxAreaUnpacked >> 20))
                .append(" MiB; not looked into)");
        } else if (finding.kind == TKind::DAMAGED) {
            appendShown(line, finding.detail);
        }
        put(line);
    }
    bool linesHeading = false;
    for (const TFinding& finding : folder.findings) {
        if (finding.lines.empty()) continue;
        if (!linesHeading) {
            line.assign("Catalogue lines of the unlisted archives, for ");
            appendShown(line, folder.areas.front().substr(0, folder.areas.front().find(' ')));
            line.push_back(':');
            put(line);
            linesHeading = true;
        }
        for (const std::string_view catalogueLine : finding.lines) {
            // Ready to paste: a tab stays a tab, as the catalogue reader takes it.
            line.clear();
            size_t start = 0;
            for (size_t tab = catalogueLine.find('\t'); tab != std::string_view::npos;
                 start = tab + 1, tab = catalogueLine.find('\t', start)) {
                appendShown(line, catalogueLine.substr(start, tab - start));
                line.push_back('\t');
            }
            appendShown(line, catalogueLine.substr(start));
            put(line);
        }
    }
}
