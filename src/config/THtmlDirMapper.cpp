/*
 * Turns the board path of an area into the link used on the HTML pages. areaLink leads: it splits
 * the path with components, lets each entry in turn try to match, and passes what the entry leaves
 * over to encodedFolder. When none matches, relativePath supplies the link.
 */
#include "config/THtmlDirMapper.h"

#include <algorithm>

#include "platform/THostFs.h"
#include "platform/TText.h"

namespace {

// The components joined by '/', each percent-encoded, ending in '/'.
std::string encodedFolder(const std::vector<std::string>& parts, size_t from) {
    std::string link;
    for (size_t i = from; i < parts.size(); ++i) {
        appendPercentEncoded(link, parts[i]);
        link.push_back('/');
    }
    return link;
}

}  // namespace

THtmlDirMapperEntry::THtmlDirMapperEntry(const std::string& original, const std::string& replace)
    : fOriginal(original), fReplace(replace), fComponents(THtmlDirMapper::components(original)) {}

bool THtmlDirMapperEntry::match(const std::vector<std::string>& path) const {
    // A pair longer than the path cannot cover it, and the loop below relies on this to stay
    // within `path`.
    if (fComponents.size() > path.size()) return false;
    for (size_t i = 0; i < fComponents.size(); ++i) {
        if (!equalNoCase(fComponents[i], path[i])) return false;
    }
    return true;
}

void THtmlDirMapper::addMapping(const std::string& original, const std::string& replace) {
    fMapperList.emplace_back(original, replace);
}

std::vector<std::string> THtmlDirMapper::components(std::string_view path) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = path.size();
        // Leading, doubled and closing separators give empty pieces, which are dropped:
        // "C:\\FILES\" yields C: and FILES.
        if (end > start) parts.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::string THtmlDirMapper::relativePath(std::string_view from, std::string_view to) {
    const std::vector<std::string> a = components(from);
    const std::vector<std::string> b = components(to);
    size_t common = 0;
    while (common < a.size() && common < b.size() && a[common] == b[common]) ++common;
    std::string path;
    // From /srv/html to /srv/files/util one component is shared, so one "../" is followed by
    // "files/util/".
    for (size_t i = common; i < a.size(); ++i) path += "../";
    return path + encodedFolder(b, common);
}

std::string THtmlDirMapper::areaLink(THostFs& fs, std::string_view boardDir,
                                     std::string_view htmlFolder) const {
    const std::vector<std::string> written = components(boardDir);
    // The folder as the disk holds it; the path as written when it is not on disk.
    std::string host;
    const bool found = fs.areaFolder(boardDir, &host);
    const std::vector<std::string> onDisk = found ? components(host) : written;
    for (const THtmlDirMapperEntry& entry : fMapperList) {
        // Pairs are written in the board's terms, so they are matched against the written path,
        // not the one on disk.
        if (!entry.match(written)) continue;
        // The remaining components as the disk holds them: the resolved path ends with them.
        const size_t remaining = written.size() - entry.components().size();
        std::string link = entry.replacement();
        if (!link.empty() && link.back() != '/' && remaining > 0) link.push_back('/');
        if (found && onDisk.size() >= remaining) {
            // Counted from the end, because a mapped drive can change the number of leading
            // components. With C:\FILES covered, C:\FILES\UP at /srv/c/files/Up leaves one
            // component, "Up/".
            return link + encodedFolder(onDisk, onDisk.size() - remaining);
        }
        return link + encodedFolder(written, entry.components().size());
    }
    if (!found) return encodedFolder(written, 0);
    return relativePath(htmlFolder, fs.absolutePath(host));
}
