/*
 * Checks how the value of an [AreaDefinition] entry is taken apart and how areas compare. The
 * first test builds one area per table row and compares its path, FILES.BBS, description and
 * access text, the last by way of the level that the built-in privilege names give it. The second
 * test covers the constructor that takes a name alone, and the comparisons between such a key and
 * a full area.
 */
#include "config/TAdditionalArea.h"

#include <gtest/gtest.h>

#include "areas/TMaxSeverity.h"

namespace {

class TAdditionalAreaTest : public ::testing::Test {
  protected:
    // The area keeps its access text; the levels below are what the built-in names make of it.
    void SetUp() override { fPrivileges.loadBuiltIn(); }

    TMaxSeverity fPrivileges;
};

TEST_F(TAdditionalAreaTest, Fields) {
    struct Case {
        const char* attribs;
        const char* path;
        const char* fbbs;
        const char* desc;
        uint16_t level;
    };
    // An area path gets the kind of separator it already uses, so "/srv/files" ends in '/' and
    // "C:\\F" in a backslash, while a path that ends in one is left as it is. Commas after the
    // third belong to the description.
    const Case cases[] = {
        {"C:\\FILES\\NEW, , Normal, New uploads", "C:\\FILES\\NEW\\", "C:\\FILES\\NEW\\FILES.BBS",
         "New uploads", 2},
        {"C:\\F\\ , D:\\LISTS\\F.BBS , Sysop , Text, with a comma", "C:\\F\\", "D:\\LISTS\\F.BBS",
         "Text, with a comma", 10},
        {"/srv/files, , Normal, d", "/srv/files/", "/srv/files/FILES.BBS", "d", 2},
        {"File\\NewUp\\/, list.bbs, , d  ", "File\\NewUp\\/", "list.bbs", "d", 0},
        {"C:\\F,,,", "C:\\F\\", "C:\\F\\FILES.BBS", "", 0},
        {"C:\\F", "C:\\F\\", "C:\\F\\FILES.BBS", "", 0},
        {"C:\\F, X.BBS", "C:\\F\\", "X.BBS", "", 0},
        {"C:\\F, , Clerk", "C:\\F\\", "C:\\F\\FILES.BBS", "", 7},
        {"C:\\F, , sysop, d", "C:\\F\\", "C:\\F\\FILES.BBS", "d", 10},
        {"C:\\F, , Normal/1C, d", "C:\\F\\", "C:\\F\\FILES.BBS", "d", 2},
        {"C:\\F, , 42, d", "C:\\F\\", "C:\\F\\FILES.BBS", "d", 42},
        {"C:\\F, , Nobody, d", "C:\\F\\", "C:\\F\\FILES.BBS", "d", 65535},
        {"C:\\F, , Normal|Sysop, d", "C:\\F\\", "C:\\F\\FILES.BBS", "d", 65535},
        {"", "", "", "", 0},
        {", D:\\X.BBS, Normal, orphan", "", "D:\\X.BBS", "orphan", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attribs);
        const TAdditionalArea area("newarea", c.attribs);
        EXPECT_EQ(area.getAreaName(), "newarea");
        EXPECT_EQ(area.getFilePath(), c.path);
        EXPECT_EQ(area.getFilesBbs(), c.fbbs);
        EXPECT_EQ(area.getFileDesc(), c.desc);
        EXPECT_EQ(fPrivileges.accessLevel(area.getAccess()), c.level);
    }
}

TEST_F(TAdditionalAreaTest, SearchKeyComparesByNameWithCase) {
    const TAdditionalArea key("NEWAREA");
    // A search key carries no access text (its level was a placeholder 1 before the area kept
    // the text).
    EXPECT_EQ(key.getAccess(), "");
    EXPECT_EQ(key.getFilePath(), "");
    // Path and access differ here, yet the two are equal: the name alone is compared.
    EXPECT_EQ(TAdditionalArea("NEWAREA", "C:\\X, , Sysop, d"), key);
    EXPECT_FALSE(TAdditionalArea("newarea", "C:\\X, , Sysop, d") == key);
    EXPECT_LT(TAdditionalArea("A"), TAdditionalArea("B"));
}

}  // namespace
