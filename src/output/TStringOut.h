// An output stream into a byte string: what a reader formats of an area is written through the
// same code as what goes to a file, and kept as bytes until the writer appends them.
#pragma once

#include <ostream>
#include <streambuf>
#include <string>

class TStringOut final : public std::ostream {
  public:
    // Memory that runs out while writing is thrown on (std::bad_alloc), not taken for a stream
    // that failed: the area is then left out, never cut short.
    TStringOut() : std::ostream(&fBuffer) { exceptions(std::ios::badbit); }
    TStringOut(const TStringOut&) = delete;
    TStringOut& operator=(const TStringOut&) = delete;

    const std::string& text() const { return fBuffer.text; }
    // The bytes written so far, in a string of their size, leaving the stream empty (its room
    // stays for the next text: a reader writes many areas through one stream).
    std::string take() {
        std::string taken(fBuffer.text);
        fBuffer.text.clear();
        return taken;
    }

  private:
    struct TBuffer final : std::streambuf {
        std::string text;
        int_type overflow(int_type c) override {
            if (!traits_type::eq_int_type(c, traits_type::eof())) {
                text.push_back(traits_type::to_char_type(c));
            }
            return traits_type::not_eof(c);
        }
        std::streamsize xsputn(const char* s, std::streamsize n) override {
            text.append(s, static_cast<size_t>(n));
            return n;
        }
    };
    TBuffer fBuffer;
};
