#include "platform/TConfinement.h"

#include <fcntl.h>
#include <linux/landlock.h>
#include <seccomp.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/TMutex.h"
#include "platform/TParallel.h"

// Debian 12's headers know Landlock up to its second version; the rights added later are
// defined here, as the kernel's documentation gives them.
#ifndef LANDLOCK_ACCESS_FS_TRUNCATE
#define LANDLOCK_ACCESS_FS_TRUNCATE (1ULL << 14)
#endif
#ifndef LANDLOCK_ACCESS_FS_IOCTL_DEV
#define LANDLOCK_ACCESS_FS_IOCTL_DEV (1ULL << 15)
#endif
#ifndef LANDLOCK_ACCESS_NET_BIND_TCP
#define LANDLOCK_ACCESS_NET_BIND_TCP (1ULL << 0)
#endif
#ifndef LANDLOCK_ACCESS_NET_CONNECT_TCP
#define LANDLOCK_ACCESS_NET_CONNECT_TCP (1ULL << 1)
#endif

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KAP_SANITIZER_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KAP_SANITIZER_BUILD 1
#endif
#endif

namespace {

// The ruleset's attributes as the kernel reads them: the file-system rights handled, from its
// fourth version the network rights, from its sixth the scopes (not used here).
struct TRulesetAttr {
    uint64_t handledFs = 0;
    uint64_t handledNet = 0;
};

// Every file-system right that Landlock of version `abi` knows.
uint64_t fsRights(int abi) {
    uint64_t rights = (LANDLOCK_ACCESS_FS_MAKE_SYM << 1) - 1;  // version 1: bits 0 to 12
    if (abi >= 2) rights |= LANDLOCK_ACCESS_FS_REFER;
    if (abi >= 3) rights |= LANDLOCK_ACCESS_FS_TRUNCATE;
    if (abi >= 5) rights |= LANDLOCK_ACCESS_FS_IOCTL_DEV;
    return rights;
}

// The rights a rule on a file (not a folder) may carry.
constexpr uint64_t kFileRights = LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_WRITE_FILE |
                                 LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_TRUNCATE |
                                 LANDLOCK_ACCESS_FS_IOCTL_DEV;
constexpr uint64_t kRead = LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR;
// Replacing a file: a temporary file made, written (and cut back), read again (its ZIP copy,
// the old file compared), renamed over the old one or removed; the folder listed to be synced.
constexpr uint64_t kReplace = kRead | LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_MAKE_REG |
                              LANDLOCK_ACCESS_FS_REMOVE_FILE | LANDLOCK_ACCESS_FS_TRUNCATE;

std::string reason(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// Grants `rights` (as far as the ruleset handles them) at `path`; false when the kernel
// refuses a rule it was given. A missing path is no rule.
// With `folder`, only a folder at `path` gets the rule.
bool addRule(int ruleset, const std::string& path, uint64_t rights, uint64_t handled,
             std::string* why, bool folder = false) {
    const int fd = ::open(path.c_str(), O_PATH | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
    if (fd < 0) return true;
    struct stat sb;
    if (!folder && ::fstat(fd, &sb) == 0 && !S_ISDIR(sb.st_mode)) rights &= kFileRights;
    rights &= handled;
    bool ok = true;
    if (rights != 0) {
        landlock_path_beneath_attr beneath{};
        beneath.allowed_access = rights;
        beneath.parent_fd = fd;
        if (::syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &beneath, 0) !=
            0) {
            *why = reason(("a Landlock rule for " + path + " was refused").c_str());
            ok = false;
        }
    }
    ::close(fd);
    return ok;
}

bool applyLandlock(const TConfineRules& rules, int abi, unsigned threads, std::string* why) {
    TRulesetAttr attr;
    attr.handledFs = fsRights(abi);
    if (!rules.confineReads) attr.handledFs &= ~kRead;
    if (abi >= 4) {
        attr.handledNet = LANDLOCK_ACCESS_NET_BIND_TCP | LANDLOCK_ACCESS_NET_CONNECT_TCP;
    }
    const size_t size = abi >= 4 ? sizeof attr : sizeof attr.handledFs;
    const int ruleset = static_cast<int>(::syscall(SYS_landlock_create_ruleset, &attr, size, 0));
    if (ruleset < 0) {
        *why = reason("no Landlock ruleset could be made");
        return false;
    }
    // A rule for each listed area folder no other one holds: on a board of many areas many
    // rules, added on `threads` threads (the kernel takes rules for one ruleset from any).
    std::atomic<bool> folderRulesHold{true};
    TMutex whyMutex;
    forEachInParallel(rules.readFolders.size(), threads, [&](size_t i) {
        std::string refused;
        if (!folderRulesHold ||
            addRule(ruleset, rules.readFolders[i], kRead, attr.handledFs, &refused, true)) {
            return;
        }
        const TMutexLock lock(whyMutex);
        if (folderRulesHold.exchange(false)) *why = refused;
    });
    bool ok = folderRulesHold;
    for (const std::string& path : TConfinement::sanitizerReads()) {
        ok = ok && addRule(ruleset, path, kRead, attr.handledFs, why);
    }
    for (const std::string& path : rules.readFiles) {
        ok = ok && addRule(ruleset, path, LANDLOCK_ACCESS_FS_READ_FILE, attr.handledFs, why);
    }
    for (const std::string& path : rules.writeFolders) {
        ok = ok && addRule(ruleset, path, kReplace, attr.handledFs, why);
    }
    for (const std::string& path : rules.writeFiles) {
        ok = ok && addRule(ruleset, path, LANDLOCK_ACCESS_FS_WRITE_FILE, attr.handledFs, why);
    }
    if (ok && ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
        *why = reason("no_new_privs could not be set");
        ok = false;
    }
    if (ok && ::syscall(SYS_landlock_restrict_self, ruleset, 0) != 0) {
        *why = reason("Landlock refused to confine the process");
        ok = false;
    }
    ::close(ruleset);
    return ok;
}

bool applySeccomp(std::string* why) {
    scmp_filter_ctx filter = ::seccomp_init(SCMP_ACT_ALLOW);
    if (filter == nullptr) {
        *why = "no seccomp filter could be made";
        return false;
    }
    // The filter guards against calls, not against the process's own speculation: without
    // this the kernel would also turn on its costly store-bypass mitigation for the process.
    int failed = ::seccomp_attr_set(filter, SCMP_FLTATR_CTL_SSB, 1);
    const int kill[] = {
        SCMP_SYS(execve),      SCMP_SYS(execveat),     SCMP_SYS(mount),      SCMP_SYS(bpf),
        SCMP_SYS(init_module), SCMP_SYS(finit_module), SCMP_SYS(kexec_load),
#ifndef KAP_SANITIZER_BUILD
        SCMP_SYS(ptrace),
#endif
    };
    for (const int call : kill) {
        failed |= ::seccomp_rule_add(filter, SCMP_ACT_KILL_PROCESS, call, 0);
    }
    for (const int family : {AF_INET, AF_INET6, AF_PACKET}) {
        scmp_arg_cmp domain{};  // the first argument equal to `family`
        domain.arg = 0;
        domain.op = SCMP_CMP_EQ;
        domain.datum_a = static_cast<scmp_datum_t>(family);
        failed |= ::seccomp_rule_add_array(filter, SCMP_ACT_KILL_PROCESS, SCMP_SYS(socket), 1,
                                           &domain);
    }
    if (failed == 0) failed = ::seccomp_load(filter);
    ::seccomp_release(filter);
    if (failed != 0) {
        *why = std::string("the seccomp filter was refused: ") + std::strerror(-failed);
        return false;
    }
    return true;
}

}  // namespace

int TConfinement::landlockAbi() {
    const long abi =
        ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    return abi > 0 ? static_cast<int>(abi) : 0;
}

std::vector<std::string> TConfinement::sanitizerReads() {
#ifdef KAP_SANITIZER_BUILD
    return {"/proc/self"};
#else
    return {};
#endif
}

TConfinement::TOutcome TConfinement::apply(const TConfineRules& rules, unsigned threads) {
    TOutcome outcome;
    const int abi = landlockAbi();
    if (abi == 0) {
        outcome.why = "the kernel has no Landlock";
    } else {
        outcome.landlock = applyLandlock(rules, abi, threads, &outcome.why);
    }
    std::string seccompWhy;
    outcome.seccomp = applySeccomp(&seccompWhy);
    if (!outcome.seccomp) {
        if (!outcome.why.empty()) outcome.why.append("; ");
        outcome.why.append(seccompWhy);
    }
    return outcome;
}
