// The stream buffer of an output (see TOutputParts.h); included by TOutputFile.cpp only.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <optional>
#include <streambuf>

#include "platform/TContentHash.h"
#include "platform/TOutputParts.h"

// The stream buffer of an output: 64 KiB, written out to the file when full, and fed to the
// record's hash on the way. The file of a recorded output is made only when the first bytes
// must go out: a page that fits the buffer and did not change never touches the disk.
class TOutputBuffer final : public std::streambuf {
  public:
    explicit TOutputBuffer(TState& state) : fState(state) {
        auto& spare = fState.spareBuffers;
        if (spare.empty()) {
            fData = std::make_unique_for_overwrite<char[]>(kBufferSize);
        } else {
            fData = std::move(spare.back());
            spare.pop_back();
        }
        setp(nullptr, nullptr);
    }
    ~TOutputBuffer() override {
        auto& spare = fState.spareBuffers;
        if (spare.size() < kSpareBuffers) spare.push_back(std::move(fData));
    }
    TOutputBuffer(const TOutputBuffer&) = delete;
    TOutputBuffer& operator=(const TOutputBuffer&) = delete;

    // Takes data for the file `fd`, or, with -1, for the file `create` makes when needed. With
    // `writeback`, the disk is set to work on what was written as the file grows, so that the
    // sync of a durable output at its end has little left to wait for.
    void start(int fd, bool hashed, std::string_view volatileText, std::function<int()> create,
               bool writeback = false, bool discard = false) {
        fFd = fd;
        fDiscard = discard;
        fError = 0;
        fCreate = std::move(create);
        fActive = true;
        fFailed = false;
        fHashedInBuffer = 0;
        fWritten = 0;
        fWriteback = writeback;
        fWrittenBack = 0;
        if (hashed) {
            fHash.emplace(volatileText);
        } else {
            fHash.reset();
        }
        fMarkHash.reset();
        setp(fData.get(), fData.get() + kBufferSize);
    }
    // Stops taking data; the file descriptor (-1 when no file was made) goes to the caller.
    int stop() {
        setp(nullptr, nullptr);
        fActive = false;
        fCreate = nullptr;
        const int fd = fFd;
        fFd = -1;
        return fd;
    }
    bool active() const { return fActive; }
    int fd() const { return fFd; }
    // What is taken and not yet written out.
    std::string_view pending() const {
        return std::string_view(pbase(), static_cast<size_t>(pptr() - pbase()));
    }
    // Writes out what is buffered; false once anything failed.
    bool drain() {
        const size_t pending = static_cast<size_t>(pptr() - pbase());
        if (pending > 0) {
            hashBuffered();
            put(pbase(), pending, false);
            setp(fData.get(), fData.get() + kBufferSize);
            fHashedInBuffer = 0;
        }
        return !fFailed;
    }
    // The hash of everything taken, what is still buffered included; the buffered bytes are
    // not written by this.
    uint64_t hashAll() {
        if (!fHash) return 0;
        hashBuffered();
        return fHash->finish();
    }
    bool failed() const { return fFailed; }
    // The system's error of the first failed write or file creation (errno), 0 when none.
    int error() const { return fError; }
    // The bytes taken so far, written out or not.
    uint64_t taken() const { return fWritten + static_cast<uint64_t>(pptr() - pbase()); }
    // A point to come back to. A hashed output hashes what it took so far and keeps its hash
    // at that point, so that only the latest mark can be come back to.
    uint64_t mark() {
        if (fHash && fActive) {
            hashBuffered();
            fMarkHash = *fHash;
            fMarkAt = taken();
        }
        return taken();
    }
    // Drops everything taken after `mark`; false when the file cannot be cut back.
    bool rollBack(uint64_t mark) {
        if (!fActive || mark > taken()) return false;
        if (fHash) {
            if (!fMarkHash || mark != fMarkAt) return false;
            *fHash = *fMarkHash;
        }
        if (mark >= fWritten) {
            setp(pbase(), epptr());
            pbump(static_cast<int>(mark - fWritten));
            fHashedInBuffer = std::min(fHashedInBuffer, static_cast<size_t>(mark - fWritten));
            return true;
        }
        const auto offset = static_cast<off_t>(mark);
        if (!fDiscard &&
            (::ftruncate(fFd, offset) != 0 || ::lseek(fFd, offset, SEEK_SET) != offset)) {
            return false;
        }
        fWritten = mark;
        setp(fData.get(), fData.get() + kBufferSize);
        fHashedInBuffer = 0;
        return true;
    }

  protected:
    int_type overflow(int_type c) override {
        if (!fActive || !drain()) return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        if (!fActive || n <= 0) return fActive ? n : 0;
        const auto size = static_cast<size_t>(n);
        if (size <= static_cast<size_t>(epptr() - pptr())) {
            std::memcpy(pptr(), s, size);
            pbump(static_cast<int>(size));
            return n;
        }
        if (!drain()) return 0;
        if (size < kBufferSize) {
            std::memcpy(pptr(), s, size);
            pbump(static_cast<int>(size));
        } else {
            put(s, size, true);
        }
        return fFailed ? 0 : n;
    }
    int sync() override { return fActive && drain() ? 0 : -1; }

  private:
    // Feeds the buffered bytes not yet hashed to the hash.
    void hashBuffered() {
        const size_t buffered = static_cast<size_t>(pptr() - pbase());
        if (fHash && buffered > fHashedInBuffer) {
            fHash->update(std::string_view(pbase() + fHashedInBuffer, buffered - fHashedInBuffer));
        }
        fHashedInBuffer = buffered;
    }

    void put(const char* data, size_t size, bool hashed) {
        if (fFailed) return;
        if (fHash && hashed) fHash->update(std::string_view(data, size));
        if (fDiscard) {
            fWritten += size;
            return;
        }
        if (fFd < 0 && fCreate) fFd = fCreate();
        if (fFd < 0 || !writeAll(fFd, data, size)) {
            fFailed = true;
            fError = errno;
        }
        fWritten += size;
#ifdef SYNC_FILE_RANGE_WRITE
        if (fWriteback && !fFailed && fWritten - fWrittenBack >= kWritebackStep) {
            // Only a hint: a failure shows in the sync at the end.
            ::sync_file_range(fFd, static_cast<off_t>(fWrittenBack),
                              static_cast<off_t>(fWritten - fWrittenBack), SYNC_FILE_RANGE_WRITE);
            fWrittenBack = fWritten;
        }
#endif
    }

    static constexpr uint64_t kWritebackStep = uint64_t{4} << 20;

    TState& fState;
    std::unique_ptr<char[]> fData;
    int fFd = -1;
    std::function<int()> fCreate;
    bool fActive = false;
    bool fFailed = false;
    size_t fHashedInBuffer = 0;  // the buffered bytes, from the first, already in the hash
    bool fDiscard = false;       // a check: the bytes are counted and hashed, not written
    int fError = 0;
    uint64_t fWritten = 0;  // bytes handed to the file
    bool fWriteback = false;
    uint64_t fWrittenBack = 0;  // the bytes the disk was set to work on
    std::optional<TMaskedHash> fHash;
    std::optional<TMaskedHash> fMarkHash;  // the hash at the latest mark
    uint64_t fMarkAt = 0;
};
