/*
 * Checks the area list from the choice of database to the fields handed out. The tests write a
 * small database into a temporary directory with the record builders or do without one, construct
 * a TAreaList over it with patterns and configuration areas, and look at what getArea yields. The
 * helpers ahead of the fixture turn short name lists into patterns, records and results, so that a
 * test can compare plain names. A configuration list with areas must be a named variable that
 * outlives the TAreaList, since the list keeps pointers into it.
 */
#include "areas/TAreaList.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "TAreaDbBuilder.h"
#include "TTempDir.h"
#include "areas/TMaxSeverity.h"
#include "platform/THostFs.h"
#include "platform/TReport.h"

namespace {

using TPatterns = std::vector<std::pair<std::string, TAreaSort>>;

// Adds the patterns in the given order, which matters twice: the last match decides on admission
// and file order, the first including match decides the position.
TAreaSelectionList selection(const TPatterns& patterns) {
    TAreaSelectionList list;
    for (const auto& [key, sort] : patterns) list.addEntry(key, sort);
    return list;
}

// Gives the keys a default sort, for tests that look only at which areas come out and where.
TPatterns plain(const std::vector<std::string>& keys) {
    TPatterns patterns;
    for (const auto& key : keys) patterns.emplace_back(key, TAreaSort());
    return patterns;
}

// Rewinds first, so a list can be collected repeatedly. The loop stops at the first false, so an
// area that cannot be read would cut the result short; area is reused between calls because
// getArea overwrites its fields on success.
std::vector<TArea> allAreas(TAreaList& list, const TAdditionalAreaList& adds) {
    std::vector<TArea> areas;
    list.locateFirstArea();
    TArea area;
    while (list.getArea(area, adds)) areas.push_back(area);
    return areas;
}

std::vector<std::string> namesOf(const std::vector<TArea>& areas) {
    std::vector<std::string> names;
    for (const TArea& a : areas) names.push_back(a.fName);
    return names;
}

// Derives the fields from the name, so "ARC" gets the directory "/files/ARC/", the description
// "ARC files" and the access "Normal", and different names get different folders.
std::vector<TFAreaRecord> fareaAreas(const std::vector<std::string>& names) {
    std::vector<TFAreaRecord> records;
    for (const auto& name : names) {
        records.push_back(fareaArea(name, "/files/" + name + "/", name + " files", "Normal"));
    }
    return records;
}

class TAreaListTest : public testing::Test {
  protected:
    void SetUp() override { fPrivileges.loadBuiltIn(); }

    // Ends in a separator because the constructor prints the path as given in front of the file
    // name.
    std::string maxDir() const { return fDir / "max/"; }
    void writeFArea(const std::vector<TFAreaRecord>& records, int overrideSize = 8) const {
        fDir.write("max/FAREA.DAT", buildFAreaDat(records, overrideSize));
    }

    TTempDir fDir;
    THostFs fHost;
    TMaxSeverity fPrivileges;
    // Progress and warnings alike.
    std::ostringstream fOut;
    // Declared after fOut, since members are initialised in declaration order and the reporter is
    // given that stream.
    TReporter fReporter{fOut, fOut};
};

// Runs through the fallback: FAREA.DAT wins when its signature holds, whether AREA.DAT exists or
// not, then AREA.DAT, then version 0 with no output and no areas. The lower-case and mixed-case
// file names show that the lookup ignores case.
TEST_F(TAreaListTest, WhichDatabaseIsRead) {
    const std::string farea = buildFAreaDat(fareaAreas({"V3"}));
    const std::string area = buildAreaDat({areaDatArea("V2", "/files/v2/")});
    std::string wrongSignature = farea;
    // Changing one byte near the start leaves the records intact, so the database is refused for
    // its signature alone.
    wrongSignature[3] = 'X';
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;
        int version;
        const char* line;  // after "Reading " and the path
        std::vector<std::string> names;
    } const cases[] = {
        {"FAREA.DAT", {{"FAREA.DAT", farea}}, 3, "FAREA.DAT (Maximus v3)", {"V3"}},
        {"both", {{"FAREA.DAT", farea}, {"AREA.DAT", area}}, 3, "FAREA.DAT (Maximus v3)", {"V3"}},
        {"lower-case names",
         {{"farea.dat", farea}, {"area.dat", area}},
         3,
         "FAREA.DAT (Maximus v3)",
         {"V3"}},
        {"AREA.DAT", {{"Area.Dat", area}}, 2, "AREA.DAT (Maximus v2)", {"V2"}},
        {"FAREA.DAT with a wrong signature",
         {{"FAREA.DAT", wrongSignature}, {"AREA.DAT", area}},
         2,
         "AREA.DAT (Maximus v2)",
         {"V2"}},
        {"neither", {}, 0, nullptr, {}},
        {"both unusable", {{"FAREA.DAT", wrongSignature}, {"AREA.DAT", "ADA"}}, 0, nullptr, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        THostFs host;
        TTempDir dir;
        dir.mkdir("max");
        for (const auto& [name, bytes] : c.files) dir.write("max/" + name, bytes);
        std::ostringstream out;
        TReporter reporter(fOut, out);
        TAreaList list(host, fPrivileges, reporter, dir / "max/", false, TAreaSelectionList(), {},
                       TAreaSort());
        EXPECT_EQ(list.version(), c.version);
        // A null line stands for no output, which also shows that a refused database is not
        // announced.
        EXPECT_EQ(out.str(), c.line ? "Reading " + (dir / "max/") + c.line + "\n" : "");
        EXPECT_EQ(namesOf(allAreas(list, {})), c.names);
        EXPECT_EQ(list.size(), c.names.size());
        EXPECT_EQ(list.empty(), c.names.empty());
    }
}

TEST_F(TAreaListTest, PathIsPrintedAsGiven) {
    writeFArea(fareaAreas({"A"}));
    for (const std::string& path : {fDir / "max\\", fDir / "max/"}) {
        SCOPED_TRACE(path);
        std::ostringstream out;
        TReporter reporter(fOut, out);
        TAreaList list(fHost, fPrivileges, reporter, path, false, TAreaSelectionList(), {},
                       TAreaSort());
        EXPECT_EQ(out.str(), "Reading " + path + "FAREA.DAT (Maximus v3)\n");
        EXPECT_EQ(list.size(), 1u);
    }
}

// Walks through the three orders: descending names, pattern by pattern, and collection order. With
// "UTIL*", "-UTIL.*", "UTIL.OLD" the last match of UTIL.NEW is the exclusion, so it drops out,
// while UTIL.OLD ends on an inclusion and stays; ARC matches nothing. With "A*", "*", "A?" the
// first pattern lists A1 and A2, the second B and C, and the third finds nothing left.
TEST_F(TAreaListTest, Order) {
    struct Case {
        const char* what;
        // Upper-cased on reading, unlike configAreas: "a", "B", "_" and the configured "b" sort as
        // b (0x62), _ (0x5F), B (0x42), A (0x41).
        std::vector<std::string> database;
        bool mustSort;
        std::vector<std::string> patterns;
        std::vector<std::string> configAreas;
        std::vector<std::string> expected;
    } const cases[] = {
        {"sorted descending", {"ARC", "UTIL", "ZIP"}, true, {}, {}, {"ZIP", "UTIL", "ARC"}},
        {"sorted with a configuration area",
         {"ARC", "UTIL", "ZIP"},
         true,
         {},
         {"MID"},
         {"ZIP", "UTIL", "MID", "ARC"}},
        {"sorted is byte order, not letter order",
         {"a", "B", "_"},
         true,
         {},
         {"b"},
         {"b", "_", "B", "A"}},
        {"sorted after selection",
         {"ARC", "UTIL", "ZIP"},
         true,
         {"*", "-UTIL"},
         {},
         {"ZIP", "ARC"}},
        {"pattern by pattern",
         {"ARC.1", "UTIL.1", "ARC.2", "UTIL.2"},
         false,
         {"UTIL*", "ARC*"},
         {},
         {"UTIL.1", "UTIL.2", "ARC.1", "ARC.2"}},
        {"database, then configuration",
         {"Z", "A", "M"},
         false,
         {},
         {"CFG2", "CFG1"},
         {"Z", "A", "M", "CFG2", "CFG1"}},
        {"once, at the first including pattern",
         {"B", "A1", "C", "A2"},
         false,
         {"A*", "*", "A?"},
         {},
         {"A1", "A2", "B", "C"}},
        {"exclusion",
         {"UTIL.NEW", "UTIL.OLD", "ARC"},
         false,
         {"*", "-UTIL.OLD"},
         {},
         {"UTIL.NEW", "ARC"}},
        {"included again after an exclusion",
         {"UTIL.NEW", "UTIL.OLD", "ARC"},
         false,
         {"UTIL*", "-UTIL.*", "UTIL.OLD"},
         {},
         {"UTIL.OLD"}},
        {"no pattern matches", {"A", "B"}, false, {"X*"}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        THostFs host;
        TTempDir dir;
        dir.write("max/FAREA.DAT", buildFAreaDat(fareaAreas(c.database)));
        TAdditionalAreaList adds;
        for (const auto& name : c.configAreas) adds.emplace_back(name, "/cfg/" + name);
        std::ostringstream out;
        TReporter reporter(fOut, out);
        TAreaList list(host, fPrivileges, reporter, dir / "max/", c.mustSort,
                       selection(plain(c.patterns)), adds, TAreaSort());
        EXPECT_EQ(namesOf(allAreas(list, adds)), c.expected);
    }
}

TEST_F(TAreaListTest, SortInformationOfTheLastMatchingPattern) {
    writeFArea(fareaAreas({"UTIL.DOS", "UTIL.OS2", "ARC"}));
    const TAreaSort byName(TAreaSort::SortByFile, TAreaSort::SortAscending);
    const TAreaSort byDate(TAreaSort::SortByDate, TAreaSort::SortDescending);
    const TAreaSort byDefault(TAreaSort::SortByFile, TAreaSort::SortDescending);
    {
        // UTIL.OS2 matches both patterns: it is listed at its place under "*", the first match,
        // but takes the order of "UTIL.OS2", the last.
        TAreaList list(fHost, fPrivileges, fReporter, maxDir(), false,
                       selection({{"*", byName}, {"UTIL.OS2", byDate}}), {}, byDefault);
        const auto areas = allAreas(list, {});
        ASSERT_EQ(namesOf(areas), (std::vector<std::string>{"UTIL.DOS", "UTIL.OS2", "ARC"}));
        EXPECT_EQ(areas[0].fSortInfo, byName);
        EXPECT_EQ(areas[1].fSortInfo, byDate);
        EXPECT_EQ(areas[2].fSortInfo, byName);
    }
    {
        TAreaList list(fHost, fPrivileges, fReporter, maxDir(), false, TAreaSelectionList(), {},
                       byDefault);
        for (const TArea& area : allAreas(list, {})) EXPECT_EQ(area.fSortInfo, byDefault);
    }
}

TEST_F(TAreaListTest, DatabaseAreaFields) {
    // The first record already ends in a separator and names no catalogue; the second lacks the
    // separator and names one, so both branches of the field completion are covered.
    writeFArea({fareaArea("util", "File\\Util\\/", "General Utilities", "Demoted"),
                fareaArea("ARC", "C:\\FILES\\ARC", "Archivers", "<=Normal/12|AsstSysop/!J",
                          "C:\\LISTS\\ARC.BBS")});
    TAreaList list(fHost, fPrivileges, fReporter, maxDir(), false, TAreaSelectionList(), {},
                   TAreaSort());
    const auto areas = allAreas(list, {});
    ASSERT_EQ(areas.size(), 2u);
    EXPECT_EQ(areas[0].fName, "UTIL");
    EXPECT_EQ(areas[0].fPath, "File\\Util\\/");
    EXPECT_EQ(areas[0].fList, "File\\Util\\/files.bbs");
    EXPECT_EQ(areas[0].fInfo, "General Utilities");
    EXPECT_EQ(areas[0].fPriv, "Demoted");
    EXPECT_EQ(areas[1].fName, "ARC");
    // The added separator is a backslash, like those already in the path.
    EXPECT_EQ(areas[1].fPath, "C:\\FILES\\ARC\\");
    EXPECT_EQ(areas[1].fList, "C:\\LISTS\\ARC.BBS");
    EXPECT_EQ(areas[1].fPriv, "<=Normal/12|AsstSysop/!J");
}

TEST_F(TAreaListTest, DivisionsAndHiddenAreasOnlyDescribe) {
    TFAreaRecord hidden = fareaArea("SECRET", "/files/secret/", "Hidden area");
    // The flag alone makes this record description-only; its directory is usable.
    hidden.attribs = kFAreaHidden;
    writeFArea({fareaDivision("FILES", "All the files", "", "div.bbs"),
                fareaArea("FILES.UTIL", "/files/util/", "Utilities"), hidden, fareaDivisionEnd(),
                fareaArea("OTHER", "/files/other/", "Other")});
    TAreaList list(fHost, fPrivileges, fReporter, maxDir(), false, TAreaSelectionList(), {},
                   TAreaSort());
    EXPECT_EQ(namesOf(allAreas(list, {})), (std::vector<std::string>{"FILES.UTIL", "OTHER"}));
    // readDatabase stores a description before it skips description-only records, so divisions and
    // hidden areas can be looked up though they are not listed.
    EXPECT_EQ(list.divisionDescription("FILES"), "All the files");
    EXPECT_EQ(list.divisionDescription("SECRET"), "Hidden area");
    EXPECT_EQ(list.divisionDescription("FILES.UTIL"), "Utilities");
    EXPECT_EQ(list.divisionDescription("files"), "");
    EXPECT_EQ(list.divisionDescription("UNKNOWN"), "");
    EXPECT_EQ(list.divisionDescription(""), "");
}

// Three definitions share one name. The division is read first and its text is the one stored,
// while the listed area shows "Area", because getArea reads the area's own record and not the
// stored descriptions.
TEST_F(TAreaListTest, FirstDescriptionOfANameStays) {
    writeFArea({fareaDivision("DUP", "Division"), fareaArea("DUP", "/d/", "Area")});
    // With no directory before the first comma this definition only describes, so it does not
    // overrule the area.
    const TAdditionalAreaList adds = {TAdditionalArea("DUP", ", , , Configuration")};
    TAreaList list(fHost, fPrivileges, fReporter, maxDir(), false, TAreaSelectionList(), adds,
                   TAreaSort());
    EXPECT_EQ(list.divisionDescription("DUP"), "Division");
    const auto areas = allAreas(list, adds);
    ASSERT_EQ(areas.size(), 1u);
    EXPECT_EQ(areas[0].fInfo, "Area");
}

TEST_F(TAreaListTest, ConfigurationAreas) {
    writeFArea(fareaAreas({"UTIL", "ARC"}));
    // The value lists directory, catalogue, access and description, separated by commas; a part
    // may be left empty.
    const TAdditionalAreaList adds = {
        TAdditionalArea("CDROM", "D:\\CDROM, , Sysop, The CD"),
        TAdditionalArea("DIV", ", , , A division of configuration areas"),
        TAdditionalArea("UTIL", "/cfg/util/, /cfg/util.bbs, Normal/1C, Configured utilities"),
        TAdditionalArea("ODD", "/cfg/odd, , <=Normal, Odd access"),
    };
    TAreaList list(fHost, fPrivileges, fReporter, maxDir(), false, TAreaSelectionList(), adds,
                   TAreaSort());
    // Progress and warnings share one stream, so their order is checked too: the warning comes
    // while areas are being appended.
    EXPECT_EQ(fOut.str(), "Reading " + maxDir() +
                              "FAREA.DAT (Maximus v3)\n"
                              "Appending file areas from configuration file\n"
                              "Warning: Overruling area 'UTIL' by definition in config file !\n");
    const auto areas = allAreas(list, adds);
    ASSERT_EQ(namesOf(areas), (std::vector<std::string>{"UTIL", "ARC", "CDROM", "ODD"}));

    // The overruled area keeps its place and takes everything from the configuration.
    EXPECT_EQ(areas[0].fPath, "/cfg/util/");
    EXPECT_EQ(areas[0].fList, "/cfg/util.bbs");
    EXPECT_EQ(areas[0].fInfo, "Configured utilities");
    EXPECT_EQ(areas[0].fPriv, "Normal");
    // The stored description came from the database first and is not replaced, although the area
    // itself now shows "Configured utilities".
    EXPECT_EQ(list.divisionDescription("UTIL"), "UTIL files");

    EXPECT_EQ(areas[2].fPath, "D:\\CDROM\\");
    EXPECT_EQ(areas[2].fList, "D:\\CDROM\\FILES.BBS");
    EXPECT_EQ(areas[2].fInfo, "The CD");
    EXPECT_EQ(areas[2].fPriv, "Sysop");
    EXPECT_EQ(areas[3].fPath, "/cfg/odd/");
    EXPECT_EQ(areas[3].fPriv, "65535");  // not understood: only the highest level sees it

    EXPECT_EQ(list.divisionDescription("DIV"), "A division of configuration areas");
}

// A configured name keeps its case while patterns are upper-cased, so "UTIL*" and even "util*"
// miss "util.os2", and in this table it is "*" that reaches it.
TEST_F(TAreaListTest, ConfigurationAreasAndPatterns) {
    writeFArea(fareaAreas({"UTIL.DOS"}));
    const TAdditionalAreaList adds = {TAdditionalArea("util.os2", "/cfg/os2")};
    struct Case {
        std::vector<std::string> patterns;
        std::vector<std::string> expected;
    } const cases[] = {
        {{"UTIL*"}, {"UTIL.DOS"}},
        {{"*"}, {"UTIL.DOS", "util.os2"}},
        {{"util*"}, {"UTIL.DOS"}},  // pattern letters are upper-cased
        {{"*", "-UTIL.DOS"}, {"util.os2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.patterns[0]);
        TAreaList list(fHost, fPrivileges, fReporter, maxDir(), false, selection(plain(c.patterns)),
                       adds, TAreaSort());
        EXPECT_EQ(namesOf(allAreas(list, adds)), c.expected);
    }
}

TEST_F(TAreaListTest, TwoConfigurationAreasOfOneName) {
    writeFArea({});
    const TAdditionalAreaList adds = {TAdditionalArea("X", "/one"), TAdditionalArea("X", "/two")};
    TAreaList list(fHost, fPrivileges, fReporter, maxDir(), false, TAreaSelectionList(), adds,
                   TAreaSort());
    EXPECT_NE(fOut.str().find("Warning: Overruling area 'X' by definition in config file !\n"),
              std::string::npos);
    const auto areas = allAreas(list, adds);
    ASSERT_EQ(areas.size(), 1u);
    // Both entries carry the name; the definition found first by name gives the fields.
    EXPECT_EQ(areas[0].fPath, "/one/");
}

// No database is written, so fAreaConfig stays null; the configured area is still served, because
// getArea chooses its source by the entry's offset before it looks at the reader.
TEST_F(TAreaListTest, OnlyConfigurationAreas) {
    const TAdditionalAreaList adds = {TAdditionalArea("A", "/a")};
    TAreaList list(fHost, fPrivileges, fReporter, maxDir(), false, TAreaSelectionList(), adds,
                   TAreaSort());
    EXPECT_EQ(fOut.str(), "Appending file areas from configuration file\n");
    EXPECT_EQ(list.version(), 0);
    EXPECT_EQ(namesOf(allAreas(list, adds)), std::vector<std::string>{"A"});
}

TEST_F(TAreaListTest, EndOfTheListLeavesTheAreaAlone) {
    writeFArea(fareaAreas({"A", "B"}));
    TAreaList list(fHost, fPrivileges, fReporter, maxDir(), false, TAreaSelectionList(), {},
                   TAreaSort());
    TArea area;
    list.locateFirstArea();
    ASSERT_TRUE(list.getArea(area, {}));
    ASSERT_TRUE(list.getArea(area, {}));
    EXPECT_EQ(area.fName, "B");
    // Asked twice, because a call at the end must not move the position or touch area.
    EXPECT_FALSE(list.getArea(area, {}));
    EXPECT_FALSE(list.getArea(area, {}));
    EXPECT_EQ(area.fName, "B");
    EXPECT_EQ(area.fInfo, "B files");
    list.locateFirstArea();
    ASSERT_TRUE(list.getArea(area, {}));
    EXPECT_EQ(area.fName, "A");
}

TEST_F(TAreaListTest, ConfigurationAreaMissingFromTheListGiven) {
    const TAdditionalAreaList adds = {TAdditionalArea("A", "/a")};
    TAreaList list(fHost, fPrivileges, fReporter, maxDir(), false, TAreaSelectionList(), adds,
                   TAreaSort());
    TArea area;
    list.locateFirstArea();
    // The empty list is a different object from adds, so getArea searches it by name, finds no A
    // and returns false before copying anything into area.
    EXPECT_FALSE(list.getArea(area, {}));
    EXPECT_EQ(area.fName, "");
}

TEST_F(TAreaListTest, StockBoard) {
    const std::string stock = KAP_SHARED_DIR "/maximus/stock/";
    TFileStatus st;
    // Skipped, not failed, when the stock files are absent, so the suite runs without them.
    if (!fHost.status(stock + "farea.dat", &st)) GTEST_SKIP() << "no stock files";
    TAreaList list(fHost, fPrivileges, fReporter, stock, false, TAreaSelectionList(), {},
                   TAreaSort());
    // The file name in the message is fixed text, so it is upper case although the file was looked
    // up as farea.dat.
    EXPECT_EQ(fOut.str(), "Reading " + stock + "FAREA.DAT (Maximus v3)\n");
    const auto areas = allAreas(list, {});
    ASSERT_EQ(namesOf(areas), (std::vector<std::string>{"0", "1", "2", "3"}));
    EXPECT_EQ(areas[0].fPriv, "Sysop");
    EXPECT_EQ(areas[0].fPath, "File\\Uncheck/");
    EXPECT_EQ(areas[3].fInfo, "Maximus-related files");
    EXPECT_EQ(list.divisionDescription("2"), "General Utilities");
}

}  // namespace
