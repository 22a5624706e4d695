// Which area folders a run trusts, and which links inside them it follows.
//
// Anyone who may put a file into an area folder (an upload processor, a door program, a shell
// or FTP account) may put a link there too, and KAP often runs as root. So:
//  - An area folder is trusted as the sysop names it, not as an uploader rearranges it: when
//    its path passes through a link that lies inside the folder of an area of the board (any
//    area, hidden ones included, since uploaders may write there), the folder is not trusted
//    and its area is read as if the folder were missing. The folders the sysop names may be
//    links where the link does not lie inside an area folder.
//  - A link inside an area folder (at a catalogue's or a listed file's name, or on the way to
//    a catalogue) is followed only when the deepest area folder that holds what it leads to,
//    fully resolved, is the folder of an area this run lists. Every area of the board counts
//    here, listed or not: a hidden area's folder nested inside a listed one is no target, nor
//    is anything below it. The target is then opened from that folder's descriptor without
//    following any further link, so that a link swapped in after the check gives "not found"
//    or a file inside that folder, never one outside.
//  - With FollowLinks every link is followed (a sysop's link farm); opening still never
//    blocks and only regular files are read.
// Trust is decided once, before the first area is read; each folder is opened by its path
// and checked to be the very folder decided on. After configure, the rule may be asked from
// several threads at once (the areas are read in parallel). Its lock comes before the host's:
// a call may ask the host while holding it, a call of the host never asks the rule.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The folder of an area of the board, with the area's name.
struct TBoardFolder {
    std::string area;
    std::string dir;  // board path
};

class THostFs;
struct TRuleState;

class TLinkRule {
  public:
    // Paths are resolved through `host`, which owns the rule.
    explicit TLinkRule(THostFs& host);
    ~TLinkRule();
    TLinkRule(const TLinkRule&) = delete;
    TLinkRule& operator=(const TLinkRule&) = delete;

    // `all`: the folders of every area of the board (the area database and [AreaDefinition],
    // hidden areas too); `listed`: the folders of the areas this run lists. The folders are
    // looked at on `threads` threads.
    void configure(bool followLinks, const std::vector<TBoardFolder>& all,
                   const std::vector<std::string>& listed, unsigned threads = 1);
    bool followsEveryLink() const;

    // What the run knows of one area folder.
    struct TFolder {
        bool found = false;    // a folder is on disk at its path
        bool trusted = true;   // false: its path passes through a link inside an area folder
        bool listed = false;   // the folder of a listed area: links may lead into it
        std::string host;      // the host path as found on disk (without regard to case)
        std::string absolute;  // `host` as an absolute path, "." and ".." taken as written
        std::string real;      // every link resolved
        uint64_t device = 0;
        uint64_t inode = 0;
        std::string link;      // not trusted: the link its path passes through (host path)
        std::string linkArea;  // not trusted: the area whose folder holds that link
    };
    // The area folder `boardDir` as decided for this run (decided now for a folder the run
    // was not told of).
    const TFolder& folder(std::string_view boardDir);
    // The area folder, of any area, that holds the host path `absolute` deepest (compared
    // without regard to letter case); null when none does.
    const TFolder* holder(std::string_view absolute);
    // The area folder, of any area, that holds the host folder `hostFolder` as it lies on
    // disk (every link resolved), the folder itself included, the deepest one; null when none
    // does. `below` receives the part of the real path below it ("" for the folder itself).
    const TFolder* holderOnDisk(const std::string& hostFolder, std::string* below);
    // True when the file at the host path `hostPath` lies in `folder` or below it: as named
    // (compared without regard to case, as host paths or as absolute ones), else as its folder
    // lies on disk.
    bool holds(const TFolder& folder, const std::string& hostPath);
    // True when the real path `path` is `root` or lies below it.
    static bool within(std::string_view path, std::string_view root);
    // The part of the path `path` below the folder `folder` (both compared without regard to
    // case); empty when `path` does not lie below it.
    static std::string_view below(std::string_view path, std::string_view folder);
    // An area folder, of any area, that lies in the host folder `hostFolder` or is it (every
    // link resolved); null when none does.
    const TFolder* areaFolderIn(const std::string& hostFolder);
    // The name of the first area of the board whose folder `folder` is.
    std::string areaOf(const TFolder& folder);
    // Opens `folder` as an O_PATH descriptor by its path, checking that it is still the folder
    // decided on; -1 when it is not (or cannot be opened, errno set).
    static int openFolder(const TFolder& folder);

    enum class TFollow { OPENED, MISSING, REFUSED };
    // Follows the link at, or on the way to, the host path `path` inside an area folder:
    // OPENED with `*fd` (opened with `flags`) when the deepest area folder holding its target
    // is the folder of a listed area (opened from `ownFd` when that is `own`, the folder being
    // read); REFUSED with the target in `*target` when it leads anywhere else; MISSING when
    // there is nothing to open.
    TFollow open(const std::string& path, int flags, const TFolder* own, int ownFd, int* fd,
                 std::string* target);

  private:
    std::unique_ptr<TRuleState> fState;
};
