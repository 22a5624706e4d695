// Real FILES.BBS catalogues from public archives, read as a sysop would read them: with the
// settings that suit each catalogue, the area rebuilt on disk from the listing of the files
// that stood beside it, and every entry checked against what the catalogue says.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "TTempDir.h"
#include "files/TFileList.h"
#include "platform/TAreaFolder.h"
#include "platform/THostFs.h"
#include "platform/TText.h"

namespace {

const std::string kRealDir = KAP_SHARED_DIR "/realfiles";
constexpr time_t kDay = 86400;
constexpr time_t kRun = 1700000000;  // 2023-11-14: every catalogue's files are older

struct TListingRow {
    std::string name;
    bool directory = false;
    uint64_t size = 0;
};

// How the tests read a catalogue: at kRun, new files those of 30 days, else the defaults.
TFileList::TOptions settingsOf() {
    TFileList::TOptions options;
    options.runTime = kRun;
    options.recent = 30 * kDay;
    return options;
}

// What the list holds, counted the way a sysop reads a file list.
struct TShape {
    int64_t files = 0;
    int64_t comments = 0;
    int64_t continuationLines = 0;  // description lines after the first
    int64_t available = 0;
    int64_t highBytes = 0;  // bytes 0x80..0xFF in names and descriptions
};

std::vector<std::string_view> descLines(std::string_view desc) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    for (;;) {
        const size_t lf = desc.find('\n', start);
        lines.push_back(desc.substr(start, lf - start));
        if (lf == std::string_view::npos) return lines;
        start = lf + 1;
    }
}

int64_t highBytes(std::string_view text) {
    return std::count_if(text.begin(), text.end(),
                         [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

TShape shapeOf(const TFileList& list) {
    TShape shape;
    for (const TFileEntry& entry : list) {
        if (entry.name().empty()) {
            ++shape.comments;
        } else {
            ++shape.files;
            shape.continuationLines += std::count(entry.desc().begin(), entry.desc().end(), '\n');
            if (entry.available()) ++shape.available;
        }
        shape.highBytes += highBytes(entry.name()) + highBytes(entry.desc());
    }
    return shape;
}

std::string upperName(std::string_view name) { return upperCopy(name); }

// A name as catalogues of DOS and Amiga boards write them: a base of letters, digits and
// _ - & ! and at most one dot with a short extension. A description fragment read as a file
// line ("Windows", "The", "-----") fails this or the listing check.
bool looksLikeFileName(std::string_view name) {
    const size_t dot = name.find('.');
    const std::string_view base = name.substr(0, dot);
    const std::string_view ext = dot == std::string_view::npos ? "" : name.substr(dot + 1);
    const auto nameByte = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-' || c == '&' || c == '!';
    };
    return !base.empty() && base.size() <= 18 && ext.size() <= 3 &&
           std::all_of(base.begin(), base.end(), nameByte) &&
           std::all_of(ext.begin(), ext.end(), nameByte);
}

// What no catalogue may turn into: a ^Z or a line end kept in an entry, a tab left over, a
// comment entry with a name or a file entry whose name holds a blank.
void expectNoGarbage(const TFileList& list) {
    for (const TFileEntry& entry : list) {
        SCOPED_TRACE(std::string(entry.name()) + "|" + std::string(entry.desc().substr(0, 60)));
        for (const std::string_view text : {entry.name(), entry.desc()}) {
            EXPECT_EQ(text.find('\x1a'), std::string::npos);
            EXPECT_EQ(text.find('\r'), std::string::npos);
            EXPECT_EQ(text.find('\t'), std::string::npos);
        }
        EXPECT_EQ(entry.name().find(' '), std::string::npos);
        if (entry.name().empty()) {
            EXPECT_EQ(entry.desc().find('\n'), std::string::npos);
        }
    }
}

class RealCataloguesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!std::filesystem::is_directory(kRealDir)) GTEST_SKIP() << "no " << kRealDir;
    }

    // A new host forgets the listings read so far, so that files written since are seen.
    void freshHost() { fHost = std::make_unique<THostFs>(); }

    static std::string catalogue(const std::string& name) {
        return kRealDir + "/" + name + "/FILES.BBS";
    }
    // The area directory of the rebuilt area, as a board path ending in its separator.
    std::string area() const { return fDir.path() + "/area/"; }

    // The listing of the files that stood beside the catalogue: name, type, size.
    static std::vector<TListingRow> listing(const std::string& name) {
        std::vector<TListingRow> rows;
        const std::string text = readWholeFile(kRealDir + "/" + name + "/LISTING.tsv");
        bool header = true;
        forEachLine(text, [&](std::string_view line) {
            if (std::exchange(header, false)) return;
            const size_t tab1 = line.find('\t');
            const size_t tab2 = line.find('\t', tab1 + 1);
            if (tab1 == std::string_view::npos || tab2 == std::string_view::npos) return;
            TListingRow row;
            row.name = std::string(line.substr(0, tab1));
            row.directory = line.substr(tab1 + 1, tab2 - tab1 - 1) == "dir";
            const std::string_view size = line.substr(tab2 + 1);
            std::from_chars(size.data(), size.data() + size.size(), row.size);
            rows.push_back(std::move(row));
        });
        return rows;
    }

    // Rebuilds the area on disk: files of the listed sizes (dated by `mtimes` where it names
    // them), directories as directories.
    std::vector<TListingRow> layOut(const std::string& name,
                                    const std::map<std::string, time_t>& mtimes = {}) {
        const std::vector<TListingRow> rows = listing(name);
        for (const TListingRow& row : rows) {
            if (row.directory) {
                fDir.mkdir("area/" + row.name);
            } else {
                const auto dated = mtimes.find(row.name);
                fDir.writeSized("area/" + row.name, row.size,
                                dated == mtimes.end() ? kRun - 400 * kDay : dated->second);
            }
        }
        freshHost();
        return rows;
    }

    TFileList read(const std::string& name, const TFileList::TOptions& s = settingsOf(),
                   const TAreaSort& sort = TAreaSort()) const {
        TAreaFolder folder(*fHost, area());
        return TFileList(folder, catalogue(name), s, sort);
    }

    bool present(const std::string& name) const { return std::filesystem::exists(catalogue(name)); }

    std::unique_ptr<THostFs> fHost = std::make_unique<THostFs>();
    TTempDir fDir;
};

#define REQUIRE_CATALOGUE(name) \
    if (!present(name)) GTEST_SKIP() << "no catalogue " << name

// "12/15/2010 06:34 PM  11258 Bytes": the head line of every bfds entry. Gives the time (as
// UTC) and the size the line states.
bool parseBfdsHead(std::string_view head, time_t* when, uint64_t* size) {
    int month = 0, day = 0, year = 0, hour = 0, minute = 0;
    char half[3] = {};
    char bytes[6] = {};
    unsigned long long stated = 0;
    const std::string text(head);
    if (std::sscanf(text.c_str(), "%2d/%2d/%4d %2d:%2d %2s %llu %5s", &month, &day, &year, &hour,
                    &minute, half, &stated, bytes) != 8 ||
        std::string_view(bytes) != "Bytes") {
        return false;
    }
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour % 12 + (std::string_view(half) == "PM" ? 12 : 0);
    tm.tm_min = minute;
    *when = ::timegm(&tm);
    *size = stated;
    return true;
}

TEST_F(RealCataloguesTest, BfdsDescriptionsOnIndentedLinesFilesFromTheListing) {
    REQUIRE_CATALOGUE("bfds");
    // First reading, before the files are there: the head lines give every file's time.
    std::map<std::string, time_t> mtimes;
    std::map<std::string, uint64_t> statedSizes;
    {
        const TFileList before = read("bfds");
        EXPECT_EQ(before.getCount(), 842);
        EXPECT_EQ(shapeOf(before).available, 0);
        for (const TFileEntry& entry : before) {
            time_t when = 0;
            uint64_t size = 0;
            EXPECT_TRUE(parseBfdsHead(descLines(entry.desc()).front(), &when, &size))
                << entry.name() << ": " << entry.desc().substr(0, 40);
            mtimes[std::string(entry.name())] = when;
            statedSizes[std::string(entry.name())] = size;
        }
    }
    const std::vector<TListingRow> rows = layOut("bfds", mtimes);

    const TFileList list = read("bfds");
    expectNoGarbage(list);
    const TShape shape = shapeOf(list);
    EXPECT_EQ(shape.files, 842);
    EXPECT_EQ(shape.comments, 0);
    EXPECT_EQ(shape.continuationLines, 5407);
    EXPECT_EQ(shape.available, 841);
    EXPECT_EQ(shape.highBytes, 0);

    // Continuation lines are indented by 33 blanks (one by 34): two (three) are left after
    // the 31 the indent takes. Leading | + > are description text, not tags.
    int64_t twoBlanks = 0, threeBlanks = 0;
    std::map<char, int64_t> leads;
    std::map<std::string, uint64_t> listed;
    for (const TListingRow& row : rows) listed[row.name] = row.size;
    uint64_t listedSum = 0;
    for (const TFileEntry& entry : list) {
        SCOPED_TRACE(entry.name());
        EXPECT_TRUE(looksLikeFileName(entry.name()));
        const auto lines = descLines(entry.desc());
        for (size_t i = 1; i < lines.size(); ++i) {
            const size_t text = lines[i].find_first_not_of(' ');
            ASSERT_NE(text, std::string_view::npos);
            twoBlanks += text == 2;
            threeBlanks += text == 3;
            ++leads[lines[i][text]];
        }
        const auto onDisk = listed.find(std::string(entry.name()));
        if (onDisk == listed.end()) {
            EXPECT_EQ(entry.name(), "ifp1s158.zip");
            EXPECT_FALSE(entry.available());
            continue;
        }
        listedSum += onDisk->second;
        EXPECT_TRUE(entry.available());
        EXPECT_EQ(entry.size(), onDisk->second);
        EXPECT_EQ(entry.size(),
                  statedSizes[std::string(entry.name())]);  // the catalogue's own figure
        EXPECT_EQ(entry.fileTime(), mtimes[std::string(entry.name())]);
    }
    EXPECT_EQ(twoBlanks, 5406);
    EXPECT_EQ(threeBlanks, 1);
    EXPECT_EQ(leads['|'], 97);
    EXPECT_EQ(leads['+'], 41);
    EXPECT_EQ(leads['>'], 3);
    EXPECT_EQ(list.getSize(), listedSum);
    EXPECT_EQ(list.getSize(), 48510068u);
    EXPECT_EQ(rows.size(), 847u);  // five files on disk are not in the catalogue

    // The newest: two files share the latest minute; the first in the catalogue wins.
    ASSERT_NE(list.getNewestFile(), nullptr);
    EXPECT_EQ(list.getNewestFile()->name(), "cmdow148.zip");

    // New files: those at most 30 days older than a run a day after the newest.
    const time_t newest = list.getNewestFile()->fileTime();
    TFileList::TOptions settings = settingsOf();
    settings.runTime = newest + kDay;
    const TFileList recent = read("bfds", settings);
    int64_t expectedNew = 0;
    uint64_t expectedNewSize = 0;
    for (const auto& [name, when] : mtimes) {
        if (listed.count(name) == 0 || settings.runTime - when > settings.recent) continue;
        ++expectedNew;
        expectedNewSize += listed[name];
    }
    EXPECT_GT(expectedNew, 0);
    EXPECT_EQ(recent.getNewCount(), expectedNew);
    EXPECT_EQ(recent.getNewSize(), expectedNewSize);
    EXPECT_EQ(list.getNewCount(), 0);

    // Sorted by date, newest first: the two files of the latest day lead, in reverse
    // catalogue order (equal days keep no time of day).
    const TFileList byDate =
        read("bfds", {}, TAreaSort(TAreaSort::SortByDate, TAreaSort::SortAscending));
    ASSERT_EQ(byDate.size(), 842u);
    EXPECT_EQ(byDate.begin()->name(), "cmdow18.zip");
    EXPECT_EQ(std::next(byDate.begin())->name(), "cmdow148.zip");
    EXPECT_EQ(std::prev(byDate.end())->name(), "ifp1s158.zip");  // no date: last
}

TEST_F(RealCataloguesTest, SuperHackerDocsNamesThatAreDirectoriesOnDisk) {
    REQUIRE_CATALOGUE("superhackerdocs");
    const std::vector<TListingRow> rows = layOut("superhackerdocs");
    std::map<std::string, const TListingRow*> byUpper;
    for (const TListingRow& row : rows) byUpper[upperName(row.name)] = &row;

    const TFileList list = read("superhackerdocs");
    expectNoGarbage(list);
    const TShape shape = shapeOf(list);
    EXPECT_EQ(shape.files, 131);
    EXPECT_EQ(shape.comments, 0);
    EXPECT_EQ(shape.continuationLines, 0);
    EXPECT_EQ(shape.highBytes, 19);

    // The catalogue names folders of documents: a folder is no file, so only the catalogue
    // itself ("files.bbs" over FILES.BBS) is found.
    int64_t exact = 0, caseOnly = 0, absent = 0;
    for (const TFileEntry& entry : list) {
        SCOPED_TRACE(entry.name());
        const auto row = byUpper.find(upperName(entry.name()));
        if (row == byUpper.end()) {
            ++absent;
        } else if (row->second->name == entry.name()) {
            ++exact;
        } else {
            ++caseOnly;
        }
        const bool isFile = row != byUpper.end() && !row->second->directory;
        EXPECT_EQ(entry.available(), isFile);
        if (isFile) {
            EXPECT_EQ(entry.name(), "files.bbs");
            EXPECT_EQ(entry.size(), 5927u);
        }
    }
    EXPECT_EQ(exact, 15);
    EXPECT_EQ(caseOnly, 111);
    EXPECT_EQ(absent, 5);
    EXPECT_EQ(shape.available, 1);
    EXPECT_EQ(list.getCount(), 131);
    EXPECT_EQ(list.getSize(), 5927u);

    std::map<std::string, std::string> descs;
    for (const TFileEntry& entry : list)
        descs[std::string(entry.name())] = std::string(entry.desc());
    EXPECT_EQ(descs["ASM&DOS1.doc"], "80386 CPU architecture & assembler (Russian)");
    EXPECT_EQ(descs["H!UNPACK.doc"], "H! files unpacker to ususl text format");
    EXPECT_EQ(descs["NETHFAQ"], "RU.NETHACK Frequently Asked Questions");
    EXPECT_EQ(descs["TCPBOOK"],
              "\x91\xa5\xac\xa5\xa9\xe1\xe2\xa2\xae \xaf\xe0\xae\xe2\xae\xaa\xae\xab\xae\xa2 "
              "TCP/IP");
}

TEST_F(RealCataloguesTest, WalnutBannerAndLongOneLiners) {
    REQUIRE_CATALOGUE("walnut-znode3-uploads");
    const std::vector<TListingRow> rows = layOut("walnut-znode3-uploads");
    std::map<std::string, uint64_t> listed;
    for (const TListingRow& row : rows) listed[row.name] = row.size;

    const TFileList list = read("walnut-znode3-uploads");
    expectNoGarbage(list);
    const TShape shape = shapeOf(list);
    EXPECT_EQ(shape.files, 215);
    EXPECT_EQ(shape.comments, 5);
    EXPECT_EQ(shape.continuationLines, 0);
    EXPECT_EQ(shape.available, 215);

    // The banner: five comment lines, each kept with its leading blank.
    std::vector<std::string> banner;
    for (auto it = list.begin(); it != list.end() && it->name().empty(); ++it) {
        banner.emplace_back(it->desc());
    }
    ASSERT_EQ(banner.size(), 5u);
    EXPECT_EQ(banner[0], " CP/M CDROM, Sep. 1994.  Walnut Creek CDROM.");
    EXPECT_EQ(banner[3], " path: \\jsage\\znode3\\uploads");

    uint64_t listedSum = 0;
    size_t longest = 0;
    int64_t empty = 0, placeholders = 0;
    for (const TFileEntry& entry : list) {
        if (entry.name().empty()) continue;
        SCOPED_TRACE(entry.name());
        EXPECT_TRUE(looksLikeFileName(entry.name()));
        ASSERT_EQ(listed.count(std::string(entry.name())), 1u);
        EXPECT_EQ(entry.size(), listed[std::string(entry.name())]);
        listedSum += listed[std::string(entry.name())];
        longest = std::max(longest, entry.desc().size());
        empty += entry.desc().empty();  // "FILES.PCB    ": blanks only after the name
        placeholders += entry.desc() == "No description available.";
    }
    EXPECT_EQ(list.getSize(), listedSum);
    EXPECT_EQ(list.getSize(), 5777997u);
    EXPECT_EQ(longest, 502u - 13u);  // the longest line, without its name column
    EXPECT_EQ(empty, 16);
    EXPECT_EQ(placeholders, 7);
    EXPECT_EQ(rows.size(), 220u);  // the index files beside the catalogue are not listed
}

TEST_F(RealCataloguesTest, NightOwlTaggedContinuationsAndClosingCtrlZ) {
    REQUIRE_CATALOGUE("nightowl7");
    const TFileList list = read("nightowl7");
    expectNoGarbage(list);
    const TShape shape = shapeOf(list);
    EXPECT_EQ(shape.files, 104);
    EXPECT_EQ(shape.comments, 0);  // the ^Z after the last line gives no comment
    EXPECT_EQ(shape.continuationLines, 563);
    EXPECT_EQ(shape.available, 0);  // no files beside this one
    EXPECT_EQ(list.getCount(), 104);
    EXPECT_EQ(list.getSize(), 0u);
    EXPECT_EQ(list.getNewCount(), 0);

    int64_t asp = 0;
    for (const TFileEntry& entry : list) {
        SCOPED_TRACE(entry.name());
        EXPECT_TRUE(looksLikeFileName(entry.name()));
        EXPECT_EQ(entry.desc().substr(0, 5), "[0]  ");
        const auto lines = descLines(entry.desc());
        for (size_t i = 1; i < lines.size(); ++i) EXPECT_EQ(lines[i].substr(0, 1), "|");
        for (size_t at = entry.desc().find("<ASP>"); at != std::string::npos;
             at = entry.desc().find("<ASP>", at + 1)) {
            ++asp;
        }
    }
    EXPECT_EQ(asp, 100);
    const std::string last(list.entry(list.size() - 1).desc());
    EXPECT_EQ(last.substr(last.size() - 5), "<ASP>");
}

TEST_F(RealCataloguesTest, GusArchiveTabIndentedContinuations) {
    REQUIRE_CATALOGUE("gus-archive");
    // Continuations are two tabs and blanks: four positions or more. A sysop sets the
    // indent to 2 for this catalogue; the single-blank separator lines stay comments.
    TFileList::TOptions settings = settingsOf();
    settings.indent = 2;
    const TFileList list = read("gus-archive", settings);
    expectNoGarbage(list);
    const TShape shape = shapeOf(list);
    EXPECT_EQ(shape.files, 48);
    EXPECT_EQ(shape.continuationLines, 93);
    EXPECT_EQ(shape.comments, 40);
    EXPECT_EQ(shape.highBytes, 174);  // CP437 shade blocks kept as bytes
    for (const TFileEntry& entry : list) {
        SCOPED_TRACE(entry.name());
        if (entry.name().empty()) {
            EXPECT_EQ(entry.desc(), " ");
            continue;
        }
        EXPECT_TRUE(looksLikeFileName(entry.name()));
        EXPECT_EQ(entry.desc().substr(0, 5), "[00] ");
    }
    EXPECT_EQ(list.begin()->desc(),
              "[00] **ZONE 66**  Add-on Gravis Ultrasound\n"
              "  musical sound track for Zone 66.  Requires\n"
              "  Zone 66.  [Sysops,  if you're downloading\n"
              "  the game to post on your BBS,  please be\n"
              "  sure to post this one too]");

    // With the default indent of 31 the indented lines are comments, kept whole.
    const TShape plain = shapeOf(read("gus-archive"));
    EXPECT_EQ(plain.files, 48);
    EXPECT_EQ(plain.continuationLines, 0);
    EXPECT_EQ(plain.comments, 133);
    EXPECT_EQ(plain.highBytes, 174);
}

TEST_F(RealCataloguesTest, ExpandingBbsSizeColumnAndPurgeSize) {
    REQUIRE_CATALOGUE("expanding-bbs");
    const TFileList plain = read("expanding-bbs");
    expectNoGarbage(plain);
    const TShape shape = shapeOf(plain);
    EXPECT_EQ(shape.files, 255);
    EXPECT_EQ(shape.continuationLines, 991);
    EXPECT_EQ(shape.comments, 0);
    EXPECT_EQ(shape.highBytes, 3);

    // The first line states each file's size; rebuild the first twenty files with that size
    // and let PurgeSize drop the figure. Missing files keep theirs.
    std::map<std::string, uint64_t> stated;
    int64_t placeholders = 0;
    for (const TFileEntry& entry : plain) {
        SCOPED_TRACE(entry.name());
        EXPECT_TRUE(looksLikeFileName(entry.name()));
        uint64_t size = 0;
        const auto [end, ec] =
            std::from_chars(entry.desc().data(), entry.desc().data() + entry.desc().size(), size);
        ASSERT_EQ(ec, std::errc());
        EXPECT_EQ(std::string_view(end, 10).substr(0, 2), "  ");
        if (stated.size() < 20) stated[std::string(entry.name())] = size;
        placeholders +=
            descLines(entry.desc()).front().ends_with("No ID File Found For This Archive File.");
    }
    EXPECT_EQ(placeholders, 11);
    for (const auto& [name, size] : stated) fDir.writeSized("area/" + name, size, kRun);
    freshHost();

    TFileList::TOptions settings = settingsOf();
    settings.purgeSize = true;
    const TFileList purged = read("expanding-bbs", settings);
    ASSERT_EQ(purged.size(), plain.size());
    int64_t purgedCount = 0;
    for (auto p = purged.begin(), q = plain.begin(); p != purged.end(); ++p, ++q) {
        SCOPED_TRACE(p->name());
        if (stated.count(std::string(p->name())) == 0) {
            EXPECT_EQ(p->desc(), q->desc());
            continue;
        }
        ++purgedCount;
        EXPECT_EQ(p->size(), stated[std::string(p->name())]);
        // "55475  03-27-92  {THP}'s ..." becomes "03-27-92  {THP}'s ...".
        const size_t dateAt = q->desc().find_first_not_of(' ', q->desc().find(' '));
        EXPECT_EQ(p->desc(), q->desc().substr(dateAt));
        EXPECT_EQ(p->desc()[2], '-');
    }
    EXPECT_EQ(purgedCount, 20);
    EXPECT_EQ(purged.getSize(), [&] {
        uint64_t sum = 0;
        for (const auto& [name, size] : stated) sum += size;
        return sum;
    }());
}

TEST_F(RealCataloguesTest, AminetLongNamesAndUnixLineEnds) {
    REQUIRE_CATALOGUE("aminet-cd10");
    const TFileList list = read("aminet-cd10");
    expectNoGarbage(list);
    const TShape shape = shapeOf(list);
    EXPECT_EQ(shape.files, 22);
    EXPECT_EQ(shape.comments, 0);
    EXPECT_EQ(shape.continuationLines, 0);
    int64_t longNames = 0;
    std::map<std::string, std::string> descs;
    for (const TFileEntry& entry : list) {
        EXPECT_TRUE(looksLikeFileName(entry.name())) << entry.name();
        longNames += entry.name().find('.') > 8;
        descs[std::string(entry.name())] = std::string(entry.desc());
    }
    EXPECT_EQ(longNames, 11);
    EXPECT_EQ(descs["AmigaFax1_42.lha"], "502K Fax package. 1.42 adds Class-2.0 support");
    EXPECT_EQ(descs["TR96v10.lha"], "1K New german-only telekom rates (1.1.96)");

    // Sorted by name, A to Z: byte order, so upper-case names come before lower-case ones.
    const TFileList sorted =
        read("aminet-cd10", {}, TAreaSort(TAreaSort::SortByFile, TAreaSort::SortDescending));
    std::vector<std::string> names;
    for (const TFileEntry& entry : sorted) names.emplace_back(entry.name());
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_EQ(names.front(), "8n1.lha");
    EXPECT_EQ(names.back(), "zvt1_11u.lha");
}

TEST_F(RealCataloguesTest, UnknownOneHeaderLineAndOneBlankContinuations) {
    REQUIRE_CATALOGUE("unknown1-dated");
    // The area header's first word looks like a file name: SkipLines 1 passes it over; the
    // repeated descriptions are indented by one blank, so the indent is 1.
    TFileList::TOptions settings = settingsOf();
    settings.skipLines = 1;
    settings.indent = 1;
    const TFileList list = read("unknown1-dated", settings);
    expectNoGarbage(list);
    const TShape shape = shapeOf(list);
    EXPECT_EQ(shape.files, 70);
    EXPECT_EQ(shape.continuationLines, 108);
    EXPECT_EQ(shape.comments, 2);  // the rule under the header and the empty last line
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list.begin()->desc(), std::string(79, '-'));
    EXPECT_EQ(std::prev(list.end())->desc(), "");
    for (const TFileEntry& entry : list) {
        if (entry.name().empty()) continue;
        EXPECT_TRUE(looksLikeFileName(entry.name())) << entry.name();
    }
    const auto first = std::next(list.begin());
    EXPECT_EQ(first->name(), "15_GOAT.ZIP");
    EXPECT_EQ(first->desc(), "04/28/93 PCX Graphics of A Goat Ram\nPCX Graphics of A Goat Ram ");

    // Read with the defaults, the header becomes a file "Windows" and the indented lines
    // comments: what a sysop sees before setting SkipLines and the indent.
    const TFileList plain = read("unknown1-dated");
    const TShape plainShape = shapeOf(plain);
    EXPECT_EQ(plainShape.files, 71);
    EXPECT_EQ(plain.begin()->name(), "Windows");
    EXPECT_EQ(plainShape.continuationLines, 0);
    EXPECT_EQ(plainShape.comments, 110);
}

}  // namespace
