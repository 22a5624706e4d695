/*
 * Feeds configuration text to TConfig and checks the values its getters report afterwards. Most
 * tests build the text in place and pass it to TConfig::fromText; two go through the constructor,
 * which takes a file path. Loading also writes drive mappings into the host object passed in, so a
 * configuration and its host have to be looked at together. Tests that need a privilege table on
 * disk write ACCESS.DAT into a temporary folder before the configuration is loaded. Larger tests
 * run a table of cases in a loop, and the command line tests apply switches to a configuration
 * that is already loaded.
 */
#include "config/TConfig.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "TAccessBuilder.h"
#include "TTempDir.h"
#include "areas/TMaxSeverity.h"
#include "platform/THostFs.h"
#include "platform/TText.h"

namespace {

// GoogleTest constructs a new fixture object for each TEST_F, so a mapping that one test's
// configuration puts into fHost is gone in the next. Within one test all configurations share
// fHost, including those built in a loop.
class TConfigTest : public ::testing::Test {
  protected:
    // A fresh host per test: no drive mapped. Each configuration owns its privilege table.
    THostFs fHost;
};

// The levels differ on purpose from the built-in ones: Sysop is 100 here and 10 without a table,
// Normal is 30 against 2. A test can therefore tell from the number alone which table was used.
// The last field of the first class is a second name for it: "Twit" also gives level 0.
const std::vector<TAccessClass> kClasses = {
    {0, "Transient", "Transient", "Twit"},
    {30, "Normal", "Normal", ""},
    {80, "Clerk", "Clerk", ""},
    {100, "Sysop", "Sysop", ""},
    {65535, "Hidden", "Hidden", ""},
};

// A configuration whose MaxDir holds an ACCESS.DAT with kClasses.
std::string withAccessDat(const TTempDir& dir, const std::string& rest) {
    // The table must be on disk before the returned text is parsed. Calling this function as an
    // argument of fromText ensures that, because arguments are evaluated before the call. `rest`
    // follows directly after a [Paths] key, so it has to begin with its own section header or be
    // empty; bare keys would land in [Paths].
    dir.write("max/ACCESS.DAT", buildAccessDat(kClasses));
    return "[Paths]\nMaxDir = " + dir.path() + "/max\n" + rest;
}

// The lines of a group (H, L, O, T) of a template, in order.
std::vector<std::string> groupLines(const TTemplate& lines, char group) {
    std::vector<std::string> result;
    for (const TTemplate::TLine& line : lines.lines) {
        // Only the template's letter is upper-cased, so `group` must be passed as a capital. A
        // line stored under 'h' is found with 'H', while asking for 'h' would find nothing.
        if (upperAscii(line.group) == group) result.push_back(line.text);
    }
    return result;
}

std::vector<std::string> linesOf(std::span<const TConfig::TDefaultLine> lines, char key) {
    std::vector<std::string> result;
    for (const auto& line : lines) {
        // Unlike groupLines this compares the letter exactly, so a built-in line counts only if
        // its key is a capital. The text is copied into a std::string so that both helpers return
        // the same type and can be compared directly.
        if (line.key == key) result.emplace_back(line.line);
    }
    return result;
}

TEST_F(TConfigTest, DefaultsWithoutAFile) {
    TTempDir dir;
    // Nothing was written to the folder, so the named file does not exist. Construction must still
    // succeed and leave each setting at its default.
    TConfig config(fHost, dir / "KAP.CFG");
    EXPECT_EQ(config.getMaxDir(), ".\\");
    EXPECT_EQ(config.getHtmlFilesDir(), ".\\");
    EXPECT_EQ(config.getAllFiles(), "13331777.TXT");
    EXPECT_EQ(config.getAllHeader(), "");
    EXPECT_EQ(config.getNewFiles(), "");
    EXPECT_EQ(config.getNewHeader(), "");
    EXPECT_EQ(config.getBbsName(), "BBS");
    EXPECT_EQ(config.newFileMarker(), "*");
    EXPECT_EQ(config.getMultilineTag(), ' ');
    EXPECT_EQ(config.getMultilineIndent(), 31);
    EXPECT_EQ(config.getWordBreak(), 32767);
    EXPECT_EQ(config.getPriv(), 2);  // "Normal" among the built-in names
    EXPECT_EQ(config.getSkipLines(), 0);
    EXPECT_TRUE(config.getGenerateHtml());
    EXPECT_FALSE(config.hasNoSummary());
    EXPECT_FALSE(config.mustPurgeSize());
    EXPECT_TRUE(config.areInKBytes());
    EXPECT_FALSE(config.isSorted());
    EXPECT_EQ(config.defaultSorting(), TAreaSort());
    // The setting is given in days and held in seconds: 7 * 86400 = 604800.
    EXPECT_EQ(config.getRecent(), 7 * 86400);
    EXPECT_FALSE(config.getHtmlUtf8());
    EXPECT_TRUE(config.getAreas().empty());
    EXPECT_TRUE(config.getAddAreas().empty());
    EXPECT_TRUE(config.getHtmlDirMapper().entries().empty());
    EXPECT_FALSE(config.followLinks());
    // The expected lines come from defaultLines rather than being repeated here, so the wording of
    // the built-in template can change without touching this test.
    EXPECT_EQ(groupLines(config.getTextFileAreaFormat(), 'H'),
              linesOf(TConfig::defaultLines(TConfig::TEXTFILEAREA_SECTION), 'H'));
    EXPECT_EQ(groupLines(config.getSummaryDef(), 'L'),
              linesOf(TConfig::defaultLines(TConfig::SUMMARY_SECTION), 'L'));
    EXPECT_FALSE(config.getHtmlFileAreaFormat().empty());
    EXPECT_FALSE(config.getHtmlAreaFormat().empty());
}

TEST_F(TConfigTest, ReadsTheNamedFileWithoutRegardToCase) {
    TTempDir dir;
    dir.write("Kap.Cfg", "[Global]\r\nBbsName = The Board\r\n");
    // The name asked for differs from the one on disk only in case, which matters on a
    // case-sensitive file system. The file uses CRLF line ends, so the comparison also shows that
    // no '\r' stays at the end of the value.
    EXPECT_EQ(TConfig(fHost, dir / "KAP.CFG").getBbsName(), "The Board");
}

TEST_F(TConfigTest, KeyTreatment) {
    using Get = std::function<std::string(const TConfig&)>;
    const Get maxDir = [](const TConfig& c) { return c.getMaxDir(); };
    // A relative name without any separator gets a backslash, so html becomes html\. The quoted
    // empty value '' is treated like an empty one and gives ".\".
    const Get htmlDir = [](const TConfig& c) { return c.getHtmlFilesDir(); };
    // Small values are raised to 20, so 5 gives 20. Negative or non-numeric text keeps the default
    // 32767, and a number too large for a 32-bit int stops at 2147483647.
    const Get wordBreak = [](const TConfig& c) { return std::to_string(c.getWordBreak()); };
    // Days become seconds, 3 giving 259200. Zero is a valid value, while -1 falls back to seven
    // days. An oversized count is first limited to 2147483647 days and then multiplied, giving
    // 185542587100800, which needs a 64-bit result.
    const Get recent = [](const TConfig& c) { return std::to_string(c.getRecent()); };
    // "no" in either case suppresses the summary. "off" is not understood as a negative and leaves
    // it written.
    const Get summary = [](const TConfig& c) { return c.hasNoSummary() ? "none" : "written"; };
    // The character is wrapped in a string of length one so that a NUL stays visible in the
    // comparison. An empty value gives that NUL, not the default space; a space has to be quoted.
    // Of a longer value the first character counts.
    const Get tag = [](const TConfig& c) { return std::string(1, c.getMultilineTag()); };
    const Get indent = [](const TConfig& c) { return std::to_string(c.getMultilineIndent()); };
    const Get skip = [](const TConfig& c) { return std::to_string(c.getSkipLines()); };
    // These texts name no folder with an ACCESS.DAT, so names are looked up in the built-in table,
    // without regard to case: Sysop gives 10. A number is taken as a level even if no class has
    // it, such as 300. 70000, being above 65535, and an unknown name both give 0.
    const Get priv = [](const TConfig& c) { return std::to_string(c.getPriv()); };
    // Each position stands for one switch, in the order HTML, purge size, kilobytes, sorted,
    // UTF-8, with '-' for off. The defaults read "H-K--". Words other than yes and no, such as
    // "on", "off", "Y", "1" or "0", leave the default in place, which is why the last flags case
    // gives "H-K--" again.
    const Get flags = [](const TConfig& c) {
        // The first operand must be a std::string, because two string literals cannot be joined
        // with '+'.
        return std::string(c.getGenerateHtml() ? "H" : "-") + (c.mustPurgeSize() ? "P" : "-") +
               (c.areInKBytes() ? "K" : "-") + (c.isSorted() ? "S" : "-") +
               (c.getHtmlUtf8() ? "U" : "-");
    };
    // Joining the six texts with '|' checks them in one case and shows where each ends. The quoted
    // 'My BBS ' keeps its trailing space, which would not be visible otherwise.
    const Get texts = [](const TConfig& c) {
        return c.getAllFiles() + "|" + c.getAllHeader() + "|" + c.getNewFiles() + "|" +
               c.getNewHeader() + "|" + c.getBbsName() + "|" + c.newFileMarker();
    };
    // The first digit is the sort key, the second the order: "21" is by date, descending.
    // "date,desc" gives "20" because "desc" is too short to be recognised, and ",Descending" gives
    // "01" because the order can be set without a key.
    const Get sort = [](const TConfig& c) {
        return std::to_string(c.defaultSorting().getSortKey()) +
               std::to_string(c.defaultSorting().getSortOrder());
    };
    // `get` turns whatever the getter returns into a string, so settings of different types fit
    // into one table. A new setting needs another Get above and its rows below.
    struct Case {
        std::string text;
        Get get;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"[Paths]\nMaxDir = C:\\MAX", maxDir, "C:\\MAX\\"},
        {"[Paths]\nMaxDir = C:\\MAX\\", maxDir, "C:\\MAX\\"},
        {"[Paths]\nMaxDir =", maxDir, ".\\"},
        {"[Paths]\nMaxDir = /srv/max", maxDir, "/srv/max/"},
        {"[Paths]\nMaxDir = /srv/max/", maxDir, "/srv/max/"},
        {"[Paths]\nMaxDir = D:\\X/Y", maxDir, "D:\\X/Y\\"},
        {"[Paths]\nmaxdir = C:\\MAX", maxDir, ".\\"},
        {"[paths]\nMaxDir = C:\\MAX", maxDir, ".\\"},
        {"[Paths]\nHtmlFilesDir = html", htmlDir, "html\\"},
        {"[Paths]\nHtmlFilesDir = ''", htmlDir, ".\\"},
        {"[Paths]\nHtmlFilesDir = /var/www", htmlDir, "/var/www/"},
        {"[Paths]\nAllFiles = all.txt\nAllHeader = h.txt\nNewFiles = new.txt\nNewHeader = "
         "nh.txt\n[Global]\nBbsName = 'My BBS '\n[Style]\nMarkNew = +",
         texts, "all.txt|h.txt|new.txt|nh.txt|My BBS |+"},
        {"[Style]\nWordBreak = 5", wordBreak, "20"},
        {"[Style]\nWordBreak = 20", wordBreak, "20"},
        {"[Style]\nWordBreak = 72", wordBreak, "72"},
        {"[Style]\nWordBreak = -5", wordBreak, "32767"},
        {"[Style]\nWordBreak = abc", wordBreak, "32767"},
        {"[Style]\nWordBreak = 99999999999", wordBreak, "2147483647"},
        {"[Global]\nRecentNew = 0", recent, "0"},
        {"[Global]\nRecentNew = 3", recent, "259200"},
        {"[Global]\nRecentNew = 99999999999", recent, std::to_string(2147483647LL * 86400)},
        {"[Global]\nRecentNew = -1", recent, "604800"},
        {"[Global]\nSummary = NO", summary, "none"},
        {"[Global]\nSummary = no", summary, "none"},
        {"[Global]\nSummary = off", summary, "written"},
        {"[Global]\nSummary = YES", summary, "written"},
        {"[FILESBBS]\nMultilineTag = +", tag, "+"},
        {"[FILESBBS]\nMultilineTag = ab", tag, "a"},
        {"[FILESBBS]\nMultilineTag =", tag, std::string(1, '\0')},
        {"[FILESBBS]\nMultilineTag = ' '", tag, " "},
        {"[FILESBBS]\nMultilineIndent = 12", indent, "12"},
        {"[Style]\nSkipLines = 3", skip, "3"},
        {"[Style]\nSkipLines = x", skip, "0"},
        {"[Global]\nPrivilege = Sysop", priv, "10"},
        {"[Global]\nPrivilege = sysop", priv, "10"},
        {"[Global]\nPrivilege = 300", priv, "300"},
        {"[Global]\nPrivilege = 70000", priv, "0"},
        {"[Global]\nPrivilege = Nobody", priv, "0"},
        {"", flags, "H-K--"},
        {"[Global]\nGenerateHtml = NO\nSort = yes\n[Style]\nPurgeSize = YES\nInKbytes = no\n"
         "HtmlUtf8 = Yes",
         flags, "-P-SU"},
        {"[Global]\nGenerateHtml = off\nSort = 1\n[Style]\nPurgeSize = Y\nInKbytes = 0\n"
         "HtmlUtf8 = on",
         flags, "H-K--"},
        {"[Global]\nFileSort = Date, Descending", sort, "21"},
        {"[Global]\nFileSort = date,desc", sort, "20"},
        {"[Global]\nFileSort = Filename", sort, "10"},
        {"[Global]\nFileSort = Descending", sort, "00"},
        {"[Global]\nFileSort = ,Descending", sort, "01"},
        // The first occurrence wins, in any block of the section.
        {"[Style]\nWordBreak = 40\n[Paths]\n[Style]\nWordBreak = 50\nSkipLines = 2", wordBreak,
         "40"},
        {"[Style]\nWordBreak = 40\n[Paths]\n[Style]\nWordBreak = 50\nSkipLines = 2", skip, "2"},
    };
    for (const Case& c : cases) {
        // All rows fail at the same line of code, so the configuration text is attached to the
        // failure message to tell which row it was.
        SCOPED_TRACE(c.text);
        const TConfig config = TConfig::fromText(fHost, c.text);
        EXPECT_EQ(c.get(config), c.expected);
    }
}

TEST_F(TConfigTest, GetSortInfo) {
    // The two defaults differ in both key and order. Whichever half of a text is missing or
    // unknown, the result shows that it came from the default.
    const TAreaSort byDateDesc(TAreaSort::SortByDate, TAreaSort::SortDescending);
    const TAreaSort byFileAsc(TAreaSort::SortByFile, TAreaSort::SortAscending);
    struct Case {
        const char* text;
        TAreaSort def;
        TAreaSort expected;
    };
    // Key and order are resolved separately, and a part that is missing or unknown keeps its half
    // of `def`: "File" over date/descending gives file/descending. Words match as prefixes of the
    // text, so "Nonesuch" counts as None, but a shortened "Fil" does not count as File. Spaces
    // around a part are skipped while a leading tab is not, and anything after a second comma is
    // ignored.
    const Case cases[] = {
        {"", byDateDesc, byDateDesc},
        {"File", byDateDesc, {TAreaSort::SortByFile, TAreaSort::SortDescending}},
        {"  file , ascending", byDateDesc, byFileAsc},
        {"DATE,DESCENDING", byFileAsc, byDateDesc},
        {"None", byDateDesc, {TAreaSort::NoSorting, TAreaSort::SortDescending}},
        {"Nonesuch,Ascendingly", byDateDesc, {TAreaSort::NoSorting, TAreaSort::SortAscending}},
        {"Size, Descending", byFileAsc, {TAreaSort::SortByFile, TAreaSort::SortDescending}},
        {"Fil, Desc", byFileAsc, byFileAsc},
        {"\tFile", byDateDesc, byDateDesc},
        {",", byDateDesc, byDateDesc},
        {"Date,Descending,File", byFileAsc, byDateDesc},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TConfig::getSortInfo(c.text, c.def), c.expected);
    }
}

TEST_F(TConfigTest, PrivilegeFromAccessDat) {
    TTempDir dir;
    struct Case {
        const char* name;
        long level;
    };
    // Names are found without regard to case and by the alternative name too. "12" is used as a
    // number although no class has that level, and a name found nowhere gives 0.
    const Case cases[] = {{"Normal", 30},    {"CLERK", 80}, {"Twit", 0},
                          {"Hidden", 65535}, {"12", 12},    {"Nobody", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TConfig config = TConfig::fromText(
            fHost, withAccessDat(dir, std::string("[Global]\nPrivilege = ") + c.name));
        EXPECT_EQ(config.getPriv(), c.level);
    }
    // Without the key the level of "Normal" in the board's own table.
    EXPECT_EQ(TConfig::fromText(fHost, withAccessDat(dir, "")).getPriv(), 30);
}

TEST_F(TConfigTest, DriveMappingComesBeforeAccessDat) {
    TTempDir dir;
    // The file lies under the folder that C: is mapped to, with a different case than the
    // configured C:\MAX.
    dir.write("c/Max/Access.dat", buildAccessDat(kClasses));
    // [DriveMapping] stands last in the text, yet ACCESS.DAT can be found only once C: is mapped.
    // The mappings must therefore be applied before the table is read, whatever the order of the
    // sections. If that were reversed, Sysop would give the built-in 10 instead of 100.
    const TConfig config = TConfig::fromText(
        fHost, "[Paths]\nMaxDir = C:\\MAX\n[Global]\nPrivilege = Sysop\n[DriveMapping]\nc: = " +
                   dir.path() + "/c\nX = \nbad = /nowhere\n");
    // The configured path stays in its DOS form; the translation to a host path is done by fHost
    // alone.
    EXPECT_EQ(config.getMaxDir(), "C:\\MAX\\");
    EXPECT_EQ(config.getPriv(), 100);
    EXPECT_EQ(fHost.toHostPath("c:\\FILES"), dir.path() + "/c/FILES");
    EXPECT_EQ(fHost.toHostPath("X:\\FILES"), "/FILES");  // an empty folder maps nothing
    // The key "bad" is longer than a drive letter, so it must not be taken as a mapping for B:.
    EXPECT_EQ(fHost.toHostPath("B:\\FILES"), "/FILES");
}

TEST_F(TConfigTest, DriveLetterWithoutColon) {
    TTempDir dir;
    // The configuration is discarded at once. The mapping survives because it was stored in fHost,
    // not in the TConfig object.
    TConfig::fromText(fHost, "[DriveMapping]\nD = " + dir.path() + "\n");
    EXPECT_EQ(fHost.toHostPath("D:FILES"), dir.path() + "/FILES");
}

TEST_F(TConfigTest, AreasSelection) {
    // The key before '=' is the pattern and the value its sorting. An entry without a value, like
    // -PRIVATE, takes the sorting from FileSort. The line with the empty key ends the list, so
    // AFTER is not read and three entries remain.
    const TConfig config = TConfig::fromText(fHost,
                                             "[Global]\nFileSort = File\n"
                                             "[Areas]\n"
                                             "uploads = Date, Descending\n"
                                             "-PRIVATE\n"
                                             "DOS*\n"
                                             "= stop\n"
                                             "AFTER\n");
    const std::vector<TAreaSelection> entries(config.getAreas().begin(), config.getAreas().end());
    // An assertion that stops the test is needed here, because the lines below index the vector.
    ASSERT_EQ(entries.size(), 3u);
    // Patterns are stored in capitals, whatever the case in the file.
    EXPECT_EQ(entries[0].pattern(), "UPLOADS");
    EXPECT_EQ(entries[0].sortInfo(), TAreaSort(TAreaSort::SortByDate, TAreaSort::SortDescending));
    EXPECT_TRUE(entries[1].excluded());
    EXPECT_EQ(entries[1].sortInfo(), TAreaSort(TAreaSort::SortByFile, TAreaSort::SortAscending));
    EXPECT_EQ(entries[2].pattern(), "DOS*");
}

TEST_F(TConfigTest, AreaDefinitionsUseTheBoardsPrivileges) {
    TTempDir dir;
    // The value is split at commas into folder, file list, privilege and description. The
    // description comes last and keeps its own commas. With the file list left empty, FILES.BBS in
    // the area's folder is used. The line '' acts as an empty key and ends the list, so Later is
    // not added.
    const TConfig config =
        TConfig::fromText(fHost, withAccessDat(dir,
                                               "[AreaDefinition]\n"
                                               "NEWAREA = C:\\FILES\\NEW, , Normal, New uploads\n"
                                               "Secret = /srv/secret, , sysop, Sysop only, really\n"
                                               "Odd = /srv/odd, , Normal/1C|Sysop, d\n"
                                               "''\n"
                                               "Later = /x, , Normal, d\n"));
    const TAdditionalAreaList& areas = config.getAddAreas();
    ASSERT_EQ(areas.size(), 3u);
    EXPECT_EQ(areas[0].getAreaName(), "NEWAREA");
    EXPECT_EQ(areas[0].getFilesBbs(), "C:\\FILES\\NEW\\FILES.BBS");
    EXPECT_EQ(config.privileges().accessLevel(areas[0].getAccess()), 30);
    EXPECT_EQ(areas[1].getAreaName(), "Secret");
    EXPECT_EQ(areas[1].getFilePath(), "/srv/secret/");
    EXPECT_EQ(areas[1].getFileDesc(), "Sysop only, really");
    EXPECT_EQ(config.privileges().accessLevel(areas[1].getAccess()), 100);
    // The expression in Odd gives 65535, above the level of either class it names, so the area
    // gets neither the 30 of Normal nor the 100 of Sysop.
    EXPECT_EQ(config.privileges().accessLevel(areas[2].getAccess()), 65535);
}

TEST_F(TConfigTest, HtmlDirMapping) {
    // Both pairs cover C:\FILES\UP\, so their order decides: the first gives /pub/a=b/UP/, while
    // the second would have given /all/FILES/UP/. The line is split at its first '=', so the
    // replacement may contain another.
    const TConfig config = TConfig::fromText(fHost,
                                             "[HtmlDirMapping]\n"
                                             "c:\\files\\ = /pub/a=b/\n"
                                             "C:\\ = /all/\n");
    // Neither folder is on disk: the path keeps its letters as written.
    EXPECT_EQ(config.getHtmlDirMapper().areaLink(fHost, "C:\\FILES\\UP\\", "/html"),
              "/pub/a=b/UP/");
    EXPECT_EQ(config.getHtmlDirMapper().areaLink(fHost, "C:\\OTHER\\", "/html"), "/all/OTHER/");
}

TEST_F(TConfigTest, TemplateSections) {
    const TConfig::Sections sections[] = {TConfig::TEXTFILEAREA_SECTION, TConfig::SUMMARY_SECTION,
                                          TConfig::HTMLFILEAREA_SECTION, TConfig::HTMLAREA_SECTION};
    // The return type is written out because a lambda would otherwise return a copy. The reference
    // points into the configuration, so callers keep that in a named variable for as long as they
    // use the template.
    const auto templateOf = [](const TConfig& c, TConfig::Sections s) -> const TTemplate& {
        switch (s) {
            case TConfig::TEXTFILEAREA_SECTION:
                return c.getTextFileAreaFormat();
            case TConfig::SUMMARY_SECTION:
                return c.getSummaryDef();
            case TConfig::HTMLFILEAREA_SECTION:
                return c.getHtmlFileAreaFormat();
            default:
                return c.getHtmlAreaFormat();
        }
    };
    using Lines = std::vector<std::string>;
    for (const TConfig::Sections section : sections) {
        const std::string name = TConfig::sectionName(section);
        SCOPED_TRACE(name);
        {
            SCOPED_TRACE("every group; only the first letter counts");
            // Header and h fall into the same group and keep their order. The section ends at
            // [Other], and the later block of the same name adds nothing, unlike single keys,
            // which are found in any block of their section.
            TConfig c =
                TConfig::fromText(fHost, "[" + name +
                                             "]\nHeader = h1\nh = h2\nList = l\nOptional = o\n"
                                             "trailer = t\nXtra = x\n[Other]\nK = v\n[" +
                                             name + "]\nH = second block\n");
            const TTemplate& t = templateOf(c, section);
            EXPECT_EQ(groupLines(t, 'H'), (Lines{"h1", "h2"}));
            EXPECT_EQ(groupLines(t, 'L'), Lines{"l"});
            EXPECT_EQ(groupLines(t, 'O'), Lines{"o"});
            EXPECT_EQ(groupLines(t, 'T'), Lines{"t"});
        }
        {
            SCOPED_TRACE("only trailer entries: no built-in lines");
            TConfig c = TConfig::fromText(fHost, "[" + name + "]\nT = end\n");
            // One entry of any group replaces the whole built-in template, not just the lines of
            // its own group.
            const TTemplate& t = templateOf(c, section);
            EXPECT_TRUE(groupLines(t, 'H').empty());
            EXPECT_TRUE(groupLines(t, 'L').empty());
            EXPECT_EQ(groupLines(t, 'T'), Lines{"end"});
        }
        {
            SCOPED_TRACE("an empty key ends the section");
            TConfig c = TConfig::fromText(fHost, "[" + name + "]\n= x\nH = h\n");
            // The section ends before its first usable line, yet the built-in lines do not come
            // back. The template really is empty, which differs from a section without any entry.
            EXPECT_TRUE(templateOf(c, section).empty());
            // Lines before the empty key are kept; only those after it are lost.
            TConfig d = TConfig::fromText(fHost, "[" + name + "]\nH = h\n= x\nL = l\n");
            EXPECT_EQ(groupLines(templateOf(d, section), 'H'), Lines{"h"});
            EXPECT_TRUE(groupLines(templateOf(d, section), 'L').empty());
        }
        {
            SCOPED_TRACE("only a key of no group");
            TConfig c = TConfig::fromText(fHost, "[" + name + "]\nX = x\n");
            // The X entry is enough to make empty() false and to keep the built-in lines out,
            // although no group has a line. Testing empty() therefore does not tell whether a
            // group has anything to print.
            EXPECT_FALSE(templateOf(c, section).empty());
            for (const char group : {'H', 'L', 'O', 'T'}) {
                EXPECT_TRUE(groupLines(templateOf(c, section), group).empty());
            }
        }
        {
            SCOPED_TRACE("missing or empty section: built-in lines");
            // A comment line is not an entry, so this section counts as empty and the built-in
            // lines apply.
            TConfig c = TConfig::fromText(fHost, "[" + name + "]\n; nothing\n");
            const TTemplate& t = templateOf(c, section);
            const auto def = TConfig::defaultLines(section);
            for (const char group : {'H', 'L', 'O', 'T'}) {
                EXPECT_EQ(groupLines(t, group), linesOf(def, group));
            }
        }
    }
}

TEST_F(TConfigTest, BuiltInHtmlPages) {
    for (const auto section : {TConfig::HTMLFILEAREA_SECTION, TConfig::HTMLAREA_SECTION}) {
        SCOPED_TRACE(TConfig::sectionName(section));
        std::string all;
        for (const TConfig::TDefaultLine& line : TConfig::defaultLines(section)) {
            // The line ends are added here because the built-in lines carry none. The search below
            // relies on them to check that the doctype fills the first line.
            all.append(line.line).append("\n");
        }
        // Searching backwards from position 0 can match only at the start, so this tests how the
        // page begins.
        EXPECT_EQ(all.rfind("<!DOCTYPE html>\n", 0), 0u);
        for (const char* part : {"<meta charset=\"utf-8\">", "name=\"viewport\"", "<nav>%9%</nav>",
                                 "overflow-x:auto", "%*%", "%+%", "%X%", "%1%", "%Z%"}) {
            EXPECT_NE(all.find(part), std::string::npos) << part;
        }
        // The pages must work on their own: no script and no style sheet, font or image fetched
        // from elsewhere.
        for (const char* absent : {"<script", "http:", "https:", "@import", "url("}) {
            EXPECT_EQ(all.find(absent), std::string::npos) << absent;
        }
    }
    std::string optional;
    for (const auto& line : TConfig::defaultLines(TConfig::HTMLFILEAREA_SECTION)) {
        if (line.key == 'O') optional.append(line.line);
    }
    EXPECT_NE(optional.find("<pre>%D%</pre>"), std::string::npos);  // comment lines
    // A file's name is its link (none for a missing file), its date has four-digit years; an
    // index row links its page and carries a division's mark.
    std::string page;
    for (const auto& line : TConfig::defaultLines(TConfig::HTMLFILEAREA_SECTION)) {
        if (line.key == 'L') page.append(line.line);
    }
    EXPECT_NE(page.find("<td>%^%"), std::string::npos) << page;
    EXPECT_NE(page.find("<td>%#%</td>"), std::string::npos) << page;
    std::string index;
    for (const auto& line : TConfig::defaultLines(TConfig::HTMLAREA_SECTION)) {
        if (line.key == 'L') index.append(line.line);
    }
    EXPECT_NE(index.find("<td>%!%<a href=\"%7%\">"), std::string::npos) << index;
}

TEST_F(TConfigTest, HtmlTemplatesEscapeAndChooseTheirCharacterSet) {
    // The two flags are the expected utf8Output of the file page and of the area index, which are
    // decided separately.
    struct Case {
        const char* text;
        bool pageUtf8;
        bool indexUtf8;
    };
    // A template made of built-in lines is UTF-8 even with HtmlUtf8 = NO. A section written by the
    // user follows the setting, which is off by default: an own [HtmlFileArea] turns the page to
    // false and leaves the index true. With both sections given, HtmlUtf8 = YES makes both true.
    const Case cases[] = {
        {"", true, true},
        {"[Style]\nHtmlUtf8 = NO\n", true, true},
        {"[HtmlFileArea]\nL = %D%\n", false, true},
        {"[HtmlArea]\nL = %D%\n", true, false},
        {"[HtmlFileArea]\nL = %D%\n[HtmlArea]\nL = %D%\n[Style]\nHtmlUtf8 = YES\n", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TConfig config = TConfig::fromText(fHost, c.text);
        EXPECT_TRUE(config.getHtmlFileAreaFormat().htmlEscaping);
        EXPECT_TRUE(config.getHtmlAreaFormat().htmlEscaping);
        EXPECT_EQ(config.getHtmlFileAreaFormat().utf8Output, c.pageUtf8);
        EXPECT_EQ(config.getHtmlAreaFormat().utf8Output, c.indexUtf8);
        EXPECT_FALSE(config.getTextFileAreaFormat().htmlEscaping);
        EXPECT_FALSE(config.getTextFileAreaFormat().utf8Output);
        EXPECT_FALSE(config.getSummaryDef().utf8Output);
    }
}

TEST_F(TConfigTest, TreatCmdLine) {
    using Check = std::function<bool(const TConfig&)>;
    struct Case {
        const char* arg;
        bool ok;
        const char* after;  // the argument once treated
        Check check;
    };
    // Used for switches that must leave the configuration as loaded. It expects the starting
    // values set in the loop below, sorting on and kilobytes off, and not the defaults.
    const Check unchanged = [](const TConfig& c) {
        return c.getWordBreak() == 32767 && c.isSorted() && !c.areInKBytes() &&
               c.getAllHeader().empty() && c.getMaxDir() == ".\\" && !c.hasNoSummary();
    };
    // Values are taken before the argument is upper-cased: /laAll.txt becomes /LAALL.TXT, but the
    // file name stays All.txt. Arguments of two characters, or without a slash, are left as they
    // are. A false result does not mean that nothing changed: /B59 is refused because the switch
    // wants at least 60, yet 59 is stored. /D accepts negative days, so /D-2 gives -172800
    // seconds, and limits huge ones to the 32-bit range.
    const std::vector<Case> cases = {
        {"/b72", true, "/B72", [](const TConfig& c) { return c.getWordBreak() == 72; }},
        {"/B60", true, "/B60", [](const TConfig& c) { return c.getWordBreak() == 60; }},
        {"/B59", false, "/B59", [](const TConfig& c) { return c.getWordBreak() == 59; }},
        {"/B+80", true, "/B+80", [](const TConfig& c) { return c.getWordBreak() == 80; }},
        {"/B-80", false, "/B-80", [](const TConfig& c) { return c.getWordBreak() == -80; }},
        {"/Bx", false, "/BX", [](const TConfig& c) { return c.getWordBreak() == 0; }},
        {"/B99999999999", true, "/B99999999999",
         [](const TConfig& c) { return c.getWordBreak() == 2147483647; }},
        {"/B", false, "/B", unchanged},
        {"/b", false, "/b", unchanged},
        {"/Cother.cfg", true, "/COTHER.CFG", unchanged},
        {"/D0", true, "/D0", [](const TConfig& c) { return c.getRecent() == 0; }},
        {"/Dx", true, "/DX", [](const TConfig& c) { return c.getRecent() == 0; }},
        {"/d3", true, "/D3", [](const TConfig& c) { return c.getRecent() == 3 * 86400; }},
        {"/D-2", true, "/D-2", [](const TConfig& c) { return c.getRecent() == -2 * 86400; }},
        {"/D99999999999", true, "/D99999999999",
         [](const TConfig& c) { return c.getRecent() == time_t{2147483647} * 86400; }},
        {"/D-99999999999", true, "/D-99999999999",
         [](const TConfig& c) { return c.getRecent() == time_t{-2147483647 - 1} * 86400; }},
        {"/iac:\\info\\all.txt", true, "/IAC:\\INFO\\ALL.TXT",
         [](const TConfig& c) { return c.getAllHeader() == "c:\\info\\all.txt"; }},
        {"/INnew.Txt", true, "/INNEW.TXT",
         [](const TConfig& c) { return c.getNewHeader() == "new.Txt"; }},
        {"/IA", false, "/IA", unchanged},
        {"/IXfile", false, "/IXFILE", unchanged},
        {"/KB", true, "/KB", [](const TConfig& c) { return c.areInKBytes(); }},
        {"/kbytes", true, "/KBYTES", [](const TConfig& c) { return c.areInKBytes(); }},
        {"/K", false, "/K", unchanged},
        {"/KX", false, "/KX", unchanged},
        {"/laAll.txt", true, "/LAALL.TXT",
         [](const TConfig& c) { return c.getAllFiles() == "All.txt"; }},
        {"/LN/tmp/New.txt", true, "/LN/TMP/NEW.TXT",
         [](const TConfig& c) { return c.getNewFiles() == "/tmp/New.txt"; }},
        {"/LN", false, "/LN", unchanged},
        {"/LXa", false, "/LXA", unchanged},
        {"/Mc:\\max", true, "/MC:\\MAX",
         [](const TConfig& c) { return c.getMaxDir() == "c:\\max\\"; }},
        {"/MC:\\MAX\\", true, "/MC:\\MAX\\",
         [](const TConfig& c) { return c.getMaxDir() == "C:\\MAX\\"; }},
        {"/M/srv/Max", true, "/M/SRV/MAX",
         [](const TConfig& c) { return c.getMaxDir() == "/srv/Max/"; }},
        {"/NA", true, "/NA", [](const TConfig& c) { return !c.isSorted(); }},
        {"/nax", true, "/NAX", [](const TConfig& c) { return !c.isSorted(); }},
        {"/NS", true, "/NS", [](const TConfig& c) { return c.hasNoSummary(); }},
        {"/NX", false, "/NX", unchanged},
        {"/PS", true, "/PS", [](const TConfig& c) { return c.mustPurgeSize(); }},
        {"/PX", false, "/PX", unchanged},
        {"/Ssysop", true, "/SSYSOP", [](const TConfig& c) { return c.getPriv() == 10; }},
        {"/SSysop", true, "/SSYSOP", [](const TConfig& c) { return c.getPriv() == 10; }},
        {"/S42", true, "/S42", [](const TConfig& c) { return c.getPriv() == 42; }},
        // A privilege that names no class and no level is a rejected switch.
        {"/Snobody", false, "/SNOBODY", unchanged},
        {"/S65536", false, "/S65536", unchanged},
        {"/Xcheck/Report.txt", true, "/XCHECK/REPORT.TXT",
         [](const TConfig& c) { return c.getCheckReport() == "check/Report.txt"; }},
        {"/Z1", false, "/Z1", unchanged},
        {"/?x", false, "/?X", unchanged},
        {"/?", false, "/?", unchanged},
        {"KB", false, "KB", unchanged},
        {"kbx", false, "kbx", unchanged},
        {"", false, "", unchanged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arg);
        // Both settings are the opposite of their defaults, so that /NA and /KB cause a change
        // that can be seen. Each case gets a new configuration, since switches would otherwise add
        // up.
        TConfig config = TConfig::fromText(fHost, "[Global]\nSort = YES\n[Style]\nInKbytes = NO\n");
        // treatCmdLine writes into its argument, so it needs a modifiable copy; the literal in the
        // table must not be written to.
        std::string buffer = c.arg;
        EXPECT_EQ(config.treatCmdLine(buffer.data()), c.ok);
        EXPECT_EQ(buffer, c.after);
        EXPECT_TRUE(c.check(config));
    }
    TConfig config = TConfig::fromText(fHost, "");
    EXPECT_FALSE(config.treatCmdLine(nullptr));
}

TEST_F(TConfigTest, CheckIgnoreLinesAddUp) {
    // Single settings keep their first occurrence, but CheckIgnore gathers every one from all
    // [Global] blocks in file order. The one in [Style] does not belong and is left out. A value
    // is not split here, so commas stay, even a trailing one.
    const TConfig config = TConfig::fromText(
        fHost,
        "[Paths]\nCheckReport = reports/Check.TXT\n"
        "[Global]\nCheckIgnore = gophermap, *.bak\nBbsName = X\nCheckIgnore = 00-INDEX.TXT\n"
        "[Style]\nCheckIgnore = not.here\n[Global]\nCheckIgnore = DESCRIPT.ION,\n");
    EXPECT_EQ(config.getCheckReport(), "reports/Check.TXT");
    // The values as written; the check report reads the patterns out of them.
    EXPECT_EQ(config.checkIgnore(),
              (std::vector<std::string>{"gophermap, *.bak", "00-INDEX.TXT", "DESCRIPT.ION,"}));
    EXPECT_TRUE(TConfig::fromText(fHost, "").getCheckReport().empty());
}

TEST_F(TConfigTest, LaterSwitchOverridesAndMaxDirSwitchKeepsTheTable) {
    TTempDir dir;
    // The privilege table is read while the configuration loads, from the MaxDir given in the
    // text.
    TConfig config = TConfig::fromText(fHost, withAccessDat(dir, ""));
    std::string m = "/M" + dir.path() + "/elsewhere";
    ASSERT_TRUE(config.treatCmdLine(m.data()));
    EXPECT_EQ(config.getMaxDir(), dir.path() + "/elsewhere/");
    // The new folder holds no ACCESS.DAT. Clerk still gives 80, so /M changes the path and does
    // not load the table again.
    EXPECT_EQ(config.privileges().ascii2severity("Clerk"), 80);
    std::string b1 = "/B70", b2 = "/B90";
    ASSERT_TRUE(config.treatCmdLine(b1.data()));
    ASSERT_TRUE(config.treatCmdLine(b2.data()));
    EXPECT_EQ(config.getWordBreak(), 90);
    std::string s = "/Sclerk";
    ASSERT_TRUE(config.treatCmdLine(s.data()));
    // The name is resolved in the table loaded earlier, which is where 80 comes from.
    EXPECT_EQ(config.getPriv(), 80);
}

TEST_F(TConfigTest, AbsurdConfigurationsLoad) {
    std::string binary;
    // 131 is odd, so it shares no factor with 256 and any 256 successive steps produce each byte
    // value once: 7, 138, 13 and so on. The 8192 bytes hold each value 32 times, including NUL and
    // both line end characters.
    for (int i = 0; i < 8192; ++i) binary.push_back(static_cast<char>((i * 131 + 7) % 256));
    const TConfig config = TConfig::fromText(fHost, binary);
    EXPECT_EQ(config.getAllFiles(), "13331777.TXT");
    // The first '=' after the A ends the key, and the other 4999 form the value.
    const std::string longLine(5000, '=');
    // Lines of any length are read whole.
    const TConfig lines = TConfig::fromText(
        fHost, "[AreaDefinition]\nA" + longLine + "\n[Areas]\n" + std::string(300, 'x') + "\n");
    // The pattern of 300 characters must count as one entry. A reader that cut long lines into
    // pieces would report more.
    EXPECT_EQ(lines.getAreas().size(), 1u);
}

}  // namespace
