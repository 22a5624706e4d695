// A 64-bit hash of a byte stream, fed in pieces of any size, and the same hash of a text with
// every occurrence of one volatile text (the run's date and time) counted as one fixed mark.
// Pages that differ only in the run time they print hash alike, so a page that did not
// really change can be left as it is. The hash finds changes; it does not guard against a
// text made to collide, and a record that uses it also compares the size.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class THash64 {
  public:
    void update(std::string_view bytes);
    uint64_t finish() const;

  private:
    void mixWord(uint64_t word);

    uint64_t fState = 0x243F6A8885A308D3ULL;
    uint64_t fLength = 0;
    uint64_t fPending = 0;  // the bytes of a word not yet complete, low byte first
    unsigned fPendingBytes = 0;
};

class TMaskedHash {
  public:
    // An empty `volatileText` masks nothing.
    explicit TMaskedHash(std::string_view volatileText = {});

    void update(std::string_view bytes);
    uint64_t finish();

  private:
    std::string fVolatile;
    std::string fCarry;  // the tail of what came so far that may begin an occurrence
    std::vector<char> fScratch;
    THash64 fHash;
};
