#include "config/TAdditionalArea.h"

#include <string_view>

#include "platform/TText.h"

namespace {

std::string_view skipBlanks(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    return s;
}

std::string_view trimTrailingBlanks(std::string_view s) {
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// Takes the text up to the next comma off the front of `rest`; the whole rest when there is
// no comma. Blanks after the comma are skipped for the next field.
std::string_view nextField(std::string_view& rest) {
    const size_t comma = rest.find(',');
    std::string_view field = rest.substr(0, comma);
    rest =
        comma == std::string_view::npos ? std::string_view() : skipBlanks(rest.substr(comma + 1));
    return trimTrailingBlanks(field);
}

}  // namespace

TAdditionalArea::TAdditionalArea(const std::string& name, const std::string& attribs)
    : fAreaName(name) {
    std::string_view rest = attribs;
    const std::string_view dir = nextField(rest);
    const std::string_view fbbs = nextField(rest);
    const std::string_view access = nextField(rest);
    // The description takes all the rest, commas included.
    fAreaDesc.assign(trimTrailingBlanks(rest));

    fAreaPath.assign(dir);
    if (!fAreaPath.empty()) appendDirSeparator(fAreaPath);
    if (!dir.empty() && fbbs.empty()) {
        fAreaFbbs = fAreaPath + "FILES.BBS";
    } else {
        fAreaFbbs.assign(fbbs);
    }
    fAreaAccess.assign(access);
}

TAdditionalArea::TAdditionalArea(const std::string& name) : fAreaName(name) {}
