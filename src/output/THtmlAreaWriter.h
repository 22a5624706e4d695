// One index page of the HTML tree: its head with the page's totals, one row per area or
// division below it, and its trailer when the page is finished. All index pages share one
// template; each page sets its own section values again before its trailer, because the
// pages of the divisions below it have replaced them meanwhile.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "output/TFormattedOutput.h"
#include "platform/TOutputFile.h"

class THtmlAreaWriter {
  public:
    // Opens the page `path`, a board path on `host` (see TOutputFile for `options`), and sets
    // SECTION_NAME to `division` and SECTION_DESC to `desc`. Writes nothing yet.
    // `crumbs` is the page's BREADCRUMBS value, `links` its OUTPUT_LINKS (markup).
    THtmlAreaWriter(THostFs& host, const std::string& path, const std::string& division,
                    const std::string& desc, TFormattedOutput& format,
                    const TOutputOptions& options = TOutputOptions(),
                    const std::string& crumbs = {}, const std::string& links = {});
    // A page that was not finished is dropped; the old page stays.
    ~THtmlAreaWriter();
    THtmlAreaWriter(const THtmlAreaWriter&) = delete;
    THtmlAreaWriter& operator=(const THtmlAreaWriter&) = delete;

    const std::string& division() const { return fDivision; }
    TOutputFile::OpenResult openResult() const { return fOpenResult; }
    const TOutputFile& file() const { return fOut; }
    // True while the page file could be created and written.
    bool usable() const { return fUsable && fOut.good(); }

    // Sets SECTION_SIZE (`size` kilobytes, with "K") and SECTION_COUNT, then writes the
    // header. Returns whether the page is usable; an unusable page gets nothing.
    bool open(uint64_t count, uint64_t size);
    // One row: the list lines for an entry with a link, the optional lines without one. The
    // link is the value of VERSATILE and FILE_LINK. `size` is in kilobytes already. The row
    // of a `division` carries ROW_MARK (kDivisionMark).
    void writeEntry(const std::string& name, const std::string& link, const std::string& desc,
                    uint64_t count, uint64_t size, bool division = false);
    // What marks a division's row: a folder glyph, and the word for screen readers.
    static constexpr std::string_view kDivisionMark =
        "<span class=\"folder\" role=\"img\" aria-label=\"folder\">&#128193;</span> ";
    // Writes the trailer with this page's own section values and finishes the file; FAILED
    // for a page that could not be opened.
    TOutputFile::Outcome finish();

    // The page file name of an area or division, without ".html": every character other
    // than ASCII letters, digits, '.', '_' and '-' becomes '_', a leading '.' gets '_' in
    // front, and an empty name gives "_". No page can land outside the HTML directory. A name
    // longer than kMaxPageName bytes is cut to kCutPageName and gets '-' and 8 lower-case hex
    // digits of a hash of the whole name, so that it stays a valid file name and the same from
    // run to run.
    static std::string pageName(std::string_view name);
    static constexpr size_t kMaxPageName = 200;
    static constexpr size_t kCutPageName = 191;

  private:
    void setSection();

    TOutputFile fOut;
    TOutputFile::OpenResult fOpenResult;
    bool fUsable = false;
    bool fOpened = false;
    std::string fDivision;
    std::string fDesc;
    std::string fCrumbs;
    std::string fLinks;
    uint64_t fCount = 0;
    uint64_t fSize = 0;
    TFormattedOutput* fFormat;
};
