// The lists and pages are replaced whole or not at all: a run that is killed, meets a full disk
// or an unwritable folder, or stops early leaves every output as the last run wrote it or as
// this run wrote it completely, never a mix. Outputs never replace an input of the run, pages
// that did not change are left alone, stale pages of a clean run go, and two runs never write
// into one folder at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "TBoardBuilder.h"
#include "TBoardSnapshot.h"
#include "TKapRunner.h"
#include "TTempDir.h"

namespace {

constexpr long long kTonight = 952265220;  // 05.03.2000 14:07 UTC
constexpr long long kYesterday = kTonight - 86400;
constexpr int kSmallAreas = 12;
constexpr int kSmallAreaFiles = 40;
constexpr int kBigAreaFiles = 3000;

const char* const kConfig =
    "[Paths]\r\n"
    "MaxDir = max\r\n"
    "AllFiles = ALLFILES.TXT\r\n"
    "NewFiles = NEWFILES.TXT\r\n"
    "HtmlFilesDir = html\r\n"
    "[Global]\r\n"
    "BbsName = Safe Board\r\n";

// The outputs of a run: the lists and the pages, by path relative to the board.
using TOutputs = std::map<std::string, std::string>;

// The paths whose bytes differ between two sets of outputs.
std::vector<std::string> differences(const TOutputs& a, const TOutputs& b) {
    std::vector<std::string> paths;
    for (const auto& [path, bytes] : a) {
        if (b.count(path) == 0 || b.at(path) != bytes) paths.push_back(path);
    }
    for (const auto& [path, bytes] : b) {
        if (a.count(path) == 0) paths.push_back(path);
    }
    return paths;
}

bool isTemporary(const std::string& name) {
    return name.size() == 15 && name.rfind(".kap-", 0) == 0 && name.compare(11, 4, ".tmp") == 0;
}

class SafeOutputs : public ::testing::Test {
  protected:
    // A board of small areas in two divisions and one big area whose page is larger than the
    // all-files list. Files are 1 to 12 days old tonight, so that the new files of yesterday and
    // of tonight differ and every list and page changes from one night to the next.
    static void layOut(const std::string& root, const std::string& extraConfig = "",
                       int bigAreaFiles = kBigAreaFiles) {
        TBoardBuilder board(root);
        const auto addArea = [&](const std::string& name, const std::string& dir, int files) {
            TBoardArea area;
            area.name = name;
            area.dir = dir;
            area.desc = "Files of " + name;
            area.access = "Normal";
            area.downpath = dir + "/";  // relative: boards in other folders list alike
            std::string catalogue;
            for (int i = 0; i < files; ++i) {
                const std::string file = "FILE" + std::to_string(1000 + i) + ".ZIP";
                catalogue +=
                    file + "  Description of " + file + " in " + name + ", a few words more\r\n";
                board.addFile(dir, file, static_cast<uint64_t>(i) * 7919 % 4096 + 1,
                              kTonight - (i % 12 + 1) * 86400 + 3600);
            }
            area.catalogue = catalogue;
            board.addArea(area);
        };
        for (int a = 1; a <= kSmallAreas; ++a) {
            const std::string number = (a < 10 ? "0" : "") + std::to_string(a);
            addArea((a % 2 ? "ODD.AREA" : "EVEN.AREA") + number, "files/a" + number,
                    kSmallAreaFiles);
        }
        addArea("BIG", "files/big", bigAreaFiles);
        board.writeFile("KAP.CFG", kConfig + extraConfig);
        ASSERT_TRUE(board.build());
        makeDirs(root + "/html");
    }

    static TOutputs outputsOf(const std::string& root) {
        TOutputs outputs;
        for (const char* list : {"ALLFILES.TXT", "NEWFILES.TXT"}) {
            if (std::filesystem::exists(root + "/" + list))
                outputs[list] = readWholeFile(root + "/" + list);
        }
        for (const auto& page : std::filesystem::directory_iterator(root + "/html")) {
            const std::string name = page.path().filename().string();
            if (name.front() != '.') outputs["html/" + name] = readWholeFile(page.path().string());
        }
        return outputs;
    }

    // Temporary files anywhere in the board's output folders.
    static std::vector<std::string> temporaries(const std::string& root) {
        std::vector<std::string> found;
        for (const std::string& folder : {root, root + "/html"}) {
            for (const auto& entry : std::filesystem::directory_iterator(folder)) {
                const std::string name = entry.path().filename().string();
                if (isTemporary(name)) found.push_back(entry.path().string());
            }
        }
        return found;
    }

    static TKapResult run(const std::string& root, long long epoch,
                          const std::vector<std::string>& args = {}) {
        TKapOptions options;
        options.epoch = epoch;
        return runKap(KAP_BINARY, root, args, options);
    }

    // The outputs of yesterday's and tonight's run on a board of its own.
    static void nights(TOutputs* yesterday, TOutputs* tonight) {
        TTempDir dir;
        layOut(dir.path());
        ASSERT_EQ(run(dir.path(), kYesterday).exitCode, 0);
        *yesterday = outputsOf(dir.path());
        ASSERT_EQ(run(dir.path(), kTonight).exitCode, 0);
        *tonight = outputsOf(dir.path());
        // The lists and the area pages change overnight (other files are new); the index
        // pages and the search page differ only in the time they show, and the search data not
        // at all, so they stay as yesterday's run wrote them.
        ASSERT_EQ(yesterday->size(), tonight->size());
        for (const auto& [path, bytes] : *yesterday) {
            const bool index = path == "html/allfiles.html" || path == "html/ODD.html" ||
                               path == "html/EVEN.html" || path == "html/search.html" ||
                               path == "html/search-data.js";
            EXPECT_EQ(bytes == tonight->at(path), index) << path;
        }
    }

    // Yesterday's board: laid out and listed once.
    void layOutYesterday(const std::string& extraConfig = "") {
        layOut(fDir.path(), extraConfig);
        const TKapResult result = run(fDir.path(), kYesterday);
        ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    }

    TTempDir fDir;
};

// Killed at any point, a run leaves each list and page either as yesterday's run wrote it or as
// tonight's complete run writes it; the next run cleans up and writes everything.
TEST_F(SafeOutputs, KilledRunLeavesEveryOutputOldOrComplete) {
    TOutputs yesterday;
    TOutputs tonight;
    nights(&yesterday, &tonight);
    // A run takes some 30 ms here (longer under the sanitizers): the kills fall before, during
    // and after the writing of the pages and the lists.
    for (const int delayMs : {0, 5, 10, 12, 14, 16, 18, 20, 23, 26, 30, 40, 60, 100, 200}) {
        SCOPED_TRACE("killed after " + std::to_string(delayMs) + " ms");
        TTempDir dir;
        layOut(dir.path());
        ASSERT_EQ(run(dir.path(), kYesterday).exitCode, 0);
        TKapOptions options;
        options.epoch = kTonight;
        const int pid = startKap(KAP_BINARY, dir.path(), {}, options);
        ::usleep(static_cast<useconds_t>(delayMs) * 1000);
        ::kill(pid, SIGKILL);
        waitKap(pid);
        const TOutputs left = outputsOf(dir.path());
        ASSERT_EQ(left.size(), yesterday.size());
        for (const auto& [path, bytes] : left) {
            EXPECT_TRUE(bytes == yesterday.at(path) || bytes == tonight.at(path))
                << path << " is neither yesterday's nor tonight's complete output";
        }
        const TKapResult again = run(dir.path(), kTonight);
        EXPECT_EQ(again.exitCode, 0) << again.out << again.err;
        EXPECT_EQ(differences(outputsOf(dir.path()), tonight), std::vector<std::string>());
        EXPECT_TRUE(temporaries(dir.path()).empty())
            << testing::PrintToString(temporaries(dir.path()));
    }
}

// A file-size limit (ulimit -f) makes the write that meets it fail: the output it was for stays
// yesterday's, and the run says so. A page that meets it ends the run with exit code 5, every
// other output written; the all-files list ends it with 3, neither list replaced.
TEST_F(SafeOutputs, FileSizeLimitFailsTheOutputThatMeetsIt) {
    TOutputs yesterday;
    TOutputs tonight;
    nights(&yesterday, &tonight);
    const size_t list = tonight.at("ALLFILES.TXT").size();
    const size_t page = tonight.at("html/BIG.html").size();
    size_t others = 0;
    for (const auto& [path, bytes] : tonight) {
        if (path != "html/BIG.html") others = std::max(others, bytes.size());
    }
    ASSERT_GT(page, others + 1000);

    layOutYesterday();
    TKapOptions options;
    options.epoch = kTonight;
    options.fileSizeLimit = (others + page) / 2;
    TKapResult result = runKap(KAP_BINARY, fDir.path(), {}, options);
    EXPECT_EQ(result.exitCode, 5);
    EXPECT_NE(result.err.find("Error : file html\\BIG.html could not be written: File too large\n"),
              std::string::npos)
        << result.out << result.err;
    EXPECT_EQ(result.out.find("Filelist written"), std::string::npos);
    TOutputs left = outputsOf(fDir.path());
    for (const auto& [path, bytes] : left) {
        EXPECT_EQ(bytes, path == "html/BIG.html" ? yesterday.at(path) : tonight.at(path)) << path;
    }

    TTempDir second;
    layOut(second.path());
    ASSERT_EQ(run(second.path(), kYesterday).exitCode, 0);
    options.fileSizeLimit = list / 2;
    result = runKap(KAP_BINARY, second.path(), {}, options);
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_NE(result.err.find("Error : file ALLFILES.TXT could not be written: File too large\n"),
              std::string::npos)
        << result.out << result.err;
    left = outputsOf(second.path());
    EXPECT_EQ(left.at("ALLFILES.TXT"), yesterday.at("ALLFILES.TXT"));
    EXPECT_EQ(left.at("NEWFILES.TXT"), yesterday.at("NEWFILES.TXT"));
    EXPECT_EQ(left.at("html/BIG.html"), yesterday.at("html/BIG.html"));
    EXPECT_TRUE(temporaries(second.path()).empty());
}

// The two lists are replaced as a pair: when the new-files list cannot be written, the
// all-files list stays as yesterday's run wrote it too, the very file (its inode) with its bytes.
TEST_F(SafeOutputs, ListsAreReplacedAsAPair) {
    std::string head;
    while (head.size() < 600000) head += "A long welcome to the new files of the Safe Board.\r\n";
    layOut(fDir.path());
    fDir.write("newhead.txt", head);
    ASSERT_EQ(run(fDir.path(), kYesterday, {"/INnewhead.txt"}).exitCode, 0);
    const std::string allBefore = fDir.read("ALLFILES.TXT");
    const std::string newBefore = fDir.read("NEWFILES.TXT");
    struct stat before {};
    ASSERT_EQ(::stat((fDir / "ALLFILES.TXT").c_str(), &before), 0);
    ASSERT_LT(allBefore.size() + 10000, newBefore.size());

    TKapOptions options;
    options.epoch = kTonight;
    options.fileSizeLimit = (allBefore.size() + newBefore.size()) / 2;  // meets the new-files list
    const TKapResult result = runKap(KAP_BINARY, fDir.path(), {"/INnewhead.txt"}, options);
    EXPECT_EQ(result.exitCode, 4) << result.out << result.err;
    EXPECT_NE(result.err.find("Error : file NEWFILES.TXT could not be written: File too large\n"),
              std::string::npos)
        << result.err;
    struct stat after {};
    ASSERT_EQ(::stat((fDir / "ALLFILES.TXT").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(fDir.read("ALLFILES.TXT"), allBefore);
    EXPECT_EQ(fDir.read("NEWFILES.TXT"), newBefore);
    EXPECT_TRUE(temporaries(fDir.path()).empty());
}

// The lock files are the run's own: mode 0600 (one more open is made so), and a lock file that
// is a link, no regular file or another user's stops the run before anything is written: a
// FIFO planted there does not hang it.
TEST_F(SafeOutputs, LockFilesArePrivateAndChecked) {
    layOutYesterday();
    struct stat sb {};
    ASSERT_EQ(::stat((fDir / "html/.kap.lock").c_str(), &sb), 0);
    EXPECT_EQ(sb.st_mode & 0777, 0600u);
    ASSERT_EQ(::chmod((fDir / "html/.kap.lock").c_str(), 0644), 0);
    ASSERT_EQ(run(fDir.path(), kYesterday).exitCode, 0);
    ASSERT_EQ(::stat((fDir / "html/.kap.lock").c_str(), &sb), 0);
    EXPECT_EQ(sb.st_mode & 0777, 0600u);

    const auto unchanged = [this](const TBoardSnapshot& before) {
        return snapshotChanges(before, takeSnapshot(fDir.path()),
                               [](const std::string&) { return false; })
            .empty();
    };
    const std::string lock = fDir / "html/.kap.lock";
    const struct {
        const char* name;
        std::function<void()> plant;
        const char* message;
    } cases[] = {
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(lock.c_str(), 0666), 0); },
         "Error : cannot lock html\\: .kap.lock is not a regular file; remove it\n"},
        {"a link", [&] { std::filesystem::create_symlink(fDir / "ALLFILES.TXT", lock); },
         "Error : cannot lock html\\: .kap.lock is a link; remove it\n"},
        {"a folder", [&] { std::filesystem::create_directory(lock); },
         "Error : cannot lock html\\: .kap.lock is not a regular file; remove it\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(lock);
        c.plant();
        const TBoardSnapshot before = takeSnapshot(fDir.path());
        const TKapResult result = run(fDir.path(), kTonight);
        EXPECT_EQ(result.exitCode, 6) << result.out << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_TRUE(unchanged(before));
    }
    std::filesystem::remove(lock);

    // A lock file of another user: root's, met by a run as nobody.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a lock file of another user";
    ASSERT_EQ(run(fDir.path(), kYesterday).exitCode, 0);  // root's lock files
    ::chmod(fDir.path().c_str(), 0777);
    ::chmod((fDir / "html").c_str(), 0777);
    const TBoardSnapshot before = takeSnapshot(fDir.path());
    TKapOptions options;
    options.epoch = kTonight;
    options.asNobody = true;
    const TKapResult result = runKap(KAP_BINARY, fDir.path(), {}, options);
    EXPECT_EQ(result.exitCode, 6) << result.out << result.err;
    EXPECT_NE(result.err.find("Error : cannot lock "), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(".kap.lock belongs to user 0; remove it\n"), std::string::npos)
        << result.err;
    EXPECT_TRUE(unchanged(before));
}

// Pages that cannot be created in their folder are each reported, the run goes on and ends with
// exit code 5; the lists are written. A root run cannot be refused by a folder's mode, so the run
// then goes as user nobody.
TEST_F(SafeOutputs, UnwritablePageFolderIsReported) {
    TOutputs yesterday;
    TOutputs tonight;
    nights(&yesterday, &tonight);
    layOutYesterday();
    const bool root = ::geteuid() == 0;
    if (root) {
        // Nobody may walk to the board and write the lists beside it. The lock files of
        // yesterday's run are root's, which a run of another user does not use.
        ::chmod(fDir.path().c_str(), 0777);
        std::filesystem::remove(fDir / ".kap.lock");
        std::filesystem::remove(fDir / "html/.kap.lock");
        // The page record is trusted only as a file of the run's own user.
        ASSERT_EQ(::chown((fDir / "html/.kap-pages").c_str(), 65534, 65534), 0);
    }
    ::chmod((fDir / "html").c_str(), 0555);
    TKapOptions options;
    options.epoch = kTonight;
    options.asNobody = root;
    const TKapResult result = runKap(KAP_BINARY, fDir.path(), {}, options);
    ::chmod((fDir / "html").c_str(), 0755);
    ASSERT_NE(result.exitCode, 126) << "could not run as nobody";
    EXPECT_EQ(result.exitCode, 5) << result.out << result.err;
    // The area pages changed and cannot be written; the index pages did not change, nor did
    // the page record (the pages it records stay as they were), so nothing needs writing there.
    for (const char* page : {"BIG.html", "ODD.AREA01.html"}) {
        EXPECT_NE(result.err.find("Error : file html\\" + std::string(page) +
                                  " could not be written: Permission denied\n"),
                  std::string::npos)
            << page << "\n"
            << result.out << result.err;
    }
    for (const char* page : {"allfiles.html", "ODD.html", ".kap-pages"}) {
        EXPECT_EQ(result.err.find("Error : file html\\" + std::string(page)), std::string::npos)
            << result.out << result.err;
    }
    EXPECT_EQ(result.out.find("Filelist written"), std::string::npos);
    const TOutputs left = outputsOf(fDir.path());
    for (const auto& [path, bytes] : left) {
        EXPECT_EQ(bytes, path.rfind("html/", 0) == 0 ? yesterday.at(path) : tonight.at(path))
            << path;
    }
}

// A missing HTML folder is made when the folder above it exists; otherwise the run says so once,
// writes every other output and ends with exit code 5.
TEST_F(SafeOutputs, MissingHtmlFolder) {
    layOut(fDir.path());
    fDir.write("NEW.CFG",
               "[Paths]\r\nMaxDir = max\r\nAllFiles = ALLFILES.TXT\r\n"
               "HtmlFilesDir = site\\pages\r\n");
    fDir.write("LOST.CFG",
               "[Paths]\r\nMaxDir = max\r\nAllFiles = ALLFILES.TXT\r\n"
               "HtmlFilesDir = no/such/pages\r\n");
    fDir.mkdir("site");
    TKapResult result = run(fDir.path(), kTonight, {"/CNEW.CFG"});
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_TRUE(std::filesystem::exists(fDir / "site/pages/allfiles.html"));

    std::filesystem::remove(fDir / "ALLFILES.TXT");
    result = run(fDir.path(), kTonight, {"/CLOST.CFG"});
    EXPECT_EQ(result.exitCode, 5) << result.out << result.err;
    EXPECT_NE(
        result.err.find(
            "Error : folder no/such/pages/ could not be created: No such file or directory\n"),
        std::string::npos)
        << result.out << result.err;
    EXPECT_EQ(result.out.find("Writing HTML Tree"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(fDir / "no"));
    EXPECT_TRUE(std::filesystem::exists(fDir / "ALLFILES.TXT"));
}

// A run that stops before the walk (no area: 2; a list refused or impossible: 3 or 4) leaves
// every list and page as it was.
TEST_F(SafeOutputs, RunThatStopsEarlyLeavesEverythingAlone) {
    layOutYesterday();
    const TBoardSnapshot before = takeSnapshot(fDir.path());
    const struct {
        std::vector<std::string> args;
        int exitCode;
    } cases[] = {
        {{"/Mnowhere"}, 2},
        {{"/LAnodir/ALL.TXT"}, 3},
        {{"/LAKAP.CFG"}, 3},
        {{"/LNnodir/NEW.TXT"}, 4},
        {{"/LAALLFILES.TXT", "/LNALLFILES.TXT"}, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front());
        const TKapResult result = run(fDir.path(), kTonight, c.args);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.out << result.err;
        const auto locks = [](const std::string& path) { return path.ends_with(".kap.lock"); };
        EXPECT_TRUE(snapshotChanges(before, takeSnapshot(fDir.path()), locks).empty())
            << testing::PrintToString(snapshotChanges(before, takeSnapshot(fDir.path()), locks));
    }
}

// Outputs never replace an input of the run nor another output, never write into a FIFO or a
// folder, and a link at a page's name is not written through. /dev/null takes a list.
TEST_F(SafeOutputs, RefusedTargets) {
    layOutYesterday();
    const struct {
        const char* name;
        std::vector<std::string> args;
        int exitCode;
        const char* message;  // "" when none
        std::string setUp;    // "link PAGE TARGET", "fifo PATH" or ""
        std::string config = "";
    } cases[] = {
        {"a page linked to a catalogue",
         {},
         5,
         "Error : file html\\ODD.AREA03.html is not written: this run reads it\n",
         "link html/ODD.AREA03.html ../files/a01/FILES.BBS"},
        {"the all-files list on KAP.CFG",
         {"/LAKAP.CFG"},
         3,
         "Error : file KAP.CFG is not written: this run reads it\n",
         ""},
        {"the all-files list on a catalogue",
         {"/LAfiles/a01/FILES.BBS"},
         3,
         "Error : file files/a01/FILES.BBS is not written: this run reads it\n",
         ""},
        {"the new-files list on an information file",
         {"/IAhead.txt", "/LNhead.txt"},
         4,
         "Error : file head.txt is not written: this run reads it\n",
         "text head.txt"},
        {"both lists on one path",
         {"/LAALLFILES.TXT", "/LNALLFILES.TXT"},
         4,
         "Error : file ALLFILES.TXT is not written: another output of this run has the same path\n",
         ""},
        {"a list on a page",
         {"/LAhtml/BIG.html"},
         5,
         "Error : file html\\BIG.html is not written: another output of this run has the same "
         "path\n",
         ""},
        {"a page that is a FIFO",
         {},
         5,
         "Error : file html\\BIG.html is not written: it is not a regular file\n",
         "fifo html/BIG.html"},
        {"the all-files list on a FIFO",
         {"/LApipe"},
         3,
         "Error : file pipe is not written: it is not a regular file\n",
         "fifo pipe"},
        {"the all-files list on a folder",
         {"/LAfiles"},
         3,
         "Error : file files is not written: it is not a regular file\n",
         ""},
        {"the all-files list on /dev/null", {"/LA/dev/null"}, 0, "", ""},
        // A catalogue this run does not read is an input all the same: the next run with
        // another privilege or selection reads it.
        {"the all-files list on the catalogue of an area not listed",
         {"/LAfiles/a01/FILES.BBS"},
         3,
         "Error : file files/a01/FILES.BBS is not written: this run reads it\n",
         "",
         "[Areas]\r\n*\r\n-ODD.AREA01\r\n"},
        // Beside a catalogue, under its name in other letters: every later run would read the
        // list instead of the catalogue.
        {"the all-files list under a catalogue's name in other letters",
         {"/LAfiles\\a01\\files.bbs"},
         3,
         "Error : file files\\a01\\files.bbs is not written: this run reads it\n",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TTempDir dir;
        layOut(dir.path(), c.config, 100);
        ASSERT_EQ(run(dir.path(), kYesterday).exitCode, 0);
        if (c.setUp.rfind("link ", 0) == 0) {
            const size_t blank = c.setUp.find(' ', 5);
            const std::string page = dir / c.setUp.substr(5, blank - 5);
            std::filesystem::remove(page);
            std::filesystem::create_symlink(c.setUp.substr(blank + 1), page);
        } else if (c.setUp.rfind("fifo ", 0) == 0) {
            std::filesystem::remove(dir / c.setUp.substr(5));
            ASSERT_EQ(::mkfifo((dir / c.setUp.substr(5)).c_str(), 0644), 0);
        } else if (c.setUp.rfind("text ", 0) == 0) {
            dir.write(c.setUp.substr(5), "Welcome\r\n");
        }
        const TBoardSnapshot before = takeSnapshot(dir.path());
        const TKapResult result = run(dir.path(), kTonight, c.args);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.out << result.err;
        if (*c.message != '\0') {
            EXPECT_NE(result.err.find(c.message), std::string::npos) << result.out << result.err;
        }
        // The board's files are untouched; a link stays a link.
        const TBoardSnapshot after = takeSnapshot(dir.path());
        for (const auto& [path, state] : before) {
            if (path.rfind("files/", 0) == 0 || path == "KAP.CFG" || path.rfind("max/", 0) == 0 ||
                path == "head.txt") {
                EXPECT_TRUE(after.count(path) == 1 && after.at(path) == state) << path;
            }
        }
        if (c.setUp.rfind("link ", 0) == 0) {
            EXPECT_TRUE(
                std::filesystem::is_symlink(dir / c.setUp.substr(5, c.setUp.find(' ', 5) - 5)));
        }
    }
}

// A second run on an unchanged board a minute later rewrites no page: every page keeps its inode
// and modification time, and its footer the time of its content. A change in one area rewrites
// only the pages that show it.
TEST_F(SafeOutputs, UnchangedPagesAreLeftAlone) {
    layOutYesterday();
    ASSERT_EQ(run(fDir.path(), kTonight).exitCode, 0);
    const auto pageStates = [this] {
        std::map<std::string, std::pair<ino_t, struct timespec>> states;
        for (const auto& page : std::filesystem::directory_iterator(fDir / "html")) {
            struct stat sb;
            ::lstat(page.path().c_str(), &sb);
            states[page.path().filename().string()] = {sb.st_ino, sb.st_mtim};
        }
        return states;
    };
    const auto before = pageStates();
    const TOutputs outputs = outputsOf(fDir.path());
    const TKapResult again = run(fDir.path(), kTonight + 60);
    ASSERT_EQ(again.exitCode, 0) << again.out << again.err;
    const auto after = pageStates();
    for (const auto& [name, state] : before) {
        if (name.front() == '.') continue;  // the lock and the page record
        SCOPED_TRACE(name);
        ASSERT_EQ(after.count(name), 1u);
        EXPECT_EQ(after.at(name).first, state.first);
        EXPECT_EQ(after.at(name).second.tv_sec, state.second.tv_sec);
        EXPECT_EQ(after.at(name).second.tv_nsec, state.second.tv_nsec);
    }
    EXPECT_EQ(outputsOf(fDir.path())["html/BIG.html"], outputs.at("html/BIG.html"));
    EXPECT_NE(outputsOf(fDir.path())["ALLFILES.TXT"], outputs.at("ALLFILES.TXT"));  // its time

    // One more file in ODD.AREA03: its page, the index pages above it and the search change.
    fDir.write("files/a03/FILES.BBS",
               readWholeFile(fDir / "files/a03/FILES.BBS") + "EXTRA.ZIP  One more\r\n");
    ASSERT_EQ(run(fDir.path(), kTonight + 120).exitCode, 0);
    const auto changed = pageStates();
    std::vector<std::string> rewritten;
    for (const auto& [name, state] : after) {
        if (name.front() == '.') continue;
        if (changed.at(name).first != state.first) rewritten.push_back(name);
    }
    EXPECT_EQ(rewritten, (std::vector<std::string>{"ODD.AREA03.html", "ODD.html", "allfiles.html",
                                                   "search-data.js", "search.html"}));
}

// A page of the last run that is no longer written (its area left the selection) goes; files
// KAP did not write stay, whatever their names, and so does a page changed by hand.
TEST_F(SafeOutputs, StalePagesGoForeignFilesStay) {
    layOutYesterday();
    fDir.write("html/notes.html", "the sysop's own page");
    fDir.write("html/EVEN.AREA99.html", "looks like a page, was never written by KAP");
    fDir.write("html/ODD.AREA05.html", readWholeFile(fDir / "html/ODD.AREA05.html") + "edited");
    fDir.write("KAP.CFG", std::string(kConfig) + "[Areas]\r\n*\r\n-EVEN.AREA02\r\n-ODD.AREA05\r\n");
    const TKapResult result = run(fDir.path(), kTonight);
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("   Stale pages deleted : 1\n"), std::string::npos)
        << result.out << result.err;
    EXPECT_FALSE(std::filesystem::exists(fDir / "html/EVEN.AREA02.html"));
    for (const char* kept : {"notes.html", "EVEN.AREA99.html", "ODD.AREA05.html", "BIG.html"}) {
        EXPECT_TRUE(std::filesystem::exists(fDir / ("html/" + std::string(kept)))) << kept;
    }
    // The page changed by hand is no longer KAP's: a later clean run leaves it too.
    ASSERT_EQ(run(fDir.path(), kTonight + 60).exitCode, 0);
    EXPECT_TRUE(std::filesystem::exists(fDir / "html/ODD.AREA05.html"));
}

// A run that printed a warning, or whose list or other output failed, deletes nothing and
// says so; the stale page goes with the next clean run.
TEST_F(SafeOutputs, RunWithAWarningDeletesNoPage) {
    std::string head;
    while (head.size() < 4000000) head += "A long welcome to the new files of the Safe Board.\r\n";
    const std::string config = std::string(kConfig) + "[Areas]\r\n*\r\n-EVEN.AREA02\r\n";
    struct TCase {
        const char* name;
        std::string extraConfig;
        std::vector<std::string> args;
        bool limitMeetsNewFiles;  // a file-size limit that only the new-files list meets
        int exitCode;
        const char* message;
    } cases[] = {
        {"a warning",
         "[AreaDefinition]\r\nBIG = files\\big\\, , Normal, Big files\r\n",
         {},
         false,
         0,
         "Warning: Overruling area 'BIG'"},
        {"a list that cannot be written",
         "",
         {"/INnewhead.txt"},
         true,
         4,
         "Error : file NEWFILES.TXT could not be written: File too large\n"},
        {"another output that cannot be written",
         "[Paths]\r\nJsonFiles = missing\\files.json\r\n",
         {},
         false,
         5,
         "Error : file missing\\files.json could not be written: No such file or directory\n"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TTempDir dir;
        layOut(dir.path());
        dir.write("newhead.txt", head);
        ASSERT_EQ(run(dir.path(), kYesterday, c.args).exitCode, 0);
        ASSERT_TRUE(std::filesystem::exists(dir / "html/EVEN.AREA02.html"));
        TKapOptions options;
        options.epoch = kTonight;
        if (c.limitMeetsNewFiles) {
            size_t others = 0;
            for (const auto& [path, bytes] : outputsOf(dir.path())) {
                if (path != "NEWFILES.TXT") others = std::max(others, bytes.size());
            }
            const size_t newFiles = dir.read("NEWFILES.TXT").size();
            ASSERT_GT(newFiles, others + 10000);
            options.fileSizeLimit = (others + newFiles) / 2;
        }
        dir.write("KAP.CFG", config + c.extraConfig);
        TKapResult result = runKap(KAP_BINARY, dir.path(), c.args, options);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.out << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_NE(result.out.find("   Stale pages kept    : 1 (a run with warnings or errors "
                                  "deletes none)\n"),
                  std::string::npos)
            << result.out << result.err;
        EXPECT_TRUE(std::filesystem::exists(dir / "html/EVEN.AREA02.html"));
        dir.write("KAP.CFG", config);
        result = run(dir.path(), kTonight + 60);
        ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
        EXPECT_FALSE(std::filesystem::exists(dir / "html/EVEN.AREA02.html"));
    }
}

// The page record is outside input: names that are not plain page names are never deleted, and
// nothing but page names is taken from it.
TEST_F(SafeOutputs, PageRecordNamesOnlyPages) {
    layOutYesterday();
    std::string record = readWholeFile(fDir / "html/.kap-pages");
    struct stat sb;
    ASSERT_EQ(::stat((fDir / "KAP.CFG").c_str(), &sb), 0);
    char line[128];
    for (const char* name : {"../KAP.CFG", "..", "/etc/passwd"}) {
        std::snprintf(line, sizeof line, "0000000000000000 0000000000000000 %lld %lld.%09ld %s\r\n",
                      static_cast<long long>(sb.st_size), static_cast<long long>(sb.st_mtim.tv_sec),
                      sb.st_mtim.tv_nsec, name);
        record += line;
    }
    fDir.write("html/.kap-pages", record + "garbage line\r\n\r\n");
    const TKapResult result = run(fDir.path(), kTonight);
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_EQ(result.out.find("Stale pages"), std::string::npos) << result.out << result.err;
    EXPECT_TRUE(std::filesystem::exists(fDir / "KAP.CFG"));
}

// While another run holds a folder's lock, a run ends at once with exit code 6 and writes
// nothing; two runs started together never interleave their writes.
TEST_F(SafeOutputs, OneRunAtATime) {
    layOutYesterday();
    const TBoardSnapshot before = takeSnapshot(fDir.path());
    const int lock = ::open((fDir / "html/.kap.lock").c_str(), O_RDWR);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
    const TKapResult blocked = run(fDir.path(), kTonight);
    ::close(lock);
    EXPECT_EQ(blocked.exitCode, 6);
    const std::string lockPath = fDir.path() + "/html/.kap.lock";
    EXPECT_NE(blocked.err.find("Error : another run is writing " + fDir.path() +
                               "/html\n        its lock " + lockPath +
                               " is held by another process, perhaps of another user; `fuser -v " +
                               lockPath + "` names it\n"),
              std::string::npos)
        << blocked.out << blocked.err;
    EXPECT_TRUE(snapshotChanges(before, takeSnapshot(fDir.path()), [](const std::string&) {
                    return false;
                }).empty());

    TOutputs tonight;
    {
        TTempDir dir;
        layOut(dir.path());
        ASSERT_EQ(run(dir.path(), kTonight).exitCode, 0);
        tonight = outputsOf(dir.path());
    }
    TKapOptions options;
    options.epoch = kTonight;
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        const int first = startKap(KAP_BINARY, fDir.path(), {}, options);
        const int second = startKap(KAP_BINARY, fDir.path(), {}, options);
        const int codes[] = {waitKap(first), waitKap(second)};
        for (const int code : codes) EXPECT_TRUE(code == 0 || code == 6) << code;
        EXPECT_TRUE(codes[0] == 0 || codes[1] == 0);
        const TOutputs outputs = outputsOf(fDir.path());
        for (const auto& [path, bytes] : outputs) {
            if (path != "ALLFILES.TXT" && path != "NEWFILES.TXT") {
                continue;  // pages keep yesterday's footer where only the time changed
            }
            EXPECT_EQ(bytes, tonight.at(path)) << path;
        }
        EXPECT_TRUE(temporaries(fDir.path()).empty());
    }
}

// A lock file once too open (made by hand, or by an older version) may have been opened by
// another user, who holds a shared lock on it for as long as they like. The run does not make
// that file private and then find it held: it makes a new lock file and goes on.
TEST_F(SafeOutputs, ALockOnceTooOpenHeldByAnotherUserDoesNotStopTheRun) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to hold a lock as another user";
    layOutYesterday();
    const std::string lock = fDir / "html/.kap.lock";
    ASSERT_EQ(::chmod(lock.c_str(), 0644), 0);
    ::chmod(fDir.path().c_str(), 0755);
    struct stat old {};
    ASSERT_EQ(::stat(lock.c_str(), &old), 0);
    int held[2];
    int release[2];
    ASSERT_EQ(::pipe(held), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        // User nobody opens the lock file while it is open to all, and holds it.
        char done = 0;
        ::close(held[0]);
        ::close(release[1]);
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        const int fd = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::flock(fd, LOCK_SH | LOCK_NB) != 0) ::_exit(3);
        if (::write(held[1], "x", 1) != 1) ::_exit(4);
        if (::read(release[0], &done, 1) < 0) ::_exit(5);
        ::_exit(0);
    }
    ::close(held[1]);
    ::close(release[0]);
    char ready = 0;
    const bool holding = ::read(held[0], &ready, 1) == 1;
    TKapResult result;
    if (holding) result = run(fDir.path(), kTonight);
    ::close(release[1]);
    ::close(held[0]);
    int status = 0;
    ::waitpid(holder, &status, 0);
    ASSERT_TRUE(holding) << "nobody could not take the lock: " << WEXITSTATUS(status);
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    struct stat made {};
    ASSERT_EQ(::stat(lock.c_str(), &made), 0);
    EXPECT_NE(made.st_ino, old.st_ino);
    EXPECT_EQ(made.st_mode & 07777, 0600u);
    EXPECT_EQ(made.st_uid, 0u);
}

}  // namespace
