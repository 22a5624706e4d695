// One area as handed to the writers. The database readers fill fPath, fInfo, fList and
// fPriv; the area list fills fName and fSortInfo.
#pragma once

#include <string>

#include "areas/TAreaSort.h"

struct TArea {
    std::string fName;    // area name (upper case for areas from the database)
    std::string fPath;    // download directory, ending in its separator
    std::string fInfo;    // description
    std::string fList;    // path of the area's FILES.BBS
    std::string fPriv;    // access needed to see the area, as text
    TAreaSort fSortInfo;  // order of the files within the area
};
