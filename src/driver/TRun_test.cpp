#include "driver/TRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "TBoardBuilder.h"
#include "TTempDir.h"
#include "platform/THostFs.h"
#include "platform/TReport.h"

namespace {

constexpr size_t kNoArea = SIZE_MAX;

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// A run of the board in `dir` (its KAP.CFG) with a host and a reporter of its own; the test
// adds its probes before it runs.
struct TProbedRun {
    explicit TProbedRun(const TTempDir& dir)
        : run(host, reporter, (dir.path() + "/KAP.CFG").c_str()) {}
    THostFs host;
    std::ostringstream errors;
    std::ostringstream console;
    TReporter reporter{errors, console, false, false};
    TRun run;
};

// What the probe prepares of an area: its index and name, as the reader saw them.
struct TProbePrepared : TPrepared {
    std::string text;
};

// A probe among the outputs: it notes every call it gets in a log shared with the other
// probes, and runs out of memory in the area it is told to. With `preparing`, the readers
// prepare each area's text for it (and run out of memory preparing the area `failPrepareAt`);
// area() notes whether the text it got is the area's own.
class TProbeSink : public TOutputSink {
  public:
    TProbeSink(std::string name, std::vector<std::string>& log, size_t failAt,
               const std::string& board, bool preparing = false, size_t failPrepareAt = SIZE_MAX)
        : fName(std::move(name)),
          fLog(log),
          fFailAt(failAt),
          fBoard(board),
          fPreparing(preparing),
          fFailPrepareAt(failPrepareAt) {}

    void begin(TOutputStatus&) override { note("begin"); }
    std::unique_ptr<TPrepareSpace> prepareSpace() const override {
        return fPreparing ? std::make_unique<TPrepareSpace>() : nullptr;
    }
    std::unique_ptr<TPrepared> prepare(const TAreaInput& input, TPrepareSpace&) const override {
        if (input.index == fFailPrepareAt) throw std::bad_alloc();
        auto prepared = std::make_unique<TProbePrepared>();
        prepared->text = std::to_string(input.index) + " " + input.area->fName;
        return prepared;
    }
    void area(const TAreaInput& input, TPrepared* prepared) override {
        std::string call = "area " + std::to_string(input.index);
        if (prepared != nullptr) {
            const std::string own = std::to_string(input.index) + " " + input.area->fName;
            call += static_cast<TProbePrepared*>(prepared)->text == own ? " prepared" : " wrong";
        }
        note(call);
        if (input.index == fFailAt) throw std::bad_alloc();
    }
    void keepArea(const TAreaInput& input) override { note("keep " + std::to_string(input.index)); }
    void dropArea(const TAreaInput& input) override {
        // Nothing of the area's reading is left to use.
        EXPECT_EQ(input.files, nullptr);
        EXPECT_EQ(input.row, nullptr);
        note("drop " + std::to_string(input.index));
    }
    void finish() override { note("finish"); }
    void commit(TOutputStatus& status) override {
        // The lists are in place before the probes commit; the HTML site commits after them.
        EXPECT_TRUE(std::filesystem::exists(fBoard + "/ALL.TXT"));
        EXPECT_FALSE(std::filesystem::exists(fBoard + "/html/.kap-pages"));
        EXPECT_FALSE(status.listFailed());
        note("commit");
    }

  private:
    void note(const std::string& call) { fLog.push_back(fName + " " + call); }

    std::string fName;
    std::vector<std::string>& fLog;
    size_t fFailAt;
    std::string fBoard;
    bool fPreparing;
    size_t fFailPrepareAt;
};

// A board of `count` areas AREA10, AREA11, ... (their names into `names`), each with its
// catalogue `catalogueOf(name, i)` and the file NAME.ZIP, read on `threads`.
template <class Catalogue>
bool buildAreas(const TTempDir& dir, size_t count, const char* threads,
                const Catalogue& catalogueOf, std::vector<std::string>* names) {
    TBoardBuilder board(dir.path());
    for (size_t i = 0; i < count; ++i) {
        names->push_back("AREA" + std::to_string(10 + i));
        const std::string& name = names->back();
        const std::string folder = "files/" + name;
        TBoardArea area = plainArea(name, folder, catalogueOf(name, i));
        area.downpath = dir / (folder + "/");
        board.addArea(area);
        board.addFile(folder, name + ".ZIP", 1000 + i, 946684800);
    }
    board.writeFile("KAP.CFG", "[Paths]\r\nMaxDir = " + board.maximusPath() + "\r\nAllFiles = " +
                                   dir.path() + "/ALL.TXT\r\nHtmlFilesDir = " + dir.path() +
                                   "/html\r\n[Global]\r\nThreads = " + threads + "\r\n");
    return board.build();
}

// The loop hands every listed area to every sink. When a sink runs out of memory in area k,
// every sink drops area k (those that never saw it too), none keeps it, and the later areas
// go on; begin, keepArea, finish and commit reach the sinks in their order.
TEST(TRun, AnAreaThatRunsOutOfMemoryIsDroppedByEverySink) {
    struct TCase {
        const char* name;
        size_t failAt;  // of the first probe
        std::vector<std::string> log;
    } cases[] = {
        {"no area fails",
         kNoArea,
         {"A begin", "B begin", "A area 0", "B area 0", "A keep 0", "B keep 0", "A area 1",
          "B area 1", "A keep 1", "B keep 1", "A area 2", "B area 2", "A keep 2", "B keep 2",
          "A finish", "B finish", "A commit", "B commit"}},
        {"the second area fails",
         1,
         {"A begin", "B begin", "A area 0", "B area 0", "A keep 0", "B keep 0", "A area 1",
          "A drop 1", "B drop 1", "A area 2", "B area 2", "A keep 2", "B keep 2", "A finish",
          "B finish", "A commit", "B commit"}},
        {"the last area fails",
         2,
         {"A begin", "B begin", "A area 0", "B area 0", "A keep 0", "B keep 0", "A area 1",
          "B area 1", "A keep 1", "B keep 1", "A area 2", "A drop 2", "B drop 2", "A finish",
          "B finish", "A commit", "B commit"}},
    };
    const char* const names[] = {"ALPHA", "BRAVO", "CHARLIE"};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TTempDir dir;
        TBoardBuilder board(dir.path());
        for (const char* name : names) {
            const std::string folder = std::string("files/") + name;
            TBoardArea area =
                plainArea(name, folder, std::string(name) + ".ZIP  The file of " + name + "\r\n");
            area.downpath = dir / (folder + "/");
            board.addArea(area);
            board.addFile(folder, std::string(name) + ".ZIP", 1000, 946684800);
        }
        board.writeFile("KAP.CFG", "[Paths]\r\nMaxDir = " + board.maximusPath() +
                                       "\r\nAllFiles = " + dir.path() +
                                       "/ALL.TXT\r\n"
                                       "HtmlFilesDir = " +
                                       dir.path() +
                                       "/html\r\n"
                                       "JsonFiles = " +
                                       dir.path() + "/all.json\r\n");
        ASSERT_TRUE(board.build());

        TProbedRun probed(dir);
        std::vector<std::string> log;
        probed.run.addSink(std::make_unique<TProbeSink>("A", log, c.failAt, dir.path()));
        probed.run.addSink(std::make_unique<TProbeSink>("B", log, kNoArea, dir.path()));
        ASSERT_FALSE(probed.run.reportSettingsErrors());
        EXPECT_EQ(probed.run.run(), 0) << probed.errors.str();
        const std::ostringstream& errors = probed.errors;
        EXPECT_EQ(log, c.log);

        // The area left out is nowhere; the others are everywhere.
        const std::string list = readAll(dir / "ALL.TXT");
        const std::string json = readAll(dir / "all.json");
        for (size_t i = 0; i < std::size(names); ++i) {
            SCOPED_TRACE(names[i]);
            const bool kept = i != c.failAt;
            EXPECT_EQ(list.find(std::string(names[i]) + ".ZIP") != std::string::npos, kept);
            EXPECT_EQ(json.find(std::string(names[i]) + ".ZIP") != std::string::npos, kept);
            EXPECT_EQ(std::filesystem::exists(dir / ("html/" + std::string(names[i]) + ".html")),
                      kept);
        }
        EXPECT_EQ(errors.str(), c.failAt == kNoArea
                                    ? std::string()
                                    : "Warning : area " + std::string(names[c.failAt]) +
                                          " is left out: not enough memory\n");
    }
}

// The areas are read on a pool of threads and written in list order. When the reading of area
// k runs out of memory on its reader, every sink drops area k, and every other area is
// listed, in order, whatever the number of threads.
TEST(TRun, AnAreaThatRunsOutOfMemoryOnItsReaderIsDroppedAndTheOthersComplete) {
    constexpr size_t kAreas = 12;
    for (const char* threads : {"1", "2", "4", "0"}) {
        for (const size_t failAt : {size_t{0}, size_t{5}, kAreas - 1}) {
            SCOPED_TRACE(std::string("Threads = ") + threads + ", area " + std::to_string(failAt));
            TTempDir dir;
            std::vector<std::string> names;
            ASSERT_TRUE(buildAreas(
                dir, kAreas, threads,
                [](const std::string& name, size_t) {
                    return name + ".ZIP  The file of " + name + "\r\n";
                },
                &names));

            TProbedRun probed(dir);
            std::vector<std::string> log;
            probed.run.addSink(std::make_unique<TProbeSink>("A", log, kNoArea, dir.path()));
            probed.run.setReadProbe([failAt](size_t index) {
                if (index == failAt) throw std::bad_alloc();
            });
            ASSERT_FALSE(probed.run.reportSettingsErrors());
            EXPECT_EQ(probed.run.run(), 0) << probed.errors.str();
            const std::ostringstream& errors = probed.errors;

            std::vector<std::string> expected = {"A begin"};
            for (size_t i = 0; i < kAreas; ++i) {
                const std::string n = std::to_string(i);
                if (i == failAt) {
                    expected.push_back("A drop " + n);
                } else {
                    expected.insert(expected.end(), {"A area " + n, "A keep " + n});
                }
            }
            expected.insert(expected.end(), {"A finish", "A commit"});
            EXPECT_EQ(log, expected);
            const std::string list = readAll(dir / "ALL.TXT");
            size_t at = 0;
            for (size_t i = 0; i < kAreas; ++i) {
                SCOPED_TRACE(names[i]);
                const size_t found = list.find(names[i] + ".ZIP");
                EXPECT_EQ(found != std::string::npos, i != failAt);
                if (found == std::string::npos) continue;
                EXPECT_GT(found, at);  // in list order
                at = found;
            }
            EXPECT_EQ(errors.str(),
                      "Warning : area " + names[failAt] + " is left out: not enough memory\n");
        }
    }
}

// With more than one thread the readers prepare each area for the sinks that ask, and the
// writer hands every area to every sink with what was prepared of that very area, strictly in
// list order, whatever the number of readers; with one thread nothing is prepared. When a
// reader runs out of memory preparing area k, every sink drops area k and the others go on.
TEST(TRun, WhatTheReadersPrepareIsHandedOverInListOrder) {
    constexpr size_t kAreas = 40;
    for (const char* threads : {"1", "2", "4", "16"}) {
        for (const size_t failAt : {kNoArea, size_t{0}, size_t{17}, kAreas - 1}) {
            SCOPED_TRACE(std::string("Threads = ") + threads + ", area " + std::to_string(failAt));
            TTempDir dir;
            std::vector<std::string> names;
            // Catalogues of many sizes, so that batches hold one area or many.
            ASSERT_TRUE(buildAreas(
                dir, kAreas, threads,
                [](const std::string& name, size_t i) {
                    std::string catalogue;
                    for (size_t line = 0; line < 1 + (i * 37) % 300; ++line) {
                        catalogue += name + ".ZIP  Line " + std::to_string(line) + "\r\n";
                    }
                    return catalogue;
                },
                &names));

            TProbedRun probed(dir);
            std::vector<std::string> log;
            probed.run.addSink(
                std::make_unique<TProbeSink>("A", log, kNoArea, dir.path(), true, failAt));
            probed.run.addSink(std::make_unique<TProbeSink>("B", log, kNoArea, dir.path()));
            ASSERT_FALSE(probed.run.reportSettingsErrors());
            EXPECT_EQ(probed.run.run(), 0) << probed.errors.str();

            const bool prepared = std::string(threads) != "1";
            std::vector<std::string> expected = {"A begin", "B begin"};
            for (size_t i = 0; i < kAreas; ++i) {
                const std::string n = std::to_string(i);
                if (i == failAt && prepared) {
                    expected.insert(expected.end(), {"A drop " + n, "B drop " + n});
                } else {
                    expected.insert(expected.end(), {"A area " + n + (prepared ? " prepared" : ""),
                                                     "B area " + n, "A keep " + n, "B keep " + n});
                }
            }
            expected.insert(expected.end(), {"A finish", "B finish", "A commit", "B commit"});
            EXPECT_EQ(log, expected);
            EXPECT_EQ(probed.errors.str(), failAt == kNoArea || !prepared
                                               ? std::string()
                                               : "Warning : area " + names[failAt] +
                                                     " is left out: not enough memory\n");
            const std::string list = readAll(dir / "ALL.TXT");
            for (size_t i = 0; i < kAreas; ++i) {
                SCOPED_TRACE(names[i]);
                EXPECT_EQ(list.find(names[i] + ".ZIP") != std::string::npos,
                          i != failAt || !prepared);
            }
        }
    }
}

}  // namespace
