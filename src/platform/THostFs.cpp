#include "platform/THostFs.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/TText.h"

namespace {

// The names of one host directory, sorted byte-wise, with an index by upper-cased name that
// points at the first match in byte order.
struct TDirListing {
    bool ok = false;
    std::vector<std::string> names;
    std::unordered_map<std::string, uint32_t> byUpper;

    // The name on disk for `name`: the exact name when present, else the first name in byte
    // order equal to it without regard to case; null when none.
    const std::string* find(std::string_view name) const {
        auto it = std::lower_bound(names.begin(), names.end(), name,
                                   [](const std::string& a, std::string_view b) { return a < b; });
        if (it != names.end() && *it == name) return &*it;
        auto up = byUpper.find(upperCopy(name));
        return up == byUpper.end() ? nullptr : &names[up->second];
    }
};

// Listings are kept for the run, but only the most recently used ones: the memory of a run
// follows the largest area, not the whole board.
constexpr size_t kListingCacheSize = 16;

struct THostState {
    std::map<char, std::string> drives;  // upper-case drive letter -> host folder
    std::list<std::pair<std::string, std::shared_ptr<const TDirListing>>> listings;  // MRU first
    std::unordered_map<std::string, std::string> resolvedDirs;  // board dir -> host dir, "" = none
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

bool hostStat(const std::string& path, TFileStatus* st) {
    struct stat sb;
    if (::stat(path.empty() ? "." : path.c_str(), &sb) != 0) return false;
    if (st != nullptr) {
        st->size = static_cast<uint64_t>(sb.st_size);
        st->mtime = sb.st_mtime;
        st->regular = S_ISREG(sb.st_mode);
        st->directory = S_ISDIR(sb.st_mode);
    }
    return true;
}

std::shared_ptr<const TDirListing> readListing(const std::string& dir) {
    auto listing = std::make_shared<TDirListing>();
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (d == nullptr) return listing;
    listing->ok = true;
    while (const dirent* entry = ::readdir(d)) {
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..") continue;
        listing->names.emplace_back(name);
    }
    ::closedir(d);
    std::sort(listing->names.begin(), listing->names.end());
    listing->byUpper.reserve(listing->names.size());
    for (uint32_t i = 0; i < listing->names.size(); ++i) {
        listing->byUpper.emplace(upperCopy(listing->names[i]), i);  // keeps the first in byte order
    }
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
    if (cache.size() > kListingCacheSize) cache.pop_back();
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
    state().resolvedDirs.clear();
}

void THostFs::reset() {
    state().drives.clear();
    state().listings.clear();
    state().resolvedDirs.clear();
}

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
    const std::string* dir = resolvedDir(boardDir);
    if (dir == nullptr) return false;
    const auto listing = listingOf(*dir);
    std::string path;
    if (listing->ok) {
        const std::string* onDisk = listing->find(name);
        if (onDisk == nullptr) return false;
        path = joinHost(*dir, *onDisk);
    } else {
        path = joinHost(*dir, name);  // a directory we may search but not list
    }
    TFileStatus found;
    if (!hostStat(path, &found) || !found.regular) return false;
    *st = found;
    return true;
}

bool THostFs::readFile(std::string_view boardPath, std::string* data) {
    std::string host;
    TFileStatus st;
    if (!resolve(boardPath, &host) || !hostStat(host, &st) || !st.regular) return false;
    std::FILE* f = std::fopen(host.c_str(), "rb");
    if (f == nullptr) return false;
    data->clear();
    char buffer[65536];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) data->append(buffer, got);
    const bool ok = std::ferror(f) == 0;
    std::fclose(f);
    return ok;
}

bool THostFs::readTextFile(std::string_view boardPath, std::string* text) {
    if (!readFile(boardPath, text)) return false;
    const size_t eof = text->find('\x1a');
    if (eof != std::string::npos) text->resize(eof);
    return true;
}

bool THostFs::openOutput(std::string_view boardPath, std::ofstream& out) {
    std::string host = toHostPath(boardPath);
    const size_t slash = host.rfind('/');
    if (slash != std::string::npos && slash > 0) {
        std::string folder;
        if (resolveHost(host.substr(0, slash), &folder))
            host = joinHost(folder, host.substr(slash + 1));
    }
    out.open(host, std::ios::out | std::ios::binary | std::ios::trunc);
    return out.is_open() && out.good();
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
