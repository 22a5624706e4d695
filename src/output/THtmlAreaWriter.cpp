/*
 * Writes one index page through a shared template object: the constructor opens the file and sets
 * the section values, open() writes the top with the totals, writeEntry() adds rows, and finish()
 * writes the tail and commits. The steps that write ask usable() first, so a page that failed
 * takes no more output.
 */
#include "output/THtmlAreaWriter.h"

#include <algorithm>
#include <cstdint>

THtmlAreaWriter::THtmlAreaWriter(THostFs& host, const std::string& path,
                                 const std::string& division, const std::string& desc,
                                 TFormattedOutput& format, const TOutputOptions& options,
                                 const std::string& crumbs, const std::string& links)
    : fOut(host),
      fOpenResult(fOut.open(path, options)),
      fDivision(division),
      fDesc(desc),
      fCrumbs(crumbs),
      fLinks(links),
      fFormat(&format) {
    fUsable = fOpenResult == TOutputFile::OPENED;
    // fOpened is still false here, so this sets the four text values and leaves the totals to
    // open().
    setSection();
}

THtmlAreaWriter::~THtmlAreaWriter() = default;

// If writing has failed since the page was opened, the tail is skipped but commit() still runs and
// its result is returned. A second call gives FAILED, because the first clears fUsable.
TOutputFile::Outcome THtmlAreaWriter::finish() {
    if (!fUsable) return TOutputFile::FAILED;
    if (usable()) {
        setSection();
        fFormat->writeTail(fOut);
    }
    fUsable = false;
    return fOut.commit();
}

void THtmlAreaWriter::setSection() {
    fFormat->setParam(TFormattedOutput::SECTION_NAME, fDivision);
    fFormat->setParam(TFormattedOutput::SECTION_DESC, fDesc);
    fFormat->setRawParam(TFormattedOutput::BREADCRUMBS, fCrumbs);
    fFormat->setRawParam(TFormattedOutput::OUTPUT_LINKS, fLinks);
    if (fOpened) {
        fFormat->setParam(TFormattedOutput::SECTION_SIZE, fSize, true);
        fFormat->setParam(TFormattedOutput::SECTION_COUNT, fCount, false);
    }
}

bool THtmlAreaWriter::open(uint64_t count, uint64_t size) {
    if (!usable()) return false;
    fCount = count;
    fSize = size;
    fOpened = true;
    fFormat->setParam(TFormattedOutput::SECTION_SIZE, size, true);
    fFormat->setParam(TFormattedOutput::SECTION_COUNT, count, false);
    fFormat->writeTop(fOut);
    return true;
}

void THtmlAreaWriter::writeEntry(const std::string& name, const std::string& link,
                                 const std::string& desc, uint64_t count, uint64_t size,
                                 bool division) {
    if (!usable()) return;
    fFormat->setParam(TFormattedOutput::ENTRY_NAME, name);
    fFormat->setParam(TFormattedOutput::VERSATILE, link);
    fFormat->setParam(TFormattedOutput::FILE_LINK, link);
    fFormat->setParam(TFormattedOutput::ENTRY_DESC, desc);
    fFormat->setParam(TFormattedOutput::ENTRY_COUNT, count, false);
    fFormat->setParam(TFormattedOutput::ENTRY_SIZE, size, true);
    // Area rows set an empty value, or the mark of an earlier division's row would stay on them.
    fFormat->setRawParam(TFormattedOutput::ROW_MARK,
                         division ? std::string(kDivisionMark) : std::string());
    fFormat->writeLine(fOut, link.empty());
}

std::string THtmlAreaWriter::pageName(std::string_view name) {
    if (name.empty()) return "_";
    std::string page;
    page.reserve(std::min(name.size(), kMaxPageName) + 1);
    if (name.front() == '.') page.push_back('_');
    for (const char c : name) {
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                          (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
        page.push_back(keep ? c : '_');
        // One byte over the limit is enough to know that the name must be cut; a page name of
        // exactly 200 bytes stays whole.
        if (page.size() > kMaxPageName) break;
    }
    if (page.size() > kMaxPageName) {
        // A name the file system would refuse is cut, and told apart from the other names cut
        // at the same place by a hash of the whole name (FNV-1a, 32 bits), the same every run.
        uint32_t hash = 2166136261U;
        // Hashes the name as given, not the page text, so long names that differ only in replaced
        // characters or past the cut still feed different bytes.
        for (const char c : name) {
            hash ^= static_cast<unsigned char>(c);
            hash *= 16777619U;
        }
        static constexpr char kHex[] = "0123456789abcdef";
        // 191 bytes, the '-' and 8 digits make exactly 200.
        page.resize(kCutPageName);
        page.push_back('-');
        for (int shift = 28; shift >= 0; shift -= 4) page.push_back(kHex[(hash >> shift) & 0xF]);
    }
    return page;
}
