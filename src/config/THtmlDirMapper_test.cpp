#include "config/THtmlDirMapper.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

TEST(THtmlDirMapperTest, MapPath) {
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        Pairs pairs;
        const char* path;
        const char* link;
        bool mapped;
    };
    const std::vector<Case> cases = {
        {{}, "C:\\FILES\\UP\\", "file:///C|/FILES/UP/", false},
        {{}, "c:\\files\\up\\", "file:///C|/FILES/UP/", false},
        {{}, "\\FILES\\UP\\", "/FILES/UP/", false},
        {{}, "", "", false},
        {{{"C:\\FILES\\", "/pub/"}}, "c:\\files\\up\\", "/pub/UP/", true},
        {{{"c:\\files", "../files"}}, "C:\\FILESX\\A\\", "../filesX/A/", true},
        {{{"C:\\", "/all/"}, {"C:\\FILES\\", "/pub/"}}, "C:\\FILES\\UP\\", "/all/FILES/UP/", true},
        {{{"C:\\FILES\\", "D:\\MIRROR\\"}}, "C:\\FILES\\UP\\", "file:///D|/MIRROR/UP/", true},
        {{{"C:\\FILES\\", "http://host/a:b/"}},
         "C:\\FILES\\UP\\",
         "file:///http|//host/a:b/UP/",
         true},
        {{{"", "/root/"}}, "x\\y", "/root/X/Y", true},
        {{{"C:\\OTHER\\", "/o/"}}, "C:\\FILES\\", "file:///C|/FILES/", false},
        {{{"C:\\FILES\\UP\\MORE", "/m/"}}, "C:\\FILES\\UP\\", "file:///C|/FILES/UP/", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        THtmlDirMapper mapper;
        for (const auto& [original, replace] : c.pairs) mapper.addMapping(original, replace);
        std::string link = "stale";
        EXPECT_EQ(mapper.mapPath(c.path, link), c.mapped);
        EXPECT_EQ(link, c.link);
    }
}

TEST(THtmlDirMapperTest, AddMappingUpperCasesTheOriginalOnly) {
    THtmlDirMapper mapper;
    mapper.addMapping("c:\\files\\", "../Files/");
    mapper.addMapping("c:\\files\\", "/dup/");
    ASSERT_EQ(mapper.entries().size(), 2u);
    EXPECT_EQ(mapper.entries()[0].original(), "C:\\FILES\\");
    EXPECT_EQ(mapper.entries()[0].replacement(), "../Files/");
    EXPECT_EQ(mapper.entries()[0], mapper.entries()[1]);

    const THtmlDirMapperEntry entry("ABC", "x");
    EXPECT_TRUE(entry.match("ABC"));
    EXPECT_TRUE(entry.match("ABCD"));
    EXPECT_FALSE(entry.match("AB"));
    EXPECT_FALSE(entry.match("abc"));
    EXPECT_TRUE(THtmlDirMapperEntry("", "").match(""));
}

}  // namespace
