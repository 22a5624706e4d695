// The entries of one area's catalogue (FILES.BBS) with their totals, read completely by the
// constructor: file lines become file entries looked up in the area directory, continuation
// lines extend the pending file's description, everything else is kept as a comment entry.
//
// Line grammar, decided after every tab has become one blank:
//   file line          not empty, first byte an ASCII letter or digit or one of _ & $ ! #;
//                      "NAME [/options] description" (the options word is skipped)
//   continuation line  at least `bbsIndent` bytes long and, with a blank `tagChar`, first
//                      non-blank at position `bbsIndent` or later (or all blanks), else first
//                      byte `tagChar`; its text from position `bbsIndent` on is a further
//                      description line. Without a pending file entry it is a comment line.
//   comment line       anything else, the empty line included; kept whole.
//
// Memory follows the catalogue, not the number of its lines: the list keeps the catalogue's
// text, and each entry only where its name and description stand in it (a description made of
// several lines, or a line with tabs, is put together once in a second buffer, as is a name
// whose letter case differs on disk). A file line costs some 48 bytes, a comment line 12,
// whatever their lengths; the buffers are sized before
// they are filled, so that none grows twice. Catalogues are read up to kMaxCatalogue bytes.
#pragma once

#include <cstdint>
#include <ctime>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "areas/TAreaSort.h"
#include "files/TArchiveCache.h"
#include "files/TFileEntry.h"
#include "platform/TAreaFolder.h"
#include "platform/THostFs.h"
#include "platform/TReport.h"

class TFileList {
  public:
    // The largest catalogue that is read; a larger one gives an empty list.
    static constexpr uint64_t kMaxCatalogue = uint64_t{256} << 20;

    // How a catalogue is read; one value for the areas of a run.
    struct TOptions {
        long skipLines = 0;      // lines skipped at its top
        bool purgeSize = false;  // a size figure that starts a description is removed
        time_t runTime = 0;      // the time of the run, and the age up to which a file is new
        time_t recent = 0;
        char tagChar = ' ';     // starts a continuation line (' ': the indentation decides)
        long indent = 31;       // the column of a continuation line's text
        bool keepKeys = false;  // each file's key for the archive cache is kept (archiveKey)
    };

    // Reads the catalogue `fbbs` (found without regard to case, ending at the first ^Z) of
    // the area whose folder `folder` is open while its area is read: the catalogue and the
    // files are reached through it, and it keeps the links it refused. A catalogue that cannot
    // be read gives an empty list and no output. The files are listed in the order `sort`.
    // Progress (the line counter, every 10 lines and once at the end) goes to `progress`
    // unless it is null.
    TFileList(TAreaFolder& folder, const std::string& fbbs, const TOptions& options,
              const TAreaSort& sort, TReporter* progress = nullptr);

    // The same reading from catalogue text in memory (for tests and fuzzing), the files looked
    // up in `folder` (none, each not found, when null: nothing touches the disk); the text
    // ends at its first ^Z as a file's would.
    static TFileList fromText(std::string_view text, TAreaFolder* folder, const TOptions& options,
                              const TAreaSort& sort, TReporter* progress = nullptr);

    TFileList(const TFileList&) = delete;
    TFileList& operator=(const TFileList&) = delete;
    TFileList(TFileList&& other) noexcept;
    TFileList& operator=(TFileList&&) = delete;

    // Walks the entries in list order; the entry it shows stays valid until it moves on (its
    // texts as long as the list).
    class const_iterator {
      public:
        using iterator_category = std::bidirectional_iterator_tag;
        using value_type = TFileEntry;
        using difference_type = std::ptrdiff_t;
        using pointer = const TFileEntry*;
        using reference = const TFileEntry&;

        const_iterator() = default;
        const_iterator(const TFileList* list, size_t at) : fList(list), fAt(at) {}
        reference operator*() const;
        pointer operator->() const { return &**this; }
        const_iterator& operator++() {
            ++fAt;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator old(fList, fAt);
            ++fAt;
            return old;
        }
        const_iterator& operator--() {
            --fAt;
            return *this;
        }
        const_iterator operator--(int) {
            const_iterator old(fList, fAt);
            --fAt;
            return old;
        }
        bool operator==(const const_iterator& other) const { return fAt == other.fAt; }

      private:
        const TFileList* fList = nullptr;
        size_t fAt = 0;
        mutable TFileEntry fEntry;
    };
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, fOrder.size()); }
    size_t size() const { return fOrder.size(); }
    bool empty() const { return fOrder.empty(); }
    // The entry at `at` in list order.
    TFileEntry entry(size_t at) const;
    // The key of the file at `at` in list order for the archive cache (its device, inode, size
    // and times); false for a comment, a file not found, or a list made without `keepKeys`.
    bool archiveKey(size_t at, TArchiveKey* key) const;
    // Gives the file at `at` in list order the description `text` (lines separated by LF) in
    // place of the one it has (unless the list's text buffer is at its limit of 2 GiB).
    // Entries handed out before show their old texts no longer.
    void setDescription(size_t at, std::string_view text);

    // Sum of the sizes of all file entries, and their number (files not found included,
    // comment entries not). Sums stop at the largest value instead of wrapping.
    uint64_t getSize() const { return fSumSize; }
    int64_t getCount() const { return fSumFiles; }
    // The same for the new files (see TFileEntry::isNew).
    uint64_t getNewSize() const { return fNewSize; }
    int64_t getNewCount() const { return fNewFiles; }
    // The newest file that was found (the first of equal times); null when none was.
    const TFileEntry* getNewestFile() const { return fHasNewest ? &fNewest : nullptr; }
    // How reading the catalogue went: OK, or why it gave no entry (TOO_LARGE: more than
    // kMaxCatalogue).
    THostFs::TRead readResult() const { return fRead; }
    bool tooLarge() const { return fRead == THostFs::TRead::TOO_LARGE; }
    // Why the catalogue could not be read, when UNREADABLE (errno); 0 otherwise.
    int readError() const { return fReadError; }
    // The file names refused as unsafe (a path, a drive, a control byte); they count as not found.
    size_t refusedNames() const { return fRefusedNames; }
    // Calls `visit(name, diskName, found)` for every file line in catalogue order, whatever
    // the order of the list: `diskName` is the name as the folder holds it (the catalogue's
    // name when they are the same, or when the file was not found).
    template <class Visitor>
    void forEachFile(Visitor&& visit) const {
        for (size_t i = 0; i < fFiles.size(); ++i) {
            const std::string_view name = textOf(fFiles[i].name);
            const uint32_t diskName = fDiskNames[i];
            visit(name,
                  diskName == kSameName ? name
                                        : std::string_view(fJoined).substr(diskName, name.size()),
                  fFiles[i].found);
        }
    }

  private:
    struct TUnread {};
    // Stores the settings of a list that has read nothing yet.
    TFileList(TUnread, const TOptions& options, const TAreaSort& sort, TReporter* progress);

    // Where a text stands: in the catalogue text, or with kInJoined in the joined buffer.
    static constexpr uint32_t kInJoined = 0x80000000U;
    struct TText {
        uint32_t at = 0;
        uint32_t length = 0;
    };
    struct TFileRecord {
        TText name;
        TText desc;
        uint64_t size = 0;
        int64_t time = 0;
        int32_t year = 0;
        uint8_t day = 0;
        uint8_t month = 0;
        bool found = false;
        bool isNew = false;  // found and new at the run time
    };
    // The order holds a file's index, or a comment's index with kComment.
    static constexpr uint32_t kComment = 0x80000000U;

    template <class Visitor>
    void classify(std::string_view text, Visitor&& visitor) const;
    void readCatalogue(TAreaFolder& folder, const std::string& fbbs);
    // Reads the catalogue text: parse() from memory alone, then lookUp() the files on disk.
    void read(TAreaFolder* folder);
    void parse();
    void lookUp(TAreaFolder* folder);
    bool isFileLine(std::string_view line) const;
    bool isContinuation(std::string_view line) const;
    void addFile(std::string_view line, TText lineText);
    void addContinuation(std::string_view line);
    TText keep(std::string_view line);
    std::string_view textOf(TText text) const;
    TFileEntry entryOf(uint32_t item) const;
    void fillEntry(uint32_t item, TFileEntry& entry) const;
    void sortEntries();
    void reportLine(int64_t counter) const;

    long fSkipLines;
    bool fKillSize;
    char fTagChar;
    size_t fBbsIndent;
    TReporter* fProgress;
    uint64_t fSumSize = 0;
    int64_t fSumFiles = 0;
    uint64_t fNewSize = 0;
    int64_t fNewFiles = 0;
    time_t fRunTime;
    time_t fAgeNew;
    TAreaSort fSort;
    THostFs::TRead fRead = THostFs::TRead::OK;
    int fReadError = 0;
    size_t fRefusedNames = 0;
    std::string fText;    // the catalogue
    std::string fJoined;  // descriptions of several lines, lines with tabs
    std::vector<TFileRecord> fFiles;
    bool fKeepKeys = false;
    std::vector<TArchiveKey> fKeys;  // per file, with fKeepKeys
    // Per file: where the joined buffer holds its name as found on disk (as long as its name);
    // kSameName when that is the catalogue's name.
    static constexpr uint32_t kSameName = 0xFFFFFFFFU;
    std::vector<uint32_t> fDiskNames;
    std::vector<TText> fComments;
    std::vector<uint32_t> fOrder;
    bool fHasNewest = false;
    uint32_t fNewestIndex = 0;  // in fFiles
    TFileEntry fNewest;
};
