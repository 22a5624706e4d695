/*
 * Matches area names against the upper-cased patterns of a selection, going through the whole list
 * so that a later match overrides an earlier one.
 */
#include "config/TAreaSelection.h"

#include "platform/TText.h"

TAreaSelection::TAreaSelection(const std::string& pattern, bool excluded, const TAreaSort& sort)
    : fPattern(upperCopy(pattern)), fSort(sort), fExcluded(excluded) {}

bool TAreaSelection::match(std::string_view str) const {
    size_t i = 0;
    for (; i < fPattern.size(); ++i) {
        const char p = fPattern[i];
        if (p == '*') return true;
        if (i >= str.size()) return false;
        if (p != '?' && p != str[i]) return false;
    }
    // With the pattern used up, the name must be used up too: "F?LE" takes FILE, but refuses FILES
    // with i at 4 of 5.
    return i == str.size();
}

void TAreaSelectionList::addEntry(const std::string& key, const TAreaSort& sort) {
    const bool excluded = !key.empty() && key.front() == '-';
    fSelections.emplace_back(excluded ? key.substr(1) : key, excluded, sort);
}

bool TAreaSelectionList::matchArea(std::string_view area, TAreaSort& sort) const {
    bool selected = false;
    for (const TAreaSelection& selection : fSelections) {
        if (selection.match(area)) {
            sort = selection.sortInfo();
            selected = !selection.excluded();
        }
    }
    return selected;
}
