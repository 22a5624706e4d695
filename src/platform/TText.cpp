#include "platform/TText.h"

#include <limits>

void appendPercentEncoded(std::string& out, std::string_view component) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char c : component) {
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
                                c == '~';
        if (unreserved) {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 15]);
        }
    }
}

void toUpperAscii(std::string& text) {
    for (char& c : text) c = upperAscii(c);
}

std::string upperCopy(std::string_view text) {
    std::string copy(text);
    toUpperAscii(copy);
    return copy;
}

bool equalNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (upperAscii(a[i]) != upperAscii(b[i])) return false;
    }
    return true;
}

bool startsWithNoCase(std::string_view text, std::string_view word) {
    return text.size() >= word.size() && equalNoCase(text.substr(0, word.size()), word);
}

void appendDirSeparator(std::string& path) {
    if (!path.empty() && (path.back() == '\\' || path.back() == '/')) return;
    const bool slashOnly =
        path.find('/') != std::string::npos && path.find('\\') == std::string::npos;
    path.push_back(slashOnly ? '/' : '\\');
}

int64_t leadingNumber(std::string_view text, bool allowSign, bool* digits) {
    constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
    size_t pos = 0;
    bool negative = false;
    if (allowSign && pos < text.size() && (text[pos] == '-' || text[pos] == '+')) {
        negative = text[pos] == '-';
        ++pos;
    }
    int64_t value = 0;
    bool any = false;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
        any = true;
        if (value <= kMax + 1)
            value = value * 10 + (text[pos] - '0');  // stops growing past the clamp
    }
    if (digits) *digits = any;
    if (negative) value = -value;
    if (value > kMax) return kMax;
    if (value < kMin) return kMin;
    return value;
}
