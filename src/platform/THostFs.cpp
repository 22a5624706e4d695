#include "platform/THostFs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/TText.h"

namespace {

// Hash of a name without regard to the case of a to z (FNV-1a), so that a catalogue name is
// looked up as it stands, without an upper-cased copy.
uint32_t noCaseHash(std::string_view name) {
    uint32_t hash = 2166136261U;
    for (const char c : name) {
        hash ^= static_cast<unsigned char>(upperAscii(c));
        hash *= 16777619U;
    }
    return hash;
}

// The names of one host directory, with an index that finds a name without regard to case.
// The directory stays open while its listing is kept, so that the status of a file inside it
// costs a lookup of its name only, not of the whole path.
//
// Names equal without regard to case form a group. The index is a hash table with open
// addressing whose slots hold the first name of each group in byte order; every name links
// to the next one of its group, in a ring. A folder of 100,000 files costs two small arrays,
// not 100,000 allocations.
class TDirListing {
  public:
    TDirListing() = default;
    TDirListing(const TDirListing&) = delete;
    TDirListing& operator=(const TDirListing&) = delete;
    ~TDirListing() {
        if (fd >= 0) ::close(fd);
    }

    bool ok = false;
    int fd = -1;                       // the open directory; -1 when it could not be kept open
    std::vector<std::string> names;    // in the order the directory gives them
    std::vector<unsigned char> types;  // per name: its type as the directory tells (DT_*)

    // Indexes `names`; called once, when they are all read.
    void index() {
        const auto count = static_cast<uint32_t>(names.size());
        fHashes.resize(count);
        fNextNoCase.resize(count);
        fShift = 60;  // 16 slots
        while ((size_t{1} << (64 - fShift)) < size_t{2} * count) --fShift;
        fSlots.assign(size_t{1} << (64 - fShift), 0);
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t hash = noCaseHash(names[i]);
            fHashes[i] = hash;
            fNextNoCase[i] = i;
            uint32_t& slot = fSlots[slotOf(names[i], hash)];
            if (slot == 0) {
                slot = i + 1;
                continue;
            }
            const uint32_t first = slot - 1;
            fNextNoCase[i] = fNextNoCase[first];
            fNextNoCase[first] = i;
            if (names[i] < names[first]) slot = i + 1;
        }
    }

    // The name on disk for `name`: the exact name when present, else the first name in byte
    // order equal to it without regard to case; null when none.
    const std::string* find(std::string_view name) const {
        if (fSlots.empty()) return nullptr;
        const uint32_t slot = fSlots[slotOf(name, noCaseHash(name))];
        if (slot == 0) return nullptr;
        const uint32_t first = slot - 1;
        uint32_t i = first;
        do {
            if (names[i] == name) return &names[i];
            i = fNextNoCase[i];
        } while (i != first);
        return &names[first];
    }

  private:
    // The slot of the group of `name`, or the empty slot where it would go.
    size_t slotOf(std::string_view name, uint32_t hash) const {
        const size_t mask = fSlots.size() - 1;
        // Fibonacci hashing spreads the hash over the slots from its high bits.
        for (size_t at = (hash * 0x9E3779B97F4A7C15ULL) >> fShift;; at = (at + 1) & mask) {
            const uint32_t slot = fSlots[at];
            if (slot == 0) return at;
            const uint32_t first = slot - 1;
            if (fHashes[first] == hash && equalNoCase(names[first], name)) return at;
        }
    }

    std::vector<uint32_t> fHashes;      // per name
    std::vector<uint32_t> fNextNoCase;  // per name: the next of its group
    std::vector<uint32_t> fSlots;       // a name's index + 1; 0: empty
    unsigned fShift = 64;               // 64 - log2 of the number of slots
};

// Listings are kept for the run, but only the most recently used ones: at most 16, and
// besides the latest one (kept whatever its size) at most 1024 names together. The memory of
// a run follows the largest area, not the whole board. Area folders are read once each; the
// folders above them, which every area's path passes, are small and stay: an area folder
// larger than the budget must not push them out, or every following area reads them again.
constexpr size_t kListingCacheSize = 16;
constexpr size_t kListingCacheNames = 1024;

struct THostState {
    std::map<char, std::string> drives;  // upper-case drive letter -> host folder
    std::list<std::pair<std::string, std::shared_ptr<const TDirListing>>> listings;  // MRU first
    size_t listedNames = 0;                                     // of the cached listings
    size_t listingsRead = 0;                                    // since the last reset
    std::unordered_map<std::string, std::string> resolvedDirs;  // board dir -> host dir, "" = none
    // Host folders as named -> as found on disk; none when there is no such folder.
    std::unordered_map<std::string, std::optional<std::string>> resolvedHostDirs;
    // The area directory of the latest fileInDir: the files of an area are looked up one
    // after the other.
    bool areaKnown = false;
    std::string areaBoardDir;
    const std::string* areaHostDir = nullptr;  // into resolvedDirs; null: none
    std::shared_ptr<const TDirListing> areaListing;
    // Device and inode of every file the run reads.
    std::set<std::pair<uint64_t, uint64_t>> inputs;
    // The link rule: the area folders as board paths, resolved (realpath) when a link is met.
    bool followLinks = false;
    std::vector<std::string> areaFolders;
    bool areaRootsKnown = false;
    std::unordered_set<std::string> areaRoots;
    std::vector<THostFs::TRefusedLink> refusedLinks;
    // Drive letters met without a mapping; those already told.
    std::set<char> unmappedDrives;
    std::set<char> toldDrives;

    void forgetArea() {
        areaKnown = false;
        areaHostDir = nullptr;
        areaListing.reset();
    }
};

THostState& state() {
    static THostState s;
    return s;
}

std::string joinHost(const std::string& dir, std::string_view name) {
    if (dir.empty() || dir == ".") return std::string(name);
    std::string joined = dir;
    if (joined.back() != '/') joined.push_back('/');
    joined.append(name);
    return joined;
}

void fillStatus(const struct stat& sb, TFileStatus* st) {
    st->size = static_cast<uint64_t>(sb.st_size);
    st->mtime = sb.st_mtime;
    st->regular = S_ISREG(sb.st_mode);
    st->directory = S_ISDIR(sb.st_mode);
    st->device = static_cast<uint64_t>(sb.st_dev);
    st->inode = static_cast<uint64_t>(sb.st_ino);
}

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

std::shared_ptr<const TDirListing> readListing(const std::string& dir) {
    auto listing = std::make_shared<TDirListing>();
    const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return listing;
    DIR* d = ::fdopendir(fd);
    if (d == nullptr) {
        ::close(fd);
        return listing;
    }
    listing->ok = true;
    while (const dirent* entry = ::readdir(d)) {
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..") continue;
        listing->names.emplace_back(name);
        listing->types.push_back(entry->d_type);
    }
    // Only the descriptor is kept, not the reading buffer of the directory stream.
    listing->fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    ::closedir(d);
    listing->index();
    return listing;
}

std::shared_ptr<const TDirListing> listingOf(const std::string& dir) {
    auto& cache = state().listings;
    for (auto it = cache.begin(); it != cache.end(); ++it) {
        if (it->first == dir) {
            cache.splice(cache.begin(), cache, it);
            return cache.front().second;
        }
    }
    cache.emplace_front(dir, readListing(dir));
    ++state().listingsRead;
    size_t& names = state().listedNames;
    const size_t latest = cache.front().second->names.size();
    names += latest;
    while (cache.size() > 1 &&
           (cache.size() > kListingCacheSize || names - latest > kListingCacheNames)) {
        names -= cache.back().second->names.size();
        cache.pop_back();
    }
    return cache.front().second;
}

bool resolveHost(std::string path, std::string* out);

// The folder `parent` of a path as it exists on disk, resolved once and kept: the files of a
// folder are looked up one after the other. "" is the current folder.
bool resolveParent(const std::string& parent, std::string* out) {
    if (parent.empty()) {
        out->clear();
        return true;
    }
    auto& known = state().resolvedHostDirs;
    auto it = known.find(parent);
    if (it == known.end()) {
        std::string host;
        const bool found = resolveHost(parent, &host);
        it = known.emplace(parent, found ? std::optional<std::string>(host) : std::nullopt).first;
    }
    if (!it->second) return false;
    *out = *it->second;
    return true;
}

// Resolves a host path without regard to case, as DOS would: the exact path when it exists,
// else its folder (resolved the same way, once) and the name found in that folder's listing.
// `out` receives the path as it exists on disk.
bool resolveHost(std::string path, std::string* out) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (hostStat(path, nullptr)) {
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
    // Where the folder is the one named, the exact path was tried already.
    if (folder != parent && hostStat(candidate, nullptr)) {
        *out = std::move(candidate);
        return true;
    }
    const auto listing = listingOf(folder);
    const std::string* match = listing->ok ? listing->find(part) : nullptr;
    if (match == nullptr) return false;
    *out = joinHost(folder, *match);
    return true;
}

// True when `path` lies below one of the resolved area folders.
bool insideAreaFolder(const std::string& path) {
    THostState& s = state();
    if (!s.areaRootsKnown) {
        s.areaRootsKnown = true;
        for (const std::string& folder : s.areaFolders) {
            std::string host;
            char resolved[PATH_MAX];
            if (THostFs::resolve(folder, &host) && ::realpath(host.c_str(), resolved) != nullptr) {
                s.areaRoots.insert(resolved);
            }
        }
    }
    for (size_t slash = path.rfind('/'); slash != std::string::npos && slash > 0;
         slash = path.rfind('/', slash - 1)) {
        if (s.areaRoots.count(path.substr(0, slash)) != 0) return true;
    }
    return s.areaRoots.count("/") != 0 && path.size() > 1;
}

// The link rule for `link`, a host path that is a link or lies below one: followed when links
// are followed or when what it leads to lies inside an area folder; else refused and kept.
bool linkAllowed(const std::string& link) {
    THostState& s = state();
    if (s.followLinks) return true;
    char resolved[PATH_MAX];
    std::string target;
    if (::realpath(link.c_str(), resolved) != nullptr) {
        target = resolved;
        if (insideAreaFolder(target)) return true;
    } else {
        char buffer[PATH_MAX];
        const ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer - 1);
        target = n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string("nowhere");
    }
    s.refusedLinks.push_back({link, target});
    return false;
}

// The host directory of a board directory, resolved once per run.
const std::string* resolvedDir(std::string_view boardDir) {
    auto& dirs = state().resolvedDirs;
    auto it = dirs.find(std::string(boardDir));
    if (it == dirs.end()) {
        std::string host;
        if (!resolveHost(THostFs::toHostPath(boardDir), &host)) host.clear();
        it = dirs.emplace(std::string(boardDir), std::move(host)).first;
    }
    return it->second.empty() ? nullptr : &it->second;
}

}  // namespace

void THostFs::mapDrive(char drive, const std::string& hostFolder) {
    state().drives[upperAscii(drive)] = hostFolder;
    state().forgetArea();
    state().resolvedDirs.clear();
    state().resolvedHostDirs.clear();
}

void THostFs::reset() {
    state().forgetArea();
    state().drives.clear();
    state().listings.clear();
    state().listedNames = 0;
    state().listingsRead = 0;
    state().resolvedDirs.clear();
    state().resolvedHostDirs.clear();
    state().inputs.clear();
    state().followLinks = false;
    state().areaFolders.clear();
    state().areaRootsKnown = false;
    state().areaRoots.clear();
    state().refusedLinks.clear();
    state().unmappedDrives.clear();
    state().toldDrives.clear();
}

size_t THostFs::listingsRead() { return state().listingsRead; }

std::string THostFs::toHostPath(std::string_view boardPath) {
    std::string host;
    const bool drive = boardPath.size() >= 2 && boardPath[1] == ':' &&
                       ((boardPath[0] >= 'A' && boardPath[0] <= 'Z') ||
                        (boardPath[0] >= 'a' && boardPath[0] <= 'z'));
    if (drive) {
        std::string_view rest = boardPath.substr(2);
        const auto mapped = state().drives.find(upperAscii(boardPath[0]));
        if (mapped == state().drives.end()) state().unmappedDrives.insert(upperAscii(boardPath[0]));
        if (mapped != state().drives.end()) {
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

bool THostFs::resolve(std::string_view boardPath, std::string* hostPath) {
    if (boardPath.empty()) return false;
    return resolveHost(toHostPath(boardPath), hostPath);
}

std::string THostFs::absolutePath(std::string_view host) {
    std::string full;
    if (host.empty() || host.front() != '/') {
        char cwd[PATH_MAX];
        if (::getcwd(cwd, sizeof cwd) != nullptr) full = cwd;
        full.push_back('/');
    }
    full.append(host);
    std::vector<std::string_view> parts;
    const std::string_view text(full);
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('/', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view part = text.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string path;
    for (const std::string_view part : parts) path.append("/").append(part);
    return path.empty() ? "/" : path;
}

bool THostFs::folderExists(std::string_view boardDir) {
    const std::string* host = resolvedDir(boardDir);
    return host != nullptr && isDirectory(*host);
}

bool THostFs::areaFolder(std::string_view boardDir, std::string* hostDir) {
    const std::string* host = resolvedDir(boardDir);
    if (host == nullptr) return false;
    *hostDir = *host;
    return true;
}

bool THostFs::folderFiles(std::string_view boardDir, std::vector<std::string>* names) {
    names->clear();
    const std::string* host = resolvedDir(boardDir);
    if (host == nullptr) return false;
    const auto listing = listingOf(*host);
    if (!listing->ok) return false;
    for (size_t i = 0; i < listing->names.size(); ++i) {
        const std::string& name = listing->names[i];
        bool file = listing->types[i] == DT_REG;
        // A link, or a file system that does not tell the type: one status call, following
        // the link.
        if (listing->types[i] == DT_LNK || listing->types[i] == DT_UNKNOWN) {
            struct stat sb;
            file = (listing->fd >= 0 ? ::fstatat(listing->fd, name.c_str(), &sb, 0)
                                     : ::stat(joinHost(*host, name).c_str(), &sb)) == 0 &&
                   S_ISREG(sb.st_mode);
        }
        if (file) names->push_back(name);
    }
    return true;
}

std::string THostFs::takeUnmappedDrives() {
    std::string letters;
    for (const char letter : state().unmappedDrives) {
        if (state().toldDrives.insert(letter).second) letters.push_back(letter);
    }
    state().unmappedDrives.clear();
    return letters;
}

bool THostFs::status(std::string_view boardPath, TFileStatus* st) {
    std::string host;
    return resolve(boardPath, &host) && hostStat(host, st);
}

bool THostFs::isSafeFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (const char c : name) {
        if (c == '\\' || c == '/' || c == ':' || static_cast<unsigned char>(c) < 0x20) return false;
    }
    return true;
}

bool THostFs::fileInDir(std::string_view boardDir, std::string_view name, TFileStatus* st,
                        std::string* onDisk) {
    if (!isSafeFileName(name)) return false;
    THostState& s = state();
    if (!s.areaKnown || s.areaBoardDir != boardDir) {
        s.forgetArea();
        s.areaBoardDir.assign(boardDir);
        s.areaHostDir = resolvedDir(boardDir);
        if (s.areaHostDir != nullptr) s.areaListing = listingOf(*s.areaHostDir);
        s.areaKnown = true;
    }
    if (s.areaHostDir == nullptr) return false;
    const TDirListing& listing = *s.areaListing;
    struct stat sb;
    std::string onDiskName;
    int found = -1;
    if (listing.ok) {
        const std::string* onDisk = listing.find(name);
        if (onDisk == nullptr) return false;
        onDiskName = *onDisk;
        found = listing.fd >= 0 ? ::fstatat(listing.fd, onDisk->c_str(), &sb, AT_SYMLINK_NOFOLLOW)
                                : ::lstat(joinHost(*s.areaHostDir, *onDisk).c_str(), &sb);
    } else {
        // A directory we may search but not list.
        onDiskName.assign(name);
        found = ::lstat(joinHost(*s.areaHostDir, name).c_str(), &sb);
    }
    if (found != 0) return false;
    if (S_ISLNK(sb.st_mode)) {
        const std::string link = joinHost(*s.areaHostDir, onDiskName);
        if (!linkAllowed(link) || ::stat(link.c_str(), &sb) != 0) return false;
    }
    if (!S_ISREG(sb.st_mode)) return false;
    fillStatus(sb, st);
    if (onDisk != nullptr) *onDisk = std::move(onDiskName);
    return true;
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

// Reads the regular file `host` of `size` bytes as its status told, at most `limit` bytes.
THostFs::TRead readLimited(const std::string& host, uint64_t size, std::string* data,
                           uint64_t limit) {
    data->clear();
    if (size > limit) return THostFs::TRead::TOO_LARGE;
    const int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? THostFs::TRead::MISSING : THostFs::TRead::UNREADABLE;
    // The status is only a hint (the file may grow): the text never takes more than the limit.
    data->reserve(static_cast<size_t>(size));
    bool ok = true;
    while (true) {
        const size_t old = data->size();
        // Room for the rest the status told of and one byte more, which finds the end (or
        // growth) of the file; never more than 64 KiB a read, never past the limit.
        const uint64_t expected = size + 1 > old ? size + 1 - old : 1;
        const size_t room = static_cast<size_t>(
            std::min<uint64_t>({65536, std::max<uint64_t>(expected, 4096), limit + 1 - old}));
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
    ::close(fd);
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

THostFs::TRead THostFs::readFile(std::string_view boardPath, std::string* data, uint64_t limit) {
    data->clear();
    std::string host;
    struct stat sb;
    if (!resolve(boardPath, &host) || ::stat(host.c_str(), &sb) != 0 || !S_ISREG(sb.st_mode)) {
        return TRead::MISSING;
    }
    state().inputs.emplace(sb.st_dev, sb.st_ino);
    return readLimited(host, static_cast<uint64_t>(sb.st_size), data, limit);
}

THostFs::TRead THostFs::readTextFile(std::string_view boardPath, std::string* text,
                                     uint64_t limit) {
    return endAtControlZ(readFile(boardPath, text, limit), text);
}

THostFs::TRead THostFs::readAreaText(std::string_view areaDir, std::string_view fbbs,
                                     std::string* text, uint64_t limit) {
    text->clear();
    std::string host;
    if (fbbs.empty() || !resolve(fbbs, &host)) return TRead::MISSING;
    // The part of the path that anyone with access to the area folder may have made a link:
    // below the area folder, or else the catalogue's own name.
    const std::string* folder = areaDir.empty() ? nullptr : resolvedDir(areaDir);
    size_t trusted = host.rfind('/');
    if (folder != nullptr && host.size() > folder->size() + 1 &&
        host.compare(0, folder->size(), *folder) == 0 && host[folder->size()] == '/') {
        trusted = folder->size();
    }
    bool linked = false;
    struct stat sb {};
    for (size_t at = host.find('/', trusted == std::string::npos ? 0 : trusted + 1);;
         at = host.find('/', at + 1)) {
        if (::lstat(host.substr(0, at).c_str(), &sb) == 0 && S_ISLNK(sb.st_mode)) linked = true;
        if (at == std::string::npos) break;
    }
    // Without a link the last status is the catalogue's own.
    if (linked && !linkAllowed(host)) return TRead::REFUSED;
    if (linked && ::stat(host.c_str(), &sb) != 0) return TRead::MISSING;
    if (!S_ISREG(sb.st_mode)) return TRead::MISSING;
    state().inputs.emplace(sb.st_dev, sb.st_ino);
    return endAtControlZ(readLimited(host, static_cast<uint64_t>(sb.st_size), text, limit), text);
}

bool THostFs::readOwnFile(std::string_view boardPath, std::string* data) {
    data->clear();
    const std::string host = outputHostPath(boardPath);
    struct stat sb;
    return ::lstat(host.c_str(), &sb) == 0 && S_ISREG(sb.st_mode) &&
           readLimited(host, static_cast<uint64_t>(sb.st_size), data, kMaxTextFile) == TRead::OK;
}

void THostFs::setFollowLinks(bool follow) { state().followLinks = follow; }

void THostFs::setAreaFolders(std::vector<std::string> boardDirs) {
    state().areaFolders = std::move(boardDirs);
    state().areaRootsKnown = false;
    state().areaRoots.clear();
}

std::vector<THostFs::TRefusedLink> THostFs::takeRefusedLinks() {
    std::vector<TRefusedLink> links;
    links.swap(state().refusedLinks);
    return links;
}

std::string THostFs::outputHostPath(std::string_view boardPath) {
    std::string host = toHostPath(boardPath);
    const size_t slash = host.rfind('/');
    if (slash != std::string::npos && slash > 0) {
        std::string folder;
        if (resolveHost(host.substr(0, slash), &folder))
            host = joinHost(folder, host.substr(slash + 1));
    }
    return host;
}

bool THostFs::makeFolder(std::string_view boardPath) {
    std::string host;
    if (resolve(boardPath, &host)) return isDirectory(host);
    std::string_view path = boardPath;
    while (path.size() > 1 && (path.back() == '\\' || path.back() == '/')) path.remove_suffix(1);
    host = outputHostPath(path);
    if (::mkdir(host.c_str(), 0777) == 0) {
        state().resolvedDirs.clear();
        state().resolvedHostDirs.clear();
        return true;
    }
    return errno == EEXIST && isDirectory(host);
}

void THostFs::noteInput(std::string_view boardPath) {
    TFileStatus st;
    if (!boardPath.empty() && status(boardPath, &st)) state().inputs.emplace(st.device, st.inode);
}

bool THostFs::isInput(uint64_t device, uint64_t inode) {
    return state().inputs.count({device, inode}) != 0;
}

time_t THostFs::runTime() {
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

bool THostFs::localTime(time_t t, std::tm* out) { return ::localtime_r(&t, out) != nullptr; }
