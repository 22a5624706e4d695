/*
 * Keeps what the outputs of one run share, and does the low-level file work beneath them. The
 * registry's own methods hold the state or pass the call on to TOutputFile, while the free
 * functions name, create, write and sync files. Those that need memory between calls take the
 * TState: createTemporary advances its name seed and canonicalPath fills its folder cache. System
 * failures come back as -1, false or an empty string, not as exceptions.
 */
#include "platform/TOutputParts.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>

#include "platform/TContentHash.h"
#include "platform/THostFs.h"

TOutputRegistry::TOutputRegistry(THostFs& host) : fHost(host), fState(std::make_unique<TState>()) {}

TOutputFile::LockResult TOutputRegistry::lockFolders(const std::vector<std::string>& boardPaths,
                                                     std::string* problem) {
    return TOutputFile::lockFolders(fHost, boardPaths, problem);
}

TOutputFile::OpenResult TOutputRegistry::claimKept(std::string_view boardPath,
                                                   const TContentRecord& record, bool* kept) {
    return TOutputFile::claimKept(fHost, boardPath, record, kept);
}

// Closing the descriptors is what gives up the flock locks; the lock files stay in their folders.
TOutputRegistry::~TOutputRegistry() {
    for (auto& [id, lock] : fState->locks) ::close(lock.fd);
}

// Only stores the flag: createTemporary and removeLeftovers do not look at it, so their callers
// must.
void TOutputRegistry::setDryRun(bool dryRun) { fState->dryRun = dryRun; }

bool TOutputRegistry::dryRun() const { return fState->dryRun; }

// The multiplier spreads small device numbers over the high bits, away from the inode. Two files
// can still fold to one number, unlike the full pairs that key the locks.
uint64_t identityOf(uint64_t device, uint64_t inode) {
    return (device * 0x9E3779B97F4A7C15ULL) ^ inode ^ (inode >> 29);
}

uint64_t pathKey(const std::string& path) {
    THash64 hash;
    hash.update(path);
    return hash.finish();
}

int createTemporary(TState& s, const std::string& folder, std::string* path) {
    static constexpr char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    uint64_t& seed = s.nameSeed;
    // Process id and time start the sequence, so runs side by side try different names.
    if (seed == 0)
        seed = (static_cast<uint64_t>(::getpid()) << 32) ^ static_cast<uint64_t>(::time(nullptr));
    for (int attempt = 0; attempt < 100; ++attempt) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        std::string name(kTempPrefix);
        // The low bits of such a generator repeat soonest, so they are dropped; the 48 left are
        // ample for six base-62 letters.
        uint64_t bits = seed >> 16;
        for (size_t i = 0; i < kTempRandom; ++i, bits /= 62) name.push_back(kLetters[bits % 62]);
        name.append(kTempSuffix);
        path->assign(folder);
        if (path->back() != '/') path->push_back('/');
        path->append(name);
        const int fd =
            ::open(path->c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        // Only a name already taken is worth another try; any other error returns at once with
        // errno intact.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

THostName splitHostPath(std::string_view path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return {".", std::string(path)};
    // The root keeps its slash: "/a" gives "/" and "a", "x/a" gives "x" and "a", and "x/" an empty
    // name.
    return {std::string(path.substr(0, slash == 0 ? 1 : slash)),
            std::string(path.substr(slash + 1))};
}

std::string canonicalPath(TState& s, const std::string& folder, const std::string& name) {
    // A run writes a page per area into one folder: its links are resolved once.
    auto& known = s.canonicalFolders;
    auto found = known.find(folder);
    if (found == known.end()) {
        char resolved[PATH_MAX];
        // A failure is not cached, so a folder made later is still found.
        if (::realpath(folder.c_str(), resolved) == nullptr) return std::string();
        std::string path(resolved);
        if (path.back() != '/') path.push_back('/');
        found = known.emplace(folder, std::move(path)).first;
    }
    return found->second + name;
}

bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        // A write may take only part of the data, so the loop goes on from where it stopped.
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

void removeLeftovers(int folderFd) {
    // closedir closes the descriptor it was given, so the scan gets a duplicate and the caller's
    // stays open.
    const int fd = ::dup(folderFd);
    if (fd < 0) return;
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return;
    }
    // Names are gathered first, so that no entry is removed while the folder is being read.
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
