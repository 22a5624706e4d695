#include "platform/THostFs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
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
    int fd = -1;                     // the open directory; -1 when it could not be kept open
    std::vector<std::string> names;  // in the order the directory gives them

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
    // The area directory of the latest fileInDir: the files of an area are looked up one
    // after the other.
    bool areaKnown = false;
    std::string areaBoardDir;
    const std::string* areaHostDir = nullptr;  // into resolvedDirs; null: none
    std::shared_ptr<const TDirListing> areaListing;
    // Device and inode of every file the run reads.
    std::set<std::pair<uint64_t, uint64_t>> inputs;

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

// Resolves a host path component by component without regard to case. `out` receives the
// path as it exists on disk.
bool resolveHost(std::string path, std::string* out) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (hostStat(path, nullptr)) {
        *out = path;
        return true;
    }
    const bool absolute = !path.empty() && path.front() == '/';
    std::string current = absolute ? "/" : "";
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t slash = path.find('/', pos);
        if (slash == std::string::npos) slash = path.size();
        const std::string_view part(path.data() + pos, slash - pos);
        pos = slash + 1;
        if (part.empty()) continue;
        std::string next = joinHost(current, part);
        if (part != "." && part != ".." && !hostStat(next, nullptr)) {
            const auto listing = listingOf(current);
            const std::string* match = listing->ok ? listing->find(part) : nullptr;
            if (match == nullptr) return false;
            next = joinHost(current, *match);
        }
        current = std::move(next);
    }
    *out = current.empty() ? "." : current;
    return true;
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
}

void THostFs::reset() {
    state().forgetArea();
    state().drives.clear();
    state().listings.clear();
    state().listedNames = 0;
    state().listingsRead = 0;
    state().resolvedDirs.clear();
    state().inputs.clear();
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

bool THostFs::fileInDir(std::string_view boardDir, std::string_view name, TFileStatus* st) {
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
    if (listing.ok) {
        const std::string* onDisk = listing.find(name);
        if (onDisk == nullptr) return false;
        const int found = listing.fd >= 0 ? ::fstatat(listing.fd, onDisk->c_str(), &sb, 0)
                                          : ::stat(joinHost(*s.areaHostDir, *onDisk).c_str(), &sb);
        if (found != 0) return false;
    } else {
        // A directory we may search but not list.
        if (::stat(joinHost(*s.areaHostDir, name).c_str(), &sb) != 0) return false;
    }
    if (!S_ISREG(sb.st_mode)) return false;
    fillStatus(sb, st);
    return true;
}

namespace {

bool readHostFile(const std::string& host, std::string* data) {
    std::FILE* f = std::fopen(host.c_str(), "rb");
    if (f == nullptr) return false;
    char buffer[65536];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) data->append(buffer, got);
    const bool ok = std::ferror(f) == 0;
    std::fclose(f);
    return ok;
}

}  // namespace

bool THostFs::readOwnFile(std::string_view boardPath, std::string* data) {
    data->clear();
    const std::string host = outputHostPath(boardPath);
    struct stat sb;
    return ::lstat(host.c_str(), &sb) == 0 && S_ISREG(sb.st_mode) && readHostFile(host, data);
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

bool THostFs::readFile(std::string_view boardPath, std::string* data) {
    std::string host;
    struct stat sb;
    if (!resolve(boardPath, &host) || ::stat(host.c_str(), &sb) != 0 || !S_ISREG(sb.st_mode)) {
        return false;
    }
    data->clear();
    state().inputs.emplace(sb.st_dev, sb.st_ino);
    data->reserve(static_cast<size_t>(sb.st_size));  // one allocation, also for many megabytes
    return readHostFile(host, data);
}

bool THostFs::readTextFile(std::string_view boardPath, std::string* text) {
    if (!readFile(boardPath, text)) return false;
    const size_t eof = text->find('\x1a');
    if (eof != std::string::npos) text->resize(eof);
    return true;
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
