#include "driver/TRunPlan.h"

#include <ctime>

#include "areas/TArea.h"
#include "areas/TAreaList.h"
#include "config/TConfig.h"
#include "platform/THostFs.h"

TRunPlan::TRunPlan(THostFs& host, const TConfig& config, TAreaList& areas, bool site,
                   std::string copyright, std::string version) {
    std::vector<std::string> names;
    TArea area;
    long level = 0;
    areas.locateFirstArea();
    while (areas.getArea(area, config.getAddAreas())) {
        if (!listed(config, area, &level)) continue;
        names.push_back(area.fName);
        fListedFolders.push_back(area.fPath);
        fListedCatalogues.push_back(area.fList);
    }
    if (site) fTree = std::make_unique<THtmlTree>(names);
    // The setting ends in its separator, so its folder is itself.
    fHtmlFolder = hostFolderOf(host, config.getHtmlFilesDir());

    fFacts.runTime = host.runTime();
    std::tm local{};
    char buffer[20] = "";
    // A date that does not fit the 20 bytes (a year past 99999) leaves the text empty.
    if (!host.localTime(fFacts.runTime, &local) ||
        std::strftime(buffer, sizeof buffer, "%d.%m.%Y %R", &local) == 0) {
        buffer[0] = '\0';
    }
    fFacts.timeText = buffer;
    fFacts.bbsName = config.getBbsName();
    fFacts.copyright = std::move(copyright);
    fFacts.version = std::move(version);
    fFacts.recent = config.getRecent();
    fFacts.inKBytes = config.areInKBytes();
}

bool TRunPlan::listed(const TConfig& config, const TArea& area, long* level) {
    *level = config.privileges().accessLevel(area.fPriv);
    return *level <= config.getPriv();
}

std::string TRunPlan::hostFolderOf(THostFs& host, std::string_view boardPath) {
    const size_t separator = boardPath.find_last_of("/\\");
    std::string folder(separator == std::string_view::npos ? std::string_view(".")
                                                           : boardPath.substr(0, separator + 1));
    if (folder == "/" || folder == "\\") return "/";
    std::string found;
    if (!host.resolve(folder, &found)) found = host.toHostPath(folder);
    return host.absolutePath(found);
}
