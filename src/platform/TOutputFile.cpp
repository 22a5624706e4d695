#include "platform/TOutputFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/TContentHash.h"
#include "platform/THostFs.h"

namespace {

constexpr size_t kBufferSize = 65536;
constexpr size_t kSpareBuffers = 4;
constexpr std::string_view kTempPrefix = ".kap-";
constexpr std::string_view kTempSuffix = ".tmp";
constexpr size_t kTempRandom = 6;

// The identity of a file: device and inode, folded into one number for a compact set.
uint64_t identityOf(uint64_t device, uint64_t inode) {
    return (device * 0x9E3779B97F4A7C15ULL) ^ inode ^ (inode >> 29);
}

uint64_t pathKey(const std::string& path) {
    THash64 hash;
    hash.update(path);
    return hash.finish();
}

struct TFolderLock {
    int fd = -1;
};

}  // namespace

struct TOutputRegistry::TState {
    // The outputs of the run so far, by identity when they existed and by canonical path.
    std::unordered_set<uint64_t> identities;
    std::unordered_set<uint64_t> paths;
    // Locked folders by identity; the lock files stay open until the process ends.
    std::map<std::pair<uint64_t, uint64_t>, TFolderLock> locks;
    // Buffers of finished outputs, handed to the next one: a run writes a page per area, and
    // a fresh 64 KiB buffer each time costs the allocator a heap grown and cut per page.
    std::vector<std::unique_ptr<char[]>> spareBuffers;
    uint64_t nameSeed = 0;
    bool dryRun = false;  // kap --check: nothing is written, created or locked
    std::unordered_map<std::string, std::string> canonicalFolders;  // folder -> with '/'
};

TOutputRegistry::TOutputRegistry(THostFs& host) : fHost(host), fState(std::make_unique<TState>()) {}

TOutputFile::LockResult TOutputRegistry::lockFolders(const std::vector<std::string>& boardPaths,
                                                     std::string* problem) {
    return TOutputFile::lockFolders(fHost, boardPaths, problem);
}

TOutputFile::OpenResult TOutputRegistry::claimKept(std::string_view boardPath,
                                                   const TContentRecord& record, bool* kept) {
    return TOutputFile::claimKept(fHost, boardPath, record, kept);
}

TOutputRegistry::~TOutputRegistry() {
    for (auto& [id, lock] : fState->locks) ::close(lock.fd);
}

void TOutputRegistry::setDryRun(bool dryRun) { fState->dryRun = dryRun; }

bool TOutputRegistry::dryRun() const { return fState->dryRun; }

namespace {

using TState = TOutputRegistry::TState;

// Creates a new temporary file in `folder` (exclusively, never through a link; its mode 0644
// less the umask) and stores its path; -1 when none can be made.
int createTemporary(TState& s, const std::string& folder, std::string* path) {
    static constexpr char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    uint64_t& seed = s.nameSeed;
    if (seed == 0)
        seed = (static_cast<uint64_t>(::getpid()) << 32) ^ static_cast<uint64_t>(::time(nullptr));
    for (int attempt = 0; attempt < 100; ++attempt) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        std::string name(kTempPrefix);
        uint64_t bits = seed >> 16;
        for (size_t i = 0; i < kTempRandom; ++i, bits /= 62) name.push_back(kLetters[bits % 62]);
        name.append(kTempSuffix);
        path->assign(folder);
        if (path->back() != '/') path->push_back('/');
        path->append(name);
        const int fd =
            ::open(path->c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

struct THostName {
    std::string folder;
    std::string name;
};

// The folder and the name of a host path; the folder of a bare name is ".".
THostName splitHostPath(std::string_view path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return {".", std::string(path)};
    return {std::string(path.substr(0, slash == 0 ? 1 : slash)),
            std::string(path.substr(slash + 1))};
}

// The path of a file in a folder with every link of the folder resolved; empty when the folder
// does not exist.
std::string canonicalPath(TState& s, const std::string& folder, const std::string& name) {
    // A run writes a page per area into one folder: its links are resolved once.
    auto& known = s.canonicalFolders;
    auto found = known.find(folder);
    if (found == known.end()) {
        char resolved[PATH_MAX];
        if (::realpath(folder.c_str(), resolved) == nullptr) return std::string();
        std::string path(resolved);
        if (path.back() != '/') path.push_back('/');
        found = known.emplace(folder, std::move(path)).first;
    }
    return found->second + name;
}

bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool syncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    // Some file systems cannot sync a folder; the file itself was synced.
    const bool synced = ::fsync(fd) == 0 || errno == EINVAL;
    ::close(fd);
    return synced;
}

// Removes the temporary files a killed run left in the folder `fd`.
void removeLeftovers(int folderFd) {
    const int fd = ::dup(folderFd);
    if (fd < 0) return;
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return;
    }
    std::vector<std::string> leftovers;
    while (const dirent* entry = ::readdir(dir)) {
        if (TOutputFile::isTemporaryName(entry->d_name)) leftovers.emplace_back(entry->d_name);
    }
    for (const std::string& name : leftovers) {
        struct stat sb;
        if (::fstatat(folderFd, name.c_str(), &sb, AT_SYMLINK_NOFOLLOW) == 0 &&
            (S_ISREG(sb.st_mode) || S_ISLNK(sb.st_mode))) {
            ::unlinkat(folderFd, name.c_str(), 0);
        }
    }
    ::closedir(dir);
}

}  // namespace

// The stream buffer of an output: 64 KiB, written out to the file when full, and fed to the
// record's hash on the way. The file of a recorded output is made only when the first bytes
// must go out: a page that fits the buffer and did not change never touches the disk.
class TOutputBuffer final : public std::streambuf {
  public:
    explicit TOutputBuffer(TState& state) : fState(state) {
        auto& spare = fState.spareBuffers;
        if (spare.empty()) {
            fData = std::make_unique_for_overwrite<char[]>(kBufferSize);
        } else {
            fData = std::move(spare.back());
            spare.pop_back();
        }
        setp(nullptr, nullptr);
    }
    ~TOutputBuffer() override {
        auto& spare = fState.spareBuffers;
        if (spare.size() < kSpareBuffers) spare.push_back(std::move(fData));
    }
    TOutputBuffer(const TOutputBuffer&) = delete;
    TOutputBuffer& operator=(const TOutputBuffer&) = delete;

    // Takes data for the file `fd`, or, with -1, for the file `create` makes when needed. With
    // `writeback`, the disk is set to work on what was written as the file grows, so that the
    // sync of a durable output at its end has little left to wait for.
    void start(int fd, bool hashed, std::string_view volatileText, std::function<int()> create,
               bool writeback = false, bool discard = false) {
        fFd = fd;
        fDiscard = discard;
        fError = 0;
        fCreate = std::move(create);
        fActive = true;
        fFailed = false;
        fHashedInBuffer = 0;
        fWritten = 0;
        fWriteback = writeback;
        fWrittenBack = 0;
        if (hashed) {
            fHash.emplace(volatileText);
        } else {
            fHash.reset();
        }
        fMarkHash.reset();
        setp(fData.get(), fData.get() + kBufferSize);
    }
    // Stops taking data; the file descriptor (-1 when no file was made) goes to the caller.
    int stop() {
        setp(nullptr, nullptr);
        fActive = false;
        fCreate = nullptr;
        const int fd = fFd;
        fFd = -1;
        return fd;
    }
    bool active() const { return fActive; }
    int fd() const { return fFd; }
    // What is taken and not yet written out.
    std::string_view pending() const {
        return std::string_view(pbase(), static_cast<size_t>(pptr() - pbase()));
    }
    // Writes out what is buffered; false once anything failed.
    bool drain() {
        const size_t pending = static_cast<size_t>(pptr() - pbase());
        if (pending > 0) {
            hashBuffered();
            put(pbase(), pending, false);
            setp(fData.get(), fData.get() + kBufferSize);
            fHashedInBuffer = 0;
        }
        return !fFailed;
    }
    // The hash of everything taken, what is still buffered included; the buffered bytes are
    // not written by this.
    uint64_t hashAll() {
        if (!fHash) return 0;
        hashBuffered();
        return fHash->finish();
    }
    bool failed() const { return fFailed; }
    // The system's error of the first failed write or file creation (errno), 0 when none.
    int error() const { return fError; }
    // The bytes taken so far, written out or not.
    uint64_t taken() const { return fWritten + static_cast<uint64_t>(pptr() - pbase()); }
    // A point to come back to. A hashed output hashes what it took so far and keeps its hash
    // at that point, so that only the latest mark can be come back to.
    uint64_t mark() {
        if (fHash && fActive) {
            hashBuffered();
            fMarkHash = *fHash;
            fMarkAt = taken();
        }
        return taken();
    }
    // Drops everything taken after `mark`; false when the file cannot be cut back.
    bool rollBack(uint64_t mark) {
        if (!fActive || mark > taken()) return false;
        if (fHash) {
            if (!fMarkHash || mark != fMarkAt) return false;
            *fHash = *fMarkHash;
        }
        if (mark >= fWritten) {
            setp(pbase(), epptr());
            pbump(static_cast<int>(mark - fWritten));
            fHashedInBuffer = std::min(fHashedInBuffer, static_cast<size_t>(mark - fWritten));
            return true;
        }
        const auto offset = static_cast<off_t>(mark);
        if (!fDiscard &&
            (::ftruncate(fFd, offset) != 0 || ::lseek(fFd, offset, SEEK_SET) != offset)) {
            return false;
        }
        fWritten = mark;
        setp(fData.get(), fData.get() + kBufferSize);
        fHashedInBuffer = 0;
        return true;
    }

  protected:
    int_type overflow(int_type c) override {
        if (!fActive || !drain()) return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        if (!fActive || n <= 0) return fActive ? n : 0;
        const auto size = static_cast<size_t>(n);
        if (size <= static_cast<size_t>(epptr() - pptr())) {
            std::memcpy(pptr(), s, size);
            pbump(static_cast<int>(size));
            return n;
        }
        if (!drain()) return 0;
        if (size < kBufferSize) {
            std::memcpy(pptr(), s, size);
            pbump(static_cast<int>(size));
        } else {
            put(s, size, true);
        }
        return fFailed ? 0 : n;
    }
    int sync() override { return fActive && drain() ? 0 : -1; }

  private:
    // Feeds the buffered bytes not yet hashed to the hash.
    void hashBuffered() {
        const size_t buffered = static_cast<size_t>(pptr() - pbase());
        if (fHash && buffered > fHashedInBuffer) {
            fHash->update(std::string_view(pbase() + fHashedInBuffer, buffered - fHashedInBuffer));
        }
        fHashedInBuffer = buffered;
    }

    void put(const char* data, size_t size, bool hashed) {
        if (fFailed) return;
        if (fHash && hashed) fHash->update(std::string_view(data, size));
        if (fDiscard) {
            fWritten += size;
            return;
        }
        if (fFd < 0 && fCreate) fFd = fCreate();
        if (fFd < 0 || !writeAll(fFd, data, size)) {
            fFailed = true;
            fError = errno;
        }
        fWritten += size;
#ifdef SYNC_FILE_RANGE_WRITE
        if (fWriteback && !fFailed && fWritten - fWrittenBack >= kWritebackStep) {
            // Only a hint: a failure shows in the sync at the end.
            ::sync_file_range(fFd, static_cast<off_t>(fWrittenBack),
                              static_cast<off_t>(fWritten - fWrittenBack), SYNC_FILE_RANGE_WRITE);
            fWrittenBack = fWritten;
        }
#endif
    }

    static constexpr uint64_t kWritebackStep = uint64_t{4} << 20;

    TState& fState;
    std::unique_ptr<char[]> fData;
    int fFd = -1;
    std::function<int()> fCreate;
    bool fActive = false;
    bool fFailed = false;
    size_t fHashedInBuffer = 0;  // the buffered bytes, from the first, already in the hash
    bool fDiscard = false;       // a check: the bytes are counted and hashed, not written
    int fError = 0;
    uint64_t fWritten = 0;  // bytes handed to the file
    bool fWriteback = false;
    uint64_t fWrittenBack = 0;  // the bytes the disk was set to work on
    std::optional<TMaskedHash> fHash;
    std::optional<TMaskedHash> fMarkHash;  // the hash at the latest mark
    uint64_t fMarkAt = 0;
};

TOutputFile::TOutputFile(THostFs& host)
    : std::ostream(nullptr),
      fHostFs(host),
      fBuffer(std::make_unique<TOutputBuffer>(host.outputs().state())) {
    rdbuf(fBuffer.get());
    setstate(std::ios::badbit);  // nothing to write to until open
}

TOutputFile::~TOutputFile() { abandon(); }

bool TOutputFile::isOpen() const { return fBuffer->active(); }

bool TOutputFile::isTemporaryName(std::string_view name) {
    if (name.size() != kTempPrefix.size() + kTempRandom + kTempSuffix.size() ||
        name.substr(0, kTempPrefix.size()) != kTempPrefix ||
        name.substr(name.size() - kTempSuffix.size()) != kTempSuffix) {
        return false;
    }
    for (const char c : name.substr(kTempPrefix.size(), kTempRandom)) {
        const bool alnum =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!alnum) return false;
    }
    return true;
}

namespace {

// What stands at an output's name.
struct TTarget {
    std::string folder;
    std::string name;
    std::string canonical;  // the folder's links resolved
    bool exists = false;    // a file (or what a link points at) is there
    bool device = false;    // a character device, written directly
    bool regular = false;   // a regular file (not a link)
    struct stat status {};
};

// Looks at the target `host` and checks that it may be written: not a folder, FIFO, socket or
// block device, not a file the run reads, not another output of the run.
TOutputFile::OpenResult inspectTarget(THostFs& fs, const std::string& host, TTarget* target) {
    TState& s = fs.outputs().state();
    THostName parts = splitHostPath(host);
    target->folder = std::move(parts.folder);
    target->name = std::move(parts.name);
    if (target->name.empty() || target->name == "." || target->name == "..") {
        return TOutputFile::NOT_A_FILE;
    }
    struct stat& sb = target->status;
    if (::lstat(host.c_str(), &sb) == 0) {
        if (S_ISLNK(sb.st_mode)) {
            // The link itself is replaced; what it points at only counts for the checks.
            target->exists = ::stat(host.c_str(), &sb) == 0;
        } else if (S_ISCHR(sb.st_mode)) {
            target->device = target->exists = true;
        } else if (S_ISREG(sb.st_mode)) {
            target->regular = target->exists = true;
        } else {
            return TOutputFile::NOT_A_FILE;
        }
    } else if (errno != ENOENT) {
        return TOutputFile::CANNOT_CREATE;
    }
    target->canonical = canonicalPath(s, target->folder, target->name);
    if (target->canonical.empty()) return TOutputFile::CANNOT_CREATE;
    if (target->exists && fs.isInput(sb.st_dev, sb.st_ino)) return TOutputFile::IS_INPUT;
    // A name an input has or is looked up by, in any letter case: a list written as FILES.BBS
    // beside a catalogue files.bbs would be read instead of it by every later run.
    if (fs.isInputName(target->canonical)) return TOutputFile::IS_INPUT;
    // Several outputs may go to a device such as /dev/null.
    if (!target->device &&
        ((target->exists && s.identities.count(identityOf(sb.st_dev, sb.st_ino)) != 0) ||
         s.paths.count(pathKey(target->canonical)) != 0)) {
        return TOutputFile::IS_OUTPUT;
    }
    return TOutputFile::OPENED;
}

// Takes the target as an output of the run, which no later output may also be.
void claimTarget(TState& s, const TTarget& target) {
    if (target.device) return;
    if (target.exists) {
        s.identities.insert(identityOf(target.status.st_dev, target.status.st_ino));
    }
    s.paths.insert(pathKey(target.canonical));
}

}  // namespace

TOutputFile::OpenResult TOutputFile::claimKept(THostFs& host, std::string_view boardPath,
                                               const TContentRecord& record, bool* kept) {
    TTarget target;
    const OpenResult result = inspectTarget(host, host.outputHostPath(boardPath), &target);
    const struct stat& sb = target.status;
    *kept = result == OPENED && target.regular &&
            static_cast<uint64_t>(sb.st_size) == record.size &&
            sb.st_mtim.tv_sec == record.mtimeSec && sb.st_mtim.tv_nsec == record.mtimeNsec;
    if (*kept) claimTarget(host.outputs().state(), target);
    return result;
}

TOutputFile::OpenResult TOutputFile::open(std::string_view boardPath,
                                          const TOutputOptions& options) {
    abandon();
    setstate(std::ios::badbit);
    fOptions = options;
    fVolatile.assign(options.volatileText);
    fOptions.volatileText = fVolatile;
    fHasPrevious = options.previous != nullptr;
    if (fHasPrevious) fPrevious = *options.previous;
    fOptions.previous = nullptr;
    fRecord = TContentRecord();
    fPrepared = false;
    fHostPath = fHostFs.outputHostPath(boardPath);

    TTarget target;
    fError = 0;
    const OpenResult result = inspectTarget(fHostFs, fHostPath, &target);
    if (result == CANNOT_CREATE) fError = errno;
    if (result != OPENED) return result;
    fDevice = target.device;
    fOwner = target.regular ? static_cast<int64_t>(target.status.st_uid) : -1;
    fGroup = target.regular ? static_cast<int64_t>(target.status.st_gid) : -1;
    fMode = target.status.st_mode & 0777;
    fTempPath.clear();
    fFolder = target.folder;
    int fd = -1;
    if (fHostFs.outputs().dryRun()) {
        // A check: the target is looked at as a run would, and nothing is made.
        if (!fDevice && ::access(fFolder.c_str(), W_OK) != 0) {
            fError = errno;
            return CANNOT_CREATE;
        }
        claimTarget(fHostFs.outputs().state(), target);
        fBuffer->start(-1, (options.recorded || options.keepSame) && !fDevice, fVolatile, nullptr,
                       false, true);
        clear();
        return OPENED;
    }
    if (fDevice) {
        fd = ::open(fHostPath.c_str(), O_WRONLY | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            fError = errno;
            return CANNOT_CREATE;
        }
    } else if (!options.recorded && !options.keepSame) {
        fd = createFile();
        if (fd < 0) {
            fError = errno;
            return CANNOT_CREATE;
        }
    }
    claimTarget(fHostFs.outputs().state(), target);
    // A recorded output, and one that may keep its old file, makes its file when the first
    // bytes go out (see TOutputBuffer): one that fits the buffer and did not change never
    // touches the disk.
    fBuffer->start(
        fd, options.recorded && !fDevice, fVolatile, [this] { return createFile(); },
        options.durable && !fDevice);
    clear();
    return OPENED;
}

bool TOutputFile::keepsOldFile() const {
    if (!fOptions.recorded || !fHasPrevious || fPrevious.hash != fRecord.hash) return false;
    struct stat sb;
    return ::lstat(fHostPath.c_str(), &sb) == 0 && S_ISREG(sb.st_mode) &&
           static_cast<uint64_t>(sb.st_size) == fPrevious.size &&
           sb.st_mtim.tv_sec == fPrevious.mtimeSec && sb.st_mtim.tv_nsec == fPrevious.mtimeNsec;
}

TOutputFile::Outcome TOutputFile::commit() {
    const Outcome prepared = prepare();
    return prepared == REPLACED ? publish() : prepared;
}

TOutputFile::Outcome TOutputFile::prepare() {
    if (!isOpen()) return FAILED;
    if (fOptions.recorded && !bad() && !fBuffer->failed()) {
        fRecord.hash = fBuffer->hashAll();
        if (keepsOldFile()) {
            const int fd = fBuffer->stop();
            if (fd >= 0) ::close(fd);
            removeTemporary();
            setstate(std::ios::badbit);
            fRecord = fPrevious;
            return UNCHANGED;
        }
    }
    if (fHostFs.outputs().dryRun()) {
        const bool same = fOptions.keepSame && !fDevice && !bad() && hashesAsTarget();
        fBuffer->stop();
        setstate(std::ios::badbit);
        if (same) return UNCHANGED;
        fPrepared = true;
        return REPLACED;
    }
    if (fOptions.keepSame && !fDevice && !bad() && fBuffer->fd() < 0 && !fBuffer->failed() &&
        sameAsTarget(-1, fBuffer->pending())) {
        fBuffer->stop();
        setstate(std::ios::badbit);
        return UNCHANGED;
    }
    const bool written = fBuffer->drain() && !bad();
    const uint64_t size = fBuffer->taken();
    fError = fBuffer->error();
    int fd = fBuffer->stop();
    // An output with nothing in it still becomes a file.
    if (written && fd < 0 && !fDevice) {
        fd = createFile();
        if (fd < 0) fError = errno;
    }
    setstate(std::ios::badbit);  // nothing more goes to a finished output
    bool ok = written && fd >= 0;
    if (ok && fOptions.keepSame && !fDevice && sameAsTarget(fd, {}, size)) {
        ::close(fd);
        removeTemporary();
        return UNCHANGED;
    }
    if (ok && fOptions.durable && !fDevice && ::fsync(fd) != 0) {
        ok = false;
        fError = errno;
    }
    struct stat sb;
    if (ok && fOptions.recorded && ::fstat(fd, &sb) == 0) {
        fRecord.size = static_cast<uint64_t>(sb.st_size);
        fRecord.mtimeSec = sb.st_mtim.tv_sec;
        fRecord.mtimeNsec = sb.st_mtim.tv_nsec;
    }
    if (fd >= 0 && ::close(fd) != 0 && ok) {
        ok = false;
        fError = errno;
    }
    if (!ok) {
        removeTemporary();
        return FAILED;
    }
    fPrepared = true;
    return REPLACED;
}

TOutputFile::Outcome TOutputFile::publish() {
    if (!fPrepared) return FAILED;
    fPrepared = false;
    if (fHostFs.outputs().dryRun()) return REPLACED;
    if (!fDevice && ::rename(fTempPath.c_str(), fHostPath.c_str()) != 0) {
        fError = errno;
        removeTemporary();
        return FAILED;
    }
    fTempPath.clear();
    if (fOptions.durable && !fDevice && !syncFolder(splitHostPath(fHostPath).folder)) {
        fError = errno;
        return FAILED;
    }
    return REPLACED;
}

// A check's answer to sameAsTarget: the old target is a regular file whose bytes hash like
// the new output's.
bool TOutputFile::hashesAsTarget() {
    const uint64_t size = fBuffer->taken();
    const uint64_t hash = fBuffer->hashAll();
    const int old = ::open(fHostPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (old < 0) return false;
    struct stat sb;
    bool same =
        ::fstat(old, &sb) == 0 && S_ISREG(sb.st_mode) && static_cast<uint64_t>(sb.st_size) == size;
    TMaskedHash theirs;
    char buffer[16384];
    for (uint64_t at = 0; same && at < size;) {
        const ssize_t got = ::read(old, buffer, sizeof buffer);
        same = got > 0;
        if (same) theirs.update(std::string_view(buffer, static_cast<size_t>(got)));
        at += got > 0 ? static_cast<uint64_t>(got) : 0;
    }
    ::close(old);
    return same && theirs.finish() == hash;
}

// True when the old target is a regular file (not a link) holding exactly the bytes of the new
// output: `size` bytes written to `fd`, or, with `fd` -1, the bytes `held`.
bool TOutputFile::sameAsTarget(int fd, std::string_view held, uint64_t size) const {
    if (fd < 0) size = held.size();
    const int old = ::open(fHostPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (old < 0) return false;
    struct stat sb;
    bool same =
        ::fstat(old, &sb) == 0 && S_ISREG(sb.st_mode) && static_cast<uint64_t>(sb.st_size) == size;
    char mine[16384];
    char theirs[16384];
    for (uint64_t at = 0; same && at < size;) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(sizeof mine, size - at));
        const ssize_t a =
            fd >= 0 ? ::pread(fd, mine, want, static_cast<off_t>(at)) : static_cast<ssize_t>(want);
        const char* ours = fd >= 0 ? mine : held.data() + at;
        const ssize_t b = ::pread(old, theirs, want, static_cast<off_t>(at));
        same = a > 0 && a == b && std::memcmp(ours, theirs, static_cast<size_t>(a)) == 0;
        at += a > 0 ? static_cast<uint64_t>(a) : 0;
    }
    ::close(old);
    return same;
}

void TOutputFile::takeOverOwnerAndMode(int fd) const {
    // Only root may give a file away; the group follows where the run belongs to it, else the
    // file keeps the run's own owner and group. The mode follows in any case.
    if (fOwner >= 0 && ::fchown(fd, static_cast<uid_t>(fOwner), static_cast<gid_t>(fGroup)) != 0 &&
        ::fchown(fd, static_cast<uid_t>(-1), static_cast<gid_t>(fGroup)) != 0) {
        errno = 0;
    }
    ::fchmod(fd, static_cast<mode_t>(fMode));
}

void TOutputFile::removeTemporary() {
    if (!fTempPath.empty()) ::unlink(fTempPath.c_str());
    fTempPath.clear();
}

uint64_t TOutputFile::mark() { return fBuffer->mark(); }

bool TOutputFile::rollBack(uint64_t mark) { return isOpen() && fBuffer->rollBack(mark); }

int TOutputFile::createFile() {
    if (fHostFs.outputs().dryRun()) return -1;
    const int fd = createTemporary(fHostFs.outputs().state(), fFolder, &fTempPath);
    if (fd >= 0 && fOwner >= 0) takeOverOwnerAndMode(fd);
    return fd;
}

int TOutputFile::openPrepared() const {
    if (!fPrepared || fDevice || fTempPath.empty()) return -1;
    return ::open(fTempPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
}

void TOutputFile::abandon() {
    if (isOpen()) {
        const int fd = fBuffer->stop();
        if (fd >= 0) ::close(fd);
    }
    fPrepared = false;
    removeTemporary();
    setstate(std::ios::badbit);
}

namespace {

// The folder of the output `boardPath` as the sysop wrote it ("html\\"), "." for a bare name.
std::string boardFolderOf(std::string_view boardPath) {
    const size_t separator = boardPath.find_last_of("\\/");
    return separator == std::string_view::npos ? std::string(".")
                                               : std::string(boardPath.substr(0, separator + 1));
}

// True when the name `name` in the folder `dirFd` is, without following a link, the file open
// as `fd`.
bool nameIsFile(int dirFd, const std::string& name, int fd) {
    struct stat atName;
    struct stat open;
    return ::fstatat(dirFd, name.c_str(), &atName, AT_SYMLINK_NOFOLLOW) == 0 &&
           ::fstat(fd, &open) == 0 && atName.st_dev == open.st_dev && atName.st_ino == open.st_ino;
}

// Opens (or makes) the lock file in the folder `dirFd`: a regular file of the run's own user,
// mode 0600, opened without following a link and without blocking. -1 with `problem` set when
// an existing lock file must not be used; -1 with `problem` empty when none can be made (the
// folder cannot be written, and its outputs fail on their own).
//
// A lock file of the run's user that is more open than 0600 (made by hand, or by an older
// KAP) is removed and made anew, never made private in place: another user may hold a
// descriptor of it opened while it was open to all, and with it the lock, and a change of mode
// takes no descriptor away.
int openLockFile(int dirFd, const std::string& name, bool check, std::string* problem,
                 int attempts = 8) {
    problem->clear();
    int fd = ::openat(dirFd, name.c_str(),
                      O_RDONLY | (check ? 0 : O_CREAT) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    const int error = errno;
    struct stat sb;
    const bool seen = fd >= 0 ? ::fstat(fd, &sb) == 0
                              : ::fstatat(dirFd, name.c_str(), &sb, AT_SYMLINK_NOFOLLOW) == 0;
    if (!seen) {
        if (fd >= 0) ::close(fd);
        return -1;  // nothing there and nothing made
    }
    if (S_ISLNK(sb.st_mode)) {
        *problem = name + " is a link";
    } else if (!S_ISREG(sb.st_mode)) {
        *problem = name + " is not a regular file";
    } else if (sb.st_uid != ::geteuid()) {
        // Anyone who may open it may hold it: only the run's own user's file is used.
        *problem = name + " belongs to user " + std::to_string(sb.st_uid);
    } else if (fd < 0) {
        *problem = name + " cannot be opened: " + std::strerror(error);
    } else if (!check && (sb.st_mode & 07777) != 0600) {
        // Removed only while the name is still this file; made anew exclusively, so that of
        // two runs doing the same only one makes it (the other starts over and meets it).
        const bool ours = nameIsFile(dirFd, name, fd);
        ::close(fd);
        fd = -1;
        if (ours && ::unlinkat(dirFd, name.c_str(), 0) != 0 && errno != ENOENT) {
            *problem = name + " cannot be made anew: " + std::strerror(errno);
        } else {
            fd = ::openat(dirFd, name.c_str(),
                          O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
            if (fd < 0 && errno == EEXIST && attempts > 1) {
                return openLockFile(dirFd, name, check, problem, attempts - 1);
            }
            if (fd < 0 || ::fchmod(fd, 0600) != 0) {
                *problem = name + " cannot be made anew: " + std::strerror(errno);
            }
        }
    }
    if (problem->empty()) return fd;
    problem->append("; remove it");
    if (fd >= 0) ::close(fd);
    return -1;
}

// Whether another process holds an flock on the open file `fd`: 1 held, 0 not, -1 when the
// kernel's table of locks cannot be read.
int heldLock(int fd) {
    struct stat sb;
    const int table = ::open("/proc/locks", O_RDONLY | O_CLOEXEC);
    if (table < 0 || ::fstat(fd, &sb) != 0) {
        if (table >= 0) ::close(table);
        return -1;
    }
    std::string text;
    char buffer[8192];
    for (ssize_t got;
         (got = ::read(table, buffer, sizeof buffer)) > 0 && text.size() < (8u << 20);) {
        text.append(buffer, static_cast<size_t>(got));
    }
    ::close(table);
    // "1: FLOCK  ADVISORY  WRITE 1234 fd:01:56789 0 EOF": the file as major:minor:inode.
    char identity[64];
    std::snprintf(identity, sizeof identity, " %02x:%02x:%llu ", major(sb.st_dev), minor(sb.st_dev),
                  static_cast<unsigned long long>(sb.st_ino));
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string_view line = std::string_view(text).substr(start, end - start);
        if (line.find(" FLOCK ") != std::string_view::npos &&
            line.find(identity) != std::string_view::npos) {
            return 1;
        }
        start = end + 1;
    }
    return 0;
}

}  // namespace

TOutputFile::LockResult TOutputFile::lockFolders(THostFs& host,
                                                 const std::vector<std::string>& boardPaths,
                                                 std::string* problem) {
    struct TFolder {
        std::pair<uint64_t, uint64_t> id;
        std::string path;
        std::string shown;  // as the sysop wrote it
        int fd = -1;        // of the lock file, while it is being taken
        int dirFd = -1;     // of the folder, while its lock is being taken
    };
    std::vector<TFolder> folders;
    TState& s = host.outputs().state();
    for (const std::string& boardPath : boardPaths) {
        const std::string target = host.outputHostPath(boardPath);
        const std::string folder = splitHostPath(target).folder;
        struct stat sb;
        if (::lstat(target.c_str(), &sb) == 0 && S_ISCHR(sb.st_mode)) continue;
        if (::stat(folder.c_str(), &sb) != 0 || !S_ISDIR(sb.st_mode)) continue;
        const std::pair<uint64_t, uint64_t> id(sb.st_dev, sb.st_ino);
        if (s.locks.count(id) != 0 ||
            std::any_of(folders.begin(), folders.end(),
                        [&id](const TFolder& known) { return known.id == id; })) {
            continue;
        }
        folders.push_back({id, folder, boardFolderOf(boardPath)});
    }
    std::sort(folders.begin(), folders.end(),
              [](const TFolder& a, const TFolder& b) { return a.id < b.id; });
    const auto closeAll = [&folders] {
        for (TFolder& folder : folders) {
            if (folder.fd >= 0) ::close(folder.fd);
            if (folder.dirFd >= 0) ::close(folder.dirFd);
            folder.fd = -1;
            folder.dirFd = -1;
        }
    };
    // Every lock file is looked at before any is taken: a lock that must not be used stops
    // the run before anything is written.
    const std::string lockName(kLockName);
    const bool check = host.outputs().dryRun();
    for (TFolder& folder : folders) {
        folder.dirFd = ::open(folder.path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (folder.dirFd < 0) continue;
        std::string why;
        folder.fd = openLockFile(folder.dirFd, lockName, check, &why);
        if (!why.empty()) {
            closeAll();
            *problem = folder.shown + ": " + why;
            return REFUSED;
        }
    }
    for (TFolder& folder : folders) {
        if (folder.fd < 0) continue;
        // A check must not hold a lock even for a moment (a nightly run starting then would
        // stop): it asks the kernel's table of locks, and tries the lock only without one.
        bool locked = false;
        if (check) {
            const int held = heldLock(folder.fd);
            locked = held == 0 || (held < 0 && ::flock(folder.fd, LOCK_SH | LOCK_NB) == 0);
        } else {
            // The lock counts only while the name is the file locked: a run that made the
            // file anew after another run opened it leaves that one holding a removed file,
            // which starts over and meets the new one.
            for (int attempt = 0; attempt < 8 && !locked && folder.fd >= 0; ++attempt) {
                if (::flock(folder.fd, LOCK_EX | LOCK_NB) != 0) break;
                locked = nameIsFile(folder.dirFd, lockName, folder.fd);
                if (locked) break;
                ::close(folder.fd);
                std::string why;
                folder.fd = openLockFile(folder.dirFd, lockName, check, &why);
                if (!why.empty()) {
                    closeAll();
                    *problem = folder.shown + ": " + why;
                    return REFUSED;
                }
            }
        }
        if (locked) continue;
        closeAll();
        char resolved[PATH_MAX];
        *problem = ::realpath(folder.path.c_str(), resolved) ? resolved : folder.path;
        return BUSY;
    }
    // A check only looks whether a running KAP holds a lock: it takes none.
    if (check) {
        closeAll();
        return LOCKED;
    }
    for (TFolder& folder : folders) {
        if (folder.dirFd >= 0) ::close(folder.dirFd);
        folder.dirFd = -1;
        if (folder.fd < 0) continue;
        s.locks[folder.id].fd = folder.fd;
        struct stat sb;
        if (::fstat(folder.fd, &sb) == 0) {
            s.identities.insert(identityOf(sb.st_dev, sb.st_ino));
        }
        s.paths.insert(pathKey(canonicalPath(s, folder.path, lockName)));
        const int dirFd = ::open(folder.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dirFd >= 0) {
            removeLeftovers(dirFd);
            ::close(dirFd);
        }
    }
    return LOCKED;
}
