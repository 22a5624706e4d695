/*
 * Walks a folder tree into a map from relative path to state, and compares two such maps. Entries
 * are examined without following links, and what stands for their content depends on their kind,
 * so the comparison needs no disk access and works on the two maps alone. Both maps must come from
 * the same folder for their keys to match.
 */
#include "TBoardSnapshot.h"

#include <sys/stat.h>

#include <filesystem>

#include "TTempDir.h"

TBoardSnapshot takeSnapshot(const std::string& root) {
    TBoardSnapshot snapshot;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        const std::string path = it->path().string();
        // Cuts the root and the '/' after it, so `root` must not end in '/': with "/tmp/b",
        // "/tmp/b/x/y" becomes "x/y".
        const std::string relative = path.substr(root.size() + 1);
        struct stat sb;
        // An entry that vanished since the walk listed it is left out.
        if (::lstat(path.c_str(), &sb) != 0) continue;
        TFileState state;
        state.directory = S_ISDIR(sb.st_mode);
        if (!state.directory) {
            // A link is its target's name and a FIFO only its kind: reading one would block. A
            // file of many megabytes (a sparse test file) is its size.
            if (S_ISREG(sb.st_mode) && sb.st_size > (16 << 20)) {
                state.bytes = "a file of " + std::to_string(sb.st_size) + " bytes";
            } else if (S_ISREG(sb.st_mode)) {
                state.bytes = readWholeFile(path);
            } else if (S_ISLNK(sb.st_mode)) {
                std::error_code linkError;
                state.bytes = "link to " + std::filesystem::read_symlink(path, linkError).string();
            } else {
                state.bytes = "special file";
            }
            state.mtimeSec = sb.st_mtim.tv_sec;
            state.mtimeNsec = sb.st_mtim.tv_nsec;
        }
        snapshot.emplace(relative, std::move(state));
    }
    return snapshot;
}

std::vector<std::string> snapshotChanges(const TBoardSnapshot& before, const TBoardSnapshot& after,
                                         const std::function<bool(const std::string&)>& mayAppear) {
    std::vector<std::string> changes;
    for (const auto& [path, state] : before) {
        const auto now = after.find(path);
        if (now == after.end()) {
            changes.push_back(path + ": gone");
        } else if (now->second.bytes != state.bytes) {
            changes.push_back(path + ": bytes changed");
        } else if (!(now->second == state)) {
            // A file above the size limit that was rewritten at the same length shows up here,
            // since its `bytes` hold just the size.
            changes.push_back(path + ": modification time changed");
        }
    }
    for (const auto& [path, state] : after) {
        // `mayAppear` excuses new paths alone, not changed or missing ones.
        if (before.count(path) == 0 && !mayAppear(path)) changes.push_back(path + ": new");
    }
    return changes;
}
