/*
 * Turns records of archives into lines of text and back, and tracks which of them a run has looked
 * up. `parse` fills fRecords and fOrder from a cache file, while `store` puts what was newly read
 * into fNew. Lookups through `find` and `store` end in `see`, which lists a record in fSeen once;
 * `text` writes that list and `unchanged` compares it with fOrder. A `parse` that succeeds empties
 * fNew and fSeen, so it belongs before the first lookup.
 */
#include "files/TArchiveCache.h"

#include <algorithm>
#include <charconv>

#include "platform/TText.h"

namespace {

constexpr std::string_view kEolText = "\r\n";

// CR and LF come out as %0D and %0A, so a name cannot end its line early and `parse` may split at
// CR LF. '%' becomes %25, or `unescape` would take it for the start of a code. Bytes from 0x80 up
// pass as they are, hence the unsigned comparison.
void appendEscaped(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == '%' || byte == 0x7F) {
            out.push_back('%');
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 0xF]);
        } else {
            out.push_back(c);
        }
    }
}

// Takes capitals only, as `appendEscaped` writes them: 'B' gives 11, 'b' gives -1.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// On false `out` may hold the part decoded so far, so the caller must drop it.
bool unescape(std::string_view text, std::string* out) {
    out->clear();
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F) return false;
        if (text[i] != '%') {
            out->push_back(text[i]);
            continue;
        }
        // With "%2" at the end only 2 characters are left, and text[i + 2] would lie past the
        // view.
        if (text.size() - i < 3) return false;
        const int high = hexValue(text[i + 1]);
        const int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0) return false;
        out->push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return true;
}

// Reads the next word of `line` (up to a blank) as a number; false when it is none.
template <class T>
bool takeNumber(std::string_view& line, T* value) {
    const size_t blank = line.find(' ');
    const std::string_view word = line.substr(0, blank);
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), *value);
    // from_chars stops at the first character that does not fit, so "12x" fails on `end`; a number
    // too large for T comes back as an error. `line` is then left as it was.
    if (error != std::errc() || end != word.data() + word.size() || word.empty()) return false;
    // One blank goes with the word, no more: after "0 -1 " nothing is left, which is how an empty
    // member name is read.
    line.remove_prefix(blank == std::string_view::npos ? line.size() : blank + 1);
    return true;
}

bool takeKey(std::string_view& line, TArchiveKey* key) {
    if (!takeNumber(line, &key->device) || !takeNumber(line, &key->inode) ||
        !takeNumber(line, &key->size) || !takeNumber(line, &key->mtime)) {
        return false;
    }
    const size_t dot = line.find('.');
    if (dot == std::string_view::npos) return false;
    // Of "500.600 3 0" the seconds are "500", with no second word allowed before the dot; the part
    // after it is read from `line`, which leaves "3 0" to the caller.
    std::string_view seconds = line.substr(0, dot);
    line.remove_prefix(dot + 1);
    return takeNumber(seconds, &key->ctime) && seconds.empty() && takeNumber(line, &key->ctimeNsec);
}

void appendKey(std::string& out, const TArchiveKey& key) {
    out.append(std::to_string(key.device)).push_back(' ');
    out.append(std::to_string(key.inode)).push_back(' ');
    out.append(std::to_string(key.size)).push_back(' ');
    out.append(std::to_string(key.mtime)).push_back(' ');
    out.append(std::to_string(key.ctime)).push_back('.');
    out.append(std::to_string(key.ctimeNsec));
}

// Both `text` and `parse` use this line, so a file written with another `keep` is refused by its
// first line.
std::string formatLine(size_t keep) {
    return std::string(TArchiveCache::kFormat) + " entries=" + std::to_string(keep);
}

}  // namespace

size_t TArchiveCache::THash::operator()(const TArchiveKey& key) const {
    uint64_t hash = 1469598103934665603ULL;
    for (const uint64_t part :
         {key.device, key.inode, key.size, static_cast<uint64_t>(key.mtime),
          static_cast<uint64_t>(key.ctime), static_cast<uint64_t>(key.ctimeNsec)}) {
        hash = (hash ^ part) * 1099511628211ULL;
        // The multiplication carries a change only towards higher bits; this folds them back into
        // the lower ones.
        hash ^= hash >> 29;
    }
    return static_cast<size_t>(hash);
}

bool TArchiveCache::parse(std::string_view text) {
    // Gathered in locals and moved into the fields only after the last line has parsed, so a
    // refused text leaves the records held before as they were.
    std::unordered_map<TArchiveKey, TRecord, THash> records;
    std::vector<TArchiveKey> order;
    // Points into `records`; an unordered_map does not move its elements when it grows, so this
    // holds while further lines are added.
    TRecord* current = nullptr;
    bool first = true;
    std::string field;
    while (!text.empty()) {
        const size_t eol = text.find(kEolText);
        if (eol == std::string_view::npos) return false;  // every line ends in CR LF
        std::string_view line = text.substr(0, eol);
        text.remove_prefix(eol + kEolText.size());
        if (first) {
            if (line != formatLine(fKeep)) return false;
            first = false;
            continue;
        }
        if (line.size() < 2 || line[1] != ' ') return false;
        const char kind = line[0];
        line.remove_prefix(2);
        if (kind == 'A' || kind == 'N') {
            TArchiveKey key;
            TRecord record;
            record.contents.archive = kind == 'A';
            if (!takeKey(line, &key)) return false;
            if (record.contents.archive) {
                // from_chars has no overload for bool, so the flags are read as int and held to 0
                // or 1.
                int truncated = 0;
                int stopped = 0;
                int damaged = 0;
                if (!takeNumber(line, &record.contents.count) || !takeNumber(line, &truncated) ||
                    truncated < 0 || truncated > 1 || !takeNumber(line, &stopped) || stopped < 0 ||
                    stopped > 1 || !takeNumber(line, &record.contents.unpacked) ||
                    record.contents.unpacked > TArchiveReader::kMaxUnpacked ||
                    !takeNumber(line, &damaged) || damaged < 0 || damaged > 1) {
                    return false;
                }
                // The count comes from the file and may exceed the members kept, so the
                // reservation is capped by fKeep: a huge count would otherwise ask for as much
                // memory.
                record.contents.members.reserve(static_cast<size_t>(
                    std::min<uint64_t>(record.contents.count, fKeep)));
                record.contents.truncated = truncated == 1;
                record.contents.stopped = stopped == 1;
                record.contents.damaged = damaged == 1;
            }
            if (!line.empty()) return false;
            // Must come before records[key] creates the entry, or no key would ever look new.
            if (records.count(key) == 0) order.push_back(key);
            current = &(records[key] = std::move(record));
        } else if (kind == 'M' && current != nullptr && current->contents.archive &&
                   current->contents.members.size() < fKeep) {
            // The name is all that follows the second number, blanks included: "5 946684800 A B"
            // gives "A B".
            TArchiveMember member;
            if (!takeNumber(line, &member.size) || !takeNumber(line, &member.time) ||
                !unescape(line, &member.name)) {
                return false;
            }
            current->contents.members.push_back(std::move(member));
        } else if (kind == 'E' && current != nullptr && current->contents.damaged &&
                   current->contents.damage.empty()) {
            // An empty text is refused because an empty `damage` is how the branch knows that no E
            // line has come yet for this record.
            if (!unescape(line, &current->contents.damage) || current->contents.damage.empty() ||
                current->contents.damage.size() > TArchiveReader::kMaxDamageText) {
                return false;
            }
        } else if (kind == 'D' && current != nullptr && current->contents.archive &&
                   current->contents.diz.empty()) {
            if (!unescape(line, &current->contents.diz) || current->contents.diz.empty() ||
                current->contents.diz.size() > TArchiveReader::kMaxDiz) {
                return false;
            }
        } else {
            return false;
        }
    }
    if (first) return false;
    fRecords = std::move(records);
    fOrder = std::move(order);
    fParsed = true;
    // fSeen points into the maps replaced and emptied here, so it has to be emptied with them.
    fNew.clear();
    fSeen.clear();
    return true;
}

bool TArchiveCache::unchanged() const {
    // Without fParsed, a cache that took no file and saw nothing would compare two empty lists and
    // call itself unchanged.
    if (!fParsed || !fNew.empty() || fSeen.size() != fOrder.size()) return false;
    for (size_t i = 0; i < fSeen.size(); ++i) {
        if (!(fSeen[i]->first == fOrder[i])) return false;
    }
    return true;
}

// A second lookup finds `seen` set, so the record keeps its first place in the output.
const TArchiveContents* TArchiveCache::see(TMap::value_type& record) {
    if (!record.second.seen) {
        record.second.seen = true;
        fSeen.push_back(&record);
    }
    return &record.second.contents;
}

const TArchiveContents* TArchiveCache::previous(const TArchiveKey& key) const {
    const auto found = fRecords.find(key);
    return found == fRecords.end() ? nullptr : &found->second.contents;
}

const TArchiveContents* TArchiveCache::find(const TArchiveKey& key) {
    if (const auto found = fNew.find(key); found != fNew.end()) return see(*found);
    const auto found = fRecords.find(key);
    if (found == fRecords.end()) return nullptr;
    return see(*found);
}

const TArchiveContents* TArchiveCache::store(const TArchiveKey& key, TArchiveContents contents) {
    if (const auto known = fNew.find(key); known != fNew.end()) return see(*known);
    // Only the members are cut; `count` stays, so an A line may tell 3 with two M lines below it.
    if (contents.members.size() > fKeep) contents.members.resize(fKeep);
    // `parse` refuses M and D lines after an N line, so a file that is no archive must carry
    // nothing else.
    if (!contents.archive) contents = TArchiveContents();
    auto& record = *fNew.try_emplace(key).first;
    record.second.contents = std::move(contents);
    return see(record);
}

std::string TArchiveCache::text() const {
    std::string out = formatLine(fKeep);
    out.append(kEolText);
    for (const TMap::value_type* record : fSeen) {
        const TArchiveKey* key = &record->first;
        const TArchiveContents& contents = record->second.contents;
        out.push_back(contents.archive ? 'A' : 'N');
        out.push_back(' ');
        appendKey(out, *key);
        if (contents.archive) {
            out.append(" ").append(std::to_string(contents.count));
            out.append(contents.truncated ? " 1" : " 0");
            out.append(contents.stopped ? " 1 " : " 0 ").append(std::to_string(contents.unpacked));
            out.append(contents.damaged ? " 1" : " 0");
        }
        out.append(kEolText);
        for (const TArchiveMember& member : contents.members) {
            out.append("M ").append(std::to_string(member.size)).push_back(' ');
            out.append(std::to_string(member.time)).push_back(' ');
            appendEscaped(out, member.name);
            out.append(kEolText);
        }
        if (!contents.diz.empty()) {
            out.append("D ");
            appendEscaped(out, contents.diz);
            out.append(kEolText);
        }
        // `parse` refuses an empty E line, so damage without a text is told by the flag of the A
        // line alone.
        if (contents.damaged && !contents.damage.empty()) {
            out.append("E ");
            appendEscaped(out, contents.damage);
            out.append(kEolText);
        }
    }
    return out;
}
