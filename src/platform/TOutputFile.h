// Every file KAP writes (the lists, the pages, the page manifest) goes through this class.
// An output is replaced whole or not at all:
//  - it is written to a new temporary file beside the target (".kap-XXXXXX.tmp", created
//    exclusively, never through a link), with the mode, owner and group of the old file where
//    the run may set them, else 0644 less the umask;
//  - `commit` flushes and closes it and renames it over the target only when all of that
//    succeeded; a durable output is synced first, and its folder after the rename. On any
//    failure the temporary file goes and the old target stays as it was;
//  - a link at the target's name is replaced by the rename, never written through;
//  - a character device (/dev/null) is written directly; a directory, FIFO, socket or block
//    device is refused, and so is a target that is the same file as an input of the run
//    (THostFs noteInputFile) or as another output of the run.
// An output may keep a record of what it holds (size, time, hash): when the new content
// hashes like the record of the old file, and the old file still has the recorded size and
// time, the old file is left untouched. The hash counts the run's date and time as one mark,
// so a page that differs only in the time it prints counts as unchanged.
//
// The folders written to are locked for the whole run (lockFolderOf); temporary files that a
// killed run left in a locked folder are removed when the lock is taken.
//
// The code is split by job (see TOutputParts.h): the registry, the stream buffer, the output
// file and the folder locks.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/TFd.h"

// What a written file holds, to know it again on a later run.
struct TContentRecord {
    uint64_t size = 0;
    int64_t mtimeSec = 0;
    int64_t mtimeNsec = 0;
    uint64_t hash = 0;
    uint64_t inputs = 0;  // a fingerprint of what the content was made from; 0: none

    bool operator==(const TContentRecord&) const = default;
};

// How an output is written.
struct TOutputOptions {
    bool durable = false;           // synced to the disk before and after the rename
    bool recorded = false;          // keep a record of the content (and compare with `previous`)
    bool keepSame = false;          // leave the old file alone when it holds the same bytes
    std::string_view volatileText;  // counted as one mark by the record's hash
    const TContentRecord* previous = nullptr;  // the record of the old file, if any
};

class TOutputBuffer;
class THostFs;

class TOutputFile : public std::ostream {
  public:
    enum OpenResult {
        OPENED = 0,
        CANNOT_CREATE,  // the folder is missing or refuses a new file
        IS_INPUT,       // the target is a file this run reads
        IS_OUTPUT,      // the target is another output of this run
        NOT_A_FILE,     // a directory, FIFO, socket or block device
    };
    enum Outcome { REPLACED = 0, UNCHANGED, FAILED };

    // An output of the run whose host is `host`.
    explicit TOutputFile(THostFs& host);
    // Abandons an output that was not committed: its temporary file goes.
    ~TOutputFile() override;
    TOutputFile(const TOutputFile&) = delete;
    TOutputFile& operator=(const TOutputFile&) = delete;

    // Checks the target (a board path; only its folder is resolved without regard to case, the
    // name is kept as written) and creates the temporary file.
    OpenResult open(std::string_view boardPath, const TOutputOptions& options = TOutputOptions());
    // Finishes the output: the old target is replaced, or kept when unchanged; FAILED when
    // the output was not open, a write failed or the file could not be finished.
    Outcome commit();
    // The same in two steps, for outputs replaced together: prepare writes the file out, syncs
    // a durable one and closes it (REPLACED: ready, UNCHANGED: the old file stays, FAILED:
    // nothing is left); publish then renames a ready file over the target.
    Outcome prepare();
    // The file that prepare made ready, open for reading; none open when none is ready or it is
    // a device written directly (`error` then receives the system's reason, or EINVAL).
    TFd openPrepared(int* error) const;
    Outcome publish();
    // Drops what was written; the old target stays.
    void abandon();
    // The number of bytes written so far, and a return to that point: what was written after
    // it is dropped (for a section that could not be completed). A recorded output can come
    // back to its latest mark only.
    uint64_t mark();
    bool rollBack(uint64_t mark);

    bool isOpen() const;
    // Written out by prepare and waiting for publish.
    bool prepared() const { return fPrepared; }
    // The host path of the target (set by open).
    const std::string& hostPath() const { return fHostPath; }
    // After a commit with a record: the record of the file that now stands at the target.
    const TContentRecord& record() const { return fRecord; }

    // The name pattern of temporary files.
    static bool isTemporaryName(std::string_view name);

    enum LockResult { LOCKED = 0, BUSY, REFUSED };  // of TOutputRegistry::lockFolders
    // The name of the lock file in every folder KAP writes to.
    static constexpr std::string_view kLockName = ".kap.lock";

    // The system's error (errno) of the latest failure to open or finish, 0 when none.
    int error() const { return fError; }

  private:
    friend class TOutputRegistry;
    static OpenResult claimKept(THostFs& host, std::string_view boardPath,
                                const TContentRecord& record, bool* kept);
    static LockResult lockFolders(THostFs& host, const std::vector<std::string>& boardPaths,
                                  std::string* problem);
    bool keepsOldFile() const;
    bool sameAsTarget(int fd, std::string_view held, uint64_t size = 0) const;
    bool hashesAsTarget();
    // Makes the temporary file beside the target; -1 when it cannot be made.
    int createFile();
    // Gives the new file the owner, group and mode of the old one.
    void takeOverOwnerAndMode(int fd) const;
    void removeTemporary();

    THostFs& fHostFs;
    std::unique_ptr<TOutputBuffer> fBuffer;
    std::string fHostPath;
    std::string fFolder;    // of the target
    std::string fTempPath;  // empty for a device written directly or before the file is made
    bool fDevice = false;
    bool fPrepared = false;  // written out and closed, not yet renamed
    int fError = 0;          // errno of the first failure
    TOutputOptions fOptions;
    TContentRecord fPrevious;  // copied: the caller's record may go before the commit
    bool fHasPrevious = false;
    std::string fVolatile;
    TContentRecord fRecord;
    int64_t fOwner = -1;  // of the old regular file, -1: none
    int64_t fGroup = -1;
    unsigned fMode = 0;
};

// The outputs of one run: what each output claimed, the locked folders, the buffers of finished
// outputs, and whether the run is a check. THostFs owns it; every TOutputFile of the run goes
// through it. Threads: the writer only.
class TOutputRegistry {
  public:
    explicit TOutputRegistry(THostFs& host);
    // Releases the locks.
    ~TOutputRegistry();
    TOutputRegistry(const TOutputRegistry&) = delete;
    TOutputRegistry& operator=(const TOutputRegistry&) = delete;

    // A check (kap --check): every output is looked at as a run would (refused targets,
    // folders that cannot be written, locks held by a running KAP, whether the content would
    // change), and nothing is written, created, locked or removed.
    void setDryRun(bool dryRun);
    bool dryRun() const;

    // Locks the folders of the outputs `boardPaths` for the rest of the run (flock on
    // ".kap.lock" in each, a regular file of the run's own user with mode 0600, opened without
    // following links and without blocking), in the order of the folders' identities, and
    // removes the temporary files a killed run left in each. BUSY, with the host folder in
    // `problem`, when another process holds one of the locks; REFUSED, with the folder as
    // written and the reason in `problem` ("html\\: .kap.lock belongs to user 1001; remove
    // it"), when a lock file is a link, no regular file or another user's; then no lock is
    // held. No lock is taken for a device target, nor where none can be made (a missing or
    // unwritable folder, whose outputs then fail on their own).
    TOutputFile::LockResult lockFolders(const std::vector<std::string>& boardPaths,
                                        std::string* problem);
    // Makes the checks of open without creating anything, for an output whose old file may
    // stay as it is: when the target is the regular file `record` describes (size and time),
    // it is taken as an output of the run and `kept` is set; else nothing is taken.
    TOutputFile::OpenResult claimKept(std::string_view boardPath, const TContentRecord& record,
                                      bool* kept);

    struct TState;
    TState& state() { return *fState; }

  private:
    THostFs& fHost;
    std::unique_ptr<TState> fState;
};
