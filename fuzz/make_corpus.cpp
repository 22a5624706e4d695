// make_corpus: writes the seed corpora of the fuzz targets from the board builders.
//
//   make_corpus OUTDIR        (make fuzz-corpus writes fuzz/corpus/)
//
// Each target gets a handful of small, well-formed inputs and a few damaged ones, so that the
// fuzzer starts from the shapes real boards have. The configuration seeds include the example
// KAP.CFG of the repository.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "TAccessBuilder.h"
#include "TAreaDbBuilder.h"
#include "TFuzzInput.h"
#include "TTempDir.h"

namespace {

// Set by main before the first seed is written; seed builds every path from it.
std::string gOut;
// Cleared by a failure and never set again, so one missing seed shows in the exit status even when
// the later ones succeed.
bool gOk = true;

// Writes one input as OUTDIR/target/name, creating the folder first. A failure is reported and
// remembered in gOk but does not stop the run, so one call shows all the seeds that could not be
// written.
void seed(const std::string& target, const std::string& name, const std::string& bytes) {
    const std::string dir = gOut + "/" + target;
    makeDirs(dir);
    // Binary mode keeps the bytes as given: the seeds mix \r\n with bare \n and hold NUL and 0x1A
    // bytes, which a text mode could change.
    std::FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
    // An empty seed passes this test, since zero bytes written equals its size.
    if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
        std::cerr << "make_corpus: cannot write " << dir << "/" << name << '\n';
        gOk = false;
    }
    // The file may have failed to open, and fclose must not be given a null pointer.
    if (f != nullptr) std::fclose(f);
}

void accessSeeds() {
    const std::string target = "fuzz_access_dat";
    seed(target, "stock-classes",
         buildAccessDat({{0, "Transient", "Transient", "Twit"},
                         {10, "Demoted", "Demoted", "Disgrace"},
                         {30, "Normal", "", ""},
                         {40, "Worthy", "", ""},
                         {100, "Sysop", "", ""},
                         {65535, "Hidden", "", ""}}));
    seed(target, "short-records", buildAccessDat({{5, "Five", "", ""}, {6, "Six", "", ""}}, 10));
    // Levels 20 and 30 both hold "Normal", and level 30 holds it in a second spelling. The target
    // demands that the text made for a level leads back to that same level, which is hardest where
    // names are shared.
    seed(target, "shared-names",
         buildAccessDat({{20, "Limited", "Limited", "Normal"}, {30, "Normal", "normal", ""}}, 12));
    std::string cut = buildAccessDat({{30, "Normal", "", ""}, {40, "Worthy", "", ""}}, 16);
    // Stores 0xFFF0, or 65520, over the two bytes at offset 10, far more than this small table
    // holds.
    putLe16(cut, 10, 0xFFF0);  // a heap longer than the file
    seed(target, "heap-past-the-end", cut);
    // The explicit length is needed because the literal starts with a NUL. In its 14 bytes, Normal
    // begins at 1 and Worthy at 8, while the offsets 40 and 200 lie past the end. Worthy fills the
    // last bytes, so no NUL closes it.
    seed(target, "raw-offsets",
         buildAccessDatRaw({{30, 1, 40, 200}, {40, 8, 8, 0}}, std::string("\0Normal\0Worthy", 14),
                           10));
}

void areaDatSeeds() {
    const std::string target = "fuzz_area_dat";
    seed(target, "two-areas",
         buildAreaDat({areaDatArea("UTIL", "C:\\FILES\\UTIL\\", "Utilities", 2),
                       areaDatArea("SYSOP", "files\\sysop\\", "Sysop", 10, "C:\\MAX\\SYS.BBS")}));
    TAreaDatRecord division = areaDatArea("COMM", "/", "Communications");
    division.recordLength = 1248;
    seed(target, "compat-writer-division",
         buildAreaDat({division, areaDatArea("COMM.FIDO", "files\\fido\\", "Nodelists", 65535)}));
    // A second area follows the zero length, so that there is something behind the point where the
    // walk ends.
    TAreaDatRecord stop = areaDatArea("STOP", "files\\stop\\");
    stop.lenField = 0;
    seed(target, "zero-length-ends-the-walk", buildAreaDat({stop, areaDatArea("X", "x\\")}));
    // The cut record stands alone, so no other record follows the cut.
    TAreaDatRecord shortRecord = areaDatArea("CUT", "files\\cut\\", "Cut short");
    shortRecord.recordLength = 420;
    seed(target, "record-cut-short", buildAreaDat({shortRecord}));
    TAreaDatRecord noNul = areaDatArea("NONUL", "files\\nonul\\");
    // Fills from the description up to two bytes before the end of the record with a letter, so
    // that no NUL ends the text in that stretch.
    noNul.patches.push_back({kAreaDatInfo, std::string(kAreaDatSize - kAreaDatInfo - 2, 'D')});
    seed(target, "text-without-nul", buildAreaDat({noNul}));
}

void fareaDatSeeds() {
    const std::string target = "fuzz_farea_dat";
    seed(target, "divisions-and-areas",
         buildFAreaDat({fareaDivision("UTIL", "Utilities"),
                        fareaArea("UTIL.DOS", "files\\dos\\", "DOS utilities", "Normal"),
                        fareaArea("UTIL.WIN", "files\\win\\", "Windows", "Normal/1C", "W.BBS"),
                        fareaDivisionEnd(), fareaArea("SYSOP", "files\\sysop\\", "", "Sysop")}));
    // The hidden area claims two overrides, and the file is built with size 12 for them, one of
    // the two sizes (8 or 12) the target accepts from the reader.
    TFAreaRecord hidden = fareaArea("PRIVATE", "files\\private\\", "Private", "Normal");
    hidden.attribs = kFAreaHidden;
    hidden.numOver = 2;
    seed(target, "unix-overrides-hidden",
         buildFAreaDat({hidden, fareaArea("A", "a\\", "", "", ""), fareaArea("B", "b\\")}, 12));
    // The area with the false heap size comes last, after a sound one, so the walk has an entry to
    // deliver before it meets 0x4000 (16384) bytes that are not there.
    TFAreaRecord lying = fareaArea("LIAR", "files\\liar\\", "Lies");
    lying.cbHeapField = 0x4000;
    seed(target, "heap-past-the-end", buildFAreaDat({fareaArea("OK", "ok\\"), lying}));
    TFAreaRecord longFixed = fareaArea("WIDE", "files\\wide\\", "A longer fixed part");
    longFixed.fixedLen = 80;
    seed(target, "longer-fixed-part", buildFAreaDat({longFixed}));
    TFAreaRecord raw = fareaArea("RAW", "raw\\");
    raw.rawHeap = std::string("\0RAW\0raw\\", 9);
    raw.patches = {{10, 1}, {12, 5}, {8, 40}};
    seed(target, "offset-outside-the-heap", buildFAreaDat({raw}));
}

void configSeeds() {
    const std::string target = "fuzz_config";
    // KAP_SOURCE_DIR must be a string literal, since it is joined to the path at compile time. An
    // unreadable and an empty example look the same here, and both count as failure.
    const std::string example = readWholeFile(KAP_SOURCE_DIR "/examples/KAP.CFG");
    if (example.empty()) {
        std::cerr << "make_corpus: cannot read examples/KAP.CFG\n";
        gOk = false;
    }
    seed(target, "example-kap-cfg", example);
    seed(target, "paths-and-drives",
         "[Paths]\r\nMaxDir = C:\\MAX\r\nAllFiles = ALL.TXT\r\nHtmlFilesDir = /srv/html\r\n"
         "[DriveMapping]\r\nC: = .\r\nd = /nowhere\r\n[Global]\r\nPrivilege = worthy\r\n"
         "RecentNew = 30\r\nSort = yes\r\nFileSort = Date, Asc\r\n");
    seed(target, "areas-and-definitions",
         "[Paths]\nMaxDir = max2\n[Areas]\nUTIL* = File, Descending\n-UTIL.WIN\nA?C\n"
         "[AreaDefinition]\nCD.LOCAL = cd\\local\\, , Normal, Local CD-ROM, with commas\n"
         "CD = , , , CD-ROM collections\nUTIL.DOS = files\\arc, , Sysop/1, overruled\n"
         "[HtmlDirMapping]\nFILES\\ = http://example.org/files/\n = file:///\n");
    // MaxDir names the target's scratch board: without its areas, the list and page templates
    // would have no entries to render.
    seed(target, "templates",
         "[Paths]\nMaxDir = max\n[Style]\nWordBreak = 20\nPurgeSize = YES\nInKbytes = NO\n"
         "MarkNew = '!'\nHtmlUtf8 = YES\n[FILESBBS]\nMultilineTag = |\nMultilineIndent = 0\n"
         "[TextFileArea]\nH = '%l% %nnnnnnnnnn% %S% %U%'\nL = '%bbbbbbbbbbbb% %EEEEEEE% %G% "
         "%2%%D%'\n"
         "O = '%D%'\nT = '%QQQ% %OOOOO% %%'\n[Summary]\nL = '%b% %d% %J% %F%'\nT = '%'\n"
         "[HtmlFileArea]\nH = '<h1>%L%</h1>%N%'\nL = '<a href=\"%5%%B%\">%B%</a>%3% %D%'\n"
         "[HtmlArea]\nL = '<a href=\"%5%\">%B%</a> %D% %J%'\nO = '%B%'\n");
    // The first NUL ends the configuration text and each later one ends an argument, so the target
    // sees five: /B60, /Mmax2, /Ssysop, /NS and /D3. The leading std::string matters, because
    // adding a char to a bare literal would move the pointer instead of appending.
    seed(target, "with-arguments",
         std::string("[Paths]\nMaxDir = max\n") + kArgumentSeparator + "/B60" + kArgumentSeparator +
             "/Mmax2" + kArgumentSeparator + "/Ssysop" + kArgumentSeparator + "/NS" +
             kArgumentSeparator + "/D3" + kArgumentSeparator);
    seed(
        target, "long-line-and-eof",
        "[Global]\nBbsName = " + std::string(140, 'B') + "\n[Paths]\nMaxDir = max\x1aMaxDir = x\n");
}

// The settings go last, since the target cuts them off the end of the input. The names are mostly
// those of files the target lays out in its area folder, so that entries are found on disk.
void filesBbsSeeds() {
    const std::string target = "fuzz_files_bbs";
    // The defaults: the run is 65220 seconds after the date of new.zip, well within the 7 days in
    // which a file is new.
    TCatalogueOptions plain;
    seed(target, "catalogue",
         "; DOS utilities\r\n"
         "PKZ204G.EXE  PKZIP 2.04g archiver\r\n"
         "LIST95.ZIP   List 9.5 file viewer, shows text files of any size in a window\r\n"
         "                               and hex mode\r\n"
         "NEW.ZIP      /b Uploaded yesterday\r\n"
         "GONE.ZIP     Deleted from disk\r\n" +
             catalogueOptionBytes(plain));
    // Sorts by date, ascending, with sizes still in kilobytes: the first settings byte is 4 + 8 +
    // 16 = 28. The target dates old.zip to 1938, so the sort meets a negative time.
    TCatalogueOptions tagged;
    tagged.tagChar = '|';
    tagged.indent = 1;
    tagged.sortKey = 2;
    tagged.ascending = true;
    tagged.wordBreak = 20;
    seed(target, "tagged-continuations-by-date",
         "old.zip\tFrom before 1970\n| and more\n|\n"
         "empty.zip 0 bytes\nnew.zip 2049 New one, the size goes\n" +
             catalogueOptionBytes(tagged));
    // The first settings byte is 1 + 2 = 3: purge sizes and sort by file, descending, in bytes.
    // The sizes in the text equal those of the files on disk, and the NUL marker reaches the
    // writers as a string of one character.
    TCatalogueOptions purge;
    purge.purgeSize = true;
    purge.sortKey = 1;
    purge.skipLines = 1;
    purge.inKBytes = false;
    purge.marker = '\0';
    seed(target, "purge-sizes-by-name",
         "skipped header line\n"
         "LIST95.ZIP 98304 List\nPKZ204G.EXE 202574K kilobytes\nfile_id.diz 12345\n" +
             catalogueOptionBytes(purge));
    // The largest values that survive the masks of splitCatalogueInput. The target turns indent
    // 0xFFFF into 2^31 - 1, and recentDays times 86400 needs a 64-bit time_t.
    TCatalogueOptions extreme;
    extreme.runTime = 0x7FFFFFFFFFFFFFFF;
    extreme.recentDays = 0x7FFFFFFF;
    extreme.indent = 0xFFFF;
    extreme.wordBreak = 0;
    // The target puts secret.txt beside the area folder, not in it, so the first three names try
    // to reach it by parent folders and by a drive. The last line carries markup into the HTML
    // page.
    seed(target, "hostile-names-extreme-times",
         "X\\..\\..\\secret.txt escape\nX/../secret.txt\nC:secret.txt drive\ndocs.dir a folder\n"
         "<script>alert(1)</script>.zip <b>bold</b> & \"quoted\" 'text'\n" +
             catalogueOptionBytes(extreme));
    seed(target, "control-z", std::string("A.ZIP one\r\nB.ZIP two\x1a C.ZIP after the end\n"));
}

// Each line is a command of the target's script: nEK198 sets key E to 198 kilobytes, and the byte
// 0x01 in a value becomes a line feed.
void templateSeeds() {
    const std::string target = "fuzz_template";
    seed(target, "text-file-area",
         "iH+-------------------+\n"
         "iH| %llllllllll% %nnnnnnnnnn% |\n"
         "iL%bbbbbbbbbbb% %EEEEEEE% %GGGGGGG%%2% %D%\n"
         "iO%D%\n"
         "iT%\n"
         "sKUTIL.DOS\nsMDOS utilities\nwH\n"
         "sAPKZ204G.EXE\nnEK198\nsG01.02.93\ns2*\nsCPKZIP archiver\x01second line\nwL\n"
         "cA\ncE\nsC; a comment\nwO\nnQ12\nnOK1024\nwT\n");
    // e1 comes first because the target checks a value for markup only if escaping is on when s
    // sets it. The r command sets its value raw and is not checked.
    seed(target, "html-escaped-utf8",
         "e1\nu1\niH<h1>%L% - %X%</h1><p>%N%</p>\niL<a href=\"%5%%B%\">%B%</a>%3% %F% %H% %D%\n"
         "iT<p>%1% - %Z%</p>\nsLGAMES & <fun>\nsN\x82t\xE9 \"quoted\" 'single'\nwH\n"
         "s5files/games/\nsBDOOM.ZIP\nsD<script>x</script>\nwL\nr1<b>raw</b>\nwT\n");
    // The same row is written before and after K is set: first with no value, then with 21
    // characters for a placeholder of four letters.
    seed(target, "placeholder-edges",
         "iH% leading blanks %% 100%\niH%\niH%%%%\niL%a%%B%%c%%D%%z%%9%%$%%x\niLtrailing %\n"
         "R%KKKK%|%kkkk%|%LLLL%|%llll%\nsKLONGER THAN THE FIELD\nR%KKKK%|%kkkk%|%LLLL%|%llll%\n"
         "wH\nwL\nu1\nsD\xC9\xCD\xBB\nwL\n");
}

}  // namespace

// Returns 0 when all seeds were written, 1 when something failed and 2 for wrong usage. The order
// of the calls is free, as each fills a folder of its own.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_corpus OUTDIR\n";
        return 2;
    }
    gOut = argv[1];
    accessSeeds();
    areaDatSeeds();
    fareaDatSeeds();
    configSeeds();
    filesBbsSeeds();
    templateSeeds();
    return gOk ? 0 : 1;
}
