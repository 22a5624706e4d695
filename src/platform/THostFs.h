// The only code that touches the host. Everything else speaks board paths: DOS paths with
// backslashes and drive letters, written by the sysop or stored in the board's databases.
//
// A board path becomes a host path by mapping a drive prefix ("C:") to the host folder set
// for that drive (or dropping it when none is set) and turning every backslash into '/'.
// When the exact host path does not exist, it is resolved one component at a time without
// regard to letter case, as DOS would: an exact match wins, else the first match in byte
// order. Directory listings are read once and kept, so a lookup costs one status call.
#pragma once

#include <cstdint>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

// An output file of the run (a list or an HTML page). A regular file that already exists is
// overwritten in place and cut to the written length when the file is closed, rather than
// emptied when it is opened: a file system such as ext4 writes a file that was emptied and
// written anew out to the disk as soon as it is closed, which for a run that rewrites hundreds
// of pages every night costs more than writing them. What the file holds in the end is the
// same. Writes go through a buffer of 64 KiB.
class TOutputFile : public std::ofstream {
  public:
    TOutputFile() = default;
    ~TOutputFile() override;
    TOutputFile(const TOutputFile&) = delete;
    TOutputFile& operator=(const TOutputFile&) = delete;

    // Closes the file as std::ofstream::close does, and cuts a file overwritten in place to
    // the written length (failbit when that fails).
    void close();

  private:
    friend class THostFs;
    bool openHost(const std::string& hostPath);

    std::unique_ptr<char[]> fBuffer;
    std::string fHostPath;              // set while a file overwritten in place is open
    std::pair<uint64_t, uint64_t> fId;  // its device and inode
};

struct TFileStatus {
    uint64_t size = 0;
    time_t mtime = 0;
    bool regular = false;
    bool directory = false;
};

class THostFs {
  public:
    // Maps the drive letter (either case) to a host folder; a later call for the same
    // drive replaces the earlier one.
    static void mapDrive(char drive, const std::string& hostFolder);
    // Forgets drive mappings and every cached listing (tests, and a fresh run).
    static void reset();
    // Directory listings read since the last reset: each folder should be read once a run.
    static size_t listingsRead();

    // Board path to host path: the drive prefix mapped or dropped, backslashes to '/'.
    static std::string toHostPath(std::string_view boardPath);

    // The host path of an existing file or directory named by `boardPath`, found without
    // regard to case when the exact path does not exist; false when there is none.
    static bool resolve(std::string_view boardPath, std::string* hostPath);

    // Status of whatever `boardPath` names (resolved as above).
    static bool status(std::string_view boardPath, TFileStatus* status);

    // True for a catalogue name that may be looked up inside its area's directory: not
    // empty, not "." or "..", and without '\', '/', ':' or a byte below 0x20.
    static bool isSafeFileName(std::string_view name);

    // Status of the regular file `name` inside the area directory `boardDir`. A name that is
    // not safe, or that names no regular file there, gives false. Costs one status call per
    // file once the directory has been listed.
    static bool fileInDir(std::string_view boardDir, std::string_view name, TFileStatus* status);

    // Reads a whole file as bytes.
    static bool readFile(std::string_view boardPath, std::string* data);
    // Reads a text file: the text ends at the first ^Z byte (0x1A), as in DOS text mode.
    static bool readTextFile(std::string_view boardPath, std::string* text);

    // Creates or empties an output file for binary writing. Only its folder is resolved
    // without regard to case; the file itself is created with its name as written.
    static bool openOutput(std::string_view boardPath, std::ofstream& out);
    // The same for an output file of the run (see TOutputFile).
    static bool openOutput(std::string_view boardPath, TOutputFile& out);

    // The run time: SOURCE_DATE_EPOCH when it holds decimal digits only, within the range of
    // time_t; the current time otherwise.
    static time_t runTime();
    // Local calendar time of `t`.
    static bool localTime(time_t t, std::tm* out);
};

// Splits a text at line ends: LF or CR LF end a line and are not part of it; a line end at
// the very end does not start a further line. Calls `onLine(std::string_view)` per line.
template <class F>
void forEachLine(std::string_view text, F&& onLine) {
    size_t start = 0;
    while (start < text.size()) {
        size_t lf = text.find('\n', start);
        size_t end = lf == std::string_view::npos ? text.size() : lf;
        size_t stop = end;
        if (lf != std::string_view::npos && stop > start && text[stop - 1] == '\r') --stop;
        onLine(text.substr(start, stop - start));
        if (lf == std::string_view::npos) break;
        start = lf + 1;
    }
}
