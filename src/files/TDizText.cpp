/*
 * Shapes a raw description into a limited number of lines of limited width, then lays those lines
 * out, either as one text or as the entry of a catalogue. Shaping cleans each line before it is
 * wrapped, so the width counts only bytes that are kept.
 */
#include "files/TDizText.h"

namespace {

bool isControl(unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7F; }

void dropTrailingBlanks(std::string& line) {
    const size_t end = line.find_last_not_of(" \t");
    line.resize(end == std::string::npos ? 0 : end + 1);
}

// Appends `line` to `out` in pieces of at most kWidth bytes, each ended at a blank.
void wrap(std::string_view line, std::vector<std::string>* out) {
    while (line.size() > TDizText::kWidth) {
        // The search includes position kWidth itself: a blank there lets a piece use the full
        // width.
        size_t cut = line.find_last_of(" \t", TDizText::kWidth);
        size_t next = cut;
        // A blank at 0 counts as no break, as cutting there would give an empty piece.
        if (cut == std::string_view::npos || cut == 0) {
            cut = TDizText::kWidth;  // one word longer than a line
            next = cut;
        }
        std::string piece(line.substr(0, cut));
        dropTrailingBlanks(piece);
        out->push_back(std::move(piece));
        line.remove_prefix(next);
        const size_t text = line.find_first_not_of(" \t");
        line.remove_prefix(text == std::string_view::npos ? line.size() : text);
    }
    out->emplace_back(line);
}

}  // namespace

std::vector<std::string> TDizText::shape(std::string_view raw) {
    const size_t eof = raw.find('\x1A');
    if (eof != std::string_view::npos) raw = raw.substr(0, eof);
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= raw.size() && lines.size() < kLines) {
        size_t end = raw.find('\n', start);
        if (end == std::string_view::npos) end = raw.size();
        std::string line;
        for (const char c : raw.substr(start, end - start)) {
            // This also drops the CR of a CR LF line end.
            if (!isControl(static_cast<unsigned char>(c))) line.push_back(c);
        }
        dropTrailingBlanks(line);
        if (!line.empty() || !lines.empty()) wrap(line, &lines);  // empty lines at the start go
        start = end + 1;
    }
    // One long line can wrap past kLines in a single step. The cut comes before the empty lines at
    // the end are dropped, since it can leave one last.
    if (lines.size() > kLines) lines.resize(kLines);
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

std::string TDizText::joined(const std::vector<std::string>& lines) {
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) text.push_back('\n');
        text.append(lines[i]);
    }
    return text;
}

std::vector<std::string> TDizText::catalogueLines(std::string_view name,
                                                  const std::vector<std::string>& lines,
                                                  char tagChar, size_t indent) {
    std::vector<std::string> out;
    std::string first(name);
    if (!lines.empty()) first.append("  ").append(lines.front());
    out.push_back(std::move(first));
    for (size_t i = 1; i < lines.size(); ++i) {
        std::string line;
        if (tagChar != ' ') line.push_back(tagChar);
        // The tag counts towards the indent: with '|' and 4, a further line starts with '|' and
        // three blanks. The test keeps the subtraction from wrapping when the indent is 0.
        if (line.size() < indent) line.append(indent - line.size(), ' ');
        line.append(lines[i]);
        out.push_back(std::move(line));
    }
    return out;
}
