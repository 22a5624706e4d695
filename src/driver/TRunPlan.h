// What a run will do, decided before any output is opened: the area list read once, the listed
// areas (those whose access is at or below the configured privilege, in list order) with their
// levels, folders and page names, the time of the run and its text, the facts every output
// shares, the outputs (TRunOutputs), how the catalogues are read and the archives looked into,
// the threads that read, the HTML folder that the links of the pages start from, and what the
// kernel is to hold the run to. The run reads its settings from here, never from the
// configuration itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "areas/TArea.h"
#include "driver/TRunOutputs.h"
#include "files/TFileList.h"
#include "output/THtmlTree.h"
#include "output/TOutputSink.h"
#include "platform/TConfinement.h"

class TAreaList;
class TArchives;
class TConfig;
class THostFs;
class TReporter;

class TRunPlan {
  public:
    // Reads the area list of `config` once: null, with the exit code in `code` and the reason
    // told through `reporter`, when the run must stop (an input too large, no area at all, or
    // none at or below the privilege). `copyright` and `version` tell which KAP writes.
    static std::unique_ptr<TRunPlan> make(THostFs& host, const TConfig& config, TReporter& reporter,
                                          std::string copyright, std::string version, int* code);
    ~TRunPlan();

    // True when a run of `config` lists `area`, with the level of its access in `level`. An
    // access text that cannot be evaluated counts as the highest level.
    static bool listed(const TConfig& config, const TArea& area, long* level);

    // The listed areas in list order, with the levels of their access.
    struct TListed {
        TArea area;
        long level = 0;
    };
    const std::vector<TListed>& listedAreas() const { return fListed; }
    size_t listedCount() const { return fListed.size(); }
    // The folders of the listed areas, in list order, as board paths.
    const std::vector<std::string>& listedFolders() const { return fListedFolders; }
    TAreaList& areas() const { return *fAreas; }

    // The outputs of the run.
    TRunOutputs& outputs() { return fOutputs; }
    const TRunOutputs& outputs() const { return fOutputs; }
    // Once the outputs are locked: the page names of the HTML tree (when the run writes it or a
    // check counts its pages), the HTML folder; the files the run reads are noted as inputs and
    // the link rule learns the folders of the board.
    void settle(THostFs& host);

    // The size of the catalogue of the listed area `index` as settle found it (0 when it was
    // not there, or before settle).
    uint64_t catalogueBytes(size_t index) const {
        return index < fCatalogueBytes.size() ? fCatalogueBytes[index] : 0;
    }

    // The page names of the HTML tree; null when the run writes none.
    const THtmlTree* tree() const { return fTree.get(); }
    // The page of the listed area `index`; "" without the HTML tree.
    const std::string& page(size_t index) const { return fTree ? fTree->areaPage(index) : fNoPage; }

    const TRunFacts& facts() const { return fFacts; }
    // How each catalogue is read (its area's file order aside).
    const TFileList::TOptions& fileListOptions() const { return fFileList; }
    // The archives are looked into for their members or descriptions (then the list keeps the
    // files' keys); or only by the check report.
    bool looksIntoArchives() const { return fArchiveContents || fDizDescriptions; }
    bool archiveContents() const { return fArchiveContents; }
    bool dizDescriptions() const { return fDizDescriptions; }
    // Archives are read at all (by the pages, the descriptions or the check report).
    bool readsArchives() const { return looksIntoArchives() || fCheckReport; }
    size_t archiveEntries() const { return fArchiveEntries; }
    // The threads that read the areas (1: on the writing thread).
    unsigned threads() const { return fThreads; }
    bool checkOnly() const { return fCheckOnly; }
    const TConfig& config() const { return fConfig; }

    // What the archives hold, the cache read where the run may trust it (it lies beside the
    // page record, or the all-files list, never in or below an area folder); null when the run
    // reads no archive. The cache becomes an output of the run.
    std::unique_ptr<TArchives> openArchiveCache(THostFs& host, TReporter& reporter);

    // The link of the area folder `boardDir` as the pages write it.
    std::string folderLink(THostFs& host, const std::string& boardDir) const;

    // What the kernel is to hold the run to, decided now (every folder and catalogue the walk
    // reads is found on disk first; a case-insensitive lookup reads the folders above it,
    // which a confined run may not read). Empty with Confine = NO.
    void planConfinement(THostFs& host, TReporter& reporter);
    bool confines() const { return fConfines; }
    const TConfineRules& confinement() const { return fConfinement; }
    // The rules hold: a run lets go of them, a check keeps them for its summary.
    void confined();
    // kap --check: whether a run would be confined, and by which rules.
    void printConfinement(std::ostream& out) const;

    // The HTML folder's absolute host path: where the links of the pages start, and what
    // SiteUrl names.
    const std::string& htmlFolder() const { return fHtmlFolder; }

    // The folder of the output `boardPath` as an absolute host path ("/srv/bbs/lists").
    static std::string hostFolderOf(THostFs& host, std::string_view boardPath);

  private:
    TRunPlan(THostFs& host, const TConfig& config, std::unique_ptr<TAreaList> areas,
             std::string copyright, std::string version);

    const TConfig& fConfig;
    std::unique_ptr<TAreaList> fAreas;
    std::vector<TListed> fListed;
    std::vector<std::string> fListedFolders;
    std::vector<uint64_t> fCatalogueBytes;  // per listed area
    TRunOutputs fOutputs;
    std::unique_ptr<THtmlTree> fTree;
    std::string fNoPage;
    TRunFacts fFacts;
    TFileList::TOptions fFileList;
    bool fArchiveContents = false;
    bool fDizDescriptions = false;
    bool fCheckReport = false;
    size_t fArchiveEntries = 0;
    unsigned fThreads = 1;
    bool fCheckOnly = false;
    bool fConfines = false;
    TConfineRules fConfinement;
    std::string fHtmlFolder;
};
