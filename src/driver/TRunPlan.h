// What a run will do, decided once its folders are locked and before any output is opened:
// the listed areas (those whose access is at or below the configured privilege, in list
// order) with their folders and page names, the time of the run and its text, the facts every
// output shares, and the HTML folder that the links of the pages start from.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "output/THtmlTree.h"
#include "output/TOutputSink.h"

struct TArea;
class TAreaList;
class TConfig;
class THostFs;

class TRunPlan {
  public:
    // Reads `areas` from the first area on. `site`: the HTML tree is written (or a check
    // counts its pages). `copyright` and `version` tell which KAP writes.
    TRunPlan(THostFs& host, const TConfig& config, TAreaList& areas, bool site,
             std::string copyright, std::string version);

    // True when a run of `config` lists `area`, with the level of its access in `level`. An
    // access text that cannot be evaluated counts as the highest level.
    static bool listed(const TConfig& config, const TArea& area, long* level);
    size_t listedCount() const { return fListedFolders.size(); }
    // The folders of the listed areas, in list order, as board paths.
    const std::vector<std::string>& listedFolders() const { return fListedFolders; }
    // Their catalogues, in the same order.
    const std::vector<std::string>& listedCatalogues() const { return fListedCatalogues; }

    // The page names of the HTML tree; null when the run writes none.
    const THtmlTree* tree() const { return fTree.get(); }
    // The page of the listed area `index`; "" without the HTML tree.
    const std::string& page(size_t index) const { return fTree ? fTree->areaPage(index) : fNoPage; }

    const TRunFacts& facts() const { return fFacts; }

    // The HTML folder's absolute host path: where the links of the pages start, and what
    // SiteUrl names.
    const std::string& htmlFolder() const { return fHtmlFolder; }

    // The folder of the output `boardPath` as an absolute host path ("/srv/bbs/lists").
    static std::string hostFolderOf(THostFs& host, std::string_view boardPath);

  private:
    std::vector<std::string> fListedFolders;
    std::vector<std::string> fListedCatalogues;
    std::unique_ptr<THtmlTree> fTree;
    std::string fNoPage;
    TRunFacts fFacts;
    std::string fHtmlFolder;
};
