/*
 * Answers what an archive holds at the least cost: first the cache by the identity the caller
 * knows, then, if the area has bytes left to unpack, the opened file itself. Both ways end in the
 * same count against the area. The pass over a file list uses this for each entry that has a key
 * and fills in missing descriptions.
 */
#include "files/TArchives.h"


#include <algorithm>

#include "files/TDizText.h"
#include "files/TFileList.h"
#include "platform/TAreaFolder.h"

const TArchiveContents* TArchives::counted(const TArchiveContents* known) {
    // Adds no more than what is left, so the sum stops at the limit and the unsigned subtractions
    // here and in contents() cannot wrap. With 10 bytes left, an archive that unpacked 25 adds 10.
    fAreaUnpacked += std::min(known->unpacked, TArchiveReader::kMaxAreaUnpacked - fAreaUnpacked);
    return known;
}

const TArchiveContents* TArchives::contents(const TAreaFolder& folder, std::string_view diskName,
                                            const TArchiveKey* key) {
    static const TArchiveContents skipped = [] {
        TArchiveContents contents;
        contents.skipped = true;
        return contents;
    }();
    if (key != nullptr) {
        if (const TArchiveContents* known = fCache.find(*key)) return counted(known);
    } else {
        TFileStatus status;
        if (folder.fileStatusNoLink(diskName, &status)) {
            if (const TArchiveContents* known = fCache.find(status)) return counted(known);
        }
    }
    // Reached only when the cache has no record, so known archives are still answered after the
    // limit is spent.
    if (fAreaUnpacked >= TArchiveReader::kMaxAreaUnpacked) return &skipped;
    TFileStatus status;
    const TFd file = folder.openFile(diskName, &status);
    if (!file) return nullptr;
    // What was opened is what counts: a file swapped in since it was looked up is read as
    // itself.
    const TArchiveKey opened = status;  // the file's identity
    if (const TArchiveContents* known = fCache.find(opened)) return counted(known);
    TArchiveContents read;
    TArchiveReader::read(file, fCache.keep(), TArchiveReader::kMaxAreaUnpacked - fAreaUnpacked,
                         &read);
    ++fRead;
    return counted(fCache.store(opened, std::move(read)));
}

void TArchives::lookInto(const TAreaFolder& folder, bool contents, bool diz, TFileList* files,
                         std::vector<const TArchiveContents*>* archives,
                         std::vector<const TArchiveContents*>* looked) {
    archives->assign(contents ? files->size() : 0, nullptr);
    looked->assign(files->size(), nullptr);
    for (size_t at = 0; at < files->size(); ++at) {
        TArchiveKey key;
        if (!files->archiveKey(at, &key)) continue;
        const TFileEntry entry = files->entry(at);
        // A description already in the list is never replaced.
        const bool wantDiz = diz && entry.desc().empty();
        if (!contents && !wantDiz) continue;
        // `this->` is needed because the parameter `contents` hides the method.
        const TArchiveContents* found = this->contents(folder, entry.diskName(), &key);
        (*looked)[at] = found;
        if (found == nullptr || !found->archive) continue;
        if (contents) (*archives)[at] = found;
        if (wantDiz && !found->diz.empty()) {
            const std::vector<std::string> lines = TDizText::shape(found->diz);
            // A description of nothing but blanks or control bytes shapes to no lines and leaves
            // the entry without one.
            if (!lines.empty()) files->setDescription(at, TDizText::joined(lines));
        }
    }
}
