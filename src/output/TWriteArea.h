// Writes one area's section into the lists: the whole section into the all-files list and,
// when the area has new files, the section of only those into the new-files list. The same
// class writes an area's HTML page (style STYLE_HTML, no new-files stream).
//
// A section is the template's header lines, one empty line, a line group per catalogue
// entry and the trailer lines; header and trailer see the totals of the list they go into.
#pragma once

#include <ctime>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "areas/TArea.h"
#include "files/TFileList.h"
#include "output/TFileWriter.h"
#include "output/TFormattedOutput.h"

class TWriteArea {
  public:
    enum Style { STYLE_TEXT = 0, STYLE_HTML = 1 };

    // The streams and the template are not owned. A new-files stream that is null or not
    // in a good state now gets nothing. The marker is the first character of `fileMark`.
    // Each section starts from no file values (a page already when the writer is made, for
    // its fingerprint), so that nothing in it comes from the section written before it.
    TWriteArea(std::ostream& fall, std::ostream* fnew, const std::string& fileMark, bool inKBytes,
               long wordBreak, Style style, TFormattedOutput& format);
    ~TWriteArea();
    TWriteArea(const TWriteArea&) = delete;
    TWriteArea& operator=(const TWriteArea&) = delete;

    std::ostream& allfilesFile() { return *fAllfilesFile; }
    std::ostream* newfilesFile() { return fNewfilesFile; }

    // Writes the area's section(s); nothing with an empty template. VERSATILE is the
    // area's path (for a page: the path as mapped for links).
    // `archives`, when not null, holds per entry in list order what the file holds when it is
    // an archive (pages only).
    void writeArea(const TArea& area, const TFileList& fileList,
                   const std::vector<const TArchiveContents*>* archives = nullptr);

    // A fingerprint of what writeArea would write into the all-files stream now: equal
    // fingerprints give equal bytes, whatever the run's date and time (the creation date is
    // left out). Costs a pass over the entries, no rendering.
    uint64_t fingerprint(const TArea& area, const TFileList& fileList,
                         const std::vector<const TArchiveContents*>* archives = nullptr) const;

  private:
    void clearFileValues();
    void setTotals(int64_t count, uint64_t size, const TFileEntry* latest);
    void writeHeader(std::ostream& f, const TArea& area, int64_t count, uint64_t size,
                     const TFileEntry* latest);
    void writeFooter(std::ostream& f, int64_t count, uint64_t size, const TFileEntry* latest);

    Style fStyle;
    char fMarker;
    std::ostream* fAllfilesFile;
    std::ostream* fNewfilesFile;
    bool fInKBytes;
    TFormattedOutput* fFormat;
    std::unique_ptr<TFileWriter> fAllFileWriter;
    std::unique_ptr<TFileWriter> fNewFileWriter;
};
