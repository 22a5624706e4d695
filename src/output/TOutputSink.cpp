/*
 * Keeps export texts and the folder link, so that repeated requests reuse them.
 */
#include "output/TOutputSink.h"

#include "files/TFileEntry.h"

const TExportEntry& TExportTexts::at(size_t index, const TFileEntry& entry) {
    if (index < fValid) return fKept[index];
    // Texts are kept only when first asked for in order; others share fScratch, which the next
    // such call overwrites.
    if (index == fValid && index < kKept) {
        if (fKept.size() == index) fKept.emplace_back();
        fKept[index].set(entry);
        ++fValid;
        return fKept[index];
    }
    fScratch.set(entry);
    return fScratch;
}

const std::string& TAreaInput::folderLink() const {
    if (!fLinkMade) {
        fLink = makeFolderLink ? makeFolderLink() : std::string();
        fLinkMade = true;
    }
    return fLink;
}
