/*
 * Gathers area records and files in two lists and turns them into a board on disk. Areas and
 * divisions go to fRecords, from which fareaDat() and areaDat() derive the database bytes, while
 * catalogues, listed files and free files wait in fFiles. build() writes the databases first, then
 * makes the area folders, then writes fFiles in order, so a file added later under the same path
 * replaces an earlier one, even a database. Each file goes through writeOne(), which makes its
 * parent folder.
 */
#include "TBoardBuilder.h"

#include <filesystem>
#include <fstream>
#include <utility>

#include "TAreaDbBuilder.h"
#include "TTempDir.h"

TBoardArea plainArea(const std::string& name, const std::string& dir,
                     std::optional<std::string> catalogue) {
    TBoardArea area;
    area.name = name;
    area.dir = dir;
    area.desc = "Area " + name;
    area.access = "Normal";
    area.downpath = dir + "/";
    area.catalogue = std::move(catalogue);
    return area;
}

// Trailing slashes are dropped because path() puts in its own: "/tmp/b//" becomes "/tmp/b". A root
// of just "/" is kept.
TBoardBuilder::TBoardBuilder(std::string root) : fRoot(std::move(root)) {
    while (fRoot.size() > 1 && fRoot.back() == '/') fRoot.pop_back();
}

void TBoardBuilder::setFileNames(const std::string& farea, const std::string& area,
                                 const std::string& access) {
    fFAreaName = farea;
    fAreaName = area;
    fAccessName = access;
}

void TBoardBuilder::setOverrides(int size, uint16_t count) {
    fOverrideSize = size;
    fOverrideCount = count;
}

void TBoardBuilder::addArea(const TBoardArea& area) {
    fRecords.push_back({TRecord::AREA, area});
    // A catalogue that is set but empty still yields a file of no bytes.
    if (area.catalogue) {
        fFiles.push_back({area.dir + "/" + area.catalogueName, area.catalogue, 0, 0});
    }
}

void TBoardBuilder::beginDivision(const std::string& name, const std::string& desc,
                                  const std::string& access) {
    TBoardArea division;
    division.name = name;
    division.desc = desc;
    division.access = access;
    fRecords.push_back({TRecord::DIVISION_BEGIN, division});
}

void TBoardBuilder::endDivision() { fRecords.push_back({TRecord::DIVISION_END, TBoardArea()}); }

void TBoardBuilder::addFile(const std::string& areaDir, const std::string& name, uint64_t size,
                            time_t mtime) {
    fFiles.push_back({areaDir + "/" + name, std::nullopt, size, mtime});
}

void TBoardBuilder::writeFile(const std::string& relative, const std::string& bytes, time_t mtime) {
    fFiles.push_back({relative, bytes, 0, mtime});
}

std::string TBoardBuilder::path(const std::string& relative) const {
    return fRoot + "/" + relative;
}

std::string TBoardBuilder::maximusPath() const { return path(fMaxDir) + "/"; }

std::string TBoardBuilder::downpathOf(const TBoardArea& area) const {
    // A given path is stored unchanged, so the "files/util/" of plainArea() stays relative, while
    // an empty one becomes the root plus "/files/util/".
    return area.downpath.empty() ? path(area.dir) + "/" : area.downpath;
}

std::string TBoardBuilder::fareaDat() const {
    std::vector<TFAreaRecord> records;
    for (const TRecord& record : fRecords) {
        const TBoardArea& a = record.area;
        switch (record.kind) {
            case TRecord::AREA: {
                TFAreaRecord area = fareaArea(a.name, downpathOf(a), a.desc, a.access, a.filesbbs);
                area.attribs = a.attribs;
                area.numOver = fOverrideCount;
                records.push_back(area);
                break;
            }
            case TRecord::DIVISION_BEGIN:
                records.push_back(fareaDivision(a.name, a.desc, a.access));
                break;
            case TRecord::DIVISION_END:
                records.push_back(fareaDivisionEnd());
                break;
        }
    }
    return buildFAreaDat(records, fOverrideSize);
}

std::string TBoardBuilder::areaDat() const {
    std::vector<TAreaDatRecord> records;
    for (const TRecord& record : fRecords) {
        const TBoardArea& a = record.area;
        TAreaDatRecord area;
        switch (record.kind) {
            case TRecord::AREA:
                // The numeric priv goes in here where FAREA.DAT gets the access text. The
                // attribute word and the override entries are not passed on, so a hidden area is
                // written like the others.
                area = areaDatArea(a.name, downpathOf(a), a.desc, a.priv, a.filesbbs);
                break;
            case TRecord::DIVISION_BEGIN:  // the compatibility writer's lone separator
                area = areaDatArea(a.name, "/", a.desc);
                break;
            case TRecord::DIVISION_END:
                area = areaDatArea("", "/");
                break;
        }
        // Set after the switch so that the division separators get the same length as the areas.
        area.recordLength = fAreaDatLength;
        records.push_back(area);
    }
    return buildAreaDat(records);
}

bool TBoardBuilder::writeOne(const TFile& file) const {
    const std::string full = path(file.relative);
    makeDirs(std::filesystem::path(full).parent_path().string());
    {
        // The inner block closes the stream before the file is resized and dated; a later flush
        // could change the modification time again.
        std::ofstream out(full, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        if (file.bytes)
            out.write(file.bytes->data(), static_cast<std::streamsize>(file.bytes->size()));
        if (!out) return false;
    }
    if (!file.bytes) {
        std::error_code ec;
        // Extends the file just truncated to zero, so its contents read as zero bytes. The error
        // code turns a failure into a false result instead of an exception.
        std::filesystem::resize_file(full, file.size, ec);
        if (ec) return false;
    }
    if (file.mtime != 0) setFileTime(full, file.mtime);
    return true;
}

bool TBoardBuilder::build() const {
    makeDirs(path(fMaxDir));
    // writeOne() stands to the left of "&& ok" throughout, so one failure does not keep the
    // remaining files from being written.
    bool ok = true;
    if (fDatabase == Database::FAREA || fDatabase == Database::BOTH) {
        ok = writeOne({fMaxDir + "/" + fFAreaName, fareaDat(), 0, 0}) && ok;
    }
    if (fDatabase == Database::AREA || fDatabase == Database::BOTH) {
        ok = writeOne({fMaxDir + "/" + fAreaName, areaDat(), 0, 0}) && ok;
    }
    if (!fClasses.empty()) {
        ok = writeOne({fMaxDir + "/" + fAccessName, buildAccessDat(fClasses), 0, 0}) && ok;
    }
    // An area without catalogue or files still needs its folder, which writeOne() would not make
    // for it.
    for (const TRecord& record : fRecords) {
        if (record.kind == TRecord::AREA && !record.area.dir.empty())
            makeDirs(path(record.area.dir));
    }
    for (const TFile& file : fFiles) ok = writeOne(file) && ok;
    return ok;
}
