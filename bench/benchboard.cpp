// benchboard: lays out a large board for the benchmarks, deterministic from a seed.
//
//   benchboard ROOT --areas A --files F [--files-min M] [--seed S] [--now EPOCH]
//              [--config KAP.CFG]
//   benchboard ROOT --shape SHAPE [--areas A] [--now EPOCH]
//
// A areas of F catalogue entries each (with --files-min, from M to F, drawn per area, as on a
// real board of many small areas; F / 200 of them listed but missing on disk), in
// nested divisions (COMM, COMM.FIDO, COMM.FIDO.A0012), a few areas outside any division.
// Catalogue names are upper case, the files on disk lower case (one in fifty keeps the upper
// case), sizes from 256 bytes to 64 MiB (sparse), dates from 1985 up to EPOCH with one in
// thirty within the last week. Descriptions are word-wrapped lines with continuation lines,
// HTML-special characters, code page 437 letters, option words and tabs; every catalogue
// opens with comment lines and has a comment line every fifty files.
//
// The configuration given (the example KAP.CFG: text and HTML templates) is copied to ROOT as
// KAP.CFG without its [Areas] and [AreaDefinition] sections, so that every area of the
// database is listed in database order, once more as KAP-NOEXPORTS.CFG without the feed, the
// JSON listing and the search page (its pages in html-bare), and as KAP-NOHTML.CFG without
// those three and with GenerateHtml = NO. The numbers of areas and files, the seed and the time
// decide every byte and every file status; two runs with the same arguments give the same board.
//
// A shape lays out a board made to find what grows out of proportion, with the built-in
// templates (KAP.CFG, and KAP-NOHTML.CFG without the HTML tree):
//   blank        one area whose catalogue is 10 MB of empty lines
//   longline     one area whose only file has a description line of 100 MB
//   divisions    A areas named D0000001.A ... (one division each), one small catalogue shared
//   plain        A areas named A0000001 ..., the same catalogue
//   definitions  A areas as `plain` whose access needs a case-blind look-up among 1,000
//                classes, and 10,000 [AreaDefinition] entries (areas of the configuration)
//   nodefinitions  the same areas with the twelve classes of the board and no definitions
//   shortlines   one area whose catalogue is 16 MiB of one-letter file lines, with the feed and
//                the JSON listing (KAP.CFG) and without them and the search page
//                (KAP-NOEXPORTS.CFG)
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "TBoardBuilder.h"
#include "TTempDir.h"

namespace {

// SplitMix64: the same numbers on every platform and library, unlike the standard
// distributions.
class TRandom {
  public:
    explicit TRandom(uint64_t seed) : fState(seed) {}
    uint64_t next() {
        uint64_t z = (fState += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // 0 .. n-1 (n > 0).
    uint64_t below(uint64_t n) { return next() % n; }
    // True once in `n` draws on average.
    bool oneIn(uint64_t n) { return below(n) == 0; }

  private:
    uint64_t fState;
};

constexpr const char* kTopDivisions[] = {"UTIL", "GAMES", "COMM",  "GFX",
                                         "TEXT", "DEV",   "SOUND", "SCIENCE"};
constexpr const char* kSubDivisions[] = {"DOS", "WIN", "OS2", "UNIX", "AMIGA"};
constexpr const char* kExtensions[] = {"ZIP", "ARJ", "LZH", "EXE", "TXT", "GIF",
                                       "RAR", "DOC", "LHA", "ZOO", "COM", "PAS"};
constexpr const char* kWords[] = {"archiver",
                                  "utility",
                                  "version",
                                  "shareware",
                                  "freeware",
                                  "the",
                                  "for",
                                  "and",
                                  "with",
                                  "a",
                                  "new",
                                  "fast",
                                  "small",
                                  "DOS",
                                  "Windows",
                                  "OS/2",
                                  "games",
                                  "editor",
                                  "viewer",
                                  "nodelist",
                                  "mailer",
                                  "tosser",
                                  "graphics",
                                  "driver",
                                  "source",
                                  "code",
                                  "included",
                                  "manual",
                                  "update",
                                  "fixes",
                                  "bugs",
                                  "in",
                                  "of",
                                  "support",
                                  "modem",
                                  "terminal",
                                  "program",
                                  "compiler",
                                  "library",
                                  "C++",
                                  "Pascal",
                                  "assembler",
                                  "registered",
                                  "demo",
                                  "menu",
                                  "BBS",
                                  "sysop",
                                  "door",
                                  "files",
                                  "list",
                                  "scanner",
                                  "players",
                                  "levels",
                                  "music",
                                  "sound",
                                  "card",
                                  "<beta>",
                                  "Q&A",
                                  "\"best\"",
                                  "user's",
                                  "M\x81ller",
                                  "Stra\xE1"
                                  "e",
                                  "gr\x94\xE1te",
                                  "caf\x82",
                                  "2.04g",
                                  "1993",
                                  "v1.1",
                                  "386",
                                  "4MB",
                                  "VGA"};
constexpr const char* kSections[] = {"Archivers", "Utilities",     "Recent uploads",
                                     "Classics",  "Documentation", "Tools"};

constexpr time_t kOldest = 473385600;  // 1985-01-01
constexpr int kDescIndent = 31;        // MultilineIndent of the example configuration

template <size_t N>
const char* pick(TRandom& random, const char* const (&list)[N]) {
    return list[random.below(N)];
}

std::string base36(uint64_t value, size_t digits) {
    std::string text(digits, '0');
    for (size_t i = digits; i-- > 0; value /= 36) {
        const auto digit = static_cast<char>(value % 36);
        text[i] = static_cast<char>(digit < 10 ? '0' + digit : 'A' + digit - 10);
    }
    return text;
}

std::string lowerCopy(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return text;
}

std::string sentence(TRandom& random, size_t words) {
    std::string text;
    for (size_t i = 0; i < words; ++i) {
        if (i > 0) text.push_back(' ');
        text += pick(random, kWords);
    }
    return text;
}

// Sizes spread evenly over the powers of two from 256 bytes to 64 MiB.
uint64_t fileSize(TRandom& random) {
    const uint64_t bits = 8 + random.below(18);
    return (uint64_t{1} << bits) + random.below(uint64_t{1} << bits);
}

time_t fileTime(TRandom& random, time_t now) {
    if (random.oneIn(30)) return now - static_cast<time_t>(random.below(7 * 86400));
    return kOldest + static_cast<time_t>(random.below(static_cast<uint64_t>(now - kOldest)));
}

// One area: its catalogue (CR LF lines) and its files.
void addArea(TBoardBuilder& board, TRandom& random, const std::string& name, const std::string& dir,
             const std::string& desc, long files, time_t now) {
    std::string catalogue;
    catalogue += std::string(70, '-') + "\r\n";
    catalogue += "  " + desc + " - all files checked for viruses\r\n";
    catalogue += std::string(70, '-') + "\r\n";
    for (long i = 0; i < files; ++i) {
        if (i > 0 && i % 50 == 0) {
            catalogue += "\r\n--- " + std::string(pick(random, kSections)) + " ---\r\n";
        }
        const std::string upper = base36(random.below(36 * 36), 2) +
                                  base36(static_cast<uint64_t>(i), 4) + "." +
                                  pick(random, kExtensions);
        std::string line = upper;
        if (random.oneIn(100)) {
            line += "\t";
        } else {
            line.resize(std::max<size_t>(line.size() + 1, 14), ' ');
        }
        if (random.oneIn(40)) line += "/b ";
        if (!random.oneIn(25)) line += sentence(random, 2 + random.below(random.oneIn(4) ? 24 : 8));
        catalogue += line + "\r\n";
        if (random.oneIn(6)) {
            for (uint64_t more = 1 + random.below(3); more > 0; --more) {
                catalogue +=
                    std::string(kDescIndent, ' ') + sentence(random, 3 + random.below(6)) + "\r\n";
            }
        }
        if (random.oneIn(200)) continue;  // listed, but gone from the disk
        const std::string onDisk = random.oneIn(50) ? upper : lowerCopy(upper);
        board.addFile(dir, onDisk, fileSize(random), fileTime(random, now));
    }
    TBoardArea area;
    area.name = name;
    area.dir = dir;
    area.desc = desc;
    area.access = "Normal";
    area.priv = 30;
    // Stored as a DOS board stores it: backslashes, upper case over the lower-case folders.
    std::string downpath;
    for (const char c : dir) downpath.push_back(c == '/' ? '\\' : c);
    for (char& c : downpath) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    }
    area.downpath = downpath + "\\";
    area.catalogue = catalogue;
    board.addArea(area);
}

// The example configuration without its area sections (every area of the database is
// listed), with GenerateHtml set to `html`. Without `exports`, the feed, the JSON listing and
// the search page are left out, and the pages go to a folder of their own (html-bare), so
// that runs with and without them can take turns without either deleting the other's pages.
std::string benchConfig(std::string_view example, bool html, bool exports = true) {
    std::string out;
    bool skipping = false;
    size_t start = 0;
    while (start < example.size()) {
        size_t end = example.find('\n', start);
        if (end == std::string_view::npos) end = example.size();
        std::string_view line = example.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!line.empty() && line.front() == '[') {
            skipping = line.starts_with("[Areas]") || line.starts_with("[AreaDefinition]");
        }
        if (skipping) continue;
        if (!exports && (line.starts_with("NewFeed") || line.starts_with("JsonFiles"))) continue;
        if (line.starts_with("GenerateHtml")) {
            out += html ? "GenerateHtml = YES" : "GenerateHtml = NO";
            if (!exports) out += "\r\nSearchPage = NO";
        } else if (!exports && line.starts_with("HtmlFilesDir")) {
            out += "HtmlFilesDir = html-bare";
        } else {
            out += line;
        }
        out += "\r\n";
    }
    return out;
}

// A board of one of the shapes above.
bool layOutShape(const std::string& root, std::string_view shape, long long areas, time_t now) {
    TBoardBuilder board(root);
    std::string config =
        "[Paths]\r\nMaxDir = max\r\nAllFiles = ALLFILES.TXT\r\n"
        "NewFiles = NEWFILES.TXT\r\nHtmlFilesDir = html\r\n";
    std::string global = "[Global]\r\nBbsName = Shape board\r\n";
    std::string sections;
    std::string exports;  // the feed and the JSON listing, for the shapes that measure them
    std::vector<TAccessClass> classes = {
        {0, "Transient", "", ""},  {10, "Demoted", "", ""}, {20, "Limited", "", ""},
        {30, "Normal", "", ""},    {40, "Worthy", "", ""},  {50, "Privil", "", ""},
        {60, "Favored", "", ""},   {70, "Extra", "", ""},   {80, "Clerk", "", ""},
        {90, "AsstSysop", "", ""}, {100, "Sysop", "", ""},  {65535, "Hidden", "", ""}};
    const auto oneArea = [&](const std::string& name, const std::string& catalogue) {
        TBoardArea area;
        area.name = name;
        area.dir = "files/one";
        area.desc = "The one area";
        area.access = "Normal";
        area.priv = 30;
        area.catalogue = catalogue;
        board.addArea(area);
    };
    if (shape == "blank") {
        std::string catalogue;
        catalogue.reserve(10000000 + 64);
        catalogue += "ONE.ZIP  The only file\r\n";
        while (catalogue.size() < 10000000) catalogue += "\r\n";
        oneArea("BLANK", catalogue);
        board.addFile("files/one", "one.zip", 1000, now - 86400);
    } else if (shape == "longline") {
        std::string catalogue = "ONE.ZIP  ";
        catalogue.reserve(100000000 + 64);
        while (catalogue.size() < 100000000) catalogue += "a long <description> & more ";
        catalogue += "\r\n";
        oneArea("LONG", catalogue);
        board.addFile("files/one", "one.zip", 1000, now - 86400);
    } else if (shape == "shortlines") {
        std::string catalogue;
        catalogue.reserve((16u << 20) + 8);
        while (catalogue.size() < (16u << 20)) catalogue += "A\r\n";
        oneArea("SHORT", catalogue);
        board.addFile("files/one", "a", 1000, now - 86400);
        exports = "NewFeed = new.xml\r\nJsonFiles = all.json\r\n";
    } else if (shape == "divisions" || shape == "plain" || shape == "definitions" ||
               shape == "nodefinitions") {
        const bool definitions = shape == "definitions";
        if (definitions) {
            classes.clear();
            for (uint16_t i = 0; i < 1000; ++i) {
                classes.push_back({static_cast<uint16_t>(i * 10), "Class" + base36(i, 3), "", ""});
            }
            classes.push_back({30000, "Normal", "", ""});
            sections += "[AreaDefinition]\r\n";
            for (int i = 0; i < 10000; ++i) {
                sections += "CFG" + base36(static_cast<uint64_t>(i), 5) +
                            " = files\\one\\, , Normal, "
                            "Defined in the configuration\r\n";
            }
            global += "Privilege = 30000\r\n";
        }
        for (long long a = 0; a < areas; ++a) {
            TBoardArea area;
            const std::string label = base36(static_cast<uint64_t>(a), 7);
            area.name = shape == "divisions" ? "D" + label + ".A" : "A" + label;
            area.dir = "files/one";
            area.desc = "Area " + label;
            // A class name in another case: found through the case-blind look-up.
            area.access = definitions ? "NORMAL" : "Normal";
            area.priv = 30;
            if (a == 0) area.catalogue = "ONE.ZIP  The only file\r\n";
            board.addArea(area);
        }
        board.addFile("files/one", "one.zip", 1000, now - 86400);
    } else {
        return false;
    }
    board.setAccessClasses(classes);
    board.writeFile("KAP.CFG", config + exports + global + sections);
    board.writeFile("KAP-NOHTML.CFG", config + global + "GenerateHtml = NO\r\n" + sections);
    if (!exports.empty()) {
        board.writeFile("KAP-NOEXPORTS.CFG", config + global + "SearchPage = NO\r\n" + sections);
    }
    if (!board.build()) return false;
    makeDirs(board.path("html"));
    return true;
}

bool numberArg(const char* text, long long* value) {
    char* end = nullptr;
    *value = std::strtoll(text, &end, 10);
    return end != text && *end == '\0' && *value >= 0;
}

int usage() {
    std::cerr << "usage: benchboard ROOT --areas A --files F [--seed S] [--now EPOCH] "
                 "[--config KAP.CFG]\n"
                 "       benchboard ROOT --shape SHAPE [--areas A] [--now EPOCH]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    const std::string root = argv[1];
    long long areas = 0;
    long long files = 0;
    long long filesMin = 0;
    long long seed = 1;
    long long now = 946684800;  // 2000-01-01
    std::string configPath;
    std::string shape;
    for (int i = 2; i < argc; i += 2) {
        if (i + 1 >= argc) return usage();
        const std::string_view option = argv[i];
        const char* value = argv[i + 1];
        bool ok = true;
        if (option == "--areas") {
            ok = numberArg(value, &areas);
        } else if (option == "--files") {
            ok = numberArg(value, &files);
        } else if (option == "--files-min") {
            ok = numberArg(value, &filesMin);
        } else if (option == "--seed") {
            ok = numberArg(value, &seed);
        } else if (option == "--now") {
            ok = numberArg(value, &now) && now > kOldest;
        } else if (option == "--config") {
            configPath = value;
        } else if (option == "--shape") {
            shape = value;
        } else {
            ok = false;
        }
        if (!ok) return usage();
    }
    if (!shape.empty()) {
        if (layOutShape(root, shape, areas, static_cast<time_t>(now))) return 0;
        std::cerr << "benchboard: cannot lay out the shape " << shape << " in " << root << '\n';
        return 1;
    }
    if (areas <= 0 || files <= 0 || filesMin < 0 || filesMin > files) return usage();

    TRandom random(static_cast<uint64_t>(seed));
    TBoardBuilder board(root);
    board.setAccessClasses({{0, "Transient", "Transient", ""},
                            {10, "Demoted", "Demoted", ""},
                            {20, "Limited", "Limited", ""},
                            {30, "Normal", "Normal", ""},
                            {40, "Worthy", "Worthy", ""},
                            {50, "Privil", "Privil", ""},
                            {60, "Favored", "Favored", ""},
                            {70, "Extra", "Extra", ""},
                            {80, "Clerk", "Clerk", ""},
                            {90, "AsstSysop", "AsstSysop", ""},
                            {100, "Sysop", "Sysop", ""},
                            {65535, "Hidden", "Hidden", ""}});

    // Areas go to the divisions in turn; each (division, subdivision) pair is one nested
    // division record pair in the database. Every 25th area stands outside any division.
    constexpr size_t kTops = std::size(kTopDivisions);
    constexpr size_t kSubs = std::size(kSubDivisions);
    std::vector<std::vector<std::vector<long long>>> groups(
        kTops, std::vector<std::vector<long long>>(kSubs));
    std::vector<long long> loose;
    for (long long a = 0; a < areas; ++a) {
        if (areas > 1 && a % 25 == 24) {
            loose.push_back(a);
        } else {
            groups[static_cast<size_t>(a) % kTops][static_cast<size_t>(a / kTops) % kSubs]
                .push_back(a);
        }
    }
    // The entries of the next area: F, or drawn from M to F.
    const auto filesOf = [&random, files, filesMin]() -> long long {
        if (filesMin == 0) return files;
        return filesMin + static_cast<long long>(random.below(static_cast<uint64_t>(files - filesMin + 1)));
    };
    const auto areaLabel = [](long long a) {
        std::string label = base36(static_cast<uint64_t>(a), 4);
        label.insert(label.begin(), 'A');
        return label;
    };
    for (size_t t = 0; t < kTops; ++t) {
        bool opened = false;
        for (size_t s = 0; s < kSubs; ++s) {
            if (groups[t][s].empty()) continue;
            const std::string top = kTopDivisions[t];
            const std::string sub = top + "." + kSubDivisions[s];
            if (!opened) board.beginDivision(top, "Division " + top + ": " + sentence(random, 4));
            opened = true;
            board.beginDivision(sub, kSubDivisions[s] + std::string(" files of ") + top);
            for (const long long a : groups[t][s]) {
                const std::string label = areaLabel(a);
                const std::string desc = sentence(random, 3 + random.below(4));
                addArea(board, random, sub + "." + label,
                        lowerCopy("files/" + top + "/" + kSubDivisions[s] + "/" + label), desc,
                        filesOf(), static_cast<time_t>(now));
            }
            board.endDivision();
        }
        if (opened) board.endDivision();
    }
    for (const long long a : loose) {
        const std::string label = areaLabel(a);
        const std::string desc = sentence(random, 3 + random.below(4));
        addArea(board, random, "MISC" + label, lowerCopy("files/misc/" + label), desc, filesOf(),
                static_cast<time_t>(now));
    }

    if (!configPath.empty()) {
        const std::string example = readWholeFile(configPath);
        if (example.empty()) {
            std::cerr << "benchboard: cannot read " << configPath << '\n';
            return 1;
        }
        board.writeFile("KAP.CFG", benchConfig(example, true));
        board.writeFile("KAP-NOHTML.CFG", benchConfig(example, false, false));
        board.writeFile("KAP-NOEXPORTS.CFG", benchConfig(example, true, false));
        board.writeFile("allhead.txt", "  Benchmark board - all files\r\n");
        board.writeFile("newhead.txt", "  Benchmark board - new files\r\n");
    }
    if (!board.build()) {
        std::cerr << "benchboard: cannot write the board into " << root << '\n';
        return 1;
    }
    makeDirs(board.path("html"));
    makeDirs(board.path("html-bare"));
    return 0;
}
