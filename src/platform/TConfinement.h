// The kernel holds the process to the board and its outputs, so that a fault in any reader
// (KAP's own, or a library's such as libarchive's) can read nothing outside the folders the run
// reads and write nothing outside the folders it writes.
//
//  - Landlock (Linux 5.13 and later): every file-system right the kernel's Landlock knows is
//    handled, and only these are granted: reading files and listing folders below each listed
//    area's folder; reading single files named by the rules (a catalogue kept outside its
//    area's folder); in each output folder, what replacing a file needs (reading, writing,
//    making and removing regular files, truncating them, listing the folder to sync it); writing
//    a device an output goes to directly. Nothing may be executed, no device, FIFO, socket,
//    folder or link made, and, where the kernel's Landlock knows networks, no TCP port bound or
//    connected to.
//  - seccomp: the process is killed on execve, execveat, mount, bpf, init_module, finit_module,
//    kexec_load, ptrace (kept by sanitizer builds, whose leak checker needs it) and on a socket
//    of the families AF_INET, AF_INET6 and AF_PACKET. AF_UNIX stays: glibc's user and group
//    look-ups talk to nscd and systemd-userdb through it.
//
// Landlock rules bind whole folder trees: an output folder that holds area folders (the lists
// in the board's root) leaves the board's files below it writable by the process. Both are
// applied to the calling thread and inherited by the threads it starts: the process confines
// itself while it has one thread, after it has read everything it reads outside the board
// (the configuration, the databases, the time zone, the locale).
#pragma once

#include <string>
#include <vector>

struct TConfineRules {
    std::vector<std::string> readFolders;   // host paths: read below (listed area folders)
    std::vector<std::string> readFiles;     // host paths: read (catalogues outside their area)
    std::vector<std::string> writeFolders;  // host paths: files replaced there (output folders)
    std::vector<std::string> writeFiles;    // host paths: written directly (a device)
    // False when links may lead anywhere (FollowLinks): then reading is not confined.
    bool confineReads = true;
};

class TConfinement {
  public:
    // The version of the kernel's Landlock; 0 when it has none (or has it switched off).
    static int landlockAbi();
    // The folders and files a sanitizer build must also read (its leak checker reads
    // /proc/self); none in other builds.
    static std::vector<std::string> sanitizerReads();

    struct TOutcome {
        bool landlock = false;  // the Landlock rules hold
        bool seccomp = false;   // the seccomp filter holds
        std::string why;        // why one of them does not ("" when both hold)
    };
    // Applies `rules` and the seccomp filter to the calling thread. A rule whose path is
    // missing is left out (nothing can be read or written there anyway). What could not be
    // applied is told in the outcome; the process goes on either way. The rules are made on
    // `threads` threads (which end before the process is confined).
    static TOutcome apply(const TConfineRules& rules, unsigned threads = 1);
};
