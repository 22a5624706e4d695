/*
 * Reads a line-based script and replays it as calls on a TBoardBuilder. Each line is a verb with
 * arguments, split at '|' for areas and divisions and at blanks for files and access classes;
 * "catalogue" and "text" also take the lines that follow, up to ".end". The first bad line ends
 * the run with its number in `error`, and what came before it stays in the builder. The caller
 * still has to run build(), though "folder" makes its directory at once. "access" lines must
 * precede the areas that use their names.
 */
#include "TBoardScript.h"

#include <algorithm>
#include <charconv>
#include <sstream>
#include <vector>

#include "TBoardBuilder.h"
#include "TTempDir.h"
#include "platform/THostFs.h"

namespace {

// A CR is dropped at the end, so scripts with CR LF line ends parse the same.
std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

// Gives at least one field, even for an empty text, so callers may use f[0] unchecked. Empty
// fields are kept: "A | | B" gives "A", "" and "B".
std::vector<std::string> splitFields(std::string_view text, char separator) {
    std::vector<std::string> fields;
    size_t start = 0;
    while (true) {
        const size_t at = text.find(separator, start);
        fields.emplace_back(
            trim(text.substr(start, at == std::string_view::npos ? at : at - start)));
        if (at == std::string_view::npos) break;
        start = at + 1;
    }
    return fields;
}

// "\t" as a tab and "\xNN" as the byte of two hex digits: blanks inside a name of a file
// or folder, bytes above 127.
std::string unescape(std::string text) {
    const auto hex = [](char c) {
        return c >= '0' && c <= '9'   ? c - '0'
               : c >= 'a' && c <= 'f' ? c - 'a' + 10
               : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                      : -1;
    };
    std::string out;
    // "\x41" gives 4 * 16 + 1 = 65, the letter A. Other backslashes are copied as they are, and a
    // real backslash before a 't' can be written as "\x5ct".
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 't') {
            out.push_back('\t');
            ++i;
        } else if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' &&
                   hex(text[i + 2]) >= 0 && hex(text[i + 3]) >= 0) {
            out.push_back(static_cast<char>(hex(text[i + 2]) * 16 + hex(text[i + 3])));
            i += 3;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// Splits before it unescapes, so "a\x20b" stays one word and becomes a name with a blank in it.
std::vector<std::string> words(std::string_view text) {
    std::vector<std::string> result;
    std::istringstream in{std::string(text)};
    std::string word;
    while (in >> word) result.push_back(unescape(word));
    return result;
}

// The whole text must be the number: "12x", "+5" and an empty text fail, "-5" passes. After a
// failure `*value` may already hold the leading digits, so it must not be used.
bool parseNumber(std::string_view text, long long* value) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
    return ec == std::errc() && end == text.data() + text.size();
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
long long daysFromCivil(long long y, unsigned m, unsigned d) {
    // The year is counted from March, which puts the leap day at its very end; January and
    // February belong to the year before.
    y -= m <= 2;
    // Rounds down for negative years too, so that yoe stays within 0 to 399.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 2000-01-01: y = 1999, era = 4, yoe = 399, doy = 306 and doe = 146037, so 584388 + 146037
    // - 719468 = 10957 days.
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

// Takes an age before `now`, such as "3d" (259200 seconds) or "5h" (18000 seconds), or a date as
// YYYY-MM-DD. A negative age gives a time in the future.
bool parseAge(std::string_view text, time_t now, time_t* mtime) {
    long long value = 0;
    if (text.size() >= 2 && (text.back() == 'd' || text.back() == 'h') &&
        parseNumber(text.substr(0, text.size() - 1), &value)) {
        *mtime = now - value * (text.back() == 'd' ? 86400 : 3600);
        return true;
    }
    // A date stands for noon UTC, so it shows as the same day in zones less than 12 hours away:
    // 2000-01-01 gives 946684800 + 43200 = 946728000. The length is tested first because text[4]
    // and text[7] need it.
    long long y = 0, m = 0, d = 0;
    if (text.size() == 10 && text[4] == '-' && text[7] == '-' &&
        parseNumber(text.substr(0, 4), &y) && parseNumber(text.substr(5, 2), &m) &&
        parseNumber(text.substr(8, 2), &d)) {
        *mtime = daysFromCivil(y, static_cast<unsigned>(m), static_cast<unsigned>(d)) * 86400 +
                 12 * 3600;
        return true;
    }
    return false;
}

std::string dosPath(const std::string& dir) {
    std::string path = dir;
    std::replace(path.begin(), path.end(), '/', '\\');
    if (path.empty() || path.back() != '\\') path.push_back('\\');
    return path;
}

// The index is the level that levelOf() returns, so the order matters: "Normal" is 2.
const char* const kBuiltinNames[] = {"Disgrace",  "Limited", "Normal", "Worthy",
                                     "Privil",    "Favored", "Extra",  "Clerk",
                                     "AsstSysop", "Twit",    "Sysop",  "Hidden"};

}  // namespace

bool loadBoardScript(std::string_view script, time_t now, const std::string& scriptDir,
                     TBoardBuilder& board, std::string* error) {
    std::vector<TAccessClass> classes;
    std::vector<std::string> lines;
    forEachLine(script, [&](std::string_view line) { lines.emplace_back(line); });

    // Cuts the access text at the slash, so "Normal/1C" is looked up as "Normal". The built-in
    // names count just while no class is declared; after that come plain numbers such as "50", and
    // an unknown name gives 0.
    const auto levelOf = [&classes](const std::string& access) -> uint16_t {
        const std::string name = access.substr(0, access.find('/'));
        for (const auto& c : classes) {
            if (c.abbrev == name) return c.level;
        }
        if (classes.empty()) {
            for (uint16_t i = 0; i < std::size(kBuiltinNames); ++i) {
                if (name == kBuiltinNames[i]) return i;
            }
        }
        long long number = 0;
        return parseNumber(name, &number) ? static_cast<uint16_t>(number) : 0;
    };
    // The lines up to ".end", each ended by CR LF.
    const auto block = [&lines](size_t& i) {
        std::string text;
        // Moves the caller's index on to the ".end" line, which the main loop then steps over.
        // Lines are compared and stored untrimmed, so ".end" must stand alone and a '#' line is
        // content. Without ".end" the block runs to the end of the script.
        for (++i; i < lines.size() && lines[i] != ".end"; ++i) {
            text += unescape(lines[i]) + "\r\n";
        }
        return text;
    };

    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = trim(lines[i]);
        if (line.empty() || line.front() == '#') continue;
        const size_t space = line.find(' ');
        const std::string_view verb = line.substr(0, space);
        const std::string_view rest =
            space == std::string_view::npos ? "" : trim(line.substr(space));
        const auto fail = [&](const std::string& why) {
            *error = "line " + std::to_string(i + 1) + ": " + why;
            return false;
        };

        if (verb == "maxdir") {
            board.setMaximusDir(std::string(rest));
        } else if (verb == "database") {
            if (rest == "farea")
                board.setDatabase(TBoardBuilder::Database::FAREA);
            else if (rest == "area")
                board.setDatabase(TBoardBuilder::Database::AREA);
            else if (rest == "both")
                board.setDatabase(TBoardBuilder::Database::BOTH);
            else if (rest == "none")
                board.setDatabase(TBoardBuilder::Database::NONE);
            else
                return fail("unknown database");
        } else if (verb == "access") {
            const auto w = words(rest);
            long long level = 0;
            if (w.size() < 2 || !parseNumber(w[0], &level)) return fail("access LEVEL NAME");
            classes.push_back({static_cast<uint16_t>(level), w[1], w.size() > 2 ? w[2] : w[1],
                               w.size() > 3 ? w[3] : ""});
            // The setter replaces the list, so the whole of it is handed over each time.
            board.setAccessClasses(classes);
        } else if (verb == "division") {
            const auto f = splitFields(rest, '|');
            board.beginDivision(f[0], f.size() > 1 ? f[1] : "");
        } else if (verb == "enddivision") {
            board.endDivision();
        } else if (verb == "area" || verb == "hidden") {
            const auto f = splitFields(rest, '|');
            if (f.size() < 4) return fail("area NAME | DIR | DESCRIPTION | ACCESS");
            TBoardArea area;
            area.name = f[0];
            area.dir = unescape(f[1]);
            area.desc = f[2];
            area.access = f[3];
            // Resolved now, from the classes read so far; a later "access" line does not change
            // it.
            area.priv = levelOf(f[3]);
            // The fifth field is not unescaped, so a path such as "C:\temp\" keeps its
            // backslashes. Left out or empty, it is derived from the folder.
            area.downpath = f.size() > 4 && !f[4].empty() ? f[4] : dosPath(area.dir);
            if (f.size() > 5) area.filesbbs = f[5];
            if (verb == "hidden") area.attribs = 0x0008;
            board.addArea(area);
        } else if (verb == "file") {
            const auto w = words(rest);
            long long size = 0;
            time_t mtime = 0;
            // The count is tested first, as w[2] and w[3] exist only when it holds.
            if (w.size() != 4 || !parseNumber(w[2], &size) || !parseAge(w[3], now, &mtime)) {
                return fail("file DIR NAME SIZE AGE");
            }
            board.addFile(w[0], w[1], static_cast<uint64_t>(size), mtime);
        } else if (verb == "catalogue") {
            const auto w = words(rest);
            if (w.empty()) return fail("catalogue DIR [NAME]");
            const std::string name = w.size() > 1 ? w[1] : "FILES.BBS";
            board.writeFile(w[0] + "/" + name, block(i));
        } else if (verb == "text") {
            // The rest of the line is one path, so it may contain blanks, but escapes in it are
            // not decoded.
            board.writeFile(std::string(rest), block(i));
        } else if (verb == "folder") {
            makeDirs(board.path(std::string(rest)));
        } else if (verb == "config") {
            const std::string source = scriptDir + "/" + std::string(rest);
            const std::string bytes = readWholeFile(source);
            // An empty file is refused as well, since the test is on the bytes read.
            if (bytes.empty()) return fail("cannot read " + source);
            const size_t slash = source.rfind('/');
            // Just the last part of the name is kept, so "conf/KAP.CFG" lands as KAP.CFG in the
            // board's root. A slash is sure to be found, as `source` was joined with one.
            board.writeFile(source.substr(slash + 1), bytes);
        } else {
            return fail("unknown line '" + std::string(verb) + "'");
        }
    }
    return true;
}
