// A template of the output as the configuration gives it: its lines in order, each with the
// letter of its group (H header, L list, O optional, T trailer; any other letter counts for
// nothing), and how its values are to be written. A plain value: the configuration parses it,
// and every output that renders it makes its own renderer from it (TFormattedOutput), so no
// output's values ever reach another's.
#pragma once

#include <string>
#include <vector>

struct TTemplate {
    struct TLine {
        char group = 'H';
        std::string text;
    };
    std::vector<TLine> lines;
    bool htmlEscaping = false;      // values are HTML-escaped as they are set
    bool utf8Output = false;        // bytes above 127 are written as UTF-8 (from code page 437)
    bool membersInDetails = false;  // an archive's members go inside <details> (built-in page)

    void add(char group, std::string text) { lines.push_back({group, std::move(text)}); }
    // True while no line was added: such a template writes nothing at all.
    bool empty() const { return lines.empty(); }
};
