// The check report: what the catalogues name that the area folders lack, and what the folders
// hold that no catalogue names. It is read-only towards the board: it looks at the catalogues
// as the lists read them and at the folder listings the lookups of their files have read
// already.
//
// Findings are per folder, since several areas may share one. A folder's heading names it and
// its areas; its findings follow, one line each, the kind first:
//   missing  NAME   a catalogue line whose file is not found
//   twice    NAME   a name listed more than once in one catalogue
//   refused  NAME   a catalogue name refused as unsafe (a path, a drive, a control byte)
//   unlisted NAME   a file of the folder that no catalogue of an area using the folder names
//   stopped  NAME   an archive whose reading stopped at the most bytes one archive may unpack:
//                   the members after that point are not listed
//   unread   NAME   a file not looked into: the archives of its area had unpacked the most
//                   bytes an area's archives may
//   damaged  NAME   an archive that cannot be read to its end, with the library's reason and
//                   the members read; these stand last in the folder, under the heading
//                   "Damaged archives:"
// (the last three only where the run looks into archives).
// Catalogue findings come in catalogue order (with the area's name when the folder has
// several areas), then the unlisted files in byte order: first the archives, then, under a
// heading of their own, the files that are no archive KAP can read, then the damaged archives.
// Last, in one block to append to the area's catalogue, the catalogue lines of the unlisted
// archives that hold a description file (FILE_ID.DIZ, else DESC.SDI): each its name in upper
// case, the description shaped by TDizText, continuation lines as the catalogue reader takes
// them. The catalogues themselves, KAP's own
// temporary and lock files and the names matching an ignore pattern are never unlisted. A
// catalogue name that differs from the disk in letter case only is no finding; the summary
// counts those names.
#pragma once

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct TArea;
class TAreaFolder;
class TArchives;
struct TArchiveContents;
class THostFs;
class TFileList;

// Numbers names in the order they are first added and finds them again: a hash table with
// open addressing over views of the names, which must outlive it.
class TNameIndex {
  public:
    static constexpr uint32_t kNone = 0xFFFFFFFFU;
    TNameIndex() = default;
    // Room for `count` names without growing.
    explicit TNameIndex(size_t count);
    // The number of `name`: the one it got when first added (the count of names before it).
    uint32_t add(std::string_view name);
    // The number of `name`, or kNone.
    uint32_t find(std::string_view name) const;

  private:
    size_t slotOf(std::string_view name) const;
    void grow();

    std::vector<std::string_view> fNames;
    std::vector<uint32_t> fSlots;  // a name's number, or kNone
};

class TCheckReport {
  public:
    // `ignore`: the values of the CheckIgnore lines, each a list of patterns separated by
    // commas, of file names never reported as unlisted (`*` any run of bytes, `?` one byte,
    // letter case ignored).
    // Folders are named as `host` finds them.
    // `archives`, when not null, tells what the unlisted files hold; catalogue lines for them
    // continue with `tagChar` and `indent` as the catalogue reader expects.
    TCheckReport(THostFs& host, const std::vector<std::string>& ignore,
                 TArchives* archives = nullptr, char tagChar = ' ', size_t indent = 31);

    // Announces the areas of the run in list order by their folders (board paths), before the
    // first is checked, so that a folder is settled (and its names freed) once its last area
    // is checked.
    void expect(const std::string& boardFolder);
    // Checks the catalogue of the announced area `index` (counted from 0 in list order), as
    // read into `files` from the area folder `folder`.
    // `lookedInto`, when not null, holds per entry what the run looked into in the archives.
    void check(size_t index, const TArea& area, const TFileList& files, const TAreaFolder& folder,
               const std::vector<const TArchiveContents*>* lookedInto = nullptr);
    // Writes the report; its lines end in CR LF.
    // With `utf8`, the report's code page 437 bytes are written as UTF-8.
    void write(std::ostream& out, std::string_view bbsName, std::string_view timeString,
               bool utf8 = false);

    // True when `name` matches `pattern` without regard to ASCII letter case.
    static bool matches(std::string_view pattern, std::string_view name);
    // Splits a CheckIgnore value at its commas into patterns, blanks around each taken away;
    // empty patterns are dropped.
    static void addPatterns(std::string_view value, std::vector<std::string>* patterns);

  private:
    // The kinds of findings, in the order of the summary.
    // The last two are counted in the summary only when found.
    enum class TKind : uint8_t {
        MISSING,
        UNLISTED,
        TWICE,
        REFUSED,
        STOPPED,
        UNREAD,
        DAMAGED,
        COUNT
    };
    struct TFinding {
        TKind kind;
        std::string name;
        std::string area;        // the area whose catalogue it is, when the folder has several
        bool noArchive = false;  // unlisted, and no archive KAP reads
        std::vector<std::string> lines;  // unlisted archive: its catalogue lines
        std::string detail;              // damaged: why, and the members read
    };
    struct TFolder {
        std::string shown;                    // the folder as the report names it
        bool found = false;                   // on disk
        bool listed = false;                  // its files were taken
        std::vector<std::string> areas;       // in list order, with remarks
        size_t pending = 0;                   // areas announced but not yet checked
        std::vector<std::string> files;       // the folder's files, until settled
        TNameIndex index;                     // of `files`
        std::vector<bool> named;              // per file: a catalogue names it (or it is left out)
        std::vector<std::string> catalogues;  // the catalogues checked, as host paths in upper case
        std::vector<TFinding> findings;
    };

    void takeFiles(TFolder& folder, const TAreaFolder& areaFolder);
    void leaveOut(TFolder& folder, std::string_view name);
    void leaveOutCatalogue(TFolder& folder, std::string_view name);
    // `areaFolder`, when not null, is the folder open, so that its unlisted files are looked
    // into.
    void settle(TFolder& folder, const TAreaFolder* areaFolder);
    // Hands each line of the folder's findings to `put`.
    template <class Put>
    void writeFindings(const TFolder& folder, Put&& put) const;
    bool ignored(std::string_view name) const;
    void add(TFolder& folder, TKind kind, std::string_view name, const std::string& area);
    // A finding for an archive that was not read whole (`contents` stopped or skipped).
    void addUnread(TFolder& folder, const TArchiveContents& contents, std::string_view name,
                   const std::string& area);

    THostFs& fHost;
    std::vector<std::string> fIgnore;
    TArchives* fArchives;
    char fTagChar;
    size_t fIndent;
    std::vector<TFolder> fFolders;                      // in order of their first area
    std::unordered_map<std::string, size_t> fFolderOf;  // folder key -> index
    std::vector<size_t> fAreaFolders;                   // per announced area
    size_t fAreas = 0;
    std::array<uint64_t, static_cast<size_t>(TKind::COUNT)> fCounts{};
    uint64_t fLetterCase = 0;  // names that differ from the disk in letter case only
};
