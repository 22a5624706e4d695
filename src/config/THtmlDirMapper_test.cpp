#include "config/THtmlDirMapper.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "TTempDir.h"
#include "platform/THostFs.h"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

class THtmlDirMapperTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The board on disk: lower-case folders, one with a blank, one with a byte above 127.
        fDir.mkdir("board/files/util/dos");
        fDir.mkdir("board/files/local docs");
        fDir.mkdir("board/files/caf\x82");
        fDir.mkdir("board/html");
        fHost.mapDrive('C', fDir / "board");
    }

    std::string link(const Pairs& pairs, const std::string& boardDir) {
        THtmlDirMapper mapper;
        for (const auto& [original, replace] : pairs) mapper.addMapping(original, replace);
        return mapper.areaLink(fHost, boardDir, fDir / "board/html");
    }

    TTempDir fDir;
    THostFs fHost;
};

// A pair covers whole components, without regard to case and with '/' and '\' alike; its
// replacement stays as written, the rest of the path is the folder as the disk holds it.
TEST_F(THtmlDirMapperTest, MappedFolders) {
    const struct {
        Pairs pairs;
        const char* boardDir;
        const char* link;
    } cases[] = {
        {{{"C:\\FILES", "http://bbs.example/Files"}},
         "C:\\FILES\\UTIL\\DOS\\",
         "http://bbs.example/Files/util/dos/"},
        {{{"c:/files/", "../files/"}}, "C:\\FILES\\UTIL\\DOS\\", "../files/util/dos/"},
        {{{"C:\\FILES\\", "/pub/a=b&c/"}}, "c:\\files\\util\\\\dos\\", "/pub/a=b&c/util/dos/"},
        {{{"C:\\FILES\\", "/pub/"}}, "C:\\FILES\\LOCAL DOCS\\", "/pub/local%20docs/"},
        {{{"C:\\FILES\\", "/pub/"}}, "C:\\FILES\\CAF\x82\\", "/pub/caf%82/"},
        // The first pair that covers the path wins; a longer prefix that does not cover it,
        // or one that only begins like a component, is passed over.
        {{{"C:\\FILES\\UTIL\\DOS\\MORE", "/m/"},
          {"C:\\FILE", "/f/"},
          {"C:\\", "/all/"},
          {"C:\\FILES", "/pub/"}},
         "C:\\FILES\\UTIL\\DOS\\",
         "/all/files/util/dos/"},
        {{{"C:\\FILES\\UTIL\\DOS", "/dos/"}}, "C:\\FILES\\UTIL\\DOS\\", "/dos/"},
        // A folder that is not on disk keeps its path as written.
        {{{"C:\\FILES", "/pub"}}, "C:\\FILES\\GONE #1\\", "/pub/GONE%20%231/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.boardDir);
        EXPECT_EQ(link(c.pairs, c.boardDir), c.link);
    }
}

// Without a pair, the link leads from the HTML folder to the folder on disk.
TEST_F(THtmlDirMapperTest, UnmappedFolders) {
    const struct {
        const char* boardDir;
        const char* link;
    } cases[] = {
        {"C:\\FILES\\UTIL\\DOS\\", "../files/util/dos/"},
        {"C:FILES\\LOCAL DOCS", "../files/local%20docs/"},
        {"C:\\HTML\\", ""},
        {"C:\\", "../"},
        {"D:\\AMINET\\", "D%3A/AMINET/"},  // no such folder: as written
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.boardDir);
        EXPECT_EQ(link({}, c.boardDir), c.link);
    }
}

TEST(THtmlDirMapperPaths, ComponentsAndRelativePaths) {
    EXPECT_EQ(THtmlDirMapper::components("C:\\FILES//UP\\/"),
              (std::vector<std::string>{"C:", "FILES", "UP"}));
    EXPECT_TRUE(THtmlDirMapper::components("\\/").empty());
    EXPECT_EQ(THtmlDirMapper::relativePath("/srv/bbs/html", "/srv/bbs/files/util"),
              "../files/util/");
    EXPECT_EQ(THtmlDirMapper::relativePath("/srv/bbs/html", "/srv/bbs/html"), "");
    EXPECT_EQ(THtmlDirMapper::relativePath("/a/b", "/c"), "../../c/");
    EXPECT_EQ(THtmlDirMapper::relativePath("/a", "/a/b c/#"), "b%20c/%23/");
}

}  // namespace
