// Lays out a whole board on disk: the Maximus directory with its area database (FAREA.DAT,
// AREA.DAT or both) and ACCESS.DAT, each area's folder with its FILES.BBS and the files it
// lists (with chosen sizes and modification times), and any further file such as KAP.CFG.
// Serves the unit and end-to-end tests, the sample board and the benchmarks.
//
// Everything is collected first and written by build(), so the order of the calls does not
// matter. Relative paths are relative to the root and use '/'.
//
//   TBoardBuilder board(dir.path());
//   TBoardArea util;
//   util.name = "UTIL"; util.dir = "files/util"; util.desc = "Utilities";
//   util.catalogue = "ARJ.EXE  The ARJ archiver\r\n";
//   board.addArea(util);
//   board.addFile("files/util", "arj.exe", 120000, 946684800);
//   board.build();
//   // board.maximusPath() is the Maximus directory, ending in '/'
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "TAccessBuilder.h"

struct TBoardArea {
    std::string name;      // area name as stored in the database
    std::string dir;       // the area's folder, relative to the root
    std::string desc;      // description
    std::string access;    // access text stored in FAREA.DAT ("Sysop", "Normal/1C", ...)
    uint16_t priv = 0;     // privilege level stored in AREA.DAT
    std::string downpath;  // download path stored in the database; empty: the folder's host
                           // path with a trailing '/'
    std::string filesbbs;  // catalogue path stored in the database; empty: the default
    std::optional<std::string> catalogue;     // FILES.BBS bytes; none: no catalogue is written
    std::string catalogueName = "FILES.BBS";  // its name on disk inside the folder
    uint16_t attribs = 0;                     // FAREA.DAT attribute word (0x0008 hides the area)
};

// An area of the usual shape: described as "Area NAME", access Normal, its folder stored as
// its download path, the default catalogue path.
TBoardArea plainArea(const std::string& name, const std::string& dir,
                     std::optional<std::string> catalogue = std::nullopt);

class TBoardBuilder {
  public:
    enum class Database { FAREA, AREA, BOTH, NONE };

    // `root` is the folder the board is laid out in (created when missing).
    explicit TBoardBuilder(std::string root);

    // The Maximus directory, relative to the root; "max" unless set.
    void setMaximusDir(const std::string& relative) { fMaxDir = relative; }
    // Which area database(s) to write; FAREA.DAT unless set.
    void setDatabase(Database database) { fDatabase = database; }
    // Names of the database files on disk (the board writes them in lower or mixed case).
    void setFileNames(const std::string& farea, const std::string& area, const std::string& access);
    // Gives every FAREA.DAT area record `count` override entries of `size` (8 or 12) bytes.
    void setOverrides(int size, uint16_t count);
    // Record length of AREA.DAT; 1248 (the board's compatibility writer) unless set.
    void setAreaDatRecordLength(uint16_t length) { fAreaDatLength = length; }
    // Classes written to ACCESS.DAT; without any, no ACCESS.DAT is written.
    void setAccessClasses(std::vector<TAccessClass> classes) { fClasses = std::move(classes); }

    // Areas and division records go into the database in the order added.
    void addArea(const TBoardArea& area);
    void beginDivision(const std::string& name, const std::string& desc,
                       const std::string& access = "");
    void endDivision();

    // A listed file inside the area folder `areaDir`, of `size` bytes (sparse), with the
    // modification time `mtime` (left to the clock when 0).
    void addFile(const std::string& areaDir, const std::string& name, uint64_t size, time_t mtime);
    // Any file, e.g. "KAP.CFG" or an information file, with the bytes as given.
    void writeFile(const std::string& relative, const std::string& bytes, time_t mtime = 0);

    // Writes the board; false when a file could not be written.
    bool build() const;

    const std::string& root() const { return fRoot; }
    // root + "/" + relative.
    std::string path(const std::string& relative) const;
    // The Maximus directory's host path, ending in '/'.
    std::string maximusPath() const;
    // The download path an area gets in the database.
    std::string downpathOf(const TBoardArea& area) const;

    // The database bytes as build() writes them.
    std::string fareaDat() const;
    std::string areaDat() const;

  private:
    struct TRecord {
        enum Kind { AREA, DIVISION_BEGIN, DIVISION_END } kind;
        TBoardArea area;
    };
    struct TFile {
        std::string relative;
        std::optional<std::string> bytes;  // none: `size` bytes, sparse
        uint64_t size = 0;
        time_t mtime = 0;
    };

    bool writeOne(const TFile& file) const;

    std::string fRoot;
    std::string fMaxDir = "max";
    Database fDatabase = Database::FAREA;
    std::string fFAreaName = "FAREA.DAT";
    std::string fAreaName = "AREA.DAT";
    std::string fAccessName = "ACCESS.DAT";
    int fOverrideSize = 8;
    uint16_t fOverrideCount = 0;
    uint16_t fAreaDatLength = 1248;
    std::vector<TAccessClass> fClasses;
    std::vector<TRecord> fRecords;
    std::vector<TFile> fFiles;
};
