// Turns an area's local directory into the form its HTML links use: the first
// [HtmlDirMapping] prefix that covers the path is replaced, a drive colon becomes a
// "file:///X|" link and backslashes become slashes.
#pragma once

#include <string>
#include <vector>

class THtmlDirMapperEntry {
  public:
    // Stored as given; THtmlDirMapper::addMapping upper-cases the original.
    THtmlDirMapperEntry(const std::string& original, const std::string& replace)
        : fOriginal(original), fReplace(replace) {}

    const std::string& original() const { return fOriginal; }
    const std::string& replacement() const { return fReplace; }

    // A plain byte prefix test: no separator is needed after the prefix, and an empty
    // original covers every path.
    bool match(const std::string& path) const;

    bool operator==(const THtmlDirMapperEntry& o) const { return fOriginal == o.fOriginal; }
    bool operator<(const THtmlDirMapperEntry& o) const { return fOriginal < o.fOriginal; }

  private:
    std::string fOriginal;
    std::string fReplace;
};

class THtmlDirMapper {
  public:
    using mapperList = std::vector<THtmlDirMapperEntry>;

    // Appends a pair; duplicates and overlapping prefixes are all kept, the first added wins.
    void addMapping(const std::string& original, const std::string& replace);

    // Writes the link form of `path` into `newPath`; true when a pair was applied. The path
    // is upper-cased first, so what follows a replaced prefix stays upper case.
    bool mapPath(const std::string& path, std::string& newPath) const;

    const mapperList& entries() const { return fMapperList; }

  private:
    mapperList fMapperList;
};
