#include "platform/TArchiveReader.h"

#include <archive.h>
#include <archive_entry.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <ctime>
#include <memory>
#include <vector>

#include "platform/TText.h"

namespace {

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
    // A ZIP name without the UTF-8 flag, and an LHA name, is code page 437, as the ZIP format
    // says; the library gives every name in the character type of the process, UTF-8.
    archive_read_set_options(r, "zip:hdrcharset=CP437,lha:hdrcharset=CP437");
    return a;
}

// One archive being walked: what its members cost to pass, and what was unpacked so far.
class TWalk {
  public:
    TWalk(archive* a, uint64_t limit, TArchiveContents* out)
        : fArchive(a), fLimit(limit), fOut(out) {}

    // True when passing over the data of `entry` means unpacking it: the library skips it by
    // reading through it (a compressed stream, a solid block, a member whose size is told only
    // after its data). A 7-Zip is listed without unpacking until a member is read.
    bool passUnpacks(archive_entry* entry) const {
        if (archive_filter_count(fArchive) > 1) return true;
        switch (archive_format(fArchive) & ARCHIVE_FORMAT_BASE_MASK) {
            case ARCHIVE_FORMAT_ZIP:
                return archive_entry_size_is_set(entry) == 0;
            case ARCHIVE_FORMAT_ISO9660:
            case ARCHIVE_FORMAT_LHA:
            case ARCHIVE_FORMAT_TAR:
            case ARCHIVE_FORMAT_CPIO:
                return false;
            case ARCHIVE_FORMAT_7ZIP:
                return fSevenZipRead;
            default:
                return true;
        }
    }

    // A 7-Zip member passed without reading: the library unpacks it later, when a member of
    // its block is read.
    void passed(archive_entry* entry) {
        if ((archive_format(fArchive) & ARCHIVE_FORMAT_BASE_MASK) != ARCHIVE_FORMAT_7ZIP ||
            fSevenZipRead) {
            return;
        }
        const la_int64_t size = archive_entry_size(entry);
        if (size > 0) fSevenZipSkipped += static_cast<uint64_t>(size);
    }

    // Reads the description file's data, at most kMaxDiz bytes kept; false (and nothing kept)
    // when it cannot be read or would unpack past the limit.
    bool readDiz(archive_entry* entry, std::string* diz) {
        diz->clear();
        if ((archive_format(fArchive) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_7ZIP &&
            !fSevenZipRead) {
            // Reading it unpacks the members passed so far in its block first.
            const la_int64_t size = archive_entry_size(entry);
            const uint64_t cost = fSevenZipSkipped + (size > 0 ? static_cast<uint64_t>(size) : 0);
            if (cost > fLimit - fOut->unpacked) return false;
            fOut->unpacked += fSevenZipSkipped;
            fSevenZipRead = true;
        }
        return readData(diz, TArchiveReader::kMaxDiz) && !diz->empty();
    }

    // Reads the rest of the member's data and drops it, counting it; false when the limit is
    // reached (the archive stops there) or the data cannot be read.
    bool passData() { return readData(nullptr, 0); }

    // The archive cannot be read to its end, for `why` (the library's words).
    void damaged(const char* why) {
        fOut->archive = true;
        fOut->damaged = true;
        fOut->damage = cleanUtf8(why != nullptr && *why != '\0' ? why : "unreadable");
        if (fOut->damage.size() > TArchiveReader::kMaxDamageText) {
            fOut->damage.resize(TArchiveReader::kMaxDamageText);
        }
    }

  private:
    // Reads data in blocks, the first `keep` bytes into `kept`, counting every byte; false
    // when the limit is passed or the data cannot be read.
    bool readData(std::string* kept, size_t keep) {
        char buffer[65536];
        while (true) {
            const la_ssize_t got = archive_read_data(fArchive, buffer, sizeof buffer);
            if (got < 0) {
                if (kept != nullptr) kept->clear();  // encrypted or damaged: nothing kept
                return false;
            }
            if (got == 0) return true;
            const auto bytes = static_cast<uint64_t>(got);
            if (kept != nullptr && kept->size() < keep) {
                kept->append(buffer,
                             static_cast<size_t>(std::min<uint64_t>(bytes, keep - kept->size())));
            }
            if (bytes > fLimit - fOut->unpacked) {
                fOut->unpacked = fLimit;
                fOut->stopped = true;
                return false;
            }
            fOut->unpacked += bytes;
            // The description's kept bytes are all that is wanted of it: the rest is passed
            // as any member's data is.
            if (kept != nullptr && kept->size() >= keep) return true;
        }
    }

    archive* fArchive;
    uint64_t fLimit;
    TArchiveContents* fOut;
    bool fSevenZipRead = false;     // a member of the 7-Zip was read: it is unpacked since
    uint64_t fSevenZipSkipped = 0;  // bytes of 7-Zip members passed before that
};

bool walk(archive* a, size_t keep, uint64_t limit, TArchiveContents* out) {
    TWalk walk(a, std::min(limit, TArchiveReader::kMaxUnpacked), out);
    int dizRank = 0;
    uint64_t looked = 0;
    std::string nested;      // a FILE_ID.DIZ in a subfolder
    uint64_t nestedDiz = 0;  // how many there are
    while (true) {
        archive_entry* entry = nullptr;
        const int r = archive_read_next_header(a, &entry);
        if (r == ARCHIVE_EOF) break;
        if (r < ARCHIVE_WARN || entry == nullptr) {
            // A format the library took up but cannot read on: the archive is damaged, and
            // what was read up to there is kept. No format at all: no archive.
            if (archive_format(a) != 0) walk.damaged(archive_error_string(a));
            break;
        }
        out->archive = true;
        if (++looked > TArchiveReader::kMaxMembers) {
            out->truncated = true;
            break;
        }
        const bool folder = archive_entry_filetype(entry) == AE_IFDIR;
        const char* path = folder ? nullptr : archive_entry_pathname(entry);
        if (!folder && path == nullptr) path = archive_entry_pathname_utf8(entry);
        const std::string_view name = path != nullptr ? path : "";
        if (!folder) {
            ++out->count;
            if (out->members.size() < keep) {
                TArchiveMember member;
                member.name = cleanUtf8(name);
                const la_int64_t size = archive_entry_size(entry);
                member.size = size > 0 ? static_cast<uint64_t>(size) : 0;
                member.time = archive_entry_mtime_is_set(entry) ? archive_entry_mtime(entry) : 0;
                out->members.push_back(std::move(member));
            }
        }
        const int rank = folder ? 0 : TArchiveReader::descriptionRank(name);
        if (rank > dizRank) {
            std::string diz;
            if (walk.readDiz(entry, &diz)) {
                out->diz = std::move(diz);
                dizRank = rank;
            }
            if (out->stopped) break;
        } else if (rank == 0 && !folder && TArchiveReader::isNestedDescription(name) &&
                   ++nestedDiz == 1 && dizRank == 0) {
            // Taken only while it stays the only one and the top folder has none.
            if (!walk.readDiz(entry, &nested)) nested.clear();
            if (out->stopped) break;
        }
        if (walk.passUnpacks(entry)) {
            if (!walk.passData()) {
                // Data that ends early or does not unpack: damaged, and the rest unreadable.
                // An encrypted member cannot be passed either, but is no damage.
                if (!out->stopped && archive_entry_is_data_encrypted(entry) == 0) {
                    walk.damaged(archive_error_string(a));
                }
                break;
            }
        } else {
            walk.passed(entry);
        }
    }
    if (dizRank == 0 && nestedDiz == 1 && !nested.empty()) out->diz = std::move(nested);
    return out->archive;
}

}  // namespace

bool TArchiveReader::prepareNames() {
    // The library converts names to the character type of the process; in the C locale (as
    // cron runs KAP) it would give no name for a Unicode one. The conversion from code page
    // 437 is loaded now and held for the run: once the run is confined, its module could not
    // be read from disk.
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr &&
        std::setlocale(LC_CTYPE, "C.utf8") == nullptr) {
        return false;
    }
    static const iconv_t held = ::iconv_open("UTF-8", "CP437");
    return held != reinterpret_cast<iconv_t>(-1);
}

int TArchiveReader::descriptionRank(std::string_view path) {
    if (path.starts_with("./")) path.remove_prefix(2);
    if (equalNoCase(path, "FILE_ID.DIZ")) return 2;
    if (equalNoCase(path, "DESC.SDI")) return 1;
    return 0;
}

bool TArchiveReader::isNestedDescription(std::string_view path) {
    const size_t slash = path.rfind('/');
    return slash != std::string_view::npos && descriptionRank(path) == 0 &&
           equalNoCase(path.substr(slash + 1), "FILE_ID.DIZ");
}

bool TArchiveReader::localDate(time_t time, int* day, int* month, int* year) {
    std::tm local{};
    if (::localtime_r(&time, &local) == nullptr) return false;
    *day = local.tm_mday;
    *month = local.tm_mon + 1;
    *year = local.tm_year + 1900;
    return true;
}

bool TArchiveReader::read(const TFd& file, size_t keep, uint64_t unpackLimit,
                          TArchiveContents* out) {
    *out = TArchiveContents();
    const int fd = file.get();
    // A small archive is read whole, with one call: the library would seek and read it again
    // and again.
    struct stat status {};
    if (::fstat(fd, &status) == 0 && status.st_size >= 0 &&
        static_cast<uint64_t>(status.st_size) <= kReadWhole) {
        std::string bytes(static_cast<size_t>(status.st_size), '\0');
        size_t got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::pread(fd, bytes.data() + got, bytes.size() - got,
                                      static_cast<off_t>(got));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        bytes.resize(got);
        return readMemory(bytes, keep, out, unpackLimit);
    }
    if (::lseek(fd, 0, SEEK_SET) != 0) return false;
    TArchivePtr a = newReader();
    if (!a || archive_read_open_fd(a.get(), fd, 64 * 1024) != ARCHIVE_OK) return false;
    return walk(a.get(), keep, unpackLimit, out);
}

bool TArchiveReader::readMemory(std::string_view bytes, size_t keep, TArchiveContents* out,
                                uint64_t unpackLimit) {
    *out = TArchiveContents();
    TArchivePtr a = newReader();
    if (!a || archive_read_open_memory(a.get(), bytes.data(), bytes.size()) != ARCHIVE_OK) {
        return false;
    }
    return walk(a.get(), keep, unpackLimit, out);
}
