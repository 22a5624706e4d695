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
#include "platform/TOutputBuffer.h"
#include "platform/TOutputParts.h"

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

TFd TOutputFile::openPrepared(int* error) const {
    *error = EINVAL;
    if (!fPrepared || fDevice || fTempPath.empty()) return TFd();
    TFd file(::open(fTempPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    *error = file ? 0 : errno;
    return file;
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

