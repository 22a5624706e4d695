#include "platform/TArchiveReader.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <vector>

#include "platform/TText.h"

namespace {

// A compressed stream (tar.gz and its kin) is unpacked to be walked: past this many unpacked
// bytes the walk stops, as it does at kMaxMembers.
constexpr int64_t kMaxUnpacked = int64_t{256} << 20;

struct TArchiveFree {
    void operator()(archive* a) const { archive_read_free(a); }
};
using TArchivePtr = std::unique_ptr<archive, TArchiveFree>;

using TFilter = int (*)(archive*);

// The filters of gzip, bzip2, xz, lzma and zstd that the library runs itself; asked once.
const std::vector<TFilter>& builtInFilters() {
    static const std::vector<TFilter> filters = [] {
        std::vector<TFilter> found;
        for (const TFilter filter :
             {&archive_read_support_filter_gzip, &archive_read_support_filter_bzip2,
              &archive_read_support_filter_xz, &archive_read_support_filter_lzma,
              &archive_read_support_filter_zstd}) {
            TArchivePtr probe(archive_read_new());
            if (probe && filter(probe.get()) == ARCHIVE_OK) found.push_back(filter);
        }
        return found;
    }();
    return filters;
}

TArchivePtr newReader() {
    TArchivePtr a(archive_read_new());
    if (!a) return a;
    archive* r = a.get();
    archive_read_support_format_zip(r);
    archive_read_support_format_lha(r);
    archive_read_support_format_rar(r);
    archive_read_support_format_rar5(r);
    archive_read_support_format_7zip(r);
    archive_read_support_format_cab(r);
    archive_read_support_format_tar(r);
    archive_read_support_format_cpio(r);
    archive_read_support_format_iso9660(r);
    // Compression filters, only where the library has them built in: one it could only run
    // as an external program would fork on a stranger's bytes.
    for (const TFilter filter : builtInFilters()) filter(r);
    return a;
}

void readDiz(archive* a, std::string* diz) {
    diz->clear();
    char buffer[8192];
    while (diz->size() < TArchiveReader::kMaxDiz) {
        const size_t want = std::min(sizeof buffer, TArchiveReader::kMaxDiz - diz->size());
        const la_ssize_t got = archive_read_data(a, buffer, want);
        if (got < 0) {
            diz->clear();  // encrypted or damaged: no description
            return;
        }
        if (got == 0) return;
        diz->append(buffer, static_cast<size_t>(got));
    }
}

bool walk(archive* a, size_t keep, TArchiveContents* out) {
    int dizRank = 0;
    uint64_t looked = 0;
    while (true) {
        archive_entry* entry = nullptr;
        const int r = archive_read_next_header(a, &entry);
        if (r == ARCHIVE_EOF) break;
        if (r < ARCHIVE_WARN || entry == nullptr) break;  // damage: keep what was read
        out->archive = true;
        if (++looked > TArchiveReader::kMaxMembers || archive_filter_bytes(a, 0) > kMaxUnpacked) {
            out->truncated = true;
            break;
        }
        if (archive_entry_filetype(entry) == AE_IFDIR) continue;
        const char* path = archive_entry_pathname(entry);
        if (path == nullptr) path = archive_entry_pathname_utf8(entry);
        const std::string_view name = path != nullptr ? path : "";
        ++out->count;
        if (out->members.size() < keep) {
            TArchiveMember member;
            member.name.assign(name);
            const la_int64_t size = archive_entry_size(entry);
            member.size = size > 0 ? static_cast<uint64_t>(size) : 0;
            member.time = archive_entry_mtime_is_set(entry) ? archive_entry_mtime(entry) : 0;
            out->members.push_back(std::move(member));
        }
        const int rank = TArchiveReader::descriptionRank(name);
        if (rank > dizRank) {
            readDiz(a, &out->diz);
            if (!out->diz.empty()) dizRank = rank;
        }
    }
    return out->archive;
}

}  // namespace

int TArchiveReader::descriptionRank(std::string_view path) {
    if (path.starts_with("./")) path.remove_prefix(2);
    if (equalNoCase(path, "FILE_ID.DIZ")) return 2;
    if (equalNoCase(path, "DESC.SDI")) return 1;
    return 0;
}

bool TArchiveReader::localDate(time_t time, int* day, int* month, int* year) {
    std::tm local{};
    if (::localtime_r(&time, &local) == nullptr) return false;
    *day = local.tm_mday;
    *month = local.tm_mon + 1;
    *year = local.tm_year + 1900;
    return true;
}

bool TArchiveReader::read(int fd, size_t keep, TArchiveContents* out) {
    *out = TArchiveContents();
    if (::lseek(fd, 0, SEEK_SET) != 0) return false;
    TArchivePtr a = newReader();
    if (!a || archive_read_open_fd(a.get(), fd, 64 * 1024) != ARCHIVE_OK) return false;
    return walk(a.get(), keep, out);
}

bool TArchiveReader::readMemory(std::string_view bytes, size_t keep, TArchiveContents* out) {
    *out = TArchiveContents();
    TArchivePtr a = newReader();
    if (!a || archive_read_open_memory(a.get(), bytes.data(), bytes.size()) != ARCHIVE_OK) {
        return false;
    }
    return walk(a.get(), keep, out);
}
