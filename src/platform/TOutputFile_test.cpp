#include "platform/TOutputFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TTempDir.h"
#include "platform/THostFs.h"

namespace {

struct stat statOf(const std::string& path) {
    struct stat sb {};
    ::lstat(path.c_str(), &sb);
    return sb;
}

// The names in a folder, in byte order.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

class TOutputFileTest : public ::testing::Test {
  protected:
    // Writes `text` to `path` as one output and commits it, in a run of its own: the next
    // output may go to the same path again.
    TOutputFile::Outcome writeOutput(const std::string& path, const std::string& text,
                                     const TOutputOptions& options = TOutputOptions()) {
        THostFs run;
        TOutputFile out(run);
        EXPECT_EQ(out.open(path, options), TOutputFile::OPENED) << path;
        out << text;
        const TOutputFile::Outcome outcome = out.commit();
        fRecord = out.record();
        return outcome;
    }

    TTempDir fDir;
    // The run of the test's other outputs; a new one releases every lock and forgets the
    // outputs. Declared after the folder, so that its locks go before the folder does.
    THostFs fHost;
    TContentRecord fRecord;
};

TEST_F(TOutputFileTest, FolderResolvedWithoutCaseFileNameKept) {
    fDir.mkdir("Html");
    EXPECT_EQ(writeOutput(fDir.path() + "\\HTML\\Area.html", "x"), TOutputFile::REPLACED);
    EXPECT_EQ(fDir.read("Html/Area.html"), "x");
    TOutputFile bad(fHost);
    EXPECT_EQ(bad.open(fDir / "missing/x.txt"), TOutputFile::CANNOT_CREATE);
    EXPECT_FALSE(bad.good());
}

// The new text replaces the old one whole, whatever their lengths, and the folder holds no
// temporary file afterwards.
TEST_F(TOutputFileTest, CommitReplacesTheOldText) {
    const struct {
        const char* before;  // null: no file yet
        const char* written;
    } cases[] = {{nullptr, "new"},
                 {"", "new"},
                 {"a much longer old text", "short"},
                 {"old", "a longer new text"},
                 {"something", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        std::filesystem::remove(fDir / "LIST.TXT");
        if (c.before != nullptr) fDir.write("LIST.TXT", c.before);
        EXPECT_EQ(writeOutput(fDir / "LIST.TXT", c.written), TOutputFile::REPLACED);
        EXPECT_EQ(fDir.read("LIST.TXT"), c.written);
        EXPECT_EQ(namesIn(fDir.path()), std::vector<std::string>{"LIST.TXT"});
    }
}

TEST_F(TOutputFileTest, DurableOutputIsReplacedToo) {
    fDir.write("LIST.TXT", "yesterday");
    TOutputOptions durable;
    durable.durable = true;
    EXPECT_EQ(writeOutput(fDir / "LIST.TXT", "tonight", durable), TOutputFile::REPLACED);
    EXPECT_EQ(fDir.read("LIST.TXT"), "tonight");
}

// Until the commit, the target keeps its old bytes; an output that is dropped, or goes
// without a commit, leaves it so and takes its temporary file along.
TEST_F(TOutputFileTest, UncommittedOutputLeavesTheOldFile) {
    fDir.write("LIST.TXT", "yesterday");
    for (const bool explicitly : {true, false}) {
        SCOPED_TRACE(explicitly);
        THostFs run;
        {
            TOutputFile out(run);
            ASSERT_EQ(out.open(fDir / "LIST.TXT"), TOutputFile::OPENED);
            out << std::string(200000, 'x');  // more than the buffer: the file is written
            out.flush();
            EXPECT_EQ(fDir.read("LIST.TXT"), "yesterday");
            EXPECT_EQ(namesIn(fDir.path()).size(), 2u);  // the list and a temporary file
            if (explicitly) out.abandon();
        }
        EXPECT_EQ(fDir.read("LIST.TXT"), "yesterday");
        EXPECT_EQ(namesIn(fDir.path()), std::vector<std::string>{"LIST.TXT"});
    }
}

TEST_F(TOutputFileTest, NewFileTakesTheOldModeOrTheDefault) {
    fDir.write("OLD.TXT", "old");
    ::chmod((fDir / "OLD.TXT").c_str(), 0640);
    EXPECT_EQ(writeOutput(fDir / "OLD.TXT", "new"), TOutputFile::REPLACED);
    EXPECT_EQ(statOf(fDir / "OLD.TXT").st_mode & 07777, 0640u);

    const mode_t mask = ::umask(027);
    EXPECT_EQ(writeOutput(fDir / "FRESH.TXT", "new"), TOutputFile::REPLACED);
    ::umask(mask);
    EXPECT_EQ(statOf(fDir / "FRESH.TXT").st_mode & 07777, 0640u);  // 0644 less the umask
}

// A link at the target's name is replaced; what it points at keeps its bytes.
TEST_F(TOutputFileTest, LinkAtTheTargetIsReplacedNotWrittenThrough) {
    fDir.write("elsewhere.txt", "not to be touched");
    std::filesystem::create_symlink("elsewhere.txt", fDir / "LIST.TXT");
    std::filesystem::create_symlink("nowhere.txt", fDir / "DANGLING.TXT");
    EXPECT_EQ(writeOutput(fDir / "LIST.TXT", "list"), TOutputFile::REPLACED);
    EXPECT_EQ(writeOutput(fDir / "DANGLING.TXT", "list"), TOutputFile::REPLACED);
    EXPECT_TRUE(S_ISREG(statOf(fDir / "LIST.TXT").st_mode));
    EXPECT_EQ(fDir.read("LIST.TXT"), "list");
    EXPECT_EQ(fDir.read("elsewhere.txt"), "not to be touched");
    EXPECT_FALSE(std::filesystem::exists(fDir / "nowhere.txt"));
}

TEST_F(TOutputFileTest, TargetsThatAreRefused) {
    fDir.write("KAP.CFG", "[Paths]");
    fDir.write("files/FILES.BBS", "A.ZIP  a file");
    std::filesystem::create_symlink("files/FILES.BBS", fDir / "PAGE.html");
    fDir.mkdir("folder");
    ASSERT_EQ(::mkfifo((fDir / "fifo").c_str(), 0644), 0);
    std::string text;
    ASSERT_EQ(fHost.readTextFile(fDir / "kap.cfg", &text, 100), THostFs::TRead::OK);
    TFileStatus status;
    fHost.noteInputFile(fDir / "FILES\\files.bbs", &status);  // to be read later

    TOutputFile first(fHost);
    ASSERT_EQ(first.open(fDir / "ALL.TXT"), TOutputFile::OPENED);
    const struct {
        std::string path;
        TOutputFile::OpenResult result;
    } cases[] = {
        {fDir / "KAP.CFG", TOutputFile::IS_INPUT},
        {fDir / "files/FILES.BBS", TOutputFile::IS_INPUT},
        {fDir / "PAGE.html", TOutputFile::IS_INPUT},  // a link to an input
        {fDir / "ALL.TXT", TOutputFile::IS_OUTPUT},
        {fDir / "./files/../ALL.TXT", TOutputFile::IS_OUTPUT},
        {fDir / "folder", TOutputFile::NOT_A_FILE},
        {fDir / "fifo", TOutputFile::NOT_A_FILE},
        {fDir / "folder/", TOutputFile::NOT_A_FILE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        TOutputFile out(fHost);
        EXPECT_EQ(out.open(c.path), c.result);
        EXPECT_FALSE(out.isOpen());
        EXPECT_EQ(out.commit(), TOutputFile::FAILED);
    }
    first.abandon();
    EXPECT_EQ(fDir.read("KAP.CFG"), "[Paths]");
    EXPECT_EQ(fDir.read("files/FILES.BBS"), "A.ZIP  a file");
    EXPECT_EQ(namesIn(fDir.path()),
              (std::vector<std::string>{"KAP.CFG", "PAGE.html", "fifo", "files", "folder"}));
}

TEST_F(TOutputFileTest, CharacterDeviceIsWrittenDirectly) {
    if (!std::filesystem::exists("/dev/null")) GTEST_SKIP() << "no /dev/null";
    // Two outputs may both go to /dev/null.
    TOutputFile all(fHost);
    TOutputFile fresh(fHost);
    ASSERT_EQ(all.open("/dev/null"), TOutputFile::OPENED);
    ASSERT_EQ(fresh.open("/dev/null"), TOutputFile::OPENED);
    all << "list";
    EXPECT_EQ(all.commit(), TOutputFile::REPLACED);
    EXPECT_EQ(fresh.commit(), TOutputFile::REPLACED);
    EXPECT_TRUE(S_ISCHR(statOf("/dev/null").st_mode));
    if (!std::filesystem::exists("/dev/full")) return;
    TOutputFile full(fHost);
    ASSERT_EQ(full.open("/dev/full"), TOutputFile::OPENED);
    full << "no room";
    EXPECT_EQ(full.commit(), TOutputFile::FAILED);
}

// A recorded output whose new content hashes like the record of the old file, while the old
// file still has the recorded size and time, leaves the old file alone: same inode, same time.
TEST_F(TOutputFileTest, UnchangedContentKeepsTheOldFile) {
    const std::string page = fDir / "PAGE.html";
    TOutputOptions options;
    options.recorded = true;
    options.volatileText = "05.03.2000 14:07";
    ASSERT_EQ(writeOutput(page, "<p>files</p><p>05.03.2000 14:07</p>", options),
              TOutputFile::REPLACED);
    const TContentRecord first = fRecord;
    const struct stat before = statOf(page);
    EXPECT_EQ(first.size, static_cast<uint64_t>(before.st_size));
    EXPECT_EQ(first.mtimeSec, before.st_mtim.tv_sec);
    EXPECT_EQ(first.mtimeNsec, before.st_mtim.tv_nsec);

    options.previous = &first;
    options.volatileText = "06.03.2000 02:00";
    // Only the run time differs: kept, and the footer keeps the old time.
    EXPECT_EQ(writeOutput(page, "<p>files</p><p>06.03.2000 02:00</p>", options),
              TOutputFile::UNCHANGED);
    EXPECT_EQ(fRecord, first);
    const struct stat kept = statOf(page);
    EXPECT_EQ(kept.st_ino, before.st_ino);
    EXPECT_EQ(kept.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(fDir.read("PAGE.html"), "<p>files</p><p>05.03.2000 14:07</p>");
    EXPECT_EQ(namesIn(fDir.path()), std::vector<std::string>{"PAGE.html"});

    // A real change is written.
    EXPECT_EQ(writeOutput(page, "<p>more files</p><p>06.03.2000 02:00</p>", options),
              TOutputFile::REPLACED);
    EXPECT_EQ(fDir.read("PAGE.html"), "<p>more files</p><p>06.03.2000 02:00</p>");
    EXPECT_NE(fRecord.hash, first.hash);

    // A record that no longer describes the file (someone else wrote it) is not trusted.
    TContentRecord stale = fRecord;
    fDir.write("PAGE.html", "<p>more files</p><p>06.03.2000 02:00</p>", 1000000000);
    options.previous = &stale;
    EXPECT_EQ(writeOutput(page, "<p>more files</p><p>06.03.2000 02:00</p>", options),
              TOutputFile::REPLACED);
}

// A part cut back from a recorded output leaves neither its bytes nor its trace in the hash:
// cut back from the buffer or from the file (a part larger than the buffer), the output is
// the one written without it, and kept when the old file holds just that.
TEST_F(TOutputFileTest, RecordedOutputCutBackToItsMark) {
    const std::string page = fDir / "DATA.js";
    TOutputOptions options;
    options.recorded = true;
    ASSERT_EQ(writeOutput(page, "head;tail;", options), TOutputFile::REPLACED);
    const TContentRecord first = fRecord;
    options.previous = &first;
    for (const size_t dropped : {size_t{10}, size_t{200000}}) {
        SCOPED_TRACE(dropped);
        THostFs run;  // a run of its own
        TOutputFile out(run);
        ASSERT_EQ(out.open(page, options), TOutputFile::OPENED);
        out << "head;";
        const uint64_t mark = out.mark();
        out << std::string(dropped, 'x');
        EXPECT_TRUE(out.rollBack(mark));
        out << "tail;";
        EXPECT_EQ(out.commit(), TOutputFile::UNCHANGED);
        EXPECT_EQ(out.record(), first);
        EXPECT_EQ(fDir.read("DATA.js"), "head;tail;");
    }
    // Only the latest mark can be come back to.
    THostFs run;
    TOutputFile out(run);
    ASSERT_EQ(out.open(page, options), TOutputFile::OPENED);
    const uint64_t early = out.mark();
    out << "a";
    out.mark();
    out << "b";
    EXPECT_FALSE(out.rollBack(early));
    out.abandon();
}

// An output that keeps its old file when the bytes are the same: nothing is written then, not
// even a temporary file; a change is written as usual.
TEST_F(TOutputFileTest, KeepSameLeavesAnEqualFileAlone) {
    const std::string feed = fDir / "feed.xml";
    TOutputOptions options;
    options.keepSame = true;
    for (const size_t size : {size_t{100}, size_t{300000}}) {
        SCOPED_TRACE(size);
        const std::string text(size, 'f');
        ASSERT_EQ(writeOutput(feed, text, options), TOutputFile::REPLACED);
        const struct stat before = statOf(feed);
        EXPECT_EQ(writeOutput(feed, text, options), TOutputFile::UNCHANGED);
        EXPECT_EQ(statOf(feed).st_ino, before.st_ino);
        EXPECT_EQ(namesIn(fDir.path()), std::vector<std::string>{"feed.xml"});
        EXPECT_EQ(writeOutput(feed, text + "g", options), TOutputFile::REPLACED);
        EXPECT_NE(statOf(feed).st_ino, before.st_ino);
    }
}

TEST_F(TOutputFileTest, TemporaryNames) {
    const struct {
        const char* name;
        bool temporary;
    } cases[] = {{".kap-a1B2c3.tmp", true},   {".kap-XXXXXX.tmp", true},  {".kap-a1B2c.tmp", false},
                 {".kap-a1B2c34.tmp", false}, {".kap-a1B-c3.tmp", false}, {"kap-a1B2c3.tmp", false},
                 {".kap-a1B2c3.tmp~", false}, {".kap.lock", false},       {".kap-pages", false},
                 {"ALLFILES.TXT", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(TOutputFile::isTemporaryName(c.name), c.temporary) << c.name;
    }
}

// Taking a folder's lock removes what a killed run left there: files of the temporary
// pattern only, never a folder or any other name.
TEST_F(TOutputFileTest, LockRemovesTemporaryFilesOfAKilledRun) {
    fDir.write(".kap-Ab12Cd.tmp", "half a list");
    fDir.write(".kap-Ab12C.tmp", "not the pattern");
    fDir.write("page.tmp", "a file of the sysop");
    fDir.mkdir(".kap-Xy98Zw.tmp");
    std::filesystem::create_symlink("page.tmp", fDir / ".kap-Qq11Rr.tmp");
    std::string busy;
    EXPECT_EQ(fHost.outputs().lockFolders({fDir / "ALLFILES.TXT"}, &busy), TOutputFile::LOCKED);
    EXPECT_EQ(namesIn(fDir.path()), (std::vector<std::string>{".kap-Ab12C.tmp", ".kap-Xy98Zw.tmp",
                                                              ".kap.lock", "page.tmp"}));
    EXPECT_EQ(fDir.read("page.tmp"), "a file of the sysop");
}

// A folder another process has locked is BUSY; a lock of one's own is taken once, however
// many outputs share the folder; a lock left by a process that is gone blocks nothing.
TEST_F(TOutputFileTest, FolderLockedByAnotherProcess) {
    fDir.mkdir("html");
    int ready[2];
    int release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        std::string busy;
        const bool locked =
            fHost.outputs().lockFolders({fDir / "html/x.html"}, &busy) == TOutputFile::LOCKED;
        char c = locked ? '1' : '0';
        if (::write(ready[1], &c, 1) != 1) ::_exit(1);
        if (::read(release[0], &c, 1) != 1) ::_exit(1);
        ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, '1');
    std::string busy;
    EXPECT_EQ(
        fHost.outputs().lockFolders({fDir / "ALLFILES.TXT", fDir / "html/allfiles.html"}, &busy),
        TOutputFile::BUSY);
    EXPECT_EQ(busy, fDir / "html");
    ASSERT_EQ(::write(release[1], &c, 1), 1);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(fHost.outputs().lockFolders(
                  {fDir / "ALLFILES.TXT", fDir / "NEW.TXT", fDir / "html/allfiles.html"}, &busy),
              TOutputFile::LOCKED);
    for (int fd : {ready[0], ready[1], release[0], release[1]}) ::close(fd);
}

}  // namespace
