// The [Areas] selection: name patterns, each selecting or excluding the areas it matches and
// carrying the file order for them. The last matching pattern decides.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "areas/TAreaSort.h"

class TAreaSelection {
  public:
    // The pattern is kept upper-cased (a to z); area names from the databases arrive that way.
    TAreaSelection(const std::string& pattern, bool excluded, const TAreaSort& sort);

    const std::string& pattern() const { return fPattern; }
    const TAreaSort& sortInfo() const { return fSort; }
    bool excluded() const { return fExcluded; }

    // '*' matches the rest of the name (whatever follows it in the pattern is ignored), '?'
    // one character; every other byte must equal the name's byte, letter case counting.
    bool match(std::string_view str) const;

    bool operator==(const TAreaSelection& o) const { return fPattern == o.fPattern; }
    bool operator<(const TAreaSelection& o) const { return fPattern < o.fPattern; }

  private:
    std::string fPattern;
    TAreaSort fSort;
    bool fExcluded;
};

class TAreaSelectionList {
  public:
    // A key beginning with '-' excludes; the rest of it is the pattern.
    void addEntry(const std::string& key, const TAreaSort& sort);

    // True when the last pattern matching `area` selects it; `sort` receives the sort of that
    // pattern (also of an excluding one). No match: false, `sort` untouched. An empty list
    // answers false: callers treat "no selection" themselves.
    bool matchArea(std::string_view area, TAreaSort& sort) const;

    bool empty() const { return fSelections.empty(); }
    size_t size() const { return fSelections.size(); }
    std::vector<TAreaSelection>::const_iterator begin() const { return fSelections.begin(); }
    std::vector<TAreaSelection>::const_iterator end() const { return fSelections.end(); }

  private:
    std::vector<TAreaSelection> fSelections;
};
