// What a sysop reads about KAP.CFG stands where KAP takes it from: README's table of keys, the
// manual page and the example configuration name every key of the settings table and no other,
// and where they state a default it is the table's.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "config/TConfig.h"
#include "output/TFormattedOutput.h"

namespace {

// A file that cannot be opened gives an empty string, not an error. The tests then find no lines
// in it and fail because the keys are missing. Binary mode leaves carriage returns in place for
// linesOf to deal with.
std::string readSource(const std::string& relative) {
    std::ifstream in(std::string(KAP_SOURCE_DIR) + "/" + relative, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // One trailing carriage return is dropped, so a file with CRLF line ends gives the same
        // lines as one with LF. The tests compare whole lines, such as ".TP", and would miss them
        // otherwise.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::string trimmed(std::string text) {
    // Spaces alone are trimmed, not tabs. Text without any other character gives npos twice, which
    // the test of `first` catches before the subtraction. For "  a b " the positions are 2 and 4,
    // so three characters are kept.
    const size_t first = text.find_first_not_of(' ');
    const size_t last = text.find_last_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

std::string unquoted(std::string text) {
    // A lone backtick is front and back at once; the size test lets it stand as it is.
    if (text.size() >= 2 && text.front() == '`' && text.back() == '`') {
        return text.substr(1, text.size() - 2);
    }
    return text;
}

// The default as the documentation writes it: none, blank, or the value.
std::string documented(const TConfig::TSetting& key) {
    if (key.value.empty()) return "none";
    if (key.value == " ") return "blank";
    return std::string(key.value);
}

using TKeys = std::map<std::string, const TConfig::TSetting*>;

TKeys tableKeys() {
    TKeys keys;
    // The map holds addresses of the settings themselves, so it can be used only while the
    // elements behind TConfig::settings() live. Two settings of one name would leave one entry,
    // the later.
    for (const TConfig::TSetting& key : TConfig::settings()) keys[std::string(key.name)] = &key;
    return keys;
}

TEST(Documentation, ReadmeTableOfKeysIsTheSettingsTable) {
    const std::vector<std::string> lines = linesOf(readSource("README.md"));
    const TKeys keys = tableKeys();
    std::set<std::string> seen;
    bool inTable = false;
    std::string section;
    for (const std::string& line : lines) {
        // The header has to match to the letter. If it is reworded, inTable stays false, nothing
        // is seen and the last loop reports the keys as missing.
        if (line == "| section | key | default | meaning |") {
            inTable = true;
            continue;
        }
        if (!inTable) continue;
        // The first empty line ends the table, so later tables of README are not read as keys.
        if (line.empty()) break;
        if (line.rfind("|---", 0) == 0) continue;
        // | `Paths` | `MaxDir` | `.` | meaning |
        std::vector<std::string> cells;
        std::string cell;
        // Starting at 1 skips the opening bar; each later bar closes a cell, so the row shown
        // above gives exactly four. A bar inside a cell would make a fifth and stop the test.
        for (size_t i = 1; i < line.size(); ++i) {
            if (line[i] == '|') {
                cells.push_back(trimmed(cell));
                cell.clear();
            } else {
                cell.push_back(line[i]);
            }
        }
        ASSERT_EQ(cells.size(), 4u) << line;
        // An empty section cell means the section of the row above, so the last name is carried
        // along. This has to come before the DriveMapping test, which then skips that section's
        // follow-up rows too.
        if (!cells[0].empty()) section = unquoted(cells[0]);
        if (section == "DriveMapping") continue;  // its keys are drive letters
        const std::string name = unquoted(cells[1]);
        SCOPED_TRACE(name);
        const auto found = keys.find(name);
        ASSERT_NE(found, keys.end()) << "README names a key KAP does not know";
        const TConfig::TSetting& key = *found->second;
        EXPECT_EQ(section, TConfig::sectionName(key.section));
        EXPECT_EQ(unquoted(cells[2]), documented(key));
        EXPECT_EQ(cells[3], key.doc);
        seen.insert(name);
    }
    // The loop above shows that README names no unknown key; this one shows the other direction,
    // that no key of the table is left out.
    for (const auto& [name, key] : keys)
        EXPECT_EQ(seen.count(name), 1u) << name << " not in README";
}

TEST(Documentation, ManualPageNamesEveryKeyWithItsDefault) {
    const std::vector<std::string> lines = linesOf(readSource("docs/kap.1"));
    const TKeys keys = tableKeys();
    const std::set<std::string> settingsSections = {"[Paths]", "[Style]", "[Global]", "[FILESBBS]"};
    // Each key's paragraph: from its .B or .BR line to the next .TP or section.
    std::map<std::string, std::string> paragraphs;
    bool inSettings = false;
    bool tagged = false;  // the line after .TP: the keys the paragraph is about
    std::vector<std::string> current;
    for (const std::string& line : lines) {
        // Either kind of heading ends the current paragraph. Both prefixes are four characters
        // long, so substr(4) leaves the bare title, such as "[Paths]", to look up.
        if (line.rfind(".SS ", 0) == 0 || line.rfind(".SH ", 0) == 0) {
            current.clear();
            inSettings = settingsSections.count(line.substr(4)) != 0;
            continue;
        }
        if (!inSettings) continue;
        if (line == ".TP") {
            current.clear();
            tagged = true;
            continue;
        }
        // The flag is copied and cleared at once, so just the line directly after .TP can be a
        // tag. A .B line further down counts as text of the paragraph.
        const bool tag = tagged;
        tagged = false;
        if (tag && (line.rfind(".B ", 0) == 0 || line.rfind(".BR ", 0) == 0)) {
            // ".BR AllHeader \", \" NewHeader": the names between the quoted separators.
            std::string rest = line.substr(line.find(' ') + 1);
            std::string name;
            bool quoted = false;
            // The added space closes the last name. In the example, the space after AllHeader ends
            // it, the quote turns `quoted` on, comma and space are passed over, the second quote
            // turns it off, and the added space ends NewHeader.
            for (const char c : rest + " ") {
                if (c == '"') quoted = !quoted;
                if (quoted || c == '"' || c == ' ' || c == ',') {
                    if (!name.empty()) {
                        EXPECT_EQ(keys.count(name), 1u) << name << " is no key KAP knows";
                        EXPECT_EQ(paragraphs.count(name), 0u) << name << " stands twice";
                        current.push_back(name);
                        // This creates an empty entry, so a key without any text still counts as
                        // named and a second tag for it is noticed.
                        paragraphs[name];
                    }
                    name.clear();
                } else {
                    name.push_back(c);
                }
            }
            continue;
        }
        // Keys sharing a tag share the text. The space put after each line joins the lines, and
        // lets defaultIs, which needs a space after the value, match at a line's end.
        for (const std::string& name : current) paragraphs[name] += line + " ";
    }
    // The value is matched as short as possible, so a closing quote or full stop stays out of it:
    // "default 7. " gives 7.
    const std::regex defaultIs("default \"?([^\" ]+?)\"?\\.? ");
    const std::regex theDefault("([^ (]+) \\(the default\\)");
    for (const auto& [name, key] : keys) {
        SCOPED_TRACE(name);
        const auto found = paragraphs.find(name);
        ASSERT_NE(found, paragraphs.end()) << "the manual page does not name it";
        const std::string& text = found->second;
        std::smatch match;
        // This wording is tested first, because defaultIs could take the word after "none by
        // default" for a value. A paragraph that states no default in one of these forms is not
        // compared.
        if (text.find("none by default") != std::string::npos) {
            EXPECT_TRUE(key->value.empty()) << text;
        } else if (std::regex_search(text, match, defaultIs) ||
                   std::regex_search(text, match, theDefault)) {
            EXPECT_EQ(match[1].str(), documented(*key)) << text;
        }
    }
}

TEST(Documentation, ExampleConfigurationSetsOrNamesEveryKey) {
    const std::vector<std::string> lines = linesOf(readSource("examples/KAP.CFG"));
    const TKeys keys = tableKeys();
    std::set<std::string> named;
    std::string section;
    // The optional semicolon and single space let a commented-out key count as shown: "; Sort =
    // YES" and "Sort = YES" both give Sort.
    const std::regex entry("^;? ?([A-Za-z][A-Za-z0-9]*) *=");
    for (const std::string& line : lines) {
        if (line.size() > 2 && line.front() == '[' && line.back() == ']') {
            section = line.substr(1, line.size() - 2);
            continue;
        }
        std::smatch match;
        if (!std::regex_search(line, match, entry)) continue;
        const bool settings = section == "Paths" || section == "Style" || section == "Global" ||
                              section == "FILESBBS";
        if (!settings) continue;
        const std::string name = match[1].str();
        const auto found = keys.find(name);
        // A line that is in force must name a known key, while a commented one may be prose. The
        // pattern needs at least a letter and an equals sign, so the line is not empty here.
        if (line.front() != ';') {
            ASSERT_NE(found, keys.end()) << "the example sets a key KAP does not know: " << line;
        }
        if (found == keys.end()) continue;  // a comment that happens to hold an '='
        EXPECT_EQ(section, TConfig::sectionName(found->second->section)) << line;
        named.insert(name);
    }
    for (const auto& [name, key] : keys) {
        EXPECT_EQ(named.count(name), 1u) << name << " is neither set nor shown in the example";
    }
}

}  // namespace

// The template values named by a sign: README's table and the manual page list each with the
// meaning the code gives it, and no other.
TEST(Documentation, SignValuesAreListedAsTheTemplatesKnowThem) {
    const std::string readme = readSource("README.md");
    const std::string manual = readSource("docs/kap.1");
    std::set<char> documented;
    // Exactly one character may stand between the backticks, so rows of other tables, such as one
    // starting with `Paths`, do not match.
    const std::regex row(R"(^\| `(.)` \| .*\|$)");
    for (const std::string& line : linesOf(readme)) {
        std::smatch match;
        if (std::regex_match(line, match, row)) documented.insert(match[1].str()[0]);
    }
    std::set<char> known;
    for (const TFormattedOutput::TSignKey& sign : TFormattedOutput::kSignKeys) {
        SCOPED_TRACE(std::string(1, sign.sign));
        known.insert(sign.sign);
        const std::string meaning(sign.meaning);
        EXPECT_NE(readme.find("| `" + std::string(1, sign.sign) + "` | " + meaning + " |"),
                  std::string::npos);
        EXPECT_NE(manual.find(".B " + std::string(1, sign.sign) + "\n" + meaning + "\n"),
                  std::string::npos);
    }
    // The loop finds each sign of the code in README; equal sets also rule out a README row for a
    // sign the code does not have.
    EXPECT_EQ(documented, known);
}
