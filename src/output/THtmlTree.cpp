/*
 * Splits area names at their dots into a tree of index pages and gives each page a file name of
 * its own. The constructor claims names through take(), where whoever asks first gets the plain
 * name, so the order of its calls decides the result. addDivisions, group and divisionsAbove all
 * find their levels with divisionEnd, which keeps pages, rows and breadcrumbs in agreement.
 */
#include "output/THtmlTree.h"

#include "output/TFormattedOutput.h"
#include "output/THtmlAreaWriter.h"
#include "platform/TText.h"

namespace {

// Where the name of a row ends at this level: the first dot after the page's division, or
// npos for an area of the page.
size_t divisionEnd(std::string_view name, std::string_view section, int depth) {
    // The search starts past the dot that follows the section: for "C.D.E" in section "C" it
    // starts at 2 and finds the dot at 3, giving "C.D". With no section it starts at 1, so a
    // leading dot never separates.
    const size_t start = section.size() + 1;
    if (depth >= THtmlTree::kMaxDepth || start > name.size()) return std::string_view::npos;
    return name.find('.', start);
}

}  // namespace

THtmlTree::THtmlTree(const std::vector<std::string>& areaNames) {
    // The result is dropped because kTopPage spells this page out, which holds only while this
    // name is taken first.
    take("allfiles");
    take("search");
    fAreaPages.reserve(areaNames.size());
    for (const std::string& name : areaNames) fAreaPages.push_back(take(name));
    const std::vector<std::string_view> names(areaNames.begin(), areaNames.end());
    addDivisions(names, "", 0);
}

std::string THtmlTree::take(std::string_view name) {
    const std::string safe = THtmlAreaWriter::pageName(name);
    std::string page = safe;
    for (int suffix = 2;; ++suffix) {
        // The emplace fails while the upper-cased name is held. Names with a suffix are entered
        // too, so with areas BEEHIVE and BEEHIVE-2 the division BEEHIVE becomes BEEHIVE-3.
        if (fTaken.emplace(upperCopy(page), 1).second) break;
        page = safe + "-" + std::to_string(suffix);
    }
    return page + ".html";
}

void THtmlTree::addDivisions(const std::vector<std::string_view>& names, std::string_view section,
                             int depth) {
    for (const TGroup& g : group(names, section, depth)) {
        if (g.division.empty()) continue;
        fDivisions.push_back(g.division);
        fDivisionPages.emplace(g.division, take(g.division));
        std::vector<std::string_view> below;
        below.reserve(g.rows.size());
        // Rows are indexes into this level's `names`, so the next level needs its own packed list.
        for (const size_t row : g.rows) below.push_back(names[row]);
        addDivisions(below, g.division, depth + 1);
    }
}

const std::string& THtmlTree::divisionPage(const std::string& division) const {
    static const std::string kNone;
    const auto found = fDivisionPages.find(division);
    return found == fDivisionPages.end() ? kNone : found->second;
}

std::vector<THtmlTree::TGroup> THtmlTree::group(const std::vector<std::string_view>& names,
                                                std::string_view section, int depth) {
    std::vector<TGroup> groups;
    std::unordered_map<std::string_view, size_t> divisions;  // name -> index in groups
    for (size_t i = 0; i < names.size(); ++i) {
        const size_t dot = divisionEnd(names[i], section, depth);
        if (dot == std::string_view::npos) {
            groups.push_back({i, std::string(), {}});
            continue;
        }
        const std::string_view division = names[i].substr(0, dot);
        // The map keeps the old index when the division is known. "A.X", "B", "A.Y" give group A
        // with rows 0 and 2, then B.
        const auto [known, added] = divisions.emplace(division, groups.size());
        if (added) groups.push_back({i, std::string(division), {}});
        groups[known->second].rows.push_back(i);
    }
    return groups;
}

std::vector<std::string> THtmlTree::divisionsAbove(std::string_view name) {
    std::vector<std::string> above;
    std::string_view section;
    for (int depth = 0;; ++depth) {
        const size_t dot = divisionEnd(name, section, depth);
        if (dot == std::string_view::npos) break;
        section = name.substr(0, dot);
        above.emplace_back(section);
    }
    return above;
}

std::string THtmlTree::breadcrumbs(const std::vector<std::string>& divisions) const {
    std::string crumbs = "<a href=\"" + std::string(kTopPage) + "\">All files</a>";
    for (const std::string& division : divisions) {
        crumbs += " &rsaquo; <a href=\"" + divisionPage(division) + "\">";
        TFormattedOutput::appendHtmlEscaped(crumbs, division);
        crumbs += "</a>";
    }
    return crumbs;
}
