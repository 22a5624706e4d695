// The state of everything below a folder: each file's bytes and modification time, each
// folder's existence, by relative path. End-to-end tests take one snapshot before and one
// after a run to show that the run changed nothing it only reads.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct TFileState {
    bool directory = false;
    std::string bytes;     // files only; for a link, its target; for a FIFO, "special file";
                           // for a file of more than 16 MiB, its size
    int64_t mtimeSec = 0;  // files only: a folder's time changes whenever a file is added
    int64_t mtimeNsec = 0;

    bool operator==(const TFileState&) const = default;
};

using TBoardSnapshot = std::map<std::string, TFileState>;

// Everything below `root` (not `root` itself), by path relative to it, separated by '/'.
TBoardSnapshot takeSnapshot(const std::string& root);

// The differences between two snapshots, one text per path: what changed or went away, and
// what is new unless `mayAppear` accepts its path. Empty when the run left everything alone.
std::vector<std::string> snapshotChanges(const TBoardSnapshot& before, const TBoardSnapshot& after,
                                         const std::function<bool(const std::string&)>& mayAppear);
