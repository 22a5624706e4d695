/*
 * Streams the search data as a script of two arrays, and writes the page whose own script reads
 * them. The calls run writeHead, then for each area beginArea, its rows and endArea, then
 * writeTail once. Rows are either built on the spot by addEntry or built earlier by the static
 * appendRow and handed to addRows; both ways give the same bytes. The rows go to the stream at
 * once, while the areas gather in fAreas until the end, and a row is tied to its area by position
 * alone. The page's script reads the fields by position too, so their order here and there must
 * change together.
 */
#include "output/TSearchPage.h"

#include "output/TExportText.h"
#include "output/TFileWriter.h"
#include "platform/TText.h"

namespace {

// The search field, the table of results and the scripts. The script lower-cases every name
// and description once; a query is split into words, and a file matches when its name and
// description (and the names of its members, with archive contents on) hold every word; a
// member whose name holds a word that the file's own name and description lack is shown
// under the file, marked. At most 100 rows are shown; the address keeps the query
// (search.html#word), so that a search can be linked and survives going back.
constexpr std::string_view kFixedPart =
    "<form role=\"search\" onsubmit=\"return false\"><p><input id=\"q\" type=\"search\" "
    "placeholder=\"Name or description\" aria-label=\"Search the files\" autocomplete=\"off\" "
    "autofocus> <span id=\"n\" aria-live=\"polite\"></span></p></form>\r\n"
    "<noscript><p>The search needs JavaScript; the <a href=\"allfiles.html\">list of areas</a> "
    "does not.</p></noscript>\r\n"
    "<div class=\"t\"><table><thead><tr><th>File</th><th>Size</th><th>Date</th>"
    "<th>Description</th><th>Area</th></tr></thead><tbody id=\"r\"></tbody></table></div>\r\n"
    "<script src=\"search-data.js\"></script>\r\n"
    "<script>\r\n"
    "(function () {\r\n"
    "  var F = window.KAP_FILES || [], A = window.KAP_AREAS || [], LIMIT = 100;\r\n"
    "  var q = document.getElementById(\"q\"), n = document.getElementById(\"n\");\r\n"
    "  var r = document.getElementById(\"r\"), H = new Array(F.length);\r\n"
    "  for (var i = 0; i < F.length; i++) {\r\n"
    "    F[i][5] = F[i][5].join(\"\\n\");\r\n"
    "    H[i] = (F[i][1] + \" \" + F[i][5]).toLowerCase();\r\n"
    "  }\r\n"
    "  function cell(tr, text) {\r\n"
    "    var td = document.createElement(\"td\");\r\n"
    "    td.textContent = text;\r\n"
    "    tr.appendChild(td);\r\n"
    "    return td;\r\n"
    "  }\r\n"
    "  function link(td, text, href) {\r\n"
    "    var a = document.createElement(\"a\");\r\n"
    "    a.textContent = text;\r\n"
    "    a.href = href;\r\n"
    "    td.appendChild(a);\r\n"
    "  }\r\n"
    "  function missing(td) {\r\n"
    "    var m = document.createElement(\"span\");\r\n"
    "    m.className = \"missing\";\r\n"
    "    m.textContent = \"missing\";\r\n"
    "    td.appendChild(m);\r\n"
    "  }\r\n"
    "  function member(f, words) {\r\n"
    "    var own = (f[1] + \" \" + f[5]).toLowerCase(), list = f[6] || [];\r\n"
    "    for (var j = 0; j < list.length; j++) {\r\n"
    "      var n = list[j].toLowerCase();\r\n"
    "      for (var k = 0; k < words.length; k++) {\r\n"
    "        if (own.indexOf(words[k]) < 0 && n.indexOf(words[k]) >= 0) return list[j];\r\n"
    "      }\r\n"
    "    }\r\n"
    "    return \"\";\r\n"
    "  }\r\n"
    "  function row(f, m) {\r\n"
    "    var area = A[f[0]] || [\"\", \"\", \"\"], tr = document.createElement(\"tr\");\r\n"
    "    var name = cell(tr, f[2] ? \"\" : f[1] + \" \");\r\n"
    "    if (f[2]) link(name, f[1], area[2] + f[2]);\r\n"
    "    else missing(name);\r\n"
    "    if (m) {\r\n"
    "      var d = document.createElement(\"div\"), k = document.createElement(\"mark\");\r\n"
    "      d.className = \"member\";\r\n"
    "      d.textContent = \"in it: \";\r\n"
    "      k.textContent = m;\r\n"
    "      d.appendChild(k);\r\n"
    "      name.appendChild(d);\r\n"
    "    }\r\n"
    "    cell(tr, f[3]);\r\n"
    "    cell(tr, f[4]);\r\n"
    "    cell(tr, f[5]);\r\n"
    "    if (area[1]) link(cell(tr, \"\"), area[0], area[1]); else cell(tr, area[0]);\r\n"
    "    return tr;\r\n"
    "  }\r\n"
    "  function show() {\r\n"
    "    var start = performance.now(), rows = document.createDocumentFragment(), count = 0;\r\n"
    "    var words = q.value.toLowerCase().split(/\\s+/).filter(Boolean);\r\n"
    "    if (words.length) {\r\n"
    "      for (var i = 0; i < H.length; i++) {\r\n"
    "        var h = H[i], k = 0;\r\n"
    "        while (k < words.length && h.indexOf(words[k]) >= 0) k++;\r\n"
    "        if (k === words.length && ++count <= LIMIT) rows.appendChild(row(F[i], member(F[i], "
    "words)));\r\n"
    "      }\r\n"
    "    }\r\n"
    "    r.replaceChildren(rows);\r\n"
    "    n.textContent = !words.length ? F.length + \" files\" :\r\n"
    "      count + (count === 1 ? \" file\" : \" files\") +\r\n"
    "      (count > LIMIT ? \", the first \" + LIMIT + \" shown\" : \"\");\r\n"
    "    try {\r\n"
    "      history.replaceState(null, \"\", words.length ? \"#\" + encodeURIComponent(q.value) "
    ":\r\n"
    "        location.pathname + location.search);\r\n"
    "    } catch (e) {}\r\n"
    "    window.kapSearchMs = performance.now() - start;\r\n"
    "  }\r\n"
    "  function fromAddress() {\r\n"
    "    try { q.value = decodeURIComponent(location.hash.slice(1)); } catch (e) {}\r\n"
    "    show();\r\n"
    "  }\r\n"
    "  q.addEventListener(\"input\", show);\r\n"
    "  window.addEventListener(\"hashchange\", fromAddress);\r\n"
    "  fromAddress();\r\n"
    "})();\r\n"
    "</script>\r\n";

}  // namespace

TSearchData::TSearchData(std::ostream& out, bool inKBytes) : fOut(&out), fInKBytes(inKBytes) {}

// Must come before any area: the byte order mark counts only as the very first bytes of the
// script, and the rows need the array opened here.
void TSearchData::writeHead() {
    std::string head = "\xEF\xBB\xBFvar KAP_FILES = [";
    head += kEol;
    fOut->write(head.data(), static_cast<std::streamsize>(head.size()));
}

// The index is the number of areas finished so far, which is the place endArea will give this one:
// with 12 areas kept, its rows open with "[12,". After restoreAreas has dropped an area, the next
// one takes over the freed index, so the rows of the dropped area must be gone from the stream by
// then.
void TSearchData::beginArea() {
    fIndex.assign(1, '[');
    TExportText::appendNumber(fIndex, static_cast<uint64_t>(fAreas.size()));
    fIndex.push_back(',');
}

// Static and free of the area's index, so that rows can be made before it is known which earlier
// areas are kept. The caller puts "[12," or the like in front; the row closes that bracket itself.
bool TSearchData::appendRow(std::string& out, const TFileEntry& entry, const TExportEntry& texts,
                            const TArchiveContents* archive, bool inKBytes) {
    // Leaves `out` untouched, so a caller that collects rows must record no end for this entry.
    if (texts.name.empty()) return false;
    // The name is added as it stands, with no quotes or escapes put on here, so it has to arrive
    // as a finished string literal. The description below likewise arrives as finished list items
    // and gets only its brackets.
    out += texts.name;
    out += ",\"";
    if (entry.available()) {
        out += texts.component;  // percent-encoding leaves nothing a string must escape
        out += "\",\"";
        TExportText::appendNumber(out, TFileWriter::shownSize(entry.size(), inKBytes));
        if (inKBytes) out.push_back('K');
        out += "\",\"";
        TExportText::appendDate(out, entry.year(), entry.month(), entry.day());
        out += "\",[";
    } else {
        // Closes the link component as an empty string and adds an empty size and date, so the row
        // reads "GAME.ZIP","","","",[ and the later fields keep their places. The page's script
        // takes the empty third field as the sign to show "missing" instead of a link.
        out += "\",\"\",\"\",[";
    }
    out += texts.description;
    out += ']';
    // The seventh field exists only for a file with archive contents; the script reads a row
    // without it as having no members. An archive with no members gives an empty list.
    if (archive != nullptr) {
        out += ",[";
        for (size_t i = 0; i < archive->members.size(); ++i) {
            if (i > 0) out.push_back(',');
            TExportText::appendJsonUtf8(out, archive->members[i].name);
        }
        out += ']';
    }
    // The comma after the last row does no harm: a trailing comma in a JavaScript array adds no
    // element, so the file count stays right.
    out += "],";
    out += kEol;
    return true;
}

void TSearchData::addEntry(const TFileEntry& entry, const TExportEntry& texts,
                           const TArchiveContents* archive) {
    std::string& out = fLine;
    out.assign(fIndex);
    // A comment line leaves only the opening in fLine; nothing has been written yet, and the next
    // call overwrites it.
    if (!appendRow(out, entry, texts, archive, fInKBytes)) return;
    fOut->write(out.data(), static_cast<std::streamsize>(out.size()));
}

// `ends` holds offsets just past each row, in rising order and within `rows`. With ends 40 and 95,
// the first row is bytes 0 to 39 and the second the 55 bytes from 40 on, each preceded by fIndex.
// With no ends nothing is written.
void TSearchData::addRows(std::string_view rows, const std::vector<size_t>& ends) {
    size_t start = 0;
    for (const size_t end : ends) {
        fOut->write(fIndex.data(), static_cast<std::streamsize>(fIndex.size()));
        fOut->write(rows.data() + start, static_cast<std::streamsize>(end - start));
        start = end;
    }
}

void TSearchData::endArea(const TArea& area, std::string_view page, std::string_view linkBase) {
    // Takes the place that beginArea counted on, even when the area had no rows. The name, page
    // and link are copied, as they are needed again only in writeTail.
    fAreas.push_back(TAreaRow{area.fName, std::string(page), std::string(linkBase)});
}

// Closes the array of files before opening that of the areas, which can be written only now that
// no area can be dropped any more. Unlike the row fields, these strings are plain text and are
// turned into literals here.
void TSearchData::writeTail() {
    std::string tail = "];";
    tail += kEol;
    tail += "var KAP_AREAS = [";
    tail += kEol;
    for (const TAreaRow& row : fAreas) {
        tail.push_back('[');
        TExportText::appendJson(tail, row.name);
        tail.push_back(',');
        TExportText::appendJson(tail, row.page);
        tail.push_back(',');
        TExportText::appendJson(tail, row.linkBase);
        tail += "],";
        tail += kEol;
    }
    tail += "];";
    tail += kEol;
    fOut->write(tail.data(), static_cast<std::streamsize>(tail.size()));
}

// The variant without member search; writePage changes a copy of its own, never this text.
std::string_view TSearchData::fixedPart() { return kFixedPart; }

void TSearchData::writePage(std::ostream& out, TFormattedOutput& format, bool members) {
    format.writeTop(out);
    if (members) {
        // The text searched takes in the member names, the seventh field of a file.
        std::string fixed(kFixedPart);
        // Has to match the script's line in kFixedPart character for character. If that line is
        // edited there alone, nothing is found, the page goes out as it is and members are not
        // searched.
        const std::string_view plain = "H[i] = (F[i][1] + \" \" + F[i][5]).toLowerCase();";
        const size_t at = fixed.find(plain);
        if (at != std::string::npos) {
            // The fallback to an empty list is needed because rows without archive contents have
            // no seventh field, and calling join on a missing one would stop the script.
            fixed.replace(at, plain.size(),
                          "H[i] = (F[i][1] + \" \" + F[i][5] + \" \" + (F[i][6] || []).join(\" \"))"
                          ".toLowerCase();");
        }
        out.write(fixed.data(), static_cast<std::streamsize>(fixed.size()));
    } else {
        out.write(kFixedPart.data(), static_cast<std::streamsize>(kFixedPart.size()));
    }
    format.writeTail(out);
}
