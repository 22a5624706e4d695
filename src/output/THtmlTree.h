// The shape of the HTML tree: the name of every page and the divisions that the index pages
// show. Divisions are not stored anywhere; they come from the area names, in which a dot
// separates the levels (COMM.FIDO.NODE lies in the divisions COMM and COMM.FIDO).
//
// Every page name of a run is decided before the first page is written, from the areas that
// will be listed, in list order: "allfiles" and "search" are taken first, then every area, then
// the divisions formed from those areas in the order of the tree. A name is the area or
// division name made safe (THtmlAreaWriter::pageName); a name already taken, compared without
// regard to case, gets "-2", "-3" ... So an area named like a division (BEEHIVE beside
// BEEHIVE.UPLOADS) keeps its own page, and names that become alike (A/B, A_B) do not collide.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class THtmlTree {
  public:
    static constexpr std::string_view kTopPage = "allfiles.html";
    // Division pages nest as deep as area names have dots; below this depth the remaining
    // names count as areas of the page, so that a hostile name cannot exhaust the stack.
    static constexpr int kMaxDepth = 64;

    // Decides every page name from the names of the areas to be listed, in list order.
    explicit THtmlTree(const std::vector<std::string>& areaNames);

    // The page (with ".html") of the area at `index` of that list.
    const std::string& areaPage(size_t index) const { return fAreaPages[index]; }
    // The pages named: one per area and per division, and allfiles.html.
    size_t pageCount() const { return fAreaPages.size() + fDivisionPages.size() + 1; }
    // The page of a division; "" for a name that is no division of the tree.
    const std::string& divisionPage(const std::string& division) const;
    // The divisions in the order of the tree.
    const std::vector<std::string>& divisions() const { return fDivisions; }

    // The divisions whose index pages lie above the page of the area or division `name`,
    // outermost first.
    static std::vector<std::string> divisionsAbove(std::string_view name);
    // The breadcrumbs of a page below `divisions` (see divisionsAbove): a link to the top page
    // and one to each division page, as markup made of escaped parts; "" for the top page.
    std::string breadcrumbs(const std::vector<std::string>& divisions) const;

    // The rows of one index page grouped as the page shows them: an area of the page, or a
    // division with all its rows, in the order of their first row. `section` is the page's
    // division ("" for the top page), `depth` its depth.
    struct TGroup {
        size_t first = 0;          // the row that opens the group
        std::string division;      // "" for an area of the page
        std::vector<size_t> rows;  // the rows of a division, in order
    };
    static std::vector<TGroup> group(const std::vector<std::string_view>& names,
                                     std::string_view section, int depth);

  private:
    // Takes the safe form of `name`, made unique, and returns it with ".html".
    std::string take(std::string_view name);
    // Adds the divisions below `section` of the areas `names`, in the order of the tree.
    void addDivisions(const std::vector<std::string_view>& names, std::string_view section,
                      int depth);

    std::unordered_map<std::string, int> fTaken;  // upper-cased names -> times taken
    std::vector<std::string> fAreaPages;
    std::vector<std::string> fDivisions;
    std::unordered_map<std::string, std::string> fDivisionPages;
};
