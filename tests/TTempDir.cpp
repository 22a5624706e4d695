/*
 * Creates a uniquely named folder that lives as long as its object, and offers helpers to fill it
 * and read it back. Relative names are joined to the folder's path, missing parent folders are
 * created on writing, and file times are set last. The constructor throws on failure, while the
 * helpers report no errors.
 */
#include "TTempDir.h"

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

TTempDir::TTempDir() {
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp replaces the six X in this buffer, which then holds
    // the real name.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/kaptest.XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    fPath = pattern;
}

TTempDir::~TTempDir() {
    std::error_code ec;
    // Make every folder writable again so that tests of unwritable folders clean up too.
    for (auto it = std::filesystem::recursive_directory_iterator(fPath, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // The walk enters this folder at the next increment, so the new mode comes in time to list
        // it.
        if (it->is_directory(ec)) ::chmod(it->path().c_str(), 0755);
    }
    ::chmod(fPath.c_str(), 0755);
    // The error code form keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(fPath, ec);
}

std::string TTempDir::operator/(std::string_view relative) const {
    return fPath + "/" + std::string(relative);
}

void makeDirs(const std::string& path) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
}

void setFileTime(const std::string& path, time_t mtime) {
    struct timeval times[2];
    times[0].tv_sec = mtime;
    times[0].tv_usec = 0;
    times[1] = times[0];
    ::utimes(path.c_str(), times);
}

std::string readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    // A file that cannot be opened and an empty one both give an empty text.
    content << in.rdbuf();
    return content.str();
}

std::string TTempDir::write(std::string_view relative, std::string_view bytes, time_t mtime) const {
    const std::string full = *this / relative;
    makeDirs(std::filesystem::path(full).parent_path().string());
    {
        // The inner block closes the stream before the time is set; a later flush would change the
        // time again.
        std::ofstream out(full, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    if (mtime != 0) setFileTime(full, mtime);
    return full;
}

std::string TTempDir::writeSized(std::string_view relative, uint64_t size, time_t mtime) const {
    // Written without a time, since resizing changes it; the time follows below.
    const std::string full = write(relative, "");
    std::error_code ec;
    std::filesystem::resize_file(full, size, ec);  // sparse: only the size matters
    if (mtime != 0) setFileTime(full, mtime);
    return full;
}

std::string TTempDir::mkdir(std::string_view relative) const {
    const std::string full = *this / relative;
    makeDirs(full);
    return full;
}

std::string TTempDir::read(std::string_view relative) const {
    return readWholeFile(*this / relative);
}
