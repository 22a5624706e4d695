// The outputs for other programs: the Atom feed of the new files, the JSON listing and the
// data of the search page. The real kap binary runs on a board with an area above the
// privilege, an area left out by the selection, and descriptions that hold markup, control
// bytes, a NUL and letters of code page 437. The feed is checked against the RELAX NG schema
// of RFC 4287 with xmllint, the listing against docs/kap-files.schema.json with
// python3-jsonschema; where one of them is missing, that check says so and is skipped.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include "TBoardBuilder.h"
#include "TKapRunner.h"
#include "TTempDir.h"

namespace {

using namespace std::string_literals;

constexpr long long kRunTime = 952265220;  // 05.03.2000 14:07 UTC
constexpr time_t kOld = 900000000;
constexpr time_t kHour = 3600;

// Runs a shell command; its exit code, with its output (standard error too) in `output`.
int runCommand(const std::string& command, std::string* output = nullptr) {
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return -1;
    std::string text;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
    const int status = ::pclose(pipe);
    if (output != nullptr) *output = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool haveXmllint() { return runCommand("command -v xmllint") == 0; }
bool haveJsonschema() { return runCommand("python3 -c 'import jsonschema'") == 0; }
// A Python that has feedparser (Debian's python3-feedparser lives with the system's Python),
// or "".
std::string feedparserPython() {
    for (const char* python : {"python3", "/usr/bin/python3"}) {
        if (runCommand(std::string(python) + " -c 'import feedparser'") == 0) return python;
    }
    return {};
}

// Every match of the first group of `pattern` in `text`.
std::vector<std::string> allOf(const std::string& text, const std::string& pattern) {
    std::vector<std::string> found;
    const std::regex re(pattern);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator();
         ++it) {
        found.push_back((*it)[1]);
    }
    return found;
}

size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

class Exports : public ::testing::Test {
  protected:
    void SetUp() override {
        TBoardBuilder board(fDir.path());
        board.setAccessClasses({{30, "Normal", "", ""}, {100, "Sysop", "", ""}});
        addArea(board, "NEWS", "files/news", "Normal",
                "; Uploads of the week\r\n"
                "NEWEST.ZIP  The newest <b>upload</b> & \"more\" ]]> --\r\n"
                "                               its second line\r\n"
                "CONTROL.ZIP  Smiles \x01\x02, a bell \x07, an escape \x1B and a NUL \x00 here\r\n"
                "CAFE.ZIP  The caf\x82's menu\r\n"
                "OLDER.ZIP  Old enough to be left out of the feed\r\n"
                "GONE.ZIP  Listed but not on disk\r\n"s);
        board.addFile("files/news", "newest.zip", 2048, kRunTime - kHour);
        board.addFile("files/news", "control.zip", 100, kRunTime - 2 * kHour);
        board.addFile("files/news", "cafe.zip", 5000, kRunTime - 3 * kHour);
        board.addFile("files/news", "older.zip", 1, kOld);
        addArea(board, "SYSOP", "files/sysop", "Sysop", "SECRET.ZIP  Above the privilege\r\n");
        board.addFile("files/sysop", "secret.zip", 10, kRunTime - kHour);
        addArea(board, "OTHER", "files/other", "Normal", "UNSELECTED.ZIP  Not in [Areas]\r\n");
        board.addFile("files/other", "unselected.zip", 10, kRunTime - kHour);
        ASSERT_TRUE(board.build());
        makeDirs(fDir / "html");
        makeDirs(fDir / "feed");
        writeConfig();
    }

    static void addArea(TBoardBuilder& board, const std::string& name, const std::string& dir,
                        const std::string& access, const std::string& catalogue) {
        TBoardArea area = plainArea(name, dir, catalogue);
        area.access = access;
        board.addArea(area);
    }

    // KAP.CFG with the three outputs, `extra` lines added to [Global] and `paths` replacing
    // the lines of the feed and the listing.
    void writeConfig(
        const std::string& extra = "SiteUrl = https://bbs.example.org/kap\r\n",
        const std::string& paths = "NewFeed = feed/new.xml\r\nJsonFiles = allfiles.json\r\n") {
        fDir.write("KAP.CFG",
                   "[Paths]\r\nMaxDir = max\r\nAllFiles = ALLFILES.TXT\r\nNewFiles = NEW.TXT\r\n"
                   "HtmlFilesDir = html\r\n" +
                       paths +
                       "[Global]\r\nBbsName = Caf\x82 <BBS> & Co\r\nPrivilege = Normal\r\n" +
                       extra + "[Areas]\r\nNEWS\r\nSYSOP\r\n");
    }

    TKapResult run(long long epoch = kRunTime) {
        return runKap(KAP_BINARY, fDir.path(), {}, epoch);
    }

    TTempDir fDir;
};

TEST_F(Exports, FeedIsValidAtomOfTheListedNewFilesNewestFirst) {
    const TKapResult result = run();
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_EQ(result.err, "");
    const std::string feed = fDir.read("feed/new.xml");
    if (haveXmllint()) {
        std::string output;
        EXPECT_EQ(runCommand("xmllint --noout --relaxng " KAP_SOURCE_DIR "/tests/feed/atom.rng " +
                                 fDir / "feed/new.xml",
                             &output),
                  0)
            << output << feed;
    } else {
        std::printf("xmllint is not installed: the feed is not checked against RFC 4287\n");
    }
    // The three new files of NEWS, newest first; nothing of the area above the privilege or
    // of the area the selection leaves out, nothing old and nothing not on disk.
    EXPECT_EQ(
        allOf(feed, "<title>([^<]*)</title>\r\n    <id>"),
        (std::vector<std::string>{"NEWS: NEWEST.ZIP", "NEWS: CONTROL.ZIP", "NEWS: CAFE.ZIP"}));
    for (const char* absent : {"SECRET", "UNSELECTED", "OLDER", "GONE"}) {
        EXPECT_EQ(feed.find(absent), std::string::npos) << absent;
    }
    EXPECT_NE(feed.find("<title>New files of Caf\xC3\xA9 &lt;BBS&gt; &amp; Co</title>"),
              std::string::npos);
    EXPECT_NE(feed.find("<author><name>Caf\xC3\xA9 &lt;BBS&gt; &amp; Co</name></author>"),
              std::string::npos);
    // The feed changed last with its newest entry, an hour before the run.
    EXPECT_NE(feed.find("</author>"), std::string::npos);
    EXPECT_NE(feed.find("</id>\r\n  <updated>2000-03-05T13:07:00Z</updated>"), std::string::npos)
        << feed;
    EXPECT_EQ(feed.find("2000-03-05T14:07:00Z"), std::string::npos) << feed;
    EXPECT_NE(feed.find("<link rel=\"self\" type=\"application/atom+xml\" "
                        "href=\"https://bbs.example.org/feed/new.xml\"/>"),
              std::string::npos);
    // Feed readers show the site's top page as the feed's home.
    EXPECT_NE(feed.find("<link rel=\"alternate\" type=\"text/html\" "
                        "href=\"https://bbs.example.org/kap/allfiles.html\"/>"),
              std::string::npos)
        << feed;
    EXPECT_NE(feed.find("<link href=\"https://bbs.example.org/files/news/newest.zip\" "
                        "length=\"2048\"/>"),
              std::string::npos)
        << feed;
    // Markup stays text, continuation lines follow on lines of their own.
    EXPECT_NE(feed.find("<summary type=\"text\">Size: 2K\nThe newest &lt;b&gt;upload&lt;/b&gt; "
                        "&amp; &quot;more&quot; ]]&gt; --\nits second line</summary>"),
              std::string::npos)
        << feed;
    // Control bytes XML forbids become their code page 437 glyphs, the NUL goes.
    EXPECT_NE(feed.find("Smiles \xE2\x98\xBA\xE2\x98\xBB, a bell \xE2\x80\xA2, an escape "
                        "\xE2\x86\x90 and a NUL  here"),
              std::string::npos)
        << feed;
    EXPECT_EQ(feed.find('\0'), std::string::npos);
    EXPECT_NE(feed.find("The caf\xC3\xA9&apos;s menu"), std::string::npos);
}

// A real feed reader takes the site's top page as the feed's home and finds each entry's file.
TEST_F(Exports, AFeedReaderFindsTheSiteAndTheFiles) {
    const std::string python = feedparserPython();
    if (python.empty()) GTEST_SKIP() << "python3-feedparser is not installed";
    ASSERT_EQ(run().exitCode, 0);
    std::string output;
    ASSERT_EQ(runCommand(python +
                             " -c 'import feedparser, sys; d = feedparser.parse(sys.argv[1]); "
                             "print(d.bozo, d.feed.link); "
                             "[print(e.title, e.link) for e in d.entries]' " +
                             fDir / "feed/new.xml",
                         &output),
              0)
        << output;
    EXPECT_EQ(output,
              "False https://bbs.example.org/kap/allfiles.html\n"
              "NEWS: NEWEST.ZIP https://bbs.example.org/files/news/newest.zip\n"
              "NEWS: CONTROL.ZIP https://bbs.example.org/files/news/control.zip\n"
              "NEWS: CAFE.ZIP https://bbs.example.org/files/news/cafe.zip\n");
}

// Ids name the board, the area, the catalogue name and the file's date: they stay the same
// from run to run, and when SiteUrl is added or the run is later.
TEST_F(Exports, FeedIdsStayTheSameFromRunToRun) {
    ASSERT_EQ(run().exitCode, 0);
    const std::string first = fDir.read("feed/new.xml");
    const std::vector<std::string> ids = allOf(first, "<id>(urn:uuid:[^<]*)</id>");
    ASSERT_EQ(ids.size(), 4u);  // the feed's and three entries'
    for (const std::string& id : ids) {
        EXPECT_TRUE(std::regex_match(id, std::regex("urn:uuid:[0-9a-f]{8}-[0-9a-f]{4}-5[0-9a-f]{3}-"
                                                    "[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
            << id;
    }
    writeConfig("");
    ASSERT_EQ(run(kRunTime + kHour).exitCode, 0);
    const std::string later = fDir.read("feed/new.xml");
    EXPECT_EQ(allOf(later, "<id>(urn:uuid:[^<]*)</id>"), ids);
    EXPECT_NE(later, first);  // its time and its links changed
    // Without SiteUrl the links lead from the feed's own folder.
    EXPECT_NE(later.find("<link href=\"../files/news/newest.zip\" length=\"2048\"/>"),
              std::string::npos)
        << later;
    EXPECT_EQ(later.find("rel=\"self\""), std::string::npos);
    EXPECT_EQ(later.find("rel=\"alternate\""), std::string::npos);
}

// A run on an unchanged board leaves the feed and the page record alone: the same files, with
// their inodes and modification times.
TEST_F(Exports, UnchangedFeedAndPageRecordAreNotWrittenAgain) {
    ASSERT_EQ(run().exitCode, 0);
    const auto identity = [this](const char* path) {
        struct stat sb {};
        EXPECT_EQ(::stat((fDir / path).c_str(), &sb), 0) << path;
        return std::tuple(sb.st_ino, sb.st_mtim.tv_sec, sb.st_mtim.tv_nsec);
    };
    const auto feed = identity("feed/new.xml");
    const auto record = identity("html/.kap-pages");
    ASSERT_EQ(run(kRunTime + 60).exitCode, 0);
    EXPECT_EQ(identity("feed/new.xml"), feed);
    EXPECT_EQ(identity("html/.kap-pages"), record);
    // A new upload changes both.
    fDir.write("files/news/fresh.zip", "x", kRunTime);
    fDir.write("files/news/FILES.BBS",
               fDir.read("files/news/FILES.BBS") + "FRESH.ZIP  Just in\r\n");
    ASSERT_EQ(run(kRunTime + 120).exitCode, 0);
    EXPECT_NE(identity("feed/new.xml"), feed);
    EXPECT_NE(fDir.read("feed/new.xml").find("<updated>2000-03-05T14:07:00Z</updated>"),
              std::string::npos);
}

// Comment lines and files not on disk are never new, whatever /D says: with a recency limit
// reaching before 1970 neither is in the new-files list, marked new on a page, in the feed or
// new in the JSON listing; every file on disk is.
TEST_F(Exports, NothingMissingIsEverNew) {
    ASSERT_EQ(runKap(KAP_BINARY, fDir.path(), {"/D30000"}, kRunTime).exitCode, 0);
    const std::string news = fDir.read("NEW.TXT");
    EXPECT_EQ(news.find("Uploads of the week"), std::string::npos) << news;
    EXPECT_EQ(news.find("GONE.ZIP"), std::string::npos) << news;
    EXPECT_NE(news.find("OLDER.ZIP"), std::string::npos) << news;
    const std::string json = fDir.read("allfiles.json");
    EXPECT_NE(json.find("\"name\":\"GONE.ZIP\",\"disk\":null,\"size\":null,\"date\":null,"
                        "\"new\":false"),
              std::string::npos)
        << json;
    EXPECT_EQ(fDir.read("feed/new.xml").find("GONE"), std::string::npos);
    const std::string page = fDir.read("html/NEWS.html");
    const size_t gone = page.find("GONE.ZIP");
    ASSERT_NE(gone, std::string::npos);
    const size_t older = page.find("OLDER.ZIP");
    ASSERT_NE(older, std::string::npos);
    // The built-in page marks a new file in a cell of its own after the date.
    const auto rowOf = [&page](size_t at) {
        return page.substr(page.rfind("<tr", at), page.find("</tr>", at) - page.rfind("<tr", at));
    };
    EXPECT_NE(rowOf(older), rowOf(gone));
    EXPECT_EQ(rowOf(gone).find(">*<"), std::string::npos) << rowOf(gone);
    EXPECT_NE(rowOf(older).find(">*<"), std::string::npos) << rowOf(older);
}

TEST_F(Exports, FeedSizeKeepsTheNewest) {
    writeConfig("FeedSize = 2\r\n");
    ASSERT_EQ(run().exitCode, 0);
    EXPECT_EQ(allOf(fDir.read("feed/new.xml"), "<title>([^<]*)</title>\r\n    <id>"),
              (std::vector<std::string>{"NEWS: NEWEST.ZIP", "NEWS: CONTROL.ZIP"}));
    writeConfig("FeedSize = 0\r\n");
    ASSERT_EQ(run().exitCode, 0);
    EXPECT_EQ(count(fDir.read("feed/new.xml"), "<entry>"), 0u);
}

TEST_F(Exports, JsonListingFollowsItsSchemaAndRepeatsItself) {
    const TKapResult result = run();
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    const std::string json = fDir.read("allfiles.json");
    if (haveJsonschema()) {
        std::string output;
        EXPECT_EQ(
            runCommand("python3 -c 'import json, sys, jsonschema; "
                       "jsonschema.Draft202012Validator(json.load(open(sys.argv[1]))).validate("
                       "json.load(open(sys.argv[2], encoding=\"utf-8\")))' " KAP_SOURCE_DIR
                       "/docs/kap-files.schema.json " +
                           fDir / "allfiles.json",
                       &output),
            0)
            << output << json;
    } else {
        std::printf("python3-jsonschema is not installed: the listing is not checked\n");
    }
    // Only the area the lists show.
    EXPECT_EQ(allOf(json, "\\{\"name\":\"([^\"]*)\",\"description\""),
              (std::vector<std::string>{"NEWS"}));
    EXPECT_EQ(json.find("SECRET"), std::string::npos);
    EXPECT_EQ(json.find("UNSELECTED"), std::string::npos);
    EXPECT_NE(json.find("{\"board\":\"Caf\xC3\xA9 <BBS> & Co\",\"generated\":"
                        "\"2000-03-05T14:07:00Z\",\"areas\":["),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("\"access\":{\"name\":\"Normal\",\"level\":30},\"files\":5,\"bytes\":7149,"
                        "\"newest\":\"2000-03-05T13:07:00Z\",\"page\":\"NEWS.html\""),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("{\"type\":\"comment\",\"text\":\"; Uploads of the week\"}"),
              std::string::npos);
    EXPECT_NE(json.find("{\"type\":\"file\",\"name\":\"NEWEST.ZIP\",\"disk\":\"newest.zip\","
                        "\"size\":2048,\"date\":\"2000-03-05T13:07:00Z\",\"new\":true,"
                        "\"description\":[\"The newest <b>upload</b> & \\\"more\\\" ]]> --\","
                        "\"its second line\"],\"link\":"
                        "\"https://bbs.example.org/files/news/newest.zip\"}"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("\"description\":[\"Smiles \\u0001\\u0002, a bell \\u0007, an escape "
                        "\\u001b and a NUL \\u0000 here\"]"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("{\"type\":\"file\",\"name\":\"GONE.ZIP\",\"disk\":null,\"size\":null,"
                        "\"date\":null,\"new\":false,"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("\"name\":\"OLDER.ZIP\",\"disk\":\"older.zip\",\"size\":1,"
                        "\"date\":\"1998-07-09T16:00:00Z\",\"new\":false,"),
              std::string::npos)
        << json;
    EXPECT_EQ(json.substr(json.size() - 4), "]}\r\n");

    // An unchanged board gives the same bytes.
    ASSERT_EQ(run().exitCode, 0);
    EXPECT_EQ(fDir.read("allfiles.json"), json);
}

TEST_F(Exports, SearchDataHoldsTheListedFilesOnly) {
    ASSERT_EQ(run().exitCode, 0);
    const std::string data = fDir.read("html/search-data.js");
    ASSERT_EQ(data.rfind("\xEF\xBB\xBFvar KAP_FILES = [\r\n", 0), 0u) << data;
    EXPECT_NE(
        data.find("[0,\"NEWEST.ZIP\",\"newest.zip\",\"2K\",\"2000-03-05\","
                  "[\"The newest <b>upload</b> & \\\"more\\\" ]]> --\",\"its second line\"]],"),
        std::string::npos)
        << data;
    // A file missing on disk has no link to follow.
    EXPECT_NE(data.find("[0,\"GONE.ZIP\",\"\",\"\",\"\",[\"Listed but not on disk\"]],"),
              std::string::npos)
        << data;
    EXPECT_NE(data.find("var KAP_AREAS = [\r\n[\"NEWS\",\"NEWS.html\",\"../files/news/\"],\r\n];"),
              std::string::npos)
        << data;
    EXPECT_EQ(count(data, "[0,"), 5u);
    EXPECT_EQ(data.find("SECRET"), std::string::npos);
    EXPECT_EQ(data.find("UNSELECTED"), std::string::npos);
    EXPECT_EQ(data.find("Uploads of the week"), std::string::npos);  // comment lines
    EXPECT_NE(fDir.read("html/allfiles.html").find("<a href=\"search.html\">"), std::string::npos);
    EXPECT_NE(fDir.read("html/search.html").find("<script src=\"search-data.js\"></script>"),
              std::string::npos);
}

// The top page links what a caller can fetch from the site: the outputs inside the HTML folder,
// each by its link from there; the pages' heads name the feed there. Outputs outside the folder
// are not linked, as the web server does not serve them.
TEST_F(Exports, TheSiteLinksTheOutputsInsideItsFolder) {
    writeConfig("",
                "NewFeed = html/feeds/new.xml\r\nJsonFiles = html/files.json\r\n"
                "AllFilesZip = html/ALLFILES.ZIP\r\nNewFilesZip = NEW.ZIP\r\n");
    makeDirs(fDir / "html/feeds");
    const TKapResult result = run();
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    const std::string feedLink =
        "<link rel=\"alternate\" type=\"application/atom+xml\" title=\"New files\" "
        "href=\"feeds/new.xml\">";
    const std::string top = fDir.read("html/allfiles.html");
    EXPECT_NE(top.find("<p><a href=\"ALLFILES.ZIP\">All-files ZIP</a> &middot; <a "
                       "href=\"feeds/new.xml\">Atom feed</a> &middot; <a href=\"files.json\">"
                       "JSON listing</a></p>"),
              std::string::npos)
        << top;
    for (const char* page : {"html/allfiles.html", "html/NEWS.html", "html/search.html"}) {
        SCOPED_TRACE(page);
        EXPECT_NE(fDir.read(page).find("</title>" + feedLink), std::string::npos);
    }
    EXPECT_EQ(fDir.read("html/NEWS.html").find("Atom feed</a>"), std::string::npos);

    // Nothing inside the folder: no links at all.
    writeConfig("", "NewFeed = feed/new.xml\r\n");
    ASSERT_EQ(run().exitCode, 0);
    const std::string bare = fDir.read("html/allfiles.html");
    EXPECT_EQ(bare.find("application/atom+xml"), std::string::npos) << bare;
    EXPECT_EQ(bare.find("Atom feed"), std::string::npos) << bare;
}

// A file listed but missing on disk gets no download link: its name and a mark on the page, no
// link in the search data. The pages show dates with four-digit years.
TEST_F(Exports, AMissingFileHasNoLinkAndDatesHaveFourDigitYears) {
    ASSERT_EQ(run().exitCode, 0);
    const std::string page = fDir.read("html/NEWS.html");
    EXPECT_NE(page.find("<tr><td>GONE.ZIP <span class=\"missing\">missing</span><i> </i></td>"),
              std::string::npos)
        << page;
    EXPECT_EQ(page.find("GONE.ZIP\""), std::string::npos) << page;
    EXPECT_NE(page.find("<tr><td><a href=\"../files/news/older.zip\">OLDER.ZIP</a><i> </i></td>"
                        "<td>1K</td><td>1998-07-09</td>"),
              std::string::npos)
        << page;
    // A template of KAP.CFG: the link values are empty for it, the ISO date is there for others.
    writeConfig("[HtmlFileArea]\r\nL = <p>%B%|%7%|%#%|%^%</p>\r\n");
    ASSERT_EQ(run().exitCode, 0);
    const std::string own = fDir.read("html/NEWS.html");
    EXPECT_NE(own.find("<p>GONE.ZIP|   ||GONE.ZIP <span class=\"missing\">missing</span></p>"),
              std::string::npos)
        << own;
    EXPECT_NE(own.find("<p>OLDER.ZIP|../files/news/older.zip|1998-07-09|<a "
                       "href=\"../files/news/older.zip\">OLDER.ZIP</a></p>"),
              std::string::npos)
        << own;
}

TEST_F(Exports, SearchPageCanBeLeftOut) {
    writeConfig("SearchPage = NO\r\n");
    ASSERT_EQ(run().exitCode, 0);
    EXPECT_FALSE(std::filesystem::exists(fDir / "html/search.html"));
    EXPECT_FALSE(std::filesystem::exists(fDir / "html/search-data.js"));
    EXPECT_EQ(fDir.read("html/allfiles.html").find("search.html"), std::string::npos);
}

// An output that cannot be written is reported and ends the run with exit code 5; the lists
// and the other outputs are written, and an old file stays as it was.
TEST_F(Exports, OutputsThatCannotBeWrittenAreReported) {
    struct TCase {
        const char* paths;
        const char* message;
        const char* written;  // an output that still is
    };
    const TCase cases[] = {
        {"JsonFiles = missing/allfiles.json\r\nNewFeed = feed/new.xml\r\n",
         "Error : file missing/allfiles.json could not be written: No such file or directory\n",
         "feed/new.xml"},
        {"NewFeed = missing/new.xml\r\nJsonFiles = allfiles.json\r\n",
         "Error : file missing/new.xml could not be written: No such file or directory\n",
         "allfiles.json"},
        {"JsonFiles = ALLFILES.TXT\r\n",
         "Error : file ALLFILES.TXT is not written: another output of this run has the same path\n",
         "ALLFILES.TXT"},
        {"NewFeed = files/news/FILES.BBS\r\n",
         "Error : file files/news/FILES.BBS is not written: this run reads it\n", "ALLFILES.TXT"},
        {"NewFeed = html/search-data.js\r\n",
         "Error : file html\\search-data.js is not written: another output of this run has the "
         "same path\n",
         "ALLFILES.TXT"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.paths);
        std::filesystem::remove(fDir / "ALLFILES.TXT");
        std::filesystem::remove(fDir / "allfiles.json");
        std::filesystem::remove(fDir / "feed/new.xml");
        const std::string catalogue = fDir.read("files/news/FILES.BBS");
        writeConfig("", c.paths);
        const TKapResult result = run();
        EXPECT_EQ(result.exitCode, 5) << result.out << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_TRUE(std::filesystem::exists(fDir / c.written));
        EXPECT_TRUE(std::filesystem::exists(fDir / "NEW.TXT"));
        EXPECT_EQ(fDir.read("files/news/FILES.BBS"), catalogue);
    }
}

}  // namespace
