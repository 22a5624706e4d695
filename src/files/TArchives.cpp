#include "files/TArchives.h"

#include <algorithm>
#include <unordered_map>

#include "files/TDizText.h"
#include "files/TFileList.h"
#include "platform/TAreaFolder.h"

namespace {

// The record of a file not looked into: its area's archives had unpacked their limit.
const TArchiveContents* skipped() {
    static const TArchiveContents contents = [] {
        TArchiveContents made;
        made.skipped = true;
        return made;
    }();
    return &contents;
}

// What the file `diskName` of `folder` holds: a record of `known`, else read now into `read`
// (counted in `*readCount`); null when it cannot be opened. `key` is what its status told when
// it was looked up (null: asked now), and receives the identity of the file the answer is for.
// What it unpacked counts against `*unpacked`, the area's.
template <class Known>
const TArchiveContents* lookUp(Known&& known, size_t keep, const TAreaFolder& folder,
                               std::string_view diskName, const TArchiveKey* key,
                               uint64_t* unpacked, std::unique_ptr<TArchiveContents>* read,
                               TArchiveKey* found, uint64_t* readCount) {
    const auto counted = [unpacked](const TArchiveContents* record) {
        *unpacked += std::min(record->unpacked, TArchiveReader::kMaxAreaUnpacked - *unpacked);
        return record;
    };
    if (key != nullptr) {
        *found = *key;
        if (const TArchiveContents* record = known(*key)) return counted(record);
    } else {
        TFileStatus status;
        if (folder.fileStatusNoLink(diskName, &status)) {
            *found = status;
            if (const TArchiveContents* record = known(*found)) return counted(record);
        }
    }
    if (*unpacked >= TArchiveReader::kMaxAreaUnpacked) return skipped();
    TFileStatus status;
    const TFd file = folder.openFile(diskName, &status);
    if (!file) return nullptr;
    // What was opened is what counts: a file swapped in since it was looked up is read as
    // itself.
    *found = status;  // the file's identity
    if (const TArchiveContents* record = known(*found)) return counted(record);
    *read = std::make_unique<TArchiveContents>();
    TArchiveReader::read(file, keep, TArchiveReader::kMaxAreaUnpacked - *unpacked, read->get());
    ++*readCount;
    return counted(read->get());
}

}  // namespace

void TArchives::lookInto(const TArchiveCache& cache, const TAreaFolder& folder, bool contents,
                         bool diz, TFileList* files, TAreaArchives* out) {
    *out = TAreaArchives();
    // A file listed twice is read once.
    std::unordered_map<TArchiveKey, const TArchiveContents*, TArchiveCache::THash> readNow;
    const auto known = [&](const TArchiveKey& key) -> const TArchiveContents* {
        if (const TArchiveContents* record = cache.previous(key)) return record;
        const auto found = readNow.find(key);
        return found == readNow.end() ? nullptr : found->second;
    };
    for (size_t at = 0; at < files->size(); ++at) {
        TArchiveKey key;
        if (!files->archiveKey(at, &key)) continue;
        const TFileEntry entry = files->entry(at);
        const bool wantDiz = diz && entry.desc().empty();
        if (!contents && !wantDiz) continue;
        TAreaArchives::TFound found;
        found.at = at;
        const TArchiveContents* record =
            lookUp(known, cache.keep(), folder, entry.diskName(), &key, &out->unpacked, &found.read,
                   &found.key, &out->read);
        if (found.read) {
            readNow.emplace(found.key, found.read.get());
        } else {
            found.known = record;
        }
        out->found.push_back(std::move(found));
        if (record == nullptr || !record->archive) continue;
        if (wantDiz && !record->diz.empty()) {
            const std::vector<std::string> lines = TDizText::shape(record->diz);
            if (!lines.empty()) files->setDescription(at, TDizText::joined(lines));
        }
    }
}

void TAreaArchives::view(size_t entries, bool contents,
                         std::vector<const TArchiveContents*>* archives,
                         std::vector<const TArchiveContents*>* looked) const {
    archives->assign(contents ? entries : 0, nullptr);
    looked->assign(entries, nullptr);
    for (const TFound& item : found) {
        const TArchiveContents* record = item.read ? item.read.get() : item.known;
        if (item.at >= entries) continue;
        (*looked)[item.at] = record;
        if (contents && record != nullptr && record->archive) (*archives)[item.at] = record;
    }
}

void TArchives::take(TAreaArchives& area, size_t entries, bool contents,
                     std::vector<const TArchiveContents*>* archives,
                     std::vector<const TArchiveContents*>* looked) {
    // Each record found becomes the cache's record of this run; then the area shows them as
    // its reader saw them.
    for (TAreaArchives::TFound& found : area.found) {
        if (found.read) {
            found.known = fCache.store(found.key, std::move(*found.read));
            found.read.reset();
        } else if (found.known != nullptr && found.known != skipped()) {
            found.known = fCache.find(found.key);
        }
    }
    area.view(entries, contents, archives, looked);
    fAreaUnpacked = area.unpacked;
    fRead += area.read;
}

const TArchiveContents* TArchives::contents(const TAreaFolder& folder, std::string_view diskName) {
    std::unique_ptr<TArchiveContents> read;
    TArchiveKey key;
    const TArchiveContents* record =
        lookUp([this](const TArchiveKey& k) { return fCache.find(k); }, fCache.keep(), folder,
               diskName, nullptr, &fAreaUnpacked, &read, &key, &fRead);
    if (read) return fCache.store(key, std::move(*read));
    return record;
}
