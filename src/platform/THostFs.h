// The only code that touches the host. Everything else speaks board paths: DOS paths with
// backslashes and drive letters, written by the sysop or stored in the board's databases.
//
// A board path becomes a host path by mapping a drive prefix ("C:") to the host folder set
// for that drive (or dropping it when none is set) and turning every backslash into '/'.
// When the exact host path does not exist, it is resolved one component at a time without
// regard to letter case, as DOS would: an exact match wins, else the first match in byte
// order. Directory listings are read once and kept, so a lookup costs one status call.
//
// What lies in or below an area folder is read through TAreaFolder, from the folder's
// descriptor; this class reads the files the sysop names (KAP.CFG, the databases, the
// information files) and resolves paths.
//
// One object holds all the host state of a run (drive map, listing caches, inputs, link rule,
// outputs and locks); main makes it and the run passes it to what needs it. Tests make their
// own. The areas are read on several threads at once: what readers share (the drive map,
// the caches, the inputs, the link rule) is safe to use from any thread, behind one plain
// lock that no system call is made under; a folder's listing is read without holding up the
// others. Lock order: the link rule's, then this one.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/TFileIdentity.h"
#include "platform/TOutputFile.h"

class TDirListing;
class TLinkRule;
class TOutputRegistry;
struct THostState;

struct TFileStatus : TFileIdentity {
    bool regular = false;
    bool directory = false;
};

struct stat;
// The status of a file as `sb` tells it.
void fillStatus(const struct stat& sb, TFileStatus* status);
// The host path of `name` in the host folder `dir` (a bare name for "" and ".").
std::string joinHost(const std::string& dir, std::string_view name);
// The folder of the host path `path` ("." for a bare name, "/" for a name at the root).
std::string folderOfHost(const std::string& path);

class THostFs {
  public:
    THostFs();
    ~THostFs();
    THostFs(const THostFs&) = delete;
    THostFs& operator=(const THostFs&) = delete;

    // Maps the drive letter (either case) to a host folder; a later call for the same
    // drive replaces the earlier one.
    void mapDrive(char drive, const std::string& hostFolder);
    // Directory listings read so far: each folder should be read once a run.
    size_t listingsRead();
    // How many threads read areas at once: the listing cache keeps that many of the latest
    // listings whatever their size (1 unless told).
    void setReaders(unsigned readers);
    // The processors this process may run on (at least 1).
    // Memory the run frees is kept for what it allocates next (pieces up to kKeptFreedPiece,
    // kKeptFreed at the end of the heap) instead of going back to the system at once: the
    // readers format each area into memory that the writer frees, and a page taken anew from
    // the system costs a fault.
    static constexpr int kKeptFreedPiece = 4 << 20;
    static constexpr int kKeptFreed = 8 << 20;
    static void keepFreedMemory();
    static unsigned processors();

    // Board path to host path: the drive prefix mapped or dropped, backslashes to '/'.
    std::string toHostPath(std::string_view boardPath) const;

    // The host path of an existing file or directory named by `boardPath`, found without
    // regard to case when the exact path does not exist; false when there is none.
    bool resolve(std::string_view boardPath, std::string* hostPath);
    // The same for a folder, found once and kept for the run (the files of a folder are
    // looked up after it): false when it is not there.
    bool resolveFolder(std::string_view boardDir, std::string* hostDir);

    // `host` as an absolute path: the current folder in front of a relative one, and "." and
    // ".." taken away as written (links are not resolved).
    std::string absolutePath(std::string_view host);

    // The host path `host` with every link resolved; empty when it does not exist.
    static std::string realPath(const std::string& host);

    // True when the board path `boardDir` names a folder on disk; for isWritableFolder, one
    // this run may make files in.
    bool isFolder(std::string_view boardDir);
    bool isWritableFolder(std::string_view boardDir);
    // The host path of the area folder `boardDir` as the lookups of its files find it; false
    // when nothing is found at that path.
    bool areaFolder(std::string_view boardDir, std::string* hostDir);
    // The listing of the host folder `hostDir`: with the descriptor `dirFd`, the listing of the
    // folder open there, read from it (nothing on the way is followed) and kept by the
    // folder's device and inode; without, read by the path and kept by it. The two are never
    // taken for each other. Listings are kept for the run, only the most recently used ones.
    // `device` and `inode`, when not 0, are the folder's at `dirFd` as the caller found them
    // already (an area folder checked when it was opened), so that it is not asked again.
    std::shared_ptr<const TDirListing> listing(const std::string& hostDir, int dirFd = -1,
                                               uint64_t device = 0, uint64_t inode = 0);
    // The drive letters without a mapping that board paths named since the last call, and
    // those in `alsoMet` (met by an area's reader, see TAreaFolder::drivesMet), each letter
    // once a run, in order. Only the writer calls it; the letters it tells are those its own
    // paths met, never a reader's, so they come out in the same place whatever the threads.
    std::string takeUnmappedDrives(std::string_view alsoMet = {});

    // Keeps `hostPath` as where the board path `boardPath` (a catalogue) lies on disk, found
    // before the run is confined; keptHostPath gives it, else the board path as a host path
    // (a drive letter without a mapping goes to `drivesMet`).
    void keepResolved(std::string_view boardPath, std::string hostPath);
    std::string keptHostPath(std::string_view boardPath, std::string* drivesMet) const;
    // True when the host path `host` is a character device (an output written directly).
    static bool isDevice(const std::string& host);

    // Status of whatever `boardPath` names (resolved as above).
    bool status(std::string_view boardPath, TFileStatus* status);

    // The outcome of reading a file.
    enum class TRead {
        OK,
        MISSING,      // not there (or no regular file)
        UNREADABLE,   // there, but it cannot be read
        TOO_LARGE,    // more than the limit
        REFUSED,      // a link the link rule does not follow
        NOT_REGULAR,  // a FIFO, socket, device or folder
    };
    // The most bytes a board file may have to be read: a catalogue or an information file,
    // and the configuration, ACCESS.DAT or an area database.
    static constexpr uint64_t kMaxTextFile = uint64_t{256} << 20;
    static constexpr uint64_t kMaxSettingsFile = uint64_t{64} << 20;

    // Reads a whole file as bytes: MISSING when it is not there, NOT_REGULAR when it is no
    // regular file, UNREADABLE when it cannot be read, TOO_LARGE (nothing read) when it holds
    // more than `limit` bytes. Memory is taken for the bytes really there, never for more than
    // `limit`. It is opened without blocking, whatever stands at its name; a link is followed.
    // `error`, when given, receives the system's reason (errno) of MISSING or UNREADABLE.
    TRead readFile(std::string_view boardPath, std::string* data, uint64_t limit,
                   int* error = nullptr);
    // The same for the open file `fd`, which is closed: it is read when its descriptor shows a
    // regular file, and noted as an input.
    TRead readInput(int fd, std::string* data, uint64_t limit, int* error = nullptr);
    // Reads a file the run itself writes and trusts on a later run (the page record, the
    // archive cache): not noted as an input. It is trusted, as ssh trusts its files, only
    // where no one else can write it: it belongs to the run's user and is not writable by
    // group or others, and its folder belongs to the run's user or root and is not writable
    // by group or others unless it is sticky (/tmp). False when it is missing or not trusted;
    // then `distrust` tells why ("its folder /srv/up may be written by others"), else it is
    // empty.
    bool readOwnFile(std::string_view boardPath, std::string* data, std::string* distrust);
    // Why another user could replace what the run writes into the output folder of
    // `boardPath` ("/srv/up may be written by others"); "" when no one else can.
    std::string openOutputFolder(std::string_view boardPath);
    // Files of area folders opened to look inside them (archives), counted for tests.
    void noteFileOpened() { ++fFilesOpened; }
    uint64_t filesOpened() const { return fFilesOpened; }
    // True when `boardPath` is a regular file with the size and modification time of `record`.
    bool isRecordedFile(std::string_view boardPath, const TContentRecord& record);
    // Removes the file `boardPath` (a link itself, never what it points at).
    bool removeFile(std::string_view boardPath);
    // Reads a text file: the text ends at the first ^Z byte (0x1A), as in DOS text mode.
    TRead readTextFile(std::string_view boardPath, std::string* text, uint64_t limit,
                       int* error = nullptr);
    TRead readTextInput(int fd, std::string* text, uint64_t limit, int* error = nullptr);

    struct TRefusedLink {
        std::string link;    // the host path of the link (or of the file below it)
        std::string target;  // where it leads
    };

    // The host path of an output file: only its folder is resolved without regard to case;
    // the file name is kept as written.
    std::string outputHostPath(std::string_view boardPath);

    // Creates the folder `boardPath` unless it exists: its parent is resolved without regard
    // to case, its own name is kept as written. True when the folder exists afterwards; else
    // `error`, when given, receives the system's reason.
    bool makeFolder(std::string_view boardPath, int* error = nullptr);

    // Files the run reads are its inputs, which no output may replace, by identity and by
    // name: no output may be written under the name an input has or is looked up by, in any
    // letter case, in its folder, whether it exists yet or not (a list written as FILES.BBS
    // beside a catalogue files.bbs would be read instead of it). readFile notes every file it
    // reads; a file read later in the run (a catalogue, an information file) is noted before
    // the first output is opened with noteInputFile: its status into `status`, false when it
    // is not there (its name is noted all the same). `canonicalPath` is the target's folder,
    // '/', its name.
    bool noteInputFile(std::string_view boardPath, TFileStatus* status);
    bool isInput(uint64_t device, uint64_t inode);
    // The name alone, for a file read by a way of its own.
    void noteInputName(std::string_view boardPath);
    bool isInputName(std::string_view canonicalPath);

    // The run time: SOURCE_DATE_EPOCH when it holds decimal digits only, within the range of
    // time_t; the current time otherwise.
    time_t runTime() const;
    // Local calendar time of `t`.
    bool localTime(time_t t, std::tm* out) const;

    // The link rule of the run's area folders (see TLinkRule).
    TLinkRule& linkRule() { return *fLinkRule; }
    // The outputs, folder locks and write buffers of the run (see TOutputFile).
    TOutputRegistry& outputs() { return *fOutputs; }
    // Whether openat2() may be tried (see TSafeOpen): off once the kernel said it has none.
    std::atomic<bool>& openat2() { return fOpenat2; }

  private:
    // Notes `name` in the host folder `hostFolder` (as found on disk) as an input's name.
    void noteNameIn(const std::string& hostFolder, const std::string& name);

    // The state the readers share, with its lock (see THostState).
    std::unique_ptr<THostState> fState;
    std::unique_ptr<TLinkRule> fLinkRule;
    std::unique_ptr<TOutputRegistry> fOutputs;
    std::atomic<bool> fOpenat2{true};
    std::atomic<uint64_t> fFilesOpened{0};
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
