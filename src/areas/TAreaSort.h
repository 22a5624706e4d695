// How the files of one area are ordered in the lists: a key and a direction.
#pragma once

class TAreaSort {
  public:
    enum SortKey { NoSorting = 0, SortByFile = 1, SortByDate = 2 };
    enum SortDirection { SortAscending = 0, SortDescending = 1 };

    TAreaSort() = default;
    TAreaSort(SortKey key, SortDirection order) : fSortKey(key), fSortOrder(order) {}

    SortKey getSortKey() const { return fSortKey; }
    SortDirection getSortOrder() const { return fSortOrder; }

    bool operator==(const TAreaSort&) const = default;

  private:
    SortKey fSortKey = NoSorting;
    SortDirection fSortOrder = SortAscending;
};
