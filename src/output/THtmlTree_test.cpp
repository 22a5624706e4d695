#include "output/THtmlTree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Names = std::vector<std::string>;

// Areas take their names first, in list order, then the divisions in the order of the tree;
// a name already taken, whatever its letter case, gets a number.
TEST(THtmlTreeTest, EveryPageHasANameOfItsOwn) {
    const THtmlTree tree(Names{"BEEHIVE", "BEEHIVE.UPLOADS", "A/B", "A_B", "allFiles", "Search",
                               "UTIL.DOS", "util.win", "C.D.E", ".HIDDEN", "BEEHIVE-2"});
    const Names areas = {"BEEHIVE.html",  "BEEHIVE.UPLOADS.html", "A_B.html",
                         "A_B-2.html",    "allFiles-2.html",      "Search-2.html",
                         "UTIL.DOS.html", "util.win.html",        "C.D.E.html",
                         "_.HIDDEN.html", "BEEHIVE-2.html"};
    for (size_t i = 0; i < areas.size(); ++i) EXPECT_EQ(tree.areaPage(i), areas[i]) << i;
    // The divisions in the order of the tree: each before the divisions below it.
    EXPECT_EQ(tree.divisions(), (Names{"BEEHIVE", "UTIL", "util", "C", "C.D"}));
    EXPECT_EQ(tree.divisionPage("BEEHIVE"), "BEEHIVE-3.html");
    EXPECT_EQ(tree.divisionPage("UTIL"), "UTIL.html");
    EXPECT_EQ(tree.divisionPage("util"), "util-2.html");
    EXPECT_EQ(tree.divisionPage("C.D"), "C.D.html");
    EXPECT_EQ(tree.divisionPage("NONE"), "");
}

TEST(THtmlTreeTest, DivisionsAboveAndBreadcrumbs) {
    EXPECT_EQ(THtmlTree::divisionsAbove("C.D.E"), (Names{"C", "C.D"}));
    EXPECT_EQ(THtmlTree::divisionsAbove("C.D"), (Names{"C"}));
    EXPECT_TRUE(THtmlTree::divisionsAbove("TOP").empty());
    EXPECT_TRUE(THtmlTree::divisionsAbove(".X").empty());  // a leading dot makes no division
    EXPECT_EQ(THtmlTree::divisionsAbove("A..B"), (Names{"A", "A."}));

    const THtmlTree tree(Names{"<C>.D.E"});
    EXPECT_EQ(tree.breadcrumbs({}), "<a href=\"allfiles.html\">All files</a>");
    EXPECT_EQ(tree.breadcrumbs(THtmlTree::divisionsAbove("<C>.D.E")),
              "<a href=\"allfiles.html\">All files</a>"
              " &rsaquo; <a href=\"_C_.html\">&lt;C&gt;</a>"
              " &rsaquo; <a href=\"_C_.D.html\">&lt;C&gt;.D</a>");
}

// The division rule stops at a depth that no real board reaches; a name of many dots makes a
// bounded chain.
TEST(THtmlTreeTest, DeepNamesStopAtTheLimit) {
    std::string name = "A";
    for (int i = 0; i < 200; ++i) name += ".A";
    EXPECT_EQ(THtmlTree::divisionsAbove(name).size(), static_cast<size_t>(THtmlTree::kMaxDepth));
    const THtmlTree tree(Names{name});
    EXPECT_EQ(tree.divisions().size(), static_cast<size_t>(THtmlTree::kMaxDepth));
}

}  // namespace
