/*
 * Gives the database readers their common file loading, the test for a usable download path and
 * the rule that completes a record's four texts.
 */
#include "areas/TAreaConfig.h"

#include "platform/THostFs.h"
#include "platform/TText.h"

bool TAreaConfig::loadDatabase(THostFs& host, const std::string& dir, std::string_view fileName,
                               std::string* data) {
    data->clear();
    // An empty Maximus directory means the current one, not the root.
    std::string path = dir;
    if (!path.empty()) appendDirSeparator(path);
    path.append(fileName);
    // Reading into a local keeps data empty on failure, whatever ends up in this buffer.
    std::string bytes;
    const THostFs::TRead read = host.readFile(path, &bytes, THostFs::kMaxSettingsFile);
    if (read == THostFs::TRead::TOO_LARGE) fTooLargeFile = path;
    if (read != THostFs::TRead::OK) return false;
    *data = std::move(bytes);
    return true;
}

bool TAreaConfig::isUsablePath(std::string_view path) {
    return path.find_first_not_of("\\/") != std::string_view::npos;
}

void TAreaConfig::fillArea(TArea& inf, std::string path, std::string info, std::string list,
                           std::string priv) {
    // The separator goes on first because the default catalogue is joined on directly: "/files/a"
    // becomes "/files/a/", then "/files/a/files.bbs".
    appendDirSeparator(path);
    if (list.empty()) list = path + "files.bbs";
    inf.fPath = std::move(path);
    inf.fInfo = std::move(info);
    inf.fList = std::move(list);
    inf.fPriv = std::move(priv);
}
