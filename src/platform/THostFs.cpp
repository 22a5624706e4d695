#include "platform/THostFs.h"

#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/TDirListing.h"
#include "platform/TLinkRule.h"
#include "platform/TMutex.h"
#include "platform/TSafeOpen.h"
#include "platform/TText.h"

namespace {

// Listings are kept for the run, but only the most recently used ones: at most 16, and
// besides the latest ones (one per reader, kept whatever their size) at most 1024 names
// together. The memory of a run follows the largest area, not the whole board. Area folders
// are read once each; the folders above them, which every area's path passes, are small and
// stay: an area folder larger than the budget must not push them out, or every following area
// reads them again.
constexpr size_t kListingCacheSize = 16;
constexpr size_t kListingCacheNames = 1024;

bool isDirectory(const std::string& path) {
    struct stat sb;
    return ::stat(path.empty() ? "." : path.c_str(), &sb) == 0 && S_ISDIR(sb.st_mode);
}

bool hostStat(const std::string& path, TFileStatus* st) {
    struct stat sb;
    if (::stat(path.empty() ? "." : path.c_str(), &sb) != 0) return false;
    if (st != nullptr) fillStatus(sb, st);
    return true;
}

}  // namespace

std::string joinHost(const std::string& dir, std::string_view name) {
    if (dir.empty() || dir == ".") return std::string(name);
    std::string joined = dir;
    if (joined.back() != '/') joined.push_back('/');
    joined.append(name);
    return joined;
}

std::string folderOfHost(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
}

void fillStatus(const struct stat& sb, TFileStatus* st) {
    st->size = static_cast<uint64_t>(sb.st_size);
    st->mtime = sb.st_mtime;
    st->regular = S_ISREG(sb.st_mode);
    st->directory = S_ISDIR(sb.st_mode);
    st->device = static_cast<uint64_t>(sb.st_dev);
    st->inode = static_cast<uint64_t>(sb.st_ino);
    st->ctime = sb.st_ctim.tv_sec;
    st->ctimeNsec = sb.st_ctim.tv_nsec;
}

// What the readers of a run share, behind one lock. A public call of THostFs takes the lock
// for as long as it works on this state, and lets it go around every call to the system (a
// status, a folder read), so that readers on other threads go on; the lock is never taken
// twice by one thread. Lock order: the link rule's lock may be held when this one is taken,
// never the other way round.
struct THostState {
    TMutex mutex;
    std::map<char, std::string> drives KAP_GUARDED_BY(mutex);  // upper-case letter -> folder
    // MRU first.
    std::list<std::pair<std::string, std::shared_ptr<const TDirListing>>> listings
        KAP_GUARDED_BY(mutex);
    size_t listedNames KAP_GUARDED_BY(mutex) = 0;   // of the cached listings
    size_t listingsRead KAP_GUARDED_BY(mutex) = 0;  // since the last reset
    size_t readers KAP_GUARDED_BY(mutex) = 1;       // the latest listings kept whatever their size
    // Listings being read by a reader, which the others wait for.
    struct TReading {
        bool done = false;
        std::shared_ptr<const TDirListing> listing;
        std::exception_ptr error;
    };
    std::unordered_map<std::string, std::shared_ptr<TReading>> reading KAP_GUARDED_BY(mutex);
    TCondition listingRead;  // a listing being read is done
    // Host folders as named -> as found on disk; none when there is no such folder.
    std::unordered_map<std::string, std::optional<std::string>> resolvedHostDirs
        KAP_GUARDED_BY(mutex);
    // Device and inode of every file the run reads, and its names: the device and inode of its
    // folder, '/', the name in upper case.
    std::set<std::pair<uint64_t, uint64_t>> inputs KAP_GUARDED_BY(mutex);
    std::unordered_set<std::string> inputNames KAP_GUARDED_BY(mutex);
    std::unordered_set<std::string> inputBareNames KAP_GUARDED_BY(mutex);  // the names alone
    std::string currentFolder KAP_GUARDED_BY(mutex);  // of the process, once asked for
    std::unordered_map<std::string, std::string> kept KAP_GUARDED_BY(mutex);  // board -> host
    // Drive letters met without a mapping by the writer's own paths, not told yet; those told.
    std::set<char> unmappedDrives KAP_GUARDED_BY(mutex);
    std::set<char> toldDrives KAP_GUARDED_BY(mutex);

    // The host path of `boardPath`; a drive letter without a mapping goes to `met` (an area's
    // reader keeps its own), or, when null, to the letters the writer tells.
    std::string toHost(std::string_view boardPath, std::string* met) KAP_REQUIRES(mutex) {
        std::string host;
        const bool drive = boardPath.size() >= 2 && boardPath[1] == ':' &&
                           ((boardPath[0] >= 'A' && boardPath[0] <= 'Z') ||
                            (boardPath[0] >= 'a' && boardPath[0] <= 'z'));
        if (drive) {
            std::string_view rest = boardPath.substr(2);
            const char letter = upperAscii(boardPath[0]);
            const auto mapped = drives.find(letter);
            if (mapped == drives.end()) {
                if (met == nullptr) {
                    unmappedDrives.insert(letter);
                } else if (met->find(letter) == std::string::npos) {
                    met->push_back(letter);
                }
            }
            if (mapped != drives.end()) {
                host = mapped->second;
                while (host.size() > 1 && host.back() == '/') host.pop_back();
                while (!rest.empty() && (rest.front() == '\\' || rest.front() == '/')) {
                    rest.remove_prefix(1);
                }
                if (host != "/") host.push_back('/');
            }
            host.append(rest);
        } else {
            host.assign(boardPath);
        }
        std::replace(host.begin(), host.end(), '\\', '/');
        return host;
    }

    // The listing of the host folder `dir` when it is kept, made the most recently used; null
    // otherwise.
    std::shared_ptr<const TDirListing> cachedListing(const std::string& dir) KAP_REQUIRES(mutex) {
        auto& cache = listings;
        for (auto it = cache.begin(); it != cache.end(); ++it) {
            if (it->first == dir) {
                cache.splice(cache.begin(), cache, it);
                return cache.front().second;
            }
        }
        return nullptr;
    }

    // Keeps the listing just read of `dir` as the most recently used, and lets go of the least
    // recently used ones beyond the budget.
    void keepListing(const std::string& dir, std::shared_ptr<const TDirListing> listing)
        KAP_REQUIRES(mutex) {
        auto& cache = listings;
        cache.emplace_front(dir, std::move(listing));
        ++listingsRead;
        listedNames += cache.front().second->names.size();
        size_t latest = 0;
        size_t latestNames = 0;
        for (auto it = cache.begin(); it != cache.end() && latest < readers; ++it, ++latest) {
            latestNames += it->second->names.size();
        }
        while (cache.size() > latest && (cache.size() > kListingCacheSize ||
                                         listedNames - latestNames > kListingCacheNames)) {
            listedNames -= cache.back().second->names.size();
            cache.pop_back();
        }
    }

    // Whether a name stands at `path`, whatever it is (a link that leads nowhere too), asked
    // without the lock.
    bool named(const std::string& path) KAP_REQUIRES(mutex) {
        const TMutexUnlock unlock(mutex);
        struct stat sb;
        return ::lstat(path.c_str(), &sb) == 0;
    }

    // The listing of the host folder `dir`, from the cache or read now by `read()` without the
    // lock, so that readers on other threads go on; one that wants a listing being read waits
    // for it instead of reading it again.
    template <class Read>
    std::shared_ptr<const TDirListing> listingOf(const std::string& dir, const Read& read)
        KAP_REQUIRES(mutex) {
        if (auto known = cachedListing(dir)) return known;
        if (const auto pending = reading.find(dir); pending != reading.end()) {
            const std::shared_ptr<TReading> waited = pending->second;
            while (!waited->done) listingRead.wait(mutex);
            if (waited->error) std::rethrow_exception(waited->error);
            return waited->listing;
        }
        const auto reader = std::make_shared<TReading>();
        reading.emplace(dir, reader);
        try {
            const TMutexUnlock unlock(mutex);
            reader->listing = read();
        } catch (...) {
            reader->error = std::current_exception();
            doneReading(dir, *reader);
            throw;
        }
        keepListing(dir, reader->listing);
        doneReading(dir, *reader);
        return reader->listing;
    }

    // The listing of `dir` is read (or failed): the readers waiting for it hear of it (no
    // system call when none waits).
    void doneReading(const std::string& dir, TReading& reader) KAP_REQUIRES(mutex) {
        reader.done = true;
        reading.erase(dir);
        listingRead.notifyAll();
    }

    // The listing of the host folder `dir`, read by its path.
    std::shared_ptr<const TDirListing> listingOf(const std::string& dir) KAP_REQUIRES(mutex) {
        return listingOf(dir, [&dir] { return TDirListing::read(dir); });
    }

    // The folder `parent` of a path as it exists on disk, resolved once and kept: the files of a
    // folder are looked up one after the other. "" is the current folder.
    bool resolveParent(const std::string& parent, std::string* out) KAP_REQUIRES(mutex) {
        if (parent.empty()) {
            out->clear();
            return true;
        }
        auto it = resolvedHostDirs.find(parent);
        if (it == resolvedHostDirs.end()) {
            std::string host;
            const bool found = resolveHost(parent, &host);
            it = resolvedHostDirs
                     .emplace(parent, found ? std::optional<std::string>(host) : std::nullopt)
                     .first;
        }
        if (!it->second) return false;
        *out = *it->second;
        return true;
    }

    // Resolves a host path without regard to case, as DOS would: the exact path when it exists,
    // else its folder (resolved the same way, once) and the name found in that folder's listing.
    // `out` receives the path as it exists on disk.
    bool resolveHost(std::string path, std::string* out) KAP_REQUIRES(mutex) {
        while (path.size() > 1 && path.back() == '/') path.pop_back();
        // A name that stands at the exact path (a link that leads nowhere too) is the answer:
        // the listing would give it as well.
        if (named(path)) {
            *out = path;
            return true;
        }
        const size_t slash = path.rfind('/');
        const std::string parent =
            slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
        const std::string part = slash == std::string::npos ? path : path.substr(slash + 1);
        std::string folder;
        if (part.empty() || !resolveParent(parent, &folder)) return false;
        std::string candidate = joinHost(folder, part);
        if (part == "." || part == "..") {
            *out = candidate;
            return true;
        }
        // The folder's listing, when it was read already, answers without asking the disk.
        std::shared_ptr<const TDirListing> listing = cachedListing(folder);
        if (!listing) {
            // Where the folder is the one named, the exact path was tried already.
            if (folder != parent && named(candidate)) {
                *out = std::move(candidate);
                return true;
            }
            // Of the names that equal `part` without regard to case, the one in upper case
            // comes first in byte order: when the folder holds it, it is what the listing
            // would give, found without reading the folder. Boards from DOS keep their
            // catalogues and many files in upper case.
            if (std::string upper = upperCopy(part); upper != part) {
                std::string upperPath = joinHost(folder, upper);
                if (named(upperPath)) {
                    *out = std::move(upperPath);
                    return true;
                }
            }
            listing = listingOf(folder);
        }
        const std::string* match = listing->ok ? listing->find(part) : nullptr;
        if (match == nullptr) return false;
        *out = joinHost(folder, *match);
        return true;
    }
};

void THostFs::mapDrive(char drive, const std::string& hostFolder) {
    const TMutexLock lock(fState->mutex);
    fState->drives[upperAscii(drive)] = hostFolder;
    fState->resolvedHostDirs.clear();
}

THostFs::THostFs()
    : fState(std::make_unique<THostState>()),
      fLinkRule(std::make_unique<TLinkRule>(*this)),
      fOutputs(std::make_unique<TOutputRegistry>(*this)) {
}

THostFs::~THostFs() = default;

size_t THostFs::listingsRead() {
    const TMutexLock lock(fState->mutex);
    return fState->listingsRead;
}

void THostFs::setReaders(unsigned readers) {
    const TMutexLock lock(fState->mutex);
    fState->readers = readers > 0 ? readers : 1;
}

void THostFs::keepFreedMemory() {
    ::mallopt(M_MMAP_THRESHOLD, kKeptFreedPiece);
    ::mallopt(M_TRIM_THRESHOLD, kKeptFreed);
}

unsigned THostFs::processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return static_cast<unsigned>(count);
    }
    const unsigned known = std::thread::hardware_concurrency();
    return known > 0 ? known : 1;
}

std::string THostFs::toHostPath(std::string_view boardPath) const {
    const TMutexLock lock(fState->mutex);
    return fState->toHost(boardPath, nullptr);
}

bool THostFs::resolve(std::string_view boardPath, std::string* hostPath) {
    if (boardPath.empty()) return false;
    const TMutexLock lock(fState->mutex);
    return fState->resolveHost(fState->toHost(boardPath, nullptr), hostPath);
}

bool THostFs::resolveFolder(std::string_view boardDir, std::string* hostDir) {
    if (boardDir.empty()) return false;
    const TMutexLock lock(fState->mutex);
    std::string host = fState->toHost(boardDir, nullptr);
    while (host.size() > 1 && host.back() == '/') host.pop_back();
    return fState->resolveParent(host, hostDir);
}

std::string THostFs::absolutePath(std::string_view host) {
    std::string full;
    if (host.empty() || host.front() != '/') {
        // A run does not change its folder: it is asked for once.
        {
            const TMutexLock lock(fState->mutex);
            full = fState->currentFolder;
        }
        if (full.empty()) {
            char buffer[PATH_MAX];
            if (::getcwd(buffer, sizeof buffer) != nullptr) full = buffer;
            const TMutexLock lock(fState->mutex);
            fState->currentFolder = full;
        }
        full.push_back('/');
    }
    full.append(host);
    // One pass: each part is appended, "." and empty parts are skipped, ".." takes the last
    // part away again.
    std::string path;
    path.reserve(full.size() + 1);
    size_t start = 0;
    while (start <= full.size()) {
        size_t end = full.find('/', start);
        if (end == std::string::npos) end = full.size();
        const std::string_view part = std::string_view(full).substr(start, end - start);
        if (part == "..") {
            path.resize(path.empty() ? 0 : path.rfind('/'));
        } else if (!part.empty() && part != ".") {
            path.push_back('/');
            path.append(part);
        }
        start = end + 1;
    }
    return path.empty() ? "/" : path;
}

std::string THostFs::realPath(const std::string& host) {
    char resolved[PATH_MAX];
    return ::realpath(host.empty() ? "." : host.c_str(), resolved) != nullptr ? resolved
                                                                             : std::string();
}

bool THostFs::isFolder(std::string_view boardDir) {
    std::string host;
    return resolve(boardDir, &host) && isDirectory(host);
}

bool THostFs::isWritableFolder(std::string_view boardDir) {
    std::string host;
    return resolve(boardDir, &host) && isDirectory(host) &&
           ::access(host.empty() ? "." : host.c_str(), W_OK) == 0;
}

bool THostFs::areaFolder(std::string_view boardDir, std::string* hostDir) {
    // As the link rule found it when the run decided on its folders.
    const TLinkRule::TFolder& folder = fLinkRule->folder(boardDir);
    if (!folder.found) return false;
    *hostDir = folder.host;
    return true;
}

std::shared_ptr<const TDirListing> THostFs::listing(const std::string& hostDir, int dirFd,
                                                    uint64_t device, uint64_t inode) {
    if (dirFd < 0) {
        const TMutexLock lock(fState->mutex);
        return fState->listingOf(hostDir);
    }
    // A listing that serves a descriptor is the listing of that very folder: kept by the
    // folder's identity, never found under a path, which another folder may have stood at
    // when it was read (a link swapped in while paths were resolved).
    if (device == 0 && inode == 0) {
        struct stat sb;
        if (::fstat(dirFd, &sb) != 0) {
            auto failed = std::make_shared<TDirListing>();
            failed->error = errno;
            return failed;
        }
        device = static_cast<uint64_t>(sb.st_dev);
        inode = static_cast<uint64_t>(sb.st_ino);
    }
    std::string key(1, '\0');  // no path holds a NUL byte
    key.append(std::to_string(device)).push_back(':');
    key.append(std::to_string(inode));
    const TMutexLock lock(fState->mutex);
    return fState->listingOf(key, [dirFd] { return TDirListing::readAt(dirFd); });
}

std::string THostFs::takeUnmappedDrives(std::string_view alsoMet) {
    const TMutexLock lock(fState->mutex);
    std::set<char> met;
    met.swap(fState->unmappedDrives);
    met.insert(alsoMet.begin(), alsoMet.end());
    std::string letters;
    for (const char letter : met) {
        if (fState->toldDrives.insert(letter).second) letters.push_back(letter);
    }
    return letters;
}

void THostFs::keepResolved(std::string_view boardPath, std::string hostPath) {
    const TMutexLock lock(fState->mutex);
    fState->kept[std::string(boardPath)] = std::move(hostPath);
}

std::string THostFs::keptHostPath(std::string_view boardPath, std::string* drivesMet) const {
    const TMutexLock lock(fState->mutex);
    const auto known = fState->kept.find(std::string(boardPath));
    if (known != fState->kept.end()) return known->second;
    return fState->toHost(boardPath, drivesMet);
}

bool THostFs::isDevice(const std::string& host) {
    struct stat sb;
    return ::lstat(host.c_str(), &sb) == 0 && S_ISCHR(sb.st_mode);
}

bool THostFs::status(std::string_view boardPath, TFileStatus* st) {
    std::string host;
    return resolve(boardPath, &host) && hostStat(host, st);
}

bool THostFs::isRecordedFile(std::string_view boardPath, const TContentRecord& record) {
    struct stat sb;
    return ::lstat(outputHostPath(boardPath).c_str(), &sb) == 0 && S_ISREG(sb.st_mode) &&
           static_cast<uint64_t>(sb.st_size) == record.size &&
           sb.st_mtim.tv_sec == record.mtimeSec && sb.st_mtim.tv_nsec == record.mtimeNsec;
}

bool THostFs::removeFile(std::string_view boardPath) {
    return ::unlink(outputHostPath(boardPath).c_str()) == 0;
}

namespace {

// Reads the open regular file `fd` of `size` bytes as its status told, at most `limit` bytes.
THostFs::TRead readLimited(int fd, uint64_t size, std::string* data, uint64_t limit) {
    data->clear();
    if (size > limit) return THostFs::TRead::TOO_LARGE;
    // The status is only a hint (the file may grow): the text never takes more than the limit.
    // The room reserved holds the file and the one byte more that the read finding its end
    // asks for, so a file that does not grow is read into it without moving.
    data->reserve(static_cast<size_t>(size) + 1);
    bool ok = true;
    while (true) {
        const size_t old = data->size();
        // Room for the rest the status told of and one byte more, which finds the end (or
        // growth) of the file; past that, as much as a read takes; never more than 64 KiB a
        // read, never past the limit.
        const uint64_t expected = size + 1 > old ? size + 1 - old : 65536;
        const size_t room =
            static_cast<size_t>(std::min<uint64_t>({65536, expected, limit + 1 - old}));
        data->resize(old + room);
        const ssize_t got = ::read(fd, data->data() + old, room);
        if (got < 0 && errno == EINTR) {
            data->resize(old);
            continue;
        }
        data->resize(old + (got > 0 ? static_cast<size_t>(got) : 0));
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        if (data->size() > limit) break;
    }
    if (!ok) return THostFs::TRead::UNREADABLE;
    if (data->size() > limit) {
        data->clear();
        data->shrink_to_fit();
        return THostFs::TRead::TOO_LARGE;
    }
    return THostFs::TRead::OK;
}

THostFs::TRead endAtControlZ(THostFs::TRead result, std::string* text) {
    if (result == THostFs::TRead::OK) {
        const size_t eof = text->find('\x1a');
        if (eof != std::string::npos) text->resize(eof);
    }
    return result;
}

}  // namespace

THostFs::TRead THostFs::readInput(int fd, std::string* data, uint64_t limit, int* error) {
    data->clear();
    struct stat sb;
    TRead result = TRead::UNREADABLE;
    errno = 0;
    if (::fstat(fd, &sb) == 0) {
        if (!S_ISREG(sb.st_mode)) {
            result = TRead::NOT_REGULAR;
        } else {
            {
                const TMutexLock lock(fState->mutex);
                fState->inputs.emplace(sb.st_dev, sb.st_ino);
            }
            result = readLimited(fd, static_cast<uint64_t>(sb.st_size), data, limit);
        }
    }
    if (error != nullptr) *error = result == TRead::UNREADABLE ? errno : 0;
    ::close(fd);
    return result;
}

THostFs::TRead THostFs::readFile(std::string_view boardPath, std::string* data, uint64_t limit,
                                 int* error) {
    data->clear();
    if (error != nullptr) *error = 0;
    std::string host;
    if (!resolve(boardPath, &host)) {
        // Nothing there, or a folder on the way that cannot be searched.
        if (error != nullptr && !boardPath.empty()) {
            struct stat sb;
            if (::stat(toHostPath(boardPath).c_str(), &sb) != 0 && errno != ENOENT &&
                errno != ENOTDIR) {
                *error = errno;
            }
        }
        return TRead::MISSING;
    }
    noteInputName(boardPath);
    // The files the sysop names may be links; whatever they are, opening does not block.
    const int fd = ::open(host.c_str(), TSafeOpen::inputFlags());
    if (fd < 0) {
        const bool missing = errno == ENOENT || errno == ENOTDIR;
        if (error != nullptr) *error = missing ? 0 : errno;
        return missing ? TRead::MISSING : TRead::UNREADABLE;
    }
    return readInput(fd, data, limit, error);
}

THostFs::TRead THostFs::readTextFile(std::string_view boardPath, std::string* text, uint64_t limit,
                                     int* error) {
    return endAtControlZ(readFile(boardPath, text, limit, error), text);
}

THostFs::TRead THostFs::readTextInput(int fd, std::string* text, uint64_t limit, int* error) {
    return endAtControlZ(readInput(fd, text, limit, error), text);
}

namespace {

// Why someone other than the run's user could change the folder `folder` (as `sb` tells it)
// or what lies in it; "" when no one else can. Root's folders are as safe as the run's own; a
// sticky folder lets others add names but not replace the run's files.
std::string openFolderReason(const std::string& folder, const struct stat& sb) {
    if (sb.st_uid != ::geteuid() && sb.st_uid != 0) {
        return folder + " belongs to user " + std::to_string(sb.st_uid);
    }
    if ((sb.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (sb.st_mode & S_ISVTX) == 0) {
        return folder + " may be written by others";
    }
    return {};
}

}  // namespace

bool THostFs::readOwnFile(std::string_view boardPath, std::string* data, std::string* distrust) {
    data->clear();
    distrust->clear();
    const std::string host = outputHostPath(boardPath);
    const std::string folder = folderOfHost(host);
    const std::string name = host.substr(host.rfind('/') + 1);
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return false;
    const int fd = ::openat(dirFd, name.c_str(), TSafeOpen::inputFlags() | O_NOFOLLOW);
    struct stat dir;
    struct stat sb;
    bool ok = fd >= 0 && ::fstat(dirFd, &dir) == 0 && ::fstat(fd, &sb) == 0 && S_ISREG(sb.st_mode);
    ::close(dirFd);
    if (ok) {
        if (sb.st_uid != ::geteuid()) {
            *distrust = host + " belongs to user " + std::to_string(sb.st_uid);
        } else if ((sb.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
            *distrust = host + " may be written by others";
        } else if (std::string why = openFolderReason(absolutePath(folder), dir); !why.empty()) {
            *distrust = "its folder " + why;
        }
        ok = distrust->empty() &&
             readLimited(fd, static_cast<uint64_t>(sb.st_size), data, kMaxTextFile) == TRead::OK;
    }
    if (fd >= 0) ::close(fd);
    if (!ok) data->clear();
    return ok;
}

std::string THostFs::openOutputFolder(std::string_view boardPath) {
    const std::string folder = folderOfHost(outputHostPath(boardPath));
    struct stat sb;
    if (::stat(folder.c_str(), &sb) != 0 || !S_ISDIR(sb.st_mode)) return {};
    return openFolderReason(absolutePath(folder), sb);
}

std::string THostFs::outputHostPath(std::string_view boardPath) {
    const TMutexLock lock(fState->mutex);
    std::string host = fState->toHost(boardPath, nullptr);
    const size_t slash = host.rfind('/');
    if (slash != std::string::npos && slash > 0) {
        // Kept for the run: pages are written into the HTML folder after the run is confined,
        // when the folders above it may no longer be read.
        std::string folder;
        if (fState->resolveParent(host.substr(0, slash), &folder))
            host = joinHost(folder, host.substr(slash + 1));
    }
    return host;
}

bool THostFs::makeFolder(std::string_view boardPath, int* error) {
    int ignored = 0;
    if (error == nullptr) error = &ignored;
    *error = 0;
    std::string host;
    if (resolve(boardPath, &host)) {
        if (isDirectory(host)) return true;
        *error = ENOTDIR;
        return false;
    }
    std::string_view path = boardPath;
    while (path.size() > 1 && (path.back() == '\\' || path.back() == '/')) path.remove_suffix(1);
    host = outputHostPath(path);
    // A folder of KAP's outputs is the run's alone to write, whatever the umask.
    if (::mkdir(host.c_str(), 0755) == 0) {
        const int made = ::open(host.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (made >= 0) {
            ::fchmod(made, 0755);
            ::close(made);
        }
        // What was found before no longer holds: the parent has a name more.
        const TMutexLock lock(fState->mutex);
        fState->resolvedHostDirs.clear();
        fState->listings.clear();
        fState->listedNames = 0;
        return true;
    }
    *error = errno;
    return *error == EEXIST && isDirectory(host);
}

bool THostFs::isInput(uint64_t device, uint64_t inode) {
    const TMutexLock lock(fState->mutex);
    return fState->inputs.count({device, inode}) != 0;
}

namespace {

// The key of the name `name` in the folder of that device and inode.
std::string inputNameKey(const struct stat& folder, std::string_view name) {
    std::string key = std::to_string(folder.st_dev) + ':' + std::to_string(folder.st_ino) + '/';
    key.append(upperCopy(name));
    return key;
}

}  // namespace

bool THostFs::noteInputFile(std::string_view boardPath, TFileStatus* st) {
    const std::string host = toHostPath(boardPath);
    const std::string name = host.substr(host.rfind('/') + 1);
    std::string found;
    std::string folder;
    bool exists = false;
    {
        const TMutexLock lock(fState->mutex);
        if (name.empty()) return false;
        if (fState->resolveHost(host, &found)) {
            exists = true;
            folder = folderOfHost(found);
        } else if (!fState->resolveHost(folderOfHost(host), &folder)) {
            return false;
        }
    }
    if (exists && hostStat(found, st)) {
        const TMutexLock lock(fState->mutex);
        fState->inputs.emplace(st->device, st->inode);
    } else {
        exists = false;
    }
    noteNameIn(folder, name);
    return exists;
}

void THostFs::noteInputName(std::string_view boardPath) {
    const std::string host = toHostPath(boardPath);
    const std::string name = host.substr(host.rfind('/') + 1);
    std::string folder;
    {
        const TMutexLock lock(fState->mutex);
        if (name.empty() || !fState->resolveHost(folderOfHost(host), &folder)) return;
    }
    noteNameIn(folder, name);
}

void THostFs::noteNameIn(const std::string& hostFolder, const std::string& name) {
    struct stat sb;
    if (::stat(hostFolder.empty() ? "." : hostFolder.c_str(), &sb) != 0) return;
    // The name on disk equals the looked-up name without regard to letter case: one key.
    const std::string key = inputNameKey(sb, name);
    const TMutexLock lock(fState->mutex);
    fState->inputNames.insert(key);
    fState->inputBareNames.insert(upperCopy(name));
}

bool THostFs::isInputName(std::string_view canonicalPath) {
    const size_t slash = canonicalPath.rfind('/');
    if (slash == std::string_view::npos) return false;
    // A name no input has in any folder needs no look at the folder.
    {
        const TMutexLock lock(fState->mutex);
        if (fState->inputBareNames.count(upperCopy(canonicalPath.substr(slash + 1))) == 0) {
            return false;
        }
    }
    const std::string folder(canonicalPath.substr(0, slash == 0 ? 1 : slash));
    struct stat sb;
    if (::stat(folder.c_str(), &sb) != 0) return false;
    const std::string key = inputNameKey(sb, canonicalPath.substr(slash + 1));
    const TMutexLock lock(fState->mutex);
    return fState->inputNames.count(key) != 0;
}

time_t THostFs::runTime() const {
    if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH")) {
        const std::string_view text(epoch);
        const bool digitsOnly = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
            return c >= '0' && c <= '9';
        });
        time_t value = 0;
        if (digitsOnly) {
            const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
            if (ec == std::errc() && end == text.data() + text.size()) return value;
        }
    }
    return std::time(nullptr);
}

bool THostFs::localTime(time_t t, std::tm* out) const { return ::localtime_r(&t, out) != nullptr; }
