#include "config/THtmlDirMapper.h"

#include <algorithm>

#include "platform/TText.h"

bool THtmlDirMapperEntry::match(const std::string& path) const {
    return fOriginal.size() <= path.size() && path.compare(0, fOriginal.size(), fOriginal) == 0;
}

void THtmlDirMapper::addMapping(const std::string& original, const std::string& replace) {
    fMapperList.emplace_back(upperCopy(original), replace);
}

bool THtmlDirMapper::mapPath(const std::string& path, std::string& newPath) const {
    newPath = upperCopy(path);
    bool mapped = false;
    for (const THtmlDirMapperEntry& entry : fMapperList) {
        if (entry.match(newPath)) {
            newPath = entry.replacement() + newPath.substr(entry.original().size());
            mapped = true;
            break;
        }
    }
    // A drive path can only be reached by the browser as a local file.
    const size_t colon = newPath.find(':');
    if (colon != std::string::npos) {
        newPath[colon] = '|';
        newPath.insert(0, "file:///");
    }
    std::replace(newPath.begin(), newPath.end(), '\\', '/');
    return mapped;
}
