#include "platform/TLinkRule.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>
#include <unordered_map>

#include "platform/THostFs.h"
#include "platform/TMutex.h"
#include "platform/TParallel.h"
#include "platform/TSafeOpen.h"
#include "platform/TText.h"

namespace {

using TFolder = TLinkRule::TFolder;

}  // namespace

struct TRuleState {
    // Readers on several threads ask for folders and holders at once; the maps guarded below
    // grow as they ask, with the lock held (the host's lock may be taken under it, never the
    // other way round). What configure decides and `open` reads (follow, byReal) is not
    // changed afterwards and is read without the lock.
    TMutex mutex;
    THostFs* host = nullptr;
    bool follow = false;
    std::map<std::string, TFolder, std::less<>> folders
        KAP_GUARDED_BY(mutex);  // by board path; nodes stay put
    // Area folders by their absolute host path (the area's name), and by their path with every
    // link resolved: what a link found on a folder's path may lie inside.
    std::unordered_map<std::string, std::string> lexicalRoots KAP_GUARDED_BY(mutex);
    std::unordered_map<std::string, std::string> physicalRoots KAP_GUARDED_BY(mutex);
    // Found folders by their absolute host path in upper case (catalogues outside their own
    // area's folder), and every found area folder by its real path, a listed one where a
    // listed and an unlisted area share the folder (where links may lead: into the deepest
    // area folder that holds the target, when it is listed).
    std::unordered_map<std::string, const TFolder*> byUpperAbsolute KAP_GUARDED_BY(mutex);
    std::unordered_map<std::string, const TFolder*> byReal;
    // Host path prefixes as lstat saw them.
    struct TSeen {
        bool exists = false;
        bool link = false;
        bool directory = false;
        uint64_t device = 0;
        uint64_t inode = 0;
    };
    std::unordered_map<std::string, TSeen> seen KAP_GUARDED_BY(mutex);
    std::unordered_map<std::string, std::string> realDirs
        KAP_GUARDED_BY(mutex);  // host folder -> real path, "" none
    // The found folders of the board with their first area's name and whether a link lies on
    // their path; the maps above are made from them when first needed (on most boards no
    // area folder is reached through a link, and no catalogue lies outside its own folder).
    struct TNamed {
        TFolder* folder;
        std::string area;
        bool linked;
    };
    std::vector<TNamed> named KAP_GUARDED_BY(mutex);
    bool rootsMade KAP_GUARDED_BY(mutex) = false;
    bool holdersMade KAP_GUARDED_BY(mutex) = false;
};

namespace {

// The folder above `path` ("/" above "/x"); empty above "/".
std::string_view parentOf(std::string_view path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string_view::npos || path == "/") return {};
    return slash == 0 ? std::string_view("/") : path.substr(0, slash);
}

// The entry of `map` for `path` or the deepest folder above it; null when none.
template <class Map>
const typename Map::mapped_type* deepest(const Map& map, std::string_view path, bool self) {
    std::string_view at = self ? path : parentOf(path);
    while (!at.empty()) {
        const auto found = map.find(std::string(at));
        if (found != map.end()) return &found->second;
        at = parentOf(at);
    }
    return nullptr;
}

// What lstat tells of the host path prefix `prefix`.
TRuleState::TSeen lookAt(const std::string& prefix) {
    TRuleState::TSeen seen;
    struct stat sb;
    if (::lstat(prefix.empty() ? "." : prefix.c_str(), &sb) == 0) {
        seen.exists = true;
        seen.link = S_ISLNK(sb.st_mode);
        seen.directory = S_ISDIR(sb.st_mode);
        seen.device = static_cast<uint64_t>(sb.st_dev);
        seen.inode = static_cast<uint64_t>(sb.st_ino);
    }
    return seen;
}

const TRuleState::TSeen& seenAt(TRuleState& s, const std::string& prefix) KAP_REQUIRES(s.mutex) {
    auto& cache = s.seen;
    const auto known = cache.find(prefix);
    if (known != cache.end()) return known->second;
    return cache.emplace(prefix, lookAt(prefix)).first->second;
}

// The links on the host path `host`: every prefix of it, as written, that is a link.
std::vector<std::string> linksOn(TRuleState& s, const std::string& host) KAP_REQUIRES(s.mutex) {
    std::vector<std::string> links;
    size_t end = host.find('/', host.empty() || host.front() != '/' ? 0 : 1);
    while (true) {
        const std::string prefix = host.substr(0, end);
        const size_t slash = prefix.rfind('/');
        const std::string_view part =
            std::string_view(prefix).substr(slash == std::string::npos ? 0 : slash + 1);
        if (!part.empty() && part != "." && part != ".." && seenAt(s, prefix).link) {
            links.push_back(prefix);
        }
        if (end == std::string::npos) break;
        end = host.find('/', end + 1);
    }
    return links;
}

std::string realFolderOf(TRuleState& s, const std::string& link) KAP_REQUIRES(s.mutex) {
    const std::string parent(parentOf(link).empty() ? std::string_view(".") : parentOf(link));
    auto& cache = s.realDirs;
    const auto known = cache.find(parent);
    if (known != cache.end()) return known->second;
    return cache.emplace(parent, THostFs::realPath(parent)).first->second;
}

// The area folders a link may lie in: every found folder as named, and, with every link
// resolved, those reached without a link.
void makeRoots(TRuleState& s) KAP_REQUIRES(s.mutex) {
    if (s.rootsMade) return;
    s.rootsMade = true;
    for (const TRuleState::TNamed& named : s.named) {
        s.lexicalRoots.emplace(named.folder->absolute, named.area);
        if (!named.linked) s.physicalRoots.emplace(named.folder->real, named.area);
    }
}

// Marks `folder` untrusted when one of `links` lies inside an area folder, as named or with
// every link resolved.
void judge(TRuleState& s, TFolder& folder, const std::vector<std::string>& links)
    KAP_REQUIRES(s.mutex) {
    if (links.empty()) return;
    makeRoots(s);
    for (const std::string& link : links) {
        const std::string* area = deepest(s.lexicalRoots, s.host->absolutePath(link), false);
        if (area == nullptr) {
            const std::string real = realFolderOf(s, link);
            if (!real.empty()) area = deepest(s.physicalRoots, real, true);
        }
        if (area != nullptr) {
            folder.trusted = false;
            folder.link = link;
            folder.linkArea = *area;
            return;
        }
    }
}

// What is on disk at the area folder `dir`; its links are returned for the judgement.
TFolder describe(TRuleState& s, std::string_view dir, std::vector<std::string>* links)
    KAP_REQUIRES(s.mutex) {
    TFolder folder;
    std::string host;
    if (dir.empty() || !s.host->resolveFolder(dir, &host)) return folder;
    *links = linksOn(s, host);
    // The folder as lstat saw it on the walk, unless it is a link itself.
    TRuleState::TSeen seen = seenAt(s, host);
    struct stat sb;
    if (seen.link && ::stat(host.c_str(), &sb) == 0) {
        seen.directory = S_ISDIR(sb.st_mode);
        seen.device = static_cast<uint64_t>(sb.st_dev);
        seen.inode = static_cast<uint64_t>(sb.st_ino);
    } else if (seen.link) {
        seen.exists = false;
    }
    if (!seen.exists || !seen.directory) {
        links->clear();
        return folder;
    }
    folder.found = true;
    folder.host = host;
    folder.absolute = s.host->absolutePath(host);
    folder.device = seen.device;
    folder.inode = seen.inode;
    // Without a link on the way the path as written is the real one.
    folder.real = links->empty() ? folder.absolute : THostFs::realPath(host);
    if (folder.real.empty()) folder.found = false;
    return folder;
}

TFolder& entryOf(TRuleState& s, std::string_view boardDir) KAP_REQUIRES(s.mutex) {
    const auto known = s.folders.find(boardDir);
    if (known != s.folders.end()) return known->second;
    std::vector<std::string> links;
    TFolder& folder =
        s.folders.emplace(std::string(boardDir), describe(s, boardDir, &links)).first->second;
    if (folder.found && !s.follow) judge(s, folder, links);
    return folder;
}

}  // namespace

TLinkRule::TLinkRule(THostFs& host) : fState(std::make_unique<TRuleState>()) {
    fState->host = &host;
}

TLinkRule::~TLinkRule() = default;

bool TLinkRule::followsEveryLink() const { return fState->follow; }

namespace {

// Finds the folder `boardDir` on disk and looks at every part of its path, as describe will,
// on whichever thread calls: the system is asked without the rule's lock, and what it told is
// kept for describe to find.
void lookAhead(TRuleState& s, std::string_view boardDir) KAP_EXCLUDES(s.mutex) {
    std::string host;
    if (boardDir.empty() || !s.host->resolveFolder(boardDir, &host)) return;
    size_t end = host.find('/', host.empty() || host.front() != '/' ? 0 : 1);
    while (true) {
        const std::string prefix = host.substr(0, end);
        bool known = false;
        {
            const TMutexLock lock(s.mutex);
            known = s.seen.count(prefix) != 0;
        }
        if (!known) {
            const TRuleState::TSeen seen = lookAt(prefix);
            const TMutexLock lock(s.mutex);
            s.seen.emplace(prefix, seen);
        }
        if (end == std::string::npos) break;
        end = host.find('/', end + 1);
    }
}

}  // namespace

void TLinkRule::configure(bool followLinks, const std::vector<TBoardFolder>& all,
                          const std::vector<std::string>& listed, unsigned threads) {
    THostFs* host = fState->host;
    fState = std::make_unique<TRuleState>();  // a rule configured again starts from no folders
    fState->host = host;
    TRuleState& s = *fState;
    // What the disk tells of the folders is asked on `threads` threads first; deciding on
    // them (below) then finds it all known.
    forEachInParallel(all.size(), threads, [&s, &all](size_t i) { lookAhead(s, all[i].dir); });
    const TMutexLock lock(s.mutex);
    s.follow = followLinks;
    std::map<std::string, std::vector<std::string>> linked;  // folders with links on their path
    for (const TBoardFolder& board : all) {
        if (s.folders.count(board.dir) != 0) continue;
        std::vector<std::string> links;
        TFolder& folder =
            s.folders.emplace(board.dir, describe(s, board.dir, &links)).first->second;
        if (!folder.found) continue;
        s.named.push_back({&folder, board.area, !links.empty()});
        if (!links.empty()) linked.emplace(board.dir, std::move(links));
    }
    // A folder reached through a link is judged against the folders reached without one, and
    // then, once more, against those of the others that passed: a link an uploader made
    // inside an area folder never lends its target the standing of an area folder.
    // With FollowLinks the sysop vouches for every link, those on the way to a folder too.
    if (!s.follow && !linked.empty()) {
        for (const auto& [dir, links] : linked) judge(s, s.folders[dir], links);
        for (const TRuleState::TNamed& named : s.named) {
            if (named.linked && named.folder->trusted) {
                s.physicalRoots.emplace(named.folder->real, named.area);
            }
        }
        for (const auto& [dir, links] : linked) judge(s, s.folders[dir], links);
    }
    for (const std::string& dir : listed) {
        TFolder& folder = entryOf(s, dir);
        if (!folder.found || !folder.trusted) continue;
        folder.listed = true;
        s.byReal[folder.real] = &folder;
    }
    // The folders of the areas the run does not list (hidden, above the privilege, left out
    // by [Areas]) stand between a listed folder and what lies inside them: a link into one
    // is refused even where a listed area's folder holds it further up.
    for (const TRuleState::TNamed& named : s.named)
        s.byReal.emplace(named.folder->real, named.folder);
}

const TLinkRule::TFolder& TLinkRule::folder(std::string_view boardDir) {
    TRuleState& s = *fState;
    const TMutexLock lock(s.mutex);
    return entryOf(s, boardDir);
}

const TLinkRule::TFolder* TLinkRule::holder(std::string_view absolute) {
    TRuleState& s = *fState;
    const TMutexLock lock(s.mutex);
    if (!s.holdersMade) {
        s.holdersMade = true;
        for (const TRuleState::TNamed& named : s.named) {
            s.byUpperAbsolute.emplace(upperCopy(named.folder->absolute), named.folder);
        }
    }
    const TFolder* const* found = deepest(s.byUpperAbsolute, upperCopy(absolute), false);
    return found != nullptr ? *found : nullptr;
}

const TLinkRule::TFolder* TLinkRule::holderOnDisk(const std::string& hostFolder,
                                                  std::string* below) {
    below->clear();
    const std::string real = THostFs::realPath(hostFolder);
    if (real.empty()) return nullptr;
    const TFolder* const* holding = deepest(fState->byReal, real, true);
    if (holding == nullptr) return nullptr;
    const std::string& root = (*holding)->real;
    if (real.size() > root.size()) below->assign(real, root == "/" ? 1 : root.size() + 1);
    return *holding;
}

bool TLinkRule::within(std::string_view path, std::string_view root) {
    if (root == "/") return !path.empty() && path.front() == '/';
    return path.size() >= root.size() && path.compare(0, root.size(), root) == 0 &&
           (path.size() == root.size() || path[root.size()] == '/');
}

std::string_view TLinkRule::below(std::string_view path, std::string_view folder) {
    if (folder == "/") return path.size() > 1 ? path.substr(1) : std::string_view();
    if (path.size() <= folder.size() + 1 || path[folder.size()] != '/' ||
        !equalNoCase(path.substr(0, folder.size()), folder)) {
        return {};
    }
    return path.substr(folder.size() + 1);
}

bool TLinkRule::holds(const TFolder& folder, const std::string& hostPath) {
    if (!folder.found) return false;
    if (TSafeOpen::isBeneathPath(below(hostPath, folder.host)) ||
        TSafeOpen::isBeneathPath(below(fState->host->absolutePath(hostPath), folder.absolute))) {
        return true;
    }
    const size_t slash = hostPath.rfind('/');
    const std::string parent =
        slash == std::string::npos ? "." : hostPath.substr(0, slash == 0 ? 1 : slash);
    const std::string real = THostFs::realPath(parent);
    return !real.empty() && !folder.real.empty() && within(real, folder.real);
}

const TLinkRule::TFolder* TLinkRule::areaFolderIn(const std::string& hostFolder) {
    const std::string real = THostFs::realPath(hostFolder);
    if (real.empty()) return nullptr;
    TRuleState& s = *fState;
    const TMutexLock lock(s.mutex);
    for (const TRuleState::TNamed& named : s.named) {
        if (within(named.folder->real, real)) return named.folder;
    }
    return nullptr;
}

std::string TLinkRule::areaOf(const TFolder& folder) {
    TRuleState& s = *fState;
    const TMutexLock lock(s.mutex);
    for (const TRuleState::TNamed& named : s.named) {
        if (named.folder == &folder) return named.area;
    }
    return {};
}

int TLinkRule::openFolder(const TFolder& folder) {
    const int fd =
        ::open(folder.host.empty() ? "." : folder.host.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat sb;
    if (::fstat(fd, &sb) != 0 || static_cast<uint64_t>(sb.st_dev) != folder.device ||
        static_cast<uint64_t>(sb.st_ino) != folder.inode) {
        ::close(fd);
        errno = ENOENT;  // not the folder decided on: it was replaced during the run
        return -1;
    }
    return fd;
}

TLinkRule::TFollow TLinkRule::open(const std::string& path, int flags, const TFolder* own,
                                   int ownFd, int* fd, std::string* target) {
    *fd = -1;
    if (fState->follow) {
        *fd = ::open(path.c_str(), flags | O_CLOEXEC);
        return *fd >= 0 ? TFollow::OPENED : TFollow::MISSING;
    }
    const std::string real = THostFs::realPath(path);
    if (real.empty()) {
        char buffer[PATH_MAX];
        const ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer - 1);
        *target = n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string("nowhere");
        return TFollow::REFUSED;
    }
    *target = real;
    // The deepest area folder that holds the target decides, the folder being read too: a
    // listed area's folder is no way into a hidden area's folder nested in it.
    const TFolder* const* holding = deepest(fState->byReal, real, true);
    if (holding == nullptr || !(*holding)->listed) return TFollow::REFUSED;
    const TFolder* root = *holding;
    if (own == nullptr || !own->found || !own->trusted || own->real != root->real) ownFd = -1;
    if (real.size() == root->real.size()) return TFollow::MISSING;  // the folder itself
    const std::string_view relative =
        std::string_view(real).substr(root->real == "/" ? 1 : root->real.size() + 1);
    const int rootFd = ownFd >= 0 ? ownFd : openFolder(*root);
    if (rootFd < 0) return TFollow::MISSING;
    *fd = TSafeOpen::openBeneath(rootFd, relative, flags, fState->host->openat2());
    if (rootFd != ownFd) ::close(rootFd);
    return *fd >= 0 ? TFollow::OPENED : TFollow::MISSING;
}
