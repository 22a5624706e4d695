// One line item of an area's catalogue: a file (name and description from FILES.BBS, size and
// date from the file system) or a comment line (empty name, the whole line as description).
// Each entry carries its area's sort order (key and direction), which its comparison
// operators follow.
//
// An entry made on its own keeps its name and description; the entries a TFileList hands out
// show texts that the list keeps, and are valid while the list is.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "areas/TAreaSort.h"
#include "platform/TFileIdentity.h"

class TAreaFolder;

class TFileEntry {
  public:
    // What the file system told about a listed file.
    // The file's identity, its local date and its name on disk.
    struct TFound : TFileIdentity {
        int day = 0;  // local date of `mtime`; all 0 when it cannot be broken down
        int month = 0;
        int year = 0;
        std::string diskName;  // the name as the folder holds it
        bool isNew = false;    // new at the run time, decided once when the catalogue is read
    };

    // Empty strings, all numbers 0, not found, NoSorting ascending.
    TFileEntry();
    // Keeps name, desc and sort; when `name` is not empty, looks the file up inside the area
    // folder `folder`: a name the host cannot look up safely, a directory or a name that is
    // not there leaves the entry "not found" (size, date and time 0).
    TFileEntry(TAreaFolder& folder, std::string name, std::string desc, const TAreaSort& sort);
    // An entry showing texts kept elsewhere, `found` null for a file not found or a comment;
    // `diskName` is the name on disk when it differs from `name` (its texts are not copied).
    static TFileEntry view(std::string_view name, std::string_view desc, const TAreaSort& sort,
                           const TFound* found, std::string_view diskName = {});
    // Makes this entry such a view, its own texts dropped: what view gives, without a copy.
    void setView(std::string_view name, std::string_view desc, const TAreaSort& sort,
                 const TFound* found, std::string_view diskName = {});

    TFileEntry(const TFileEntry& other);
    TFileEntry& operator=(const TFileEntry& other);

    std::string_view name() const { return fName; }
    // The name as the area folder holds it (its letter case may differ); the catalogue's name
    // for a file that was not found.
    std::string_view diskName() const { return fDiskName.data() ? fDiskName : fName; }
    std::string_view desc() const { return fDesc; }
    uint64_t size() const { return fSize; }
    int day() const { return fDay; }
    int month() const { return fMonth; }
    int year() const { return fYear; }
    time_t fileTime() const { return fFileTime; }
    const TAreaSort& sort() const { return fSort; }

    // True for a file that was found, whatever its size and time; never for a comment.
    bool available() const { return fFound; }
    // True for a found file that counts as new at the run time, as the catalogue's reader
    // decided it once (see the static isNew); comment lines and files not found are never new.
    bool isNew() const { return fIsNew; }

    // Looks `name` up inside the open area folder `folder`; false when it is not found there.
    static bool lookUp(TAreaFolder& folder, std::string_view name, TFound* found);

    // True when a file of `fileTime` counts as new at `runTime`: at most `ageNew` seconds
    // older (a file from after the run too). Exact for any pair of times, also where their
    // difference does not fit a time_t (a run time from SOURCE_DATE_EPOCH, a file from 1938).
    static bool isNew(time_t runTime, time_t fileTime, time_t ageNew);

    // Same name, byte for byte.
    bool operator==(const TFileEntry& right) const;
    // The catalogue ordering, with the direction rule of the area: with SortAscending the
    // result is the negation of "earlier by key", with SortDescending it is "earlier by key";
    // without a sort key "earlier" is always true. Not a strict weak ordering in general, so
    // never hand it to a sort algorithm; use `keyLess` for that.
    bool operator<(const TFileEntry& right) const;
    // The mirror of operator<: "later by key" with the same direction rule.
    bool operator>(const TFileEntry& right) const;

    // Strictly earlier by the sort key alone (names byte-wise, or dates by day), ignoring the
    // direction; always false without a sort key. A strict weak ordering.
    bool keyLess(const TFileEntry& right) const;

    // Drops a leading size figure from the description when it states the file's exact size
    // in bytes: the figure, anything glued to it up to the first blank, and the blanks after.
    void purgeSize();
    // The number of bytes purgeSize drops from `desc` for a file of `size` bytes.
    static size_t sizeFigureLength(std::string_view desc, uint64_t size);
    // Adds a further description line (continuation lines of the catalogue).
    void appendDesc(std::string_view desc);

  private:
    void take(const TFound& found);
    // Points the views at this entry's own texts where they pointed at `other`'s.
    void adoptViews(const TFileEntry& other);

    std::string_view fName;
    std::string_view fDesc;
    std::string_view fDiskName;  // null: the catalogue's name
    std::string fOwnName;        // the texts of an entry made on its own
    std::string fOwnDesc;
    std::string fOwnDiskName;
    uint64_t fSize = 0;
    int fDay = 0;
    int fMonth = 0;
    int fYear = 0;
    time_t fFileTime = 0;
    bool fIsNew = false;
    bool fFound = false;
    TAreaSort fSort;
};
