// What is inside the archives: the real kap binary on a board with archives made by the real
// archivers (zip from Info-ZIP, lha from jlha-utils; a test says so and skips where one is
// missing): catalogue lines in the check report, member lists on the pages, descriptions from
// FILE_ID.DIZ, the ZIP copies of the lists, the cache, and archives made to hurt.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "TBoardBuilder.h"
#include "TBoardSnapshot.h"
#include "TKapRunner.h"
#include "TTempDir.h"
#include "driver/TRun.h"
#include "platform/TArchiveReader.h"
#include "platform/THostFs.h"
#include "platform/TReport.h"

namespace {

constexpr long long kRunTime = 952265220;  // 05.03.2000 14:07 UTC
constexpr time_t kOld = 900000000;

bool have(const char* tool) {
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs `command` in `dir` through the shell; true when it ends with 0.
bool shell(const std::string& dir, const std::string& command) {
    return std::system(("cd '" + dir + "' && (" + command + ") >/dev/null 2>&1").c_str()) == 0;
}

class Archives : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!have("zip") || !have("unzip") || !have("lha")) {
            GTEST_SKIP() << "zip, unzip or lha (jlha-utils) is not installed";
        }
        TBoardBuilder board(fDir.path());
        board.setAccessClasses({{30, "Normal", "", ""}});
        board.addArea(plainArea("UPLOADS", "files/up",
                                "GAME.ZIP\r\n"
                                "TOOL.LZH  Written by the sysop\r\n"
                                "README.TXT  Not an archive\r\n"));
        board.addFile("files/up", "README.TXT", 10, kOld);
        ASSERT_TRUE(board.build());
        const std::string src = fDir.path() + "/src";
        ASSERT_EQ(::mkdir(src.c_str(), 0755), 0);
        fDir.write("src/FILE_ID.DIZ",
                   "\r\nSTAR GAME 2.0\x07\r\n"
                   "A shooter in space with forty-two levels and a boss at the very end\r\n"
                   "\r\n"
                   "   \r\n");
        fDir.write("src/desc.sdi", "Only the second choice\r\n");
        fDir.write("src/README.1ST", "hello\n");
        fDir.write("src/TOOL.DOC", "doc\n");
        // Fixed member times, so that the pages do not depend on the day the test runs.
        ASSERT_TRUE(shell(src,
                          "touch -d '1999-12-31 10:00:00' FILE_ID.DIZ desc.sdi README.1ST "
                          "TOOL.DOC"));
        const std::string up = fDir.path() + "/files/up/";
        ASSERT_TRUE(shell(src, "zip -q -X " + up + "game.zip FILE_ID.DIZ README.1ST desc.sdi"));
        ASSERT_TRUE(shell(src, "lha -aq " + up + "upload.lzh FILE_ID.DIZ TOOL.DOC"));
        ASSERT_TRUE(shell(src, "lha -aq " + up + "tool.lzh TOOL.DOC desc.sdi"));
        ASSERT_TRUE(shell(src, "zip -q -X " + up + "plain.zip README.1ST"));
        fDir.write("files/up/broken.arj", "\x60\xEA not really an archive");
        for (const char* name : {"game.zip", "upload.lzh", "tool.lzh", "plain.zip", "broken.arj"}) {
            ASSERT_TRUE(shell(up, std::string("touch -d '2000-03-01 12:00:00' ") + name));
        }
    }

    void writeConfig(const std::string& paths, const std::string& global) {
        fDir.write("KAP.CFG",
                   "[Paths]\r\nMaxDir = max\r\nAllFiles = ALLFILES.TXT\r\nNewFiles = NEW.TXT\r\n"
                   "HtmlFilesDir = html\r\n" +
                       paths + "[Global]\r\nBbsName = Archive BBS\r\nPrivilege = Normal\r\n" +
                       global);
    }
    TKapResult run(const std::vector<std::string>& args = {}) {
        return runKap(KAP_BINARY, fDir.path(), args, kRunTime);
    }
    // A run in this process, from the board's folder: the files its host layer opened to look
    // inside them.
    uint64_t runInProcess() {
        char old[4096];
        EXPECT_NE(::getcwd(old, sizeof old), nullptr);
        EXPECT_EQ(::chdir(fDir.path().c_str()), 0);
        THostFs host;
        std::ostringstream errors;
        std::ostringstream console;
        TReporter reporter(errors, console, false, false);
        TRun run(host, reporter, "KAP.CFG");
        EXPECT_FALSE(run.reportSettingsErrors());
        EXPECT_EQ(run.run(), 0) << errors.str();
        EXPECT_EQ(::chdir(old), 0);
        return host.filesOpened();
    }

    TTempDir fDir;
};

TEST_F(Archives, CheckReportGivesCatalogueLinesForUnlistedArchives) {
    writeConfig("CheckReport = CHECK.TXT\r\n", "GenerateHtml = NO\r\n");
    const TKapResult result = run();
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    // FILE_ID.DIZ wins over DESC.SDI; the bell is gone, the long line is wrapped at a blank,
    // empty lines at the start and the end are dropped; continuation lines are indented to 31.
    const std::string expected =
        "Check of the catalogues of Archive BBS at 05.03.2000 14:07\r\n"
        "\r\n"
        "files/up/ : UPLOADS\r\n"
        "unlisted plain.zip\r\n"
        "unlisted upload.lzh\r\n"
        "Unlisted files that are no archive KAP can read:\r\n"
        "unlisted broken.arj\r\n"
        "Catalogue lines of the unlisted archives, for UPLOADS:\r\n"
        "UPLOAD.LZH  STAR GAME 2.0\r\n"
        "                               A shooter in space with forty-two levels and\r\n"
        "                               a boss at the very end\r\n"
        "\r\n"
        "Summary : 1 area in 1 folder, 1 with findings\r\n"
        "  missing         0\r\n"
        "  unlisted        3\r\n"
        "  twice           0\r\n"
        "  refused         0\r\n"
        "Names that differ from the disk in letter case only (no finding): 2\r\n";
    EXPECT_EQ(fDir.read("CHECK.TXT"), expected);

    // The block appended to the area's catalogue lists the archive with its description, and
    // the next report finds nothing unlisted of it.
    const std::string block = "UPLOAD.LZH  STAR GAME 2.0\r\n";
    const size_t from = expected.find(block);
    const std::string lines = expected.substr(from, expected.find("\r\n\r\n", from) + 2 - from);
    const std::string catalogue = fDir.read("files/up/FILES.BBS");
    fDir.write("files/up/FILES.BBS", catalogue + lines);
    ASSERT_EQ(run().exitCode, 0);
    EXPECT_EQ(fDir.read("CHECK.TXT").find("upload.lzh"), std::string::npos)
        << fDir.read("CHECK.TXT");
    EXPECT_NE(fDir.read("ALLFILES.TXT").find("STAR GAME 2.0"), std::string::npos);
    fDir.write("files/up/FILES.BBS", catalogue);

    // In UTF-8 for a terminal: the same report, its bytes above 127 as UTF-8.
    fDir.write("files/up/BOX\xC9.TXT", "x");  // a name with a box corner of code page 437
    writeConfig("CheckReport = CHECK.TXT\r\n",
                "GenerateHtml = NO\r\n[Style]\r\nCheckReportUtf8 = YES\r\n");
    ASSERT_EQ(run().exitCode, 0);
    EXPECT_NE(fDir.read("CHECK.TXT").find("unlisted BOX\xE2\x95\x94.TXT\r\n"), std::string::npos)
        << fDir.read("CHECK.TXT");
    std::filesystem::remove(fDir / "files/up/BOX\xC9.TXT");

    // With a tag character the continuation lines start with it.
    writeConfig("CheckReport = CHECK.TXT\r\n",
                "GenerateHtml = NO\r\n[FILESBBS]\r\nMultilineTag = |\r\nMultilineIndent = 4\r\n");
    ASSERT_EQ(run().exitCode, 0);
    EXPECT_NE(fDir.read("CHECK.TXT")
                  .find("UPLOAD.LZH  STAR GAME 2.0\r\n"
                        "|   A shooter in space with forty-two levels and\r\n"
                        "|   a boss at the very end\r\n"),
              std::string::npos)
        << fDir.read("CHECK.TXT");
}

TEST_F(Archives, MembersOnThePagesAndDescriptionsFromTheArchive) {
    writeConfig("JsonFiles = files.json\r\n",
                "ArchiveContents = YES\r\nArchiveEntries = 1\r\nDizDescriptions = YES\r\n");
    const TKapResult result = run();
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    // The empty description takes the DIZ; a written one stays.
    const std::string list = fDir.read("ALLFILES.TXT");
    EXPECT_NE(list.find("STAR GAME 2.0"), std::string::npos) << list;
    EXPECT_NE(list.find("Written by the sysop"), std::string::npos) << list;
    EXPECT_EQ(list.find("Only the second choice"), std::string::npos) << list;
    // The built-in page: the first member, then how many more, in a <details> element.
    const std::string page = fDir.read("html/UPLOADS.html");
    EXPECT_NE(page.find("<details><summary>3 files inside</summary><ul><li>FILE_ID.DIZ &middot; "),
              std::string::npos)
        << page;
    EXPECT_NE(page.find("<li>&hellip; and 2 more</li></ul></details>"), std::string::npos);
    EXPECT_NE(page.find("STAR GAME 2.0<br>"), std::string::npos);
    // README.TXT is no archive: no member list.
    const size_t readme = page.find(">README.TXT<");
    ASSERT_NE(readme, std::string::npos);
    EXPECT_EQ(page.find("<details>", readme), std::string::npos);
    // The JSON listing and the search data carry the members.
    const std::string json = fDir.read("files.json");
    EXPECT_NE(json.find("\"members\":[{\"name\":\"FILE_ID.DIZ\",\"size\":"), std::string::npos)
        << json;
    EXPECT_NE(json.find("\"moreMembers\":2"), std::string::npos);
    EXPECT_NE(fDir.read("html/search-data.js").find(",[\"FILE_ID.DIZ\"]]"), std::string::npos);
    EXPECT_NE(fDir.read("html/search.html").find("(F[i][6] || []).join"), std::string::npos);

    // A template of KAP.CFG gets the bare list through %@%, whatever its width.
    writeConfig("", "ArchiveContents = YES\r\n[HtmlFileArea]\r\nL = <p>%B%|%@@@@@@%|</p>\r\n");
    ASSERT_EQ(run().exitCode, 0);
    const std::string own = fDir.read("html/UPLOADS.html");
    EXPECT_NE(own.find("<p>TOOL.LZH|<ul><li>TOOL.DOC &middot; 4 bytes &middot; 1999-12-31</li>"
                       "<li>desc.sdi &middot; 24 bytes &middot; 1999-12-31</li></ul>|</p>"),
              std::string::npos)
        << own;
    EXPECT_NE(own.find("<p>README.TXT||</p>"), std::string::npos) << own;
}

TEST_F(Archives, ZipCopiesOfTheListsAreValidAndReproducible) {
    writeConfig("AllFilesZip = ALLFILES.ZIP\r\nNewFilesZip = zips/NEW.ZIP\r\n", "");
    ASSERT_EQ(::mkdir((fDir.path() + "/zips").c_str(), 0755), 0);
    TKapOptions options;
    options.epoch = kRunTime;
    ASSERT_EQ(runKap(KAP_BINARY, fDir.path(), {}, options).exitCode, 0);
    const std::string all = fDir.read("ALLFILES.ZIP");
    ASSERT_TRUE(shell(fDir.path(), "unzip -tq ALLFILES.ZIP && unzip -tq zips/NEW.ZIP"));
    ASSERT_TRUE(shell(fDir.path(),
                      "unzip -Z1 ALLFILES.ZIP > names.txt && "
                      "unzip -p ALLFILES.ZIP ALLFILES.TXT > all.out && "
                      "unzip -p zips/NEW.ZIP NEW.TXT > new.out"));
    EXPECT_EQ(fDir.read("names.txt"), "ALLFILES.TXT\n");
    EXPECT_EQ(fDir.read("all.out"), fDir.read("ALLFILES.TXT"));
    EXPECT_EQ(fDir.read("new.out"), fDir.read("NEW.TXT"));
    // In another time zone the list shows other local times, but the ZIP's own fields (its
    // date and time, in the local header and in the central directory) stay the same.
    ASSERT_TRUE(shell(fDir.path(), "SOURCE_DATE_EPOCH=952265220 TZ=Asia/Tokyo " KAP_BINARY));
    const std::string tokyo = fDir.read("ALLFILES.ZIP");
    ASSERT_GT(all.size(), 100u);
    ASSERT_GT(tokyo.size(), 100u);
    EXPECT_EQ(tokyo.substr(0, 14), all.substr(0, 14));
    EXPECT_EQ(all.substr(10, 4), "\xE0\x70\x65\x28");  // 14:07:00 UTC on 05.03.2000
    const size_t central = tokyo.find("PK\x01\x02");
    ASSERT_NE(central, std::string::npos);
    EXPECT_EQ(tokyo.substr(central + 12, 4), all.substr(10, 4));
    // The same run again writes the same bytes.
    ASSERT_EQ(runKap(KAP_BINARY, fDir.path(), {}, options).exitCode, 0);
    EXPECT_EQ(fDir.read("ALLFILES.ZIP"), all);
}

TEST_F(Archives, CacheSparesTheSecondRunAndNoticesAReplacedArchive) {
    writeConfig("", "ArchiveContents = YES\r\n");
    // The listed files found: GAME.ZIP, TOOL.LZH and README.TXT are looked into once.
    EXPECT_EQ(runInProcess(), 3u);
    const std::string cache = fDir.read("html/.kap-archives");
    EXPECT_EQ(cache.rfind("KAP archive cache 3 entries=50\r\n", 0), 0u) << cache;
    struct stat before {};
    ASSERT_EQ(::stat((fDir.path() + "/html/.kap-archives").c_str(), &before), 0);
    // Unchanged board: no archive is opened and the cache is not rewritten.
    EXPECT_EQ(runInProcess(), 0u);
    struct stat again {};
    ASSERT_EQ(::stat((fDir.path() + "/html/.kap-archives").c_str(), &again), 0);
    EXPECT_EQ(again.st_ino, before.st_ino);
    // Another archive of the same size and modification time under the name is read again.
    const std::string src = fDir.path() + "/src";
    ASSERT_TRUE(shell(src,
                      "cp desc.sdi DESC.SDX && lha -aq other.lzh TOOL.DOC DESC.SDX && "
                      "touch -r ../files/up/tool.lzh other.lzh"));
    struct stat oldTool {};
    struct stat newTool {};
    ASSERT_EQ(::stat((fDir.path() + "/files/up/tool.lzh").c_str(), &oldTool), 0);
    ASSERT_EQ(::stat((src + "/other.lzh").c_str(), &newTool), 0);
    ASSERT_EQ(newTool.st_size, oldTool.st_size);
    ASSERT_TRUE(shell(src, "cp -p other.lzh ../files/up/tool.lzh"));
    EXPECT_EQ(runInProcess(), 1u);
    EXPECT_NE(fDir.read("html/.kap-archives").find("DESC.SDX"), std::string::npos);
    // A cache that does not parse is ignored whole and written anew.
    fDir.write("html/.kap-archives", "KAP archive cache 3 entries=50\r\nX garbage\r\n");
    EXPECT_EQ(runInProcess(), 3u);
    EXPECT_EQ(fDir.read("html/.kap-archives").rfind("KAP archive cache 3 entries=50\r\nA ", 0), 0u);
}

// A second run of an unchanged board changes nothing in the HTML folder, also after a first
// run into an empty one, when an area's catalogue ends with an archive whose members the page
// shows: what the page of the area before held is no part of the next page's record.
TEST_F(Archives, AnUnchangedBoardChangesNothingInTheHtmlFolder) {
    fDir.write("files/up/FILES.BBS", "README.TXT  Not an archive\r\nGAME.ZIP\r\n");
    fDir.write("files/later/FILES.BBS", "NOTES.TXT  Plain text\r\n");
    fDir.write("files/later/notes.txt", "notes\n");
    writeConfig("",
                "ArchiveContents = YES\r\n[AreaDefinition]\r\n"
                "LATER = files\\later\\, , Normal, Listed after the archive\r\n");
    ASSERT_EQ(run().exitCode, 0);
    const TBoardSnapshot first = takeSnapshot(fDir.path() + "/html");
    ASSERT_NE(first.count("LATER.html"), 0u);
    ASSERT_NE(fDir.read("html/UPLOADS.html").find("README.1ST"), std::string::npos);
    for (int again = 0; again < 2; ++again) {
        SCOPED_TRACE(again);
        ASSERT_EQ(run().exitCode, 0);
        const auto changes = snapshotChanges(first, takeSnapshot(fDir.path() + "/html"),
                                             [](const std::string&) { return false; });
        EXPECT_TRUE(changes.empty()) << testing::PrintToString(changes);
    }
}

// KAP's own state files are trusted only where no one but the run's user can write: an
// uploader who owns the HTML folder, or any user where the folder or the file is open to
// others, could forge the archive cache and put invented members on the pages. A sticky folder
// such as /tmp is fine for a file of the run's own.
TEST_F(Archives, StateFilesAreTrustedOnlyWhereNoOneElseCanWrite) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files to another user";
    writeConfig("", "ArchiveContents = YES\r\n");
    ASSERT_EQ(run().exitCode, 0);
    struct stat game {};
    ASSERT_EQ(::stat((fDir.path() + "/files/up/game.zip").c_str(), &game), 0);
    const std::string forged =
        "KAP archive cache 3 entries=50\r\nA " + std::to_string(game.st_dev) + " " +
        std::to_string(game.st_ino) + " " + std::to_string(game.st_size) + " " +
        std::to_string(game.st_mtim.tv_sec) + " " + std::to_string(game.st_ctim.tv_sec) + "." +
        std::to_string(game.st_ctim.tv_nsec) + " 1 0 0 0 0\r\nM 5 946684800 INVENTED.TXT\r\n";
    const std::string html = fDir.path() + "/html";
    const std::string cache = html + "/.kap-archives";
    struct TCase {
        const char* name;
        mode_t folderMode;
        uid_t folderOwner;
        mode_t fileMode;
        uid_t fileOwner;
        const char* distrust;  // the reason told; null: the file is trusted
    };
    const TCase cases[] = {
        {"the folder is another user's", 0755, 65534, 0600, 0, "its folder "},
        {"the file is another user's", 0755, 0, 0600, 65534, " belongs to user 65534"},
        {"the folder may be written by others", 0777, 0, 0600, 0, " may be written by others"},
        {"the file may be written by others", 0755, 0, 0666, 0, " may be written by others"},
        {"a sticky folder, the run's own file", 01777, 0, 0600, 0, nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(::chown(html.c_str(), 0, 0), 0);
        ASSERT_EQ(::chmod(html.c_str(), 0755), 0);
        fDir.write("html/.kap-archives", forged);
        ASSERT_EQ(::chown(cache.c_str(), c.fileOwner, c.fileOwner), 0);
        ASSERT_EQ(::chmod(cache.c_str(), c.fileMode), 0);
        ASSERT_EQ(::chown(html.c_str(), c.folderOwner, c.folderOwner), 0);
        ASSERT_EQ(::chmod(html.c_str(), c.folderMode), 0);
        const TKapResult result = run();
        ASSERT_EQ(::chown(html.c_str(), 0, 0), 0);
        ASSERT_EQ(::chmod(html.c_str(), 0755), 0);
        ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
        const std::string page = fDir.read("html/UPLOADS.html");
        const bool note =
            result.out.find("Note : the archive cache is not used: ") != std::string::npos;
        if (c.distrust == nullptr) {
            EXPECT_NE(page.find("INVENTED.TXT"), std::string::npos) << page;
            EXPECT_FALSE(note) << result.out;
        } else {
            EXPECT_EQ(page.find("INVENTED.TXT"), std::string::npos) << page;
            EXPECT_EQ(fDir.read("ALLFILES.TXT").find("INVENTED.TXT"), std::string::npos);
            EXPECT_TRUE(note) << result.out;
            EXPECT_NE(result.out.find(c.distrust), std::string::npos) << result.out;
            EXPECT_EQ(result.err, "") << "a note, not a warning";
        }
    }
}

// Archives made to hurt: a member of 2 GiB of zeros holding the description, a 50 MiB
// FILE_ID.DIZ, 100,000 members. The run ends well, in bounded memory.
TEST_F(Archives, HostileArchivesCostLittle) {
    if (!have("python3")) GTEST_SKIP() << "python3 is not installed";
    const std::string up = fDir.path() + "/files/up/";
    const std::string script =
        "import zipfile, sys\n"
        "d = sys.argv[1]\n"
        "with zipfile.ZipFile(d + 'zeros.zip', 'w', zipfile.ZIP_DEFLATED) as z:\n"
        "    with z.open('FILE_ID.DIZ', 'w', force_zip64=True) as m:\n"
        "        block = bytes(1 << 20)\n"
        "        for i in range(2048): m.write(block)\n"
        "with zipfile.ZipFile(d + 'bigdiz.zip', 'w', zipfile.ZIP_DEFLATED) as z:\n"
        "    z.writestr('FILE_ID.DIZ', b'word ' * (10 << 20))\n"
        "with zipfile.ZipFile(d + 'many.zip', 'w') as z:\n"
        "    for i in range(100000): z.writestr('m%06d.txt' % i, b'')\n";
    fDir.write("hostile.py", script);
    ASSERT_TRUE(shell(fDir.path(), "python3 hostile.py " + up));
    fDir.write("files/up/FILES.BBS", "ZEROS.ZIP\r\nBIGDIZ.ZIP\r\nMANY.ZIP\r\n");
    writeConfig("CheckReport = CHECK.TXT\r\nJsonFiles = files.json\r\n",
                "ArchiveContents = YES\r\nDizDescriptions = YES\r\n");
    const TKapResult result = run();
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    struct rusage usage {};
    ASSERT_EQ(::getrusage(RUSAGE_CHILDREN, &usage), 0);
#ifndef KAP_SANITIZED
    EXPECT_LT(usage.ru_maxrss, 200L * 1024) << "kilobytes";
#endif
    const std::string list = fDir.read("ALLFILES.TXT");
    // The description of zeros is no text; the huge one is cut to ten lines of 45.
    EXPECT_NE(list.find("BIGDIZ.ZIP"), std::string::npos);
    EXPECT_NE(list.find("word word"), std::string::npos);
    const std::string page = fDir.read("html/UPLOADS.html");
    EXPECT_NE(page.find("more than 9950 more"), std::string::npos);
}

// Archives that unpack to far more than they hold, made by the real tools: reading one stops
// once it has unpacked its limit, where passing over a member means unpacking it, and an
// archive whose members can be passed by seeking costs nothing however large they are. The
// test counts the bytes unpacked; the time it takes is for the benchmarks.
class ArchiveBombs : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* tool : {"tar", "xz", "7z", "zip", "truncate"}) {
            if (!have(tool)) GTEST_SKIP() << tool << " is not installed (7z: p7zip-full)";
        }
        const std::string src = fDir.path() + "/src";
        ASSERT_EQ(::mkdir(src.c_str(), 0755), 0);
        fDir.write("src/FILE_ID.DIZ", "Read me\r\n");
        fDir.write("src/small.txt", "small\n");
        // 100 MiB of zeros, sparse on disk: the first member of each archive.
        ASSERT_TRUE(shell(src, "truncate -s 100M AAA.DIZ"));
        ASSERT_TRUE(shell(src, "tar cf - AAA.DIZ small.txt FILE_ID.DIZ | xz -0 > bomb.tar.xz"));
        ASSERT_TRUE(shell(src, "7z a -mx=1 -ms=on bomb.7z AAA.DIZ small.txt FILE_ID.DIZ"));
        ASSERT_TRUE(shell(src, "zip -q -X big.zip AAA.DIZ small.txt FILE_ID.DIZ"));
        ASSERT_TRUE(shell(src, "rm AAA.DIZ"));
    }

    TArchiveContents read(const std::string& name, uint64_t limit) {
        TArchiveContents contents;
        const TFd file(::open((fDir.path() + "/src/" + name).c_str(), O_RDONLY | O_CLOEXEC));
        EXPECT_TRUE(file) << name;
        if (file) TArchiveReader::read(file, 50, limit, &contents);
        return contents;
    }

    TTempDir fDir;
};

TEST_F(ArchiveBombs, UnpackingStopsAtItsLimit) {
    struct TCase {
        const char* name;
        uint64_t members;  // listed
        bool stopped;
        bool diz;      // FILE_ID.DIZ read
        bool unpacks;  // the limit was unpacked
    };
    const TCase cases[] = {
        // A compressed tar is unpacked to be walked: it stops at the limit, inside its first
        // member, and lists nothing after it.
        {"bomb.tar.xz", 1, true, false, true},
        // A 7-Zip is listed without unpacking; its description, behind 100 MiB in the same
        // block, would have to be unpacked first, so it is not read.
        {"bomb.7z", 3, false, false, false},
        // A ZIP is walked by seeking: every member is listed, its description read, nothing
        // else unpacked.
        {"big.zip", 3, false, true, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TArchiveContents contents = read(c.name, TArchiveReader::kMaxUnpacked);
        EXPECT_TRUE(contents.archive);
        EXPECT_EQ(contents.count, c.members);
        EXPECT_EQ(contents.stopped, c.stopped);
        EXPECT_EQ(contents.diz.empty(), !c.diz) << contents.diz;
        EXPECT_LE(contents.unpacked, TArchiveReader::kMaxUnpacked);
        if (c.unpacks) {
            EXPECT_EQ(contents.unpacked, TArchiveReader::kMaxUnpacked);
        } else {
            EXPECT_LT(contents.unpacked, uint64_t{1} << 20);
        }
    }
    // A smaller limit, as what is left of an area's, stops the reading sooner.
    const TArchiveContents cut = read("bomb.tar.xz", 1 << 20);
    EXPECT_TRUE(cut.stopped);
    EXPECT_EQ(cut.unpacked, uint64_t{1} << 20);
}

// Five copies of the tar bomb and a small ZIP in one area: the first four unpack 64 MiB each,
// the area's limit; the fifth and the ZIP are not looked into. The check report tells which;
// a second run, from the cache, tells the same.
TEST_F(ArchiveBombs, AnAreaStopsLookingIntoArchivesAtItsLimit) {
    TBoardBuilder board(fDir.path());
    board.addArea(plainArea("UP", "files/up",
                            "BOMB1.TXZ\r\nBOMB2.TXZ\r\nBOMB3.TXZ\r\nBOMB4.TXZ\r\nBOMB5.TXZ\r\n"
                            "BIG.ZIP\r\n"));
    board.writeFile("KAP.CFG",
                    "[Paths]\r\nMaxDir = max\r\nAllFiles = ALLFILES.TXT\r\nHtmlFilesDir = html\r\n"
                    "CheckReport = CHECK.TXT\r\n[Global]\r\nArchiveContents = YES\r\n");
    ASSERT_TRUE(board.build());
    ASSERT_TRUE(shell(fDir.path(),
                      "mkdir -p html && for i in 1 2 3 4 5; do cp src/bomb.tar.xz "
                      "files/up/bomb$i.txz; done && cp src/big.zip files/up/"));
    const std::string stopped =
        "  (unpacking reached its limit; the members after that point are not listed)\r\n";
    const std::string unread = "  (the archives of its area unpacked 256 MiB; not looked into)\r\n";
    const std::string findings =
        "files/up/ : UP\r\n"
        "stopped  bomb1.txz" +
        stopped + "stopped  bomb2.txz" + stopped + "stopped  bomb3.txz" + stopped +
        "stopped  bomb4.txz" + stopped + "unread   bomb5.txz" + unread + "unread   big.zip" +
        unread;
    for (int runs = 0; runs < 2; ++runs) {
        SCOPED_TRACE(runs == 0 ? "first run" : "from the cache");
        const TKapResult result = runKap(KAP_BINARY, fDir.path(), {}, kRunTime);
        ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
        const std::string report = fDir.read("CHECK.TXT");
        EXPECT_NE(report.find(findings), std::string::npos) << report;
        EXPECT_NE(report.find("  stopped         4\r\n  unread          2\r\n"), std::string::npos)
            << report;
        // The stopped archives show the member read before the limit; the others none.
        const std::string page = fDir.read("html/UP.html");
        EXPECT_NE(page.find("AAA.DIZ"), std::string::npos);
        EXPECT_EQ(page.find("small.txt"), std::string::npos);
    }
}

}  // namespace

namespace {

size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Archives made by the real archivers, their names in UTF-8, in code page 437 and cut short.
class ArchiveNames : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* tool : {"zip", "lha", "bsdtar", "7z", "genisoimage"}) {
            if (!have(tool)) GTEST_SKIP() << tool << " is not installed";
        }
        TBoardBuilder board(fDir.path());
        board.setAccessClasses({{30, "Normal", "", ""}});
        board.addArea(plainArea("UP", "files/up",
                                "FLAGGED.ZIP  a ZIP with a UTF-8 name\r\n"
                                "SEVEN.7Z  a 7-Zip\r\n"
                                "JOLIET.ISO  an ISO with Joliet names\r\n"
                                "DOS.ZIP  a ZIP of code page 437 names\r\n"
                                "HALF.ZIP  an upload cut at half its size\r\n"
                                "GOOD.ZIP  the same whole\r\n"
                                "GOOD.LZH  an LHA whole\r\n"));
        ASSERT_TRUE(board.build());
        const std::string src = fDir.path() + "/src";
        const std::string up = fDir.path() + "/files/up/";
        ASSERT_EQ(::mkdir(src.c_str(), 0755), 0);
        fDir.write("src/" + std::string(kUnicodeName), "x");
        ASSERT_TRUE(shell(src, "bsdtar --format=zip -cf " + up + "flagged.zip *"));
        ASSERT_TRUE(shell(src, "7z a -bd " + up + "seven.7z ."));
        ASSERT_TRUE(shell(src, "genisoimage -quiet -J -o " + up + "joliet.iso ."));
        ASSERT_EQ(::mkdir((src + "/dos").c_str(), 0755), 0);
        fDir.write("src/dos/caf\x82.txt", "x");  // a DOS name: the byte of é in code page 437
        ASSERT_TRUE(shell(src + "/dos", "zip -q -X " + up + "dos.zip *"));
        // Members that do not compress, so that half of the archive is half of them.
        ASSERT_EQ(::mkdir((src + "/big").c_str(), 0755), 0);
        for (const char* name : {"ONE.BIN", "TWO.BIN", "THREE.BIN", "FOUR.BIN"}) {
            ASSERT_TRUE(shell(src + "/big", std::string("head -c 20000 /dev/urandom > ") + name));
        }
        ASSERT_TRUE(shell(src + "/big",
                          "zip -q -X -0 " + up + "good.zip ONE.BIN TWO.BIN THREE.BIN FOUR.BIN"));
        ASSERT_TRUE(shell(up, "head -c $(( $(stat -c %s good.zip) / 2 )) good.zip > half.zip"));
        ASSERT_TRUE(shell(src + "/big", "lha -aq " + up + "good.lzh ONE.BIN TWO.BIN"));
        // Unlisted: an LHA cut short; a ZIP whose only FILE_ID.DIZ lies in a subfolder, and
        // one with two of them, neither of which is its description.
        ASSERT_TRUE(shell(up, "head -c 30000 good.lzh > cut.lzh"));
        fDir.write("src/nest/docs/file_id.diz", "From a subfolder\r\n");
        fDir.write("src/nest/more/FILE_ID.DIZ", "The second one\r\n");
        ASSERT_TRUE(shell(src + "/nest", "zip -q -X -r " + up + "nested.zip docs"));
        ASSERT_TRUE(shell(src + "/nest", "zip -q -X -r " + up + "twice.zip docs more"));
        fDir.write("KAP.CFG",
                   "[Paths]\r\nMaxDir = max\r\nAllFiles = ALLFILES.TXT\r\nHtmlFilesDir = html\r\n"
                   "JsonFiles = html/files.json\r\nCheckReport = CHECK.TXT\r\n"
                   "[Global]\r\nArchiveContents = YES\r\n");
    }
    TKapResult run() { return runKap(KAP_BINARY, fDir.path(), {}, kRunTime); }

    // café, then 日本 (no character of code page 437).
    static constexpr std::string_view kUnicodeName = "caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC.txt";
    TTempDir fDir;
};

// Run without a locale, as cron runs kap: every name shows, in UTF-8 in the JSON listing, on the
// page as the page's bytes (é in code page 437, written as UTF-8) or a character reference;
// damaged archives are told in the check report with the members read, the page and the
// JSON listing; whole archives never are.
TEST_F(ArchiveNames, EveryNameShowsAndDamageIsTold) {
    const TKapResult result = run();
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    const std::string page = fDir.read("html/UP.html");
    const std::string json = fDir.read("html/files.json");
    const std::string pageName = "caf\xC3\xA9 &#x65E5;&#x672C;.txt";
    const struct {
        const char* archive;
        std::string member;  // as the JSON listing names it
    } names[] = {
        {"FLAGGED.ZIP", std::string(kUnicodeName)},
        {"SEVEN.7Z", std::string(kUnicodeName)},
        {"JOLIET.ISO", std::string(kUnicodeName)},
        {"DOS.ZIP", "caf\xC3\xA9.txt"},
    };
    for (const auto& name : names) {
        SCOPED_TRACE(name.archive);
        const size_t file = json.find("\"name\":\"" + std::string(name.archive) + "\"");
        ASSERT_NE(file, std::string::npos) << json;
        const size_t end = json.find('\n', file);
        EXPECT_NE(json.substr(file, end - file).find("{\"name\":\"" + name.member + "\""),
                  std::string::npos)
            << json.substr(file, end - file);
    }
    EXPECT_NE(page.find("<li>" + pageName + " &middot; 1 bytes"), std::string::npos) << page;
    EXPECT_NE(page.find("<li>caf\xC3\xA9.txt &middot; 1 bytes"), std::string::npos) << page;

    // HALF.ZIP is damaged, GOOD.ZIP and GOOD.LZH are not; CUT.LZH, unlisted, is.
    const std::string report = fDir.read("CHECK.TXT");
    EXPECT_NE(report.find("Catalogue lines of the unlisted archives, for UP:\r\n"
                          "NESTED.ZIP  From a subfolder\r\n"),
              std::string::npos)
        << report;
    EXPECT_EQ(report.find("TWICE.ZIP "), std::string::npos) << report;
    const size_t heading = report.find("Damaged archives:\r\n");
    ASSERT_NE(heading, std::string::npos) << report;
    const std::string damaged = report.substr(heading, report.find("\r\n\r\n", heading) - heading);
    EXPECT_NE(damaged.find("\r\ndamaged  cut.lzh  ("), std::string::npos) << report;
    EXPECT_NE(damaged.find("\r\ndamaged  half.zip  ("), std::string::npos) << report;
    EXPECT_NE(damaged.find(" members read)"), std::string::npos) << report;
    for (const char* whole :
         {"good.zip", "good.lzh", "flagged.zip", "seven.7z", "joliet.iso", "dos.zip"}) {
        EXPECT_EQ(damaged.find(whole), std::string::npos) << whole << "\n" << report;
    }
    EXPECT_EQ(count(json, "\"damaged\":true"), 1U) << json;
    const size_t half = json.find("\"name\":\"HALF.ZIP\"");
    EXPECT_NE(json.substr(half, json.find('\n', half) - half).find("\"damaged\":true"),
              std::string::npos);
    EXPECT_NE(page.find("<span class=\"missing\">damaged</span>"), std::string::npos) << page;

    // The cache keeps the verdict: the second run reads no archive and tells the same.
    const TKapResult again = run();
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(fDir.read("CHECK.TXT").substr(heading), report.substr(heading));
    EXPECT_EQ(fDir.read("html/files.json").substr(json.find("\"areas\"")),
              json.substr(json.find("\"areas\"")));
}

// Archives are looked into by the threads that read the areas, and taken by the writer in list
// order: one thread and four give the same outputs and the same cache, byte for byte.
TEST_F(ArchiveNames, OneThreadAndManyWriteTheSame) {
    const std::string config = fDir.read("KAP.CFG");
    std::map<std::string, std::string> first;
    for (const char* threads : {"1", "4"}) {
        SCOPED_TRACE(threads);
        std::filesystem::remove(fDir / "html/.kap-archives");
        fDir.write("KAP.CFG", config + "Threads = " + threads + "\r\n");
        const TKapResult result = run();
        ASSERT_EQ(result.exitCode, 0) << result.err;
        std::map<std::string, std::string> outputs = {{"stdout", result.out},
                                                      {"stderr", result.err}};
        for (const auto& file : std::filesystem::directory_iterator(fDir / "html")) {
            const std::string name = file.path().filename().string();
            if (name != ".kap-pages") outputs["html/" + name] = fDir.read("html/" + name);
        }
        for (const char* name : {"ALLFILES.TXT", "CHECK.TXT"}) outputs[name] = fDir.read(name);
        if (first.empty()) {
            first = outputs;
            continue;
        }
        ASSERT_EQ(outputs.size(), first.size());
        for (const auto& [name, bytes] : outputs) {
            EXPECT_EQ(bytes, first[name]) << name;
        }
    }
}

}  // namespace
