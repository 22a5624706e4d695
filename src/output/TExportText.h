// Board text for the outputs other programs read: the Atom feed (XML 1.0), the JSON listing
// and the data of the search page (JSON strings in a script). Board text is code page 437;
// these outputs are UTF-8.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

class TFileEntry;

// The texts of one catalogue entry as the JSON listing and the search data both write them,
// made once for both: JSON strings, quotes included, and the name on disk as a link's last
// component.
struct TExportEntry {
    std::string name;         // a file's catalogue name; empty for a comment line
    std::string diskName;     // a found file's name on disk; empty for others
    std::string description;  // a file's description lines, joined by ','; a comment's line
    std::string component;    // a file's name on disk, percent-encoded

    void set(const TFileEntry& entry);
};

class TExportText {
  public:
    // Appends `text` as XML character data or an attribute value: bytes above 127 as the UTF-8
    // form of their code page 437 characters, & < > " ' as entities, the control bytes XML 1.0
    // forbids (0x01 to 0x1F but tab, line feed and carriage return) as their code page 437
    // glyphs (☺ ☻ ♥ ...), and 0x00 left out.
    static void appendXml(std::string& out, std::string_view text);
    // Appends `text` as a JSON string, quotes included: bytes above 127 as UTF-8 from code page
    // 437, " and \ escaped, control bytes as \u00XX.
    static void appendJson(std::string& out, std::string_view text);
    // The same for text that is UTF-8 already (an archive's member names): its bytes kept.
    static void appendJsonUtf8(std::string& out, std::string_view text);
    // Appends the UTC date and time of `t` in the form of RFC 3339 ("2000-03-05T14:07:00Z");
    // false, appending nothing, for a time outside the years 0001 to 9999.
    static bool appendUtcTime(std::string& out, time_t t);
    // Appends the decimal digits of `value`.
    static void appendNumber(std::string& out, uint64_t value);
    static void appendNumber(std::string& out, int64_t value);
    // Appends a date as "2000-03-05"; false, appending nothing, for one outside the years 0001
    // to 9999 or not a day of the calendar's ranges.
    static bool appendDate(std::string& out, int year, int month, int day);
    static bool utcTime(time_t t, std::string* text) {
        text->clear();
        return appendUtcTime(*text, t);
    }
    // A link resolved against the absolute address `base` (RFC 3986): a link with a scheme
    // stays, one beginning with '/' takes the base's scheme and host, any other is read from
    // the base's folder, "../" going up. An empty base gives the link as it is.
    static std::string absoluteLink(std::string_view base, std::string_view link);
    // A relative link of a page in the HTML folder, made to work from another folder: `toHtml`
    // is the path from there to the HTML folder ("../html/"), put in front, and a folder
    // followed by ".." taken away ("html/../files/" is "files/"). A link with a scheme or
    // beginning with '/' stays.
    static std::string rebaseLink(std::string_view toHtml, std::string_view link);
};

// How an export (the feed, the JSON listing) links an area's folder: the pages' link to it,
// read against the site's address when SiteUrl is set, else made to lead from the export's
// own folder.
struct TExportLinks {
    std::string siteUrl;
    std::string toHtml;  // without SiteUrl: the path from the export's folder to the HTML folder
    std::string operator()(std::string_view folderLink) const {
        return siteUrl.empty() ? TExportText::rebaseLink(toHtml, folderLink)
                               : TExportText::absoluteLink(siteUrl, folderLink);
    }
};
