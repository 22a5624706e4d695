// An area defined in [AreaDefinition] rather than in the board's area database. The entry
// reads  NAME = directory, FILES.BBS path, access, description  and the description may
// itself hold commas.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TAdditionalArea {
  public:
    // `name` is the entry's key (kept as written), `attribs` its value. Missing fields are
    // empty. An empty directory leaves the area unlisted; an empty FILES.BBS field means
    // FILES.BBS in the directory.
    TAdditionalArea(const std::string& name, const std::string& attribs);
    // A search key holding only the name.
    explicit TAdditionalArea(const std::string& name);

    const std::string& getAreaName() const { return fAreaName; }
    const std::string& getFilePath() const { return fAreaPath; }
    const std::string& getFilesBbs() const { return fAreaFbbs; }
    const std::string& getFileDesc() const { return fAreaDesc; }
    // The access field as written, blanks taken away; the privilege table resolves it (empty
    // gives 0, anything not understood 65535, so the area stays hidden).
    const std::string& getAccess() const { return fAreaAccess; }

    bool operator==(const TAdditionalArea& o) const { return fAreaName == o.fAreaName; }
    bool operator<(const TAdditionalArea& o) const { return fAreaName < o.fAreaName; }

  private:
    std::string fAreaName;
    std::string fAreaPath;
    std::string fAreaFbbs;
    std::string fAreaDesc;
    std::string fAreaAccess;
};

using TAdditionalAreaList = std::vector<TAdditionalArea>;
