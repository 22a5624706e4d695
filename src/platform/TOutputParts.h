// What the files of the output layer share: the registry's state, the names of temporary
// files and the helpers that make, write and sync them. Only TOutputRegistry.cpp,
// TOutputFile.cpp, TOutputBuffer.h and TFolderLocks.cpp include it.
//
// The output layer, by job: TOutputRegistry.cpp (what the run claimed and locked, and these
// helpers), TOutputBuffer.h (the stream buffer, its hash and the write-back), TOutputFile.cpp
// (an output's target checked, opened, prepared, published or abandoned) and TFolderLocks.cpp
// (the lock file of each output folder).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/TOutputFile.h"

inline constexpr size_t kBufferSize = 65536;
inline constexpr size_t kSpareBuffers = 4;
inline constexpr std::string_view kTempPrefix = ".kap-";
inline constexpr std::string_view kTempSuffix = ".tmp";
inline constexpr size_t kTempRandom = 6;

struct TFolderLock {
    int fd = -1;
};

struct TOutputRegistry::TState {
    // The outputs of the run so far, by identity when they existed and by canonical path.
    std::unordered_set<uint64_t> identities;
    std::unordered_set<uint64_t> paths;
    // Locked folders by identity; the lock files stay open until the process ends.
    std::map<std::pair<uint64_t, uint64_t>, TFolderLock> locks;
    // Buffers of finished outputs, handed to the next one: a run writes a page per area, and
    // a fresh 64 KiB buffer each time costs the allocator a heap grown and cut per page.
    std::vector<std::unique_ptr<char[]>> spareBuffers;
    uint64_t nameSeed = 0;
    bool dryRun = false;  // kap --check: nothing is written, created or locked
    std::unordered_map<std::string, std::string> canonicalFolders;  // folder -> with '/'
};

using TState = TOutputRegistry::TState;

// The identity of a file: device and inode, folded into one number for a compact set.
uint64_t identityOf(uint64_t device, uint64_t inode);
// The key of a canonical path in the set of the outputs' paths.
uint64_t pathKey(const std::string& path);

// Creates a new temporary file in `folder` (exclusively, never through a link; its mode 0644
// less the umask) and stores its path; -1 when none can be made.
int createTemporary(TState& s, const std::string& folder, std::string* path);

struct THostName {
    std::string folder;
    std::string name;
};
// The folder and the name of a host path; the folder of a bare name is ".".
THostName splitHostPath(std::string_view path);

// The path of a file in a folder with every link of the folder resolved; empty when the folder
// does not exist.
std::string canonicalPath(TState& s, const std::string& folder, const std::string& name);

// Writes all of `data` to `fd`; false when the system refused.
bool writeAll(int fd, const char* data, size_t size);
// Syncs the folder `folder` (its new names); true also where the file system cannot.
bool syncFolder(const std::string& folder);
// Removes the temporary files a killed run left in the folder `folderFd`.
void removeLeftovers(int folderFd);
