// The built-in templates as an output renders them: the text boxes keep their borders in line
// for names and descriptions of the lengths real boards have, and HTML templates escape what
// they are given.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "config/TConfig.h"
#include "output/TFormattedOutput.h"
#include "platform/THostFs.h"

namespace {

// The lines of a rendered text, without their line ends.
std::vector<std::string> renderedLines(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t start = 0; start < text.size();) {
        const size_t end = text.find("\r\n", start);
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// The area box keeps its right border in place for names and descriptions of up to 65
// characters; a longer value pushes it out rather than being cut.
TEST(BuiltInTemplates, BuiltInAreaBoxFitsLongNames) {
    const struct {
        size_t name;
        size_t desc;
    } cases[] = {{1, 0}, {6, 11}, {20, 40}, {65, 65}, {66, 10}, {10, 66}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.name) + "/" + std::to_string(c.desc));
        THostFs host;
        TConfig config = TConfig::fromText(host, "");
        TFormattedOutput t(config.getTextFileAreaFormat());
        t.setParam(TFormattedOutput::SECTION_NAME, std::string(c.name, 'N'));
        t.setParam(TFormattedOutput::SECTION_DESC, std::string(c.desc, 'd'));
        std::ostringstream top;
        t.writeTop(top);
        const std::vector<std::string> lines = renderedLines(top.str());
        ASSERT_EQ(lines.size(), 4u);
        EXPECT_EQ(lines[0], "\xC9" + std::string(74, '\xCD') + "\xBB");
        EXPECT_EQ(lines[3], "\xC8" + std::string(74, '\xCD') + "\xBC");
        EXPECT_EQ(lines[1].size() == 76, c.name <= 65);
        EXPECT_EQ(lines[2].size() == 76, c.desc <= 65);
        EXPECT_EQ(lines[1].rfind("\xBA Area : " + std::string(c.name, 'N'), 0), 0u);
        EXPECT_EQ(lines[2].rfind("\xBA        " + std::string(c.desc, 'd'), 0), 0u);
    }
    // The file line stays as it was.
    THostFs host;
    TConfig config = TConfig::fromText(host, "");
    TFormattedOutput t(config.getTextFileAreaFormat());
    t.setParam(TFormattedOutput::ENTRY_NAME, "PKZ204G.EXE");
    t.setParam(TFormattedOutput::ENTRY_SIZE, "202K");
    t.setParam(TFormattedOutput::ENTRY_DATE, " 5.03.99");
    t.setParam(TFormattedOutput::ENTRY_NEWMARKER, "*");
    t.setParam(TFormattedOutput::ENTRY_DESC, "Zip tool");
    std::ostringstream line;
    t.writeLine(line, false);
    EXPECT_EQ(line.str(), "PKZ204G.EXE           202K   5.03.99* Zip tool\r\n");
}

// The summary table keeps its borders in place for names of up to 20 characters and
// descriptions of up to 32: every line of its box is 79 characters.
TEST(BuiltInTemplates, BuiltInSummaryFitsLongNames) {
    const struct {
        size_t name;
        size_t desc;
        bool inLine;
    } cases[] = {{4, 9, true}, {20, 32, true}, {21, 10, false}, {10, 33, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.name) + "/" + std::to_string(c.desc));
        THostFs host;
        TConfig config = TConfig::fromText(host, "");
        TFormattedOutput t(config.getSummaryDef());
        t.setParam(TFormattedOutput::ENTRY_NAME, std::string(c.name, 'N'));
        t.setParam(TFormattedOutput::ENTRY_DESC, std::string(c.desc, 'd'));
        t.setParam(TFormattedOutput::ENTRY_COUNT, 12, false);
        t.setParam(TFormattedOutput::ENTRY_SIZE, 1234, true);
        t.setParam(TFormattedOutput::SECTION_COUNT, 99, false);
        t.setParam(TFormattedOutput::SECTION_SIZE, 5678, true);
        std::ostringstream table;
        t.writeTop(table);
        t.writeLine(table, false);
        t.writeTail(table);
        const std::vector<std::string> lines = renderedLines(table.str());
        ASSERT_EQ(lines.size(), 13u);
        // The banner, its empty line, then the box.
        for (size_t i = 4; i < lines.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(lines[i].size() == 79, i != 9 || c.inLine) << lines[i];
        }
        EXPECT_EQ(lines[7],
                  "\xB3 Area                \xB3 Description                      "
                  "\xB3 Files \xB3 used Space \xB3");
        EXPECT_EQ(lines[11],
                  "\xB3 Summary" + std::string(48, ' ') + "\xB3    99 \xB3     5678K  \xB3");
        if (c.inLine) {
            EXPECT_EQ(lines[9], "\xB3" + std::string(c.name, 'N') + std::string(21 - c.name, ' ') +
                                    "\xB3 " + std::string(c.desc, 'd') +
                                    std::string(33 - c.desc, ' ') +
                                    "\xB3    12 \xB3     1234K  \xB3");
        }
    }
}

// The built-in pages: HTML5 in UTF-8 for every screen, breadcrumbs on top, download links
// through the file link, no script and nothing from outside.

TEST(BuiltInTemplates, HtmlTemplatesEscapeWhatTheyAreGiven) {
    THostFs host;
    const TConfig config = TConfig::fromText(host, "[HtmlFileArea]\nL = <td>%D%</td>\n");
    TFormattedOutput page(config.getHtmlFileAreaFormat());
    page.setParam(TFormattedOutput::ENTRY_DESC, "<script>\xE1");
    std::ostringstream s;
    page.writeLine(s, false);
    EXPECT_EQ(s.str(), "<td>&lt;script&gt;\xE1</td>\r\n");
}

}  // namespace
