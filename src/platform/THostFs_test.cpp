#include "platform/THostFs.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "TTempDir.h"
#include "platform/TAreaFolder.h"
#include "platform/TDirListing.h"
#include "platform/TText.h"

namespace {

class THostFsTest : public ::testing::Test {
  protected:
    // A fresh host per test: no drive mapped, no listing read.
    THostFs fHost;
};

TEST_F(THostFsTest, BoardPathsBecomeHostPaths) {
    fHost.mapDrive('c', "/srv/bbs/c");
    fHost.mapDrive('D', "/mnt/cd/");
    fHost.mapDrive('R', "/");
    const struct {
        const char* board;
        const char* host;
    } cases[] = {
        {"C:\\FILES\\UP\\", "/srv/bbs/c/FILES/UP/"},
        {"c:FILES", "/srv/bbs/c/FILES"},
        {"C:\\\\FILES", "/srv/bbs/c/FILES"},
        {"D:\\CDROM\\/", "/mnt/cd/CDROM//"},
        {"R:\\x", "/x"},
        {"E:\\FILES\\", "/FILES/"},  // a drive without mapping is dropped
        {"e:files", "files"},
        {"File\\NewUp\\/", "File/NewUp//"},
        {"/var/max/file/", "/var/max/file/"},
        {"", ""},
        {"1:\\x", "1:/x"},  // not a drive letter
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.board);
        EXPECT_EQ(fHost.toHostPath(c.board), c.host);
    }
}

// A drive letter without a mapping is told once a run, with the area whose reader met it: a
// reader keeps its own letters, so they never come out with an area read at the same time.
TEST_F(THostFsTest, DriveLettersWithoutMappingAreToldOnceWhereTheyWereMet) {
    std::string met;
    EXPECT_EQ(fHost.keptHostPath("Q:\\FILES\\FILES.BBS", &met), "/FILES/FILES.BBS");
    EXPECT_EQ(fHost.keptHostPath("q:\\OTHER\\FILES.BBS", &met), "/OTHER/FILES.BBS");
    EXPECT_EQ(met, "Q");
    fHost.toHostPath("P:\\X");
    EXPECT_EQ(fHost.takeUnmappedDrives(), "P");  // the writer's own, not the reader's Q
    EXPECT_EQ(fHost.takeUnmappedDrives(met + "P"), "Q");
    EXPECT_EQ(fHost.takeUnmappedDrives("Q"), "");
}

TEST_F(THostFsTest, ResolvesWithoutRegardToCase) {
    TTempDir dir;
    dir.write("Max/Files/Util/pkz204g.exe", "12345");
    dir.write("Max/farea.dat", "x");
    std::string host;
    ASSERT_TRUE(fHost.resolve(dir.path() + "\\MAX\\FILES\\UTIL\\PKZ204G.EXE", &host));
    EXPECT_EQ(host, dir.path() + "/Max/Files/Util/pkz204g.exe");
    ASSERT_TRUE(fHost.resolve(dir.path() + "/max/FAREA.DAT", &host));
    EXPECT_EQ(host, dir.path() + "/Max/farea.dat");
    EXPECT_FALSE(fHost.resolve(dir.path() + "/max/AREA.DAT", &host));
    TFileStatus st;
    ASSERT_TRUE(fHost.status(dir.path() + "/MAX/FILES/UTIL/PKZ204G.EXE", &st));
    EXPECT_EQ(st.size, 5u);
    EXPECT_TRUE(st.regular);
}

TEST_F(THostFsTest, ExactMatchWinsElseFirstInByteOrder) {
    TTempDir dir;
    dir.write("a/readme.txt", "lower");
    dir.write("a/README.TXT", "upper!");
    dir.write("a/ReadMe.txt", "mixed--");
    TFileStatus st;
    ASSERT_TRUE(TAreaFolder(fHost, dir.path() + "/a/").fileStatus("ReadMe.txt", &st));
    EXPECT_EQ(st.size, 7u);
    ASSERT_TRUE(TAreaFolder(fHost, dir.path() + "/a/").fileStatus("readme.TXT", &st));
    EXPECT_EQ(st.size, 6u);  // "README.TXT" is first in byte order
}

// A path follows the same rule. A name that stands at the exact path (a link that leads
// nowhere too, which the listing counts) is found without reading the folder, and so is the
// name in upper case, first in byte order of its group, when the exact one is not there.
TEST_F(THostFsTest, PathsResolveByTheSameRuleAndUpperCaseWithoutAListing) {
    TTempDir dir;
    dir.write("up/FILES.BBS", "upper");
    dir.write("up/Files.bbs", "mixed");
    dir.write("mixed/Files.Bbs", "mixed");
    dir.write("dangling/FILES.BBS", "upper");
    ASSERT_EQ(::symlink("nowhere", (dir / "dangling/files.bbs").c_str()), 0);
    const struct {
        const char* path;
        const char* found;
        size_t listings;  // read to find it
    } cases[] = {
        {"up/files.bbs", "up/FILES.BBS", 0},
        {"up/Files.bbs", "up/Files.bbs", 0},
        {"up/FILES.BBS", "up/FILES.BBS", 0},
        {"mixed/files.bbs", "mixed/Files.Bbs", 1},
        {"dangling/files.bbs", "dangling/files.bbs", 0},
        {"dangling/Files.BBS", "dangling/FILES.BBS", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        THostFs host;
        std::string found;
        ASSERT_TRUE(host.resolve(dir / c.path, &found));
        EXPECT_EQ(found, dir / c.found);
        EXPECT_EQ(host.listingsRead(), c.listings);
    }
}

// The same rule in a folder of many names, where names of one group need not meet in the
// index: every lookup finds its exact name, or the first of its group in byte order.
TEST_F(THostFsTest, CaseGroupsInALargeFolder) {
    TTempDir dir;
    for (int i = 0; i < 300; ++i) {
        const std::string n = std::to_string(i);
        dir.write("a/file" + n + ".zip", std::string(1, 'l'));
        if (i % 3 == 0) dir.write("a/FILE" + n + ".ZIP", "uu");
        if (i % 5 == 0) dir.write("a/File" + n + ".Zip", "mmm");
    }
    TAreaFolder area(fHost, dir.path() + "/a/");
    for (int i = 0; i < 300; ++i) {
        SCOPED_TRACE(i);
        const std::string n = std::to_string(i);
        TFileStatus st;
        ASSERT_TRUE(area.fileStatus("file" + n + ".zip", &st));
        EXPECT_EQ(st.size, 1u);
        ASSERT_TRUE(area.fileStatus("fILE" + n + ".zIP", &st));
        EXPECT_EQ(st.size, i % 3 == 0 ? 2u : i % 5 == 0 ? 3u : 1u);
        EXPECT_EQ(area.fileStatus("File" + n + ".Zip", &st), true);
        EXPECT_EQ(st.size, i % 5 == 0 ? 3u : i % 3 == 0 ? 2u : 1u);
        EXPECT_FALSE(area.fileStatus("file" + n + ".zi", &st));
    }
}

// Areas larger than the listing cache's budget: the small folders above them stay cached, so
// every folder is read once, however large the areas.
TEST_F(THostFsTest, LargeAreasDoNotPushOutTheFoldersAboveThem) {
    TTempDir dir;
    for (const char* area : {"a", "b"}) {
        dir.write(std::string("files/") + area + "/files.bbs", "F0.ZIP  first\n");
        for (int i = 0; i < 1100; ++i) {
            dir.write(std::string("files/") + area + "/f" + std::to_string(i) + ".zip", "x");
        }
    }
    for (const char* area : {"A", "B"}) {
        SCOPED_TRACE(area);
        const std::string board = dir.path() + "/FILES/" + area + "/";
        TAreaFolder folder(fHost, board);
        std::string text;
        ASSERT_EQ(folder.readCatalogue(board + "FILES.BBS", &text, THostFs::kMaxTextFile),
                  THostFs::TRead::OK);
        TFileStatus st;
        EXPECT_TRUE(folder.fileStatus("F0.ZIP", &st));
        EXPECT_TRUE(folder.fileStatus("F1099.ZIP", &st));
    }
    // The board folder, files/, files/a and files/b.
    EXPECT_EQ(fHost.listingsRead(), 4u);
}

// The files of an area folder come from the listing its lookups read: no folder is read twice.
TEST_F(THostFsTest, FolderFilesAreTheRegularFilesOfTheListingLookupsRead) {
    TTempDir dir;
    dir.write("files/Util/pkz204g.exe", "x");
    dir.write("files/Util/FILES.BBS", "PKZ204G.EXE  PKZip\n");
    dir.write("files/Util/sub/inner.zip", "x");
    ASSERT_EQ(::symlink("pkz204g.exe", (dir / "files/Util/link.exe").c_str()), 0);
    ASSERT_EQ(::symlink("sub", (dir / "files/Util/sublink").c_str()), 0);
    ASSERT_EQ(::symlink("nowhere", (dir / "files/Util/dangling").c_str()), 0);
    const std::string board = dir.path() + "/FILES/UTIL/";
    // A link counts where the rule follows it: into the folder of a listed area.
    fHost.linkRule().configure(false, {{"UTIL", board}}, {board});
    TAreaFolder folder(fHost, board);
    TFileStatus st;
    ASSERT_TRUE(folder.fileStatus("PKZ204G.EXE", &st));
    const size_t read = fHost.listingsRead();
    std::string host;
    ASSERT_TRUE(fHost.areaFolder(board, &host));
    EXPECT_EQ(host, dir.path() + "/files/Util");
    EXPECT_EQ(folder.hostPath(), host);
    std::vector<std::string> names;
    ASSERT_TRUE(folder.files(&names));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"FILES.BBS", "link.exe", "pkz204g.exe"}));
    EXPECT_EQ(fHost.listingsRead(), read);
    EXPECT_FALSE(fHost.areaFolder(dir.path() + "/nowhere/", &host));
    EXPECT_FALSE(TAreaFolder(fHost, dir.path() + "/nowhere/").files(&names));
    EXPECT_TRUE(names.empty());
}

TEST_F(THostFsTest, RelativeBoardPathsUseTheCurrentDirectory) {
    TTempDir dir;
    dir.write("File/NewUp/new.zip", "abc", 1000000000);
    char old[4096];
    ASSERT_NE(::getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    TFileStatus st;
    const bool found = TAreaFolder(fHost, "file\\newup\\/").fileStatus("NEW.ZIP", &st);
    ASSERT_EQ(::chdir(old), 0);
    ASSERT_TRUE(found);
    EXPECT_EQ(st.size, 3u);
    EXPECT_EQ(st.mtime, 1000000000);
}

TEST_F(THostFsTest, CatalogueNamesAreLookedUpOnlyInsideTheirDirectory) {
    TTempDir dir;
    dir.write("area/inside.zip", "x");
    dir.write("secret.txt", "x");
    dir.mkdir("area/sub");
    TFileStatus st;
    TAreaFolder area(fHost, dir.path() + "/area/");
    EXPECT_TRUE(area.fileStatus("INSIDE.ZIP", &st));
    for (const char* name : {"..\\secret.txt", "../secret.txt", "X\\..\\..\\secret.txt", "..", ".",
                             "c:secret.txt", "in\tside.zip", "", "sub"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(area.fileStatus(name, &st));
    }
    EXPECT_FALSE(TAreaFolder(fHost, dir.path() + "/nowhere/").fileStatus("inside.zip", &st));
}

TEST_F(THostFsTest, TextFilesEndAtControlZ) {
    TTempDir dir;
    dir.write("t.txt", std::string("one\r\ntwo\x1athree", 14));
    std::string text;
    ASSERT_EQ(fHost.readTextFile(dir.path() + "/T.TXT", &text, 100), THostFs::TRead::OK);
    EXPECT_EQ(text, "one\r\ntwo");
    EXPECT_EQ(fHost.readTextFile(dir.path() + "/missing.txt", &text, 100), THostFs::TRead::MISSING);
    // A directory is no text file.
    EXPECT_EQ(fHost.readTextFile(dir.path(), &text, 100), THostFs::TRead::NOT_REGULAR);
}

// A file is read into the room its size asks for: the read that finds its end does not make
// the text take twice the room (an area's catalogue is held while its area is written).
TEST_F(THostFsTest, AFileTakesTheRoomOfItsSize) {
    TTempDir dir;
    for (const size_t size : {size_t{0}, size_t{4095}, size_t{65536}, size_t{417595}}) {
        SCOPED_TRACE(size);
        dir.write("f.bbs", std::string(size, 'x'));
        std::string data;
        ASSERT_EQ(fHost.readFile(dir.path() + "/f.bbs", &data, THostFs::kMaxTextFile),
                  THostFs::TRead::OK);
        EXPECT_EQ(data.size(), size);
        EXPECT_LE(data.capacity(), std::max<size_t>(size + size / 8, 64));
    }
}

// A file is read only up to its limit, whatever size it claims: a sparse file of many
// gigabytes is not read (and takes no memory), a file of exactly the limit is.
TEST_F(THostFsTest, FilesAreReadUpToTheirLimit) {
    TTempDir dir;
    dir.write("exact.txt", std::string(100, 'x'));
    dir.write("over.txt", std::string(101, 'x'));
    dir.writeSized("huge.bbs", uint64_t{40} << 30);  // sparse: no disk space taken
    const struct {
        const char* name;
        THostFs::TRead result;
        size_t size;
    } cases[] = {
        {"exact.txt", THostFs::TRead::OK, 100},
        {"over.txt", THostFs::TRead::TOO_LARGE, 0},
        {"huge.bbs", THostFs::TRead::TOO_LARGE, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string data = "stale";
        EXPECT_EQ(fHost.readFile(dir / c.name, &data, 100), c.result);
        EXPECT_EQ(data.size(), c.size);
    }
}

TEST_F(THostFsTest, LinesEndAtLfOrCrLf) {
    std::vector<std::string> lines;
    forEachLine("a\r\nb\n\nc\rd\r\n", [&](std::string_view l) { lines.emplace_back(l); });
    EXPECT_EQ(lines, (std::vector<std::string>{"a", "b", "", "c\rd"}));
    lines.clear();
    forEachLine("last", [&](std::string_view l) { lines.emplace_back(l); });
    EXPECT_EQ(lines, (std::vector<std::string>{"last"}));
    lines.clear();
    forEachLine("", [&](std::string_view l) { lines.emplace_back(l); });
    EXPECT_TRUE(lines.empty());
}

TEST_F(THostFsTest, RunTimeFromSourceDateEpoch) {
    ::setenv("SOURCE_DATE_EPOCH", "952265220", 1);
    EXPECT_EQ(fHost.runTime(), 952265220);
    for (const char* ignored : {"", "12x", "-5", " 5", "99999999999999999999999"}) {
        SCOPED_TRACE(ignored);
        ::setenv("SOURCE_DATE_EPOCH", ignored, 1);
        EXPECT_GT(fHost.runTime(), 1700000000);
    }
    ::unsetenv("SOURCE_DATE_EPOCH");
}

TEST(TTextTest, DirectorySeparators) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"C:\\MAX", "C:\\MAX\\"},
                 {"C:\\MAX\\", "C:\\MAX\\"},
                 {"/srv/max", "/srv/max/"},
                 {"/srv/max/", "/srv/max/"},
                 {".", ".\\"},
                 {"a/b\\c", "a/b\\c\\"}};
    for (const auto& c : cases) {
        std::string path = c.in;
        appendDirSeparator(path);
        EXPECT_EQ(path, c.out) << c.in;
    }
}

TEST(TTextTest, LeadingNumbersAreClamped) {
    bool digits = false;
    EXPECT_EQ(leadingNumber("12abc", false, &digits), 12);
    EXPECT_TRUE(digits);
    EXPECT_EQ(leadingNumber("-72", true), -72);
    EXPECT_EQ(leadingNumber("-72", false, &digits), 0);
    EXPECT_FALSE(digits);
    EXPECT_EQ(leadingNumber("99999999999999999999", false), 2147483647);
    EXPECT_EQ(leadingNumber("-99999999999999999999", true), -2147483648LL);
}

// What a message shows of a name: control bytes as a caret and a letter, a UTF-8 encoded C1
// control as \u0080 ... \u009F; every other byte, code page 437 letters 80-9F among them, as
// it is.
TEST(TTextTest, NamesInMessagesCannotActOnATerminal) {
    const struct {
        std::string_view in;
        std::string_view shown;
    } cases[] = {
        {"plain.zip", "plain.zip"},
        {std::string_view("\0x", 2), "^@x"},
        {"\x07\x1b[2J\x1b]0;t\x07", "^G^[[2J^[]0;t^G"},
        {"a\nb\rc\td", "a^Jb^Mc^Id"},
        {"\x1f\x7f", "^_^?"},
        {"\xc2\x80\xc2\x9b\xc2\x9f", "\\u0080\\u009B\\u009F"},
        {"\xc2\xa0\xc2", "\xc2\xa0\xc2"},          // no C1 control: NBSP, a lone lead byte
        {"\x80\x9b\x9f\xe1", "\x80\x9b\x9f\xe1"},  // code page 437 letters
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(shownText(c.in), c.shown);
    }
}

TEST(TTextTest, UpperCasingTouchesOnlyAsciiLetters) {
    EXPECT_EQ(upperCopy("abz\x82\xe1{}"), "ABZ\x82\xe1{}");
    EXPECT_TRUE(equalNoCase("Normal", "nORMAL"));
    EXPECT_FALSE(equalNoCase("Normal", "Norma"));
}

// A name whose letter case differs from the disk makes the host list a folder by its path, and
// an uploader may have a link standing there at that moment. The listing the area folder's
// descriptor asks for later is read from the descriptor: the names of the link's target never
// serve the folder.
TEST_F(THostFsTest, AListingReadByPathNeverServesADescriptor) {
    TTempDir dir;
    dir.write("files/up/upload.zip", "x");
    dir.write("secret/topsecret.txt", "x");
    namespace fs = std::filesystem;
    fs::rename(dir / "files/up", dir / "files/up.away");
    fs::create_symlink("../secret", dir / "files/up");
    std::string found;
    EXPECT_FALSE(fHost.resolve(dir.path() + "/files/up/UPLOAD.ZIP", &found));
    fs::remove(dir / "files/up");
    fs::rename(dir / "files/up.away", dir / "files/up");

    const int fd = ::open((dir / "files/up").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const auto listing = fHost.listing(dir / "files/up", fd);
    ::close(fd);
    ASSERT_TRUE(listing->ok);
    EXPECT_EQ(listing->names, std::vector<std::string>{"upload.zip"});
    EXPECT_EQ(listing->find("TOPSECRET.TXT"), nullptr);
}

}  // namespace

// A stranger's member name is shown whole: well-formed UTF-8 as it is, every other byte and
// every control byte as \xNN.
TEST(TTextTest, NamesAreCleanUtf8) {
    const struct {
        std::string_view raw;
        std::string_view clean;
    } cases[] = {
        {"plain.txt", "plain.txt"},
        {"caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x93\x81",
         "caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x93\x81"},
        {"caf\x82.txt", "caf\\x82.txt"},                             // code page 437, not UTF-8
        {"\xC3", "\\xC3"},                                           // cut short at the end
        {"\xC3(", "\\xC3("},                                         // cut short before a letter
        {"\xC0\xAF", "\\xC0\\xAF"},                                  // overlong '/'
        {"\xED\xA0\x80", "\\xED\\xA0\\x80"},                         // a surrogate
        {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},                // above U+10FFFF
        {std::string_view("a\0b\x1B\x7F", 5), "a\\x00b\\x1B\\x7F"},  // control bytes
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(cleanUtf8(c.raw), c.clean);
    }
    // Every code point comes back from its UTF-8 form.
    for (const uint32_t codePoint :
         {0x20U, 0x7EU, 0x80U, 0x7FFU, 0x800U, 0xFFFDU, 0x10000U, 0x10FFFFU}) {
        std::string text;
        appendUtf8(text, codePoint);
        size_t at = 0;
        uint32_t back = 0;
        EXPECT_TRUE(nextUtf8(text, &at, &back));
        EXPECT_EQ(back, codePoint);
        EXPECT_EQ(at, text.size());
    }
}
