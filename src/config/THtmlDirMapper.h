// The links of the HTML pages to an area's folder, and through it to its files.
//
// An [HtmlDirMapping] pair ("local prefix = replacement") covers an area whose board path
// begins with the pair's whole components, compared without regard to case and with '/' and
// '\' alike (C:\FILES covers C:\FILES\UTIL\, not C:\FILESX\); the first pair that covers it
// wins. Its link is the replacement exactly as written, followed by the remaining components
// of the folder's path as the disk holds them (found without regard to case, links not
// resolved). An area no pair covers is linked by the path from the HTML folder to its folder
// on disk ("../files/util/dos/"). A folder that is not on disk keeps its path as written.
//
// Every byte of the part KAP builds that is not an unreserved character of RFC 3986
// (A-Z a-z 0-9 - . _ ~) or a separator between components is percent-encoded (%20, %23, bytes
// above 127), so that no name can leave its folder or break its link.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class THtmlDirMapperEntry {
  public:
    THtmlDirMapperEntry(const std::string& original, const std::string& replace);

    const std::string& original() const { return fOriginal; }
    const std::string& replacement() const { return fReplace; }
    // The local prefix as components (empty ones dropped).
    const std::vector<std::string>& components() const { return fComponents; }

    // True when the components of `path` begin with this pair's, compared without regard to
    // case; a pair without components covers every path.
    bool match(const std::vector<std::string>& path) const;

    bool operator==(const THtmlDirMapperEntry& o) const { return fOriginal == o.fOriginal; }

  private:
    std::string fOriginal;
    std::string fReplace;
    std::vector<std::string> fComponents;
};

class THostFs;

class THtmlDirMapper {
  public:
    using mapperList = std::vector<THtmlDirMapperEntry>;

    // Appends a pair; duplicates and overlapping prefixes are all kept, the first added wins.
    void addMapping(const std::string& original, const std::string& replace);

    // The link of the area folder `boardDir` (found on `host`) on a page in the HTML folder
    // `htmlFolder` (its absolute host path, see THostFs absolutePath), ending in '/' (empty
    // for the HTML folder itself).
    std::string areaLink(THostFs& host, std::string_view boardDir,
                         std::string_view htmlFolder) const;

    // The components of a board path: split at '/' and '\', empty ones dropped.
    static std::vector<std::string> components(std::string_view path);
    // The path from the folder `from` to the folder `to`, both absolute host paths without a
    // trailing '/', as components joined by '/' and ending in '/' ("" when they are the same).
    static std::string relativePath(std::string_view from, std::string_view to);

    const mapperList& entries() const { return fMapperList; }

  private:
    mapperList fMapperList;
};
