/*
 * Lays out one small board in a temporary folder and checks it from two sides. The first test
 * looks at the files on disk: names, sizes, times and bytes. The second builds the same board once
 * per database variant and reads it back through TAreaList, so builder and readers must agree on
 * the format. layOut() just records the board; settings may still be changed until build() runs.
 */
#include "TBoardBuilder.h"

#include <gtest/gtest.h>

#include <sstream>

#include "TTempDir.h"
#include "areas/TAreaList.h"
#include "areas/TMaxSeverity.h"
#include "platform/TAreaFolder.h"
#include "platform/THostFs.h"
#include "platform/TReport.h"

namespace {

class TBoardBuilderTest : public testing::Test {
  protected:
    // A fresh host per test: no drive mapping, no cached listing.
    THostFs fHost;

    // A small board: a division with two areas, one of them hidden, and an area outside it.
    void layOut(TBoardBuilder& board) const {
        // The levels 30 and 100 match the priv values of the areas below, so that the numbers
        // stored in AREA.DAT come back as "Normal" and "Sysop".
        board.setAccessClasses(
            {{0, "Transient", "", "Twit"}, {30, "Normal", "", ""}, {100, "Sysop", "", ""}});
        board.beginDivision("FILES", "All the files");
        TBoardArea util;
        util.name = "FILES.UTIL";
        util.dir = "files/util";
        util.desc = "Utilities";
        util.access = "Normal";
        util.priv = 30;
        util.catalogue = "ARJ.EXE  The ARJ archiver\r\nPKZIP.EXE  Zipper\r\n";
        util.catalogueName = "files.bbs";
        board.addArea(util);
        TBoardArea secret = util;
        secret.name = "FILES.SECRET";
        secret.dir = "files/secret";
        secret.attribs = 0x0008;
        // The copy would otherwise bring the catalogue along and write it into the hidden area's
        // folder too.
        secret.catalogue.reset();
        board.addArea(secret);
        board.endDivision();
        TBoardArea sysop;
        sysop.name = "SYSOP";
        sysop.dir = "sysop";
        sysop.desc = "Sysop only";
        sysop.access = "Sysop";
        sysop.priv = 100;
        // Stored as it stands, separate from the folder `dir`, so the read-back can show that the
        // path is not rewritten.
        sysop.downpath = "sysop\\";
        board.addArea(sysop);
        board.addFile("files/util", "arj.exe", 120000, 946684800);
        // The case differs from PKZIP.EXE in the catalogue, and the size of 0 covers the empty
        // file.
        board.addFile("files/util", "PkZip.Exe", 0, 946771200);
        board.writeFile("KAP.CFG", "[Paths]\r\n", 946684800);
    }
};

TEST_F(TBoardBuilderTest, WritesTheBoard) {
    TTempDir dir;
    // The extra slash must vanish in the constructor, or maximusPath() below would hold a double
    // one.
    TBoardBuilder board(dir.path() + "/");
    layOut(board);
    ASSERT_TRUE(board.build());

    EXPECT_EQ(board.maximusPath(), dir / "max/");
    EXPECT_EQ(dir.read("max/FAREA.DAT"), board.fareaDat());
    TFileStatus st;
    EXPECT_FALSE(fHost.status(dir / "max/AREA.DAT", &st));
    EXPECT_TRUE(fHost.status(dir / "max/ACCESS.DAT", &st));
    EXPECT_EQ(dir.read("files/util/files.bbs"),
              "ARJ.EXE  The ARJ archiver\r\nPKZIP.EXE  Zipper\r\n");
    // Nothing was added to this folder, so it exists just because build() makes the folder of each
    // area.
    EXPECT_TRUE(fHost.status(dir / "files/secret", &st));
    EXPECT_TRUE(st.directory);
    EXPECT_TRUE(fHost.status(dir / "sysop", &st));

    ASSERT_TRUE(fHost.status(dir / "files/util/arj.exe", &st));
    EXPECT_EQ(st.size, 120000u);
    EXPECT_EQ(st.mtime, 946684800);
    // Looked up by the catalogue's spelling, which must find PkZip.Exe on disk.
    ASSERT_TRUE(TAreaFolder(fHost, dir / "files/util/").fileStatus("PKZIP.EXE", &st));
    EXPECT_EQ(st.size, 0u);
    EXPECT_EQ(st.mtime, 946771200);
    EXPECT_EQ(dir.read("KAP.CFG"), "[Paths]\r\n");
}

TEST_F(TBoardBuilderTest, BoardReadsBackThroughTheAreaList) {
    // `version` tells which database the list took: 3 for FAREA.DAT, 2 for AREA.DAT, and 3 again
    // when both are there. The override entries put 2 * 8 = 16 or 3 * 12 = 36 bytes before the
    // heap, and the list is not told their size.
    struct Case {
        const char* what;
        TBoardBuilder::Database database;
        int overrideSize;
        uint16_t overrides;
        int version;
    } const cases[] = {
        {"FAREA.DAT", TBoardBuilder::Database::FAREA, 8, 0, 3},
        {"FAREA.DAT, 8-byte overrides", TBoardBuilder::Database::FAREA, 8, 2, 3},
        {"FAREA.DAT, 12-byte overrides", TBoardBuilder::Database::FAREA, 12, 3, 3},
        {"AREA.DAT", TBoardBuilder::Database::AREA, 8, 0, 2},
        {"both", TBoardBuilder::Database::BOTH, 12, 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        THostFs host;
        TMaxSeverity privileges;
        TTempDir dir;
        TBoardBuilder board(dir.path());
        layOut(board);
        board.setDatabase(c.database);
        board.setOverrides(c.overrideSize, c.overrides);
        board.setFileNames("farea.dat", "area.dat", "Access.dat");
        ASSERT_TRUE(board.build());
        // Has to follow build(), which puts ACCESS.DAT into the directory given here.
        privileges.init(host, board.maximusPath());

        std::ostringstream out;
        TReporter reporter(std::cerr, out);
        TAreaList list(host, privileges, reporter, board.maximusPath(), false, TAreaSelectionList(),
                       {}, TAreaSort());
        EXPECT_EQ(list.version(), c.version);
        std::vector<TArea> areas;
        TArea area;
        list.locateFirstArea();
        while (list.getArea(area, {})) areas.push_back(area);
        // AREA.DAT has no hidden bit: the hidden area shows there.
        const size_t expected = c.version == 3 ? 2 : 3;
        // Stops the test on a mismatch, because areas[0] and back() below need a filled vector.
        // layOut() adds five records, and the two division records must not count as areas.
        ASSERT_EQ(areas.size(), expected);
        EXPECT_EQ(areas[0].fName, "FILES.UTIL");
        EXPECT_EQ(areas[0].fPath, dir / "files/util/");
        EXPECT_EQ(areas[0].fInfo, "Utilities");
        EXPECT_EQ(areas[0].fPriv, "Normal");
        EXPECT_EQ(areas.back().fName, "SYSOP");
        EXPECT_EQ(areas.back().fPath, "sysop\\");
        EXPECT_EQ(areas.back().fPriv, "Sysop");
        EXPECT_EQ(list.divisionDescription("FILES"), c.version == 3 ? "All the files" : "");
    }
}

}  // namespace
