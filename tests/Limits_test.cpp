// No input makes a run abort or take memory out of proportion to it: files larger than their
// limit are not read (a catalogue or an information file is left out with a warning; the
// configuration, ACCESS.DAT or an area database end the run with exit code 7 before anything is
// written), and an area that does not fit into memory is left out whole.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "TBoardBuilder.h"
#include "TBoardSnapshot.h"
#include "TKapRunner.h"
#include "TTempDir.h"

namespace {

constexpr long long kRunTime = 952265220;  // 05.03.2000 14:07 UTC
constexpr time_t kOld = 900000000;
constexpr uint64_t kHuge = uint64_t{40} << 30;  // sparse: no disk space taken

class Limits : public ::testing::Test {
  protected:
    void SetUp() override {
        TBoardBuilder board(fDir.path());
        for (const char* name : {"BIG", "SMALL"}) {
            TBoardArea area;
            area.name = name;
            area.dir = std::string("files/") + name;
            area.desc = std::string("Area ") + name;
            area.access = "Normal";
            area.downpath = area.dir + "/";
            area.catalogue = "FILE.ZIP  A file of " + std::string(name) + "\r\n";
            board.addArea(area);
            board.addFile(area.dir, "file.zip", 100, kOld);
        }
        board.setAccessClasses({{30, "Normal", "", ""}});
        board.writeFile("head.txt", "Welcome\r\n");
        board.writeFile("KAP.CFG",
                        "[Paths]\r\nMaxDir = max\r\nAllFiles = ALLFILES.TXT\r\n"
                        "AllHeader = head.txt\r\nHtmlFilesDir = html\r\n");
        ASSERT_TRUE(board.build());
    }

    TKapResult run(const TKapOptions& options = TKapOptions()) {
        TKapOptions o = options;
        o.epoch = kRunTime;
        return runKap(KAP_BINARY, fDir.path(), {}, o);
    }

    TTempDir fDir;
};

TEST_F(Limits, HugeSettingsFilesEndTheRunBeforeAnythingIsWritten) {
    for (const char* file : {"KAP.CFG", "max/FAREA.DAT", "max/ACCESS.DAT"}) {
        SCOPED_TRACE(file);
        const std::string original = fDir.read(file);
        fDir.writeSized(file, kHuge);
        const TBoardSnapshot before = takeSnapshot(fDir.path());
        const TKapResult result = run();
        EXPECT_EQ(result.exitCode, 7) << result.out << result.err;
        EXPECT_NE(result.err.find(" is too large\n"), std::string::npos)
            << result.out << result.err;
        EXPECT_NE(result.err.find(std::string(file).substr(std::string(file).find('/') + 1)),
                  std::string::npos)
            << result.out << result.err;
        EXPECT_TRUE(snapshotChanges(before, takeSnapshot(fDir.path()), [](const std::string&) {
                        return false;
                    }).empty());
        fDir.write(file, original);
    }
}

TEST_F(Limits, HugeCatalogueAndInformationFileAreLeftOut) {
    fDir.writeSized("files/BIG/FILES.BBS", kHuge);
    fDir.writeSized("head.txt", kHuge);
    const TKapResult result = run();
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_NE(result.err.find("Warning : area BIG: catalogue files/BIG/files.bbs is too large to "
                              "be read (more than 256 MiB); the area is left out\n"),
              std::string::npos)
        << result.out << result.err;
    EXPECT_NE(result.err.find("Warning : file head.txt is too large to be read (more than 256 "
                              "MiB); it is left out\n"),
              std::string::npos)
        << result.out << result.err;
    const std::string list = fDir.read("ALLFILES.TXT");
    EXPECT_EQ(list.find("Area BIG"), std::string::npos);
    EXPECT_NE(list.find("A file of SMALL"), std::string::npos);
    EXPECT_EQ(list.rfind("\r\n\r\nGenerated at : ", 0), 0u);  // no information file
}

// An area that does not fit into memory is left out whole: nothing of its section stays in the
// list, its page keeps the last run's, and the other areas are listed. The run asks for more
// readers than the memory holds the stacks of: those that cannot be started are done without.
TEST_F(Limits, AreaThatDoesNotFitIntoMemoryIsLeftOut) {
#ifdef KAP_SANITIZED
    GTEST_SKIP() << "a sanitized kap cannot run under a memory limit";
#endif
    fDir.write("KAP.CFG",
               "[Paths]\r\nMaxDir = max\r\nAllFiles = ALLFILES.TXT\r\n"
               "AllHeader = head.txt\r\nHtmlFilesDir = html\r\n[Global]\r\nThreads = 16\r\n");
    // One description line of 96 MiB: read, it fits; its page would take as much again.
    std::string catalogue = "FILE.ZIP  ";
    catalogue.reserve(96 << 20);
    while (catalogue.size() < (96u << 20)) catalogue += "word word word word word word ";
    catalogue += "\r\n";
    fDir.write("files/BIG/FILES.BBS", catalogue);
    catalogue.clear();
    catalogue.shrink_to_fit();
    TKapOptions options;
    options.addressSpaceLimit = uint64_t{176} << 20;
    const TKapResult result = run(options);
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_NE(result.err.find("Warning : area BIG is left out: not enough memory\n"),
              std::string::npos)
        << result.out << result.err;
    const std::string list = fDir.read("ALLFILES.TXT");
    EXPECT_EQ(list.find("Area BIG"), std::string::npos);
    EXPECT_EQ(list.find("word word"), std::string::npos);
    EXPECT_NE(list.find("A file of SMALL"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(fDir / "html/BIG.html"));
    EXPECT_TRUE(std::filesystem::exists(fDir / "html/SMALL.html"));
}

// An area left out for want of memory is left out of everything the run writes: its sections,
// its row on the index page, its entries in the feed, the JSON listing and the search data. Its
// page stays as the last run wrote it (the very file), and is not deleted.
TEST_F(Limits, AreaLeftOutLeavesNoTraceAndKeepsItsPage) {
#ifdef KAP_SANITIZED
    GTEST_SKIP() << "a sanitized kap cannot run under a memory limit";
#endif
    fDir.write("KAP.CFG",
               "[Paths]\r\nMaxDir = max\r\nAllFiles = ALLFILES.TXT\r\nHtmlFilesDir = html\r\n"
               "NewFeed = new.xml\r\nJsonFiles = all.json\r\n[Global]\r\nRecentNew = 100000\r\n");
    ASSERT_EQ(run().exitCode, 0);
    const std::string page = fDir.read("html/BIG.html");
    ASSERT_NE(page.find("A file of BIG"), std::string::npos);
    struct stat before {};
    ASSERT_EQ(::stat((fDir / "html/BIG.html").c_str(), &before), 0);

    std::string catalogue = "FILE.ZIP  ";
    catalogue.reserve(96 << 20);
    while (catalogue.size() < (96u << 20)) catalogue += "word word word word word word ";
    catalogue += "\r\n";
    fDir.write("files/BIG/FILES.BBS", catalogue);
    catalogue.clear();
    catalogue.shrink_to_fit();
    TKapOptions options;
    options.addressSpaceLimit = uint64_t{176} << 20;
    const TKapResult result = run(options);
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_NE(result.err.find("Warning : area BIG is left out: not enough memory\n"),
              std::string::npos)
        << result.out << result.err;
    for (const char* output :
         {"ALLFILES.TXT", "html/allfiles.html", "new.xml", "all.json", "html/search-data.js"}) {
        SCOPED_TRACE(output);
        const std::string text = fDir.read(output);
        EXPECT_EQ(text.find("BIG"), std::string::npos);
        EXPECT_EQ(text.find("word word"), std::string::npos);
        EXPECT_NE(text.find("SMALL"), std::string::npos);
    }
    struct stat after {};
    ASSERT_EQ(::stat((fDir / "html/BIG.html").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(fDir.read("html/BIG.html"), page);
}

}  // namespace
