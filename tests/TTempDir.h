// A temporary directory for tests, removed with everything in it when the object goes.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

class TTempDir {
  public:
    TTempDir();
    ~TTempDir();
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;

    // The directory, without a trailing '/'.
    const std::string& path() const { return fPath; }
    // `path()` + "/" + `relative`.
    std::string operator/(std::string_view relative) const;

    // Writes `bytes` to `relative` (creating its folders); sets its modification time when
    // `mtime` is not 0. Returns the full path.
    std::string write(std::string_view relative, std::string_view bytes, time_t mtime = 0) const;
    // Creates a sparse file of `size` bytes (zeros) with the given modification time.
    std::string writeSized(std::string_view relative, uint64_t size, time_t mtime = 0) const;
    std::string mkdir(std::string_view relative) const;
    std::string read(std::string_view relative) const;

  private:
    std::string fPath;
};

// Creates every folder of `path` (like mkdir -p).
void makeDirs(const std::string& path);
// Sets the modification (and access) time of `path`.
void setFileTime(const std::string& path, time_t mtime);
// Reads a whole file; empty when it cannot be read.
std::string readWholeFile(const std::string& path);
