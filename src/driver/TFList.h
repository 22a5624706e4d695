// The driver of one run: it owns the settings, the area list, the text writer, the two
// summary tables and the two list streams. A run is: construction (loads KAP.CFG),
// analyzeCmdLine, openFiles (prepares the lists), run (walks the areas, writes the
// summaries and the HTML tree) and closeFiles (tells whether the lists were written).
#pragma once

#include <ctime>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>

#include "config/TConfig.h"
#include "platform/THostFs.h"

class TWriteArea;
class TAreaList;
class TAreaInfoList;
class THtmlAreaWriter;
class TFileList;
struct TArea;

extern const std::string version;  // shown in the banner
extern const std::string copywr;   // footer line of both lists, COPYRIGHT of the templates

// Exit codes of the program.
enum TExitCode {
    EXIT_LISTS_WRITTEN = 0,
    EXIT_BAD_SWITCH = 1,
    EXIT_NO_AREA = 2,
    EXIT_ALLFILES_OPEN = 3,
    EXIT_NEWFILES_OPEN = 4,
    EXIT_WRITE_FAILED = 5,
    EXIT_HELP = 255,
};

void printExplanation();

class TFList {
  public:
    explicit TFList(const char* confpath);
    ~TFList();
    TFList(const TFList&) = delete;
    TFList& operator=(const TFList&) = delete;

    bool analyzeCmdLine(int argc, char** argv);
    // Opens the lists, builds the area list and writes the list heads: 0 or an exit code.
    int openFiles();
    // Walks the areas and finishes the lists and the HTML tree.
    void run();
    // Closes the lists and reports each one that could not be written completely:
    // 0, or EXIT_WRITE_FAILED.
    int closeFiles();

  private:
    void copyBoxinfo(std::ostream& filelist, const std::string& filename);
    void writeListHead(std::ostream& list, const std::string& infoFile);
    void setRunParams(TFormattedOutput& format);
    bool newListOpen() const;
    void writeSummary();
    void writeHtmlPage(const TArea& area, const TFileList& files);
    void createHtmlTree();
    void createHtmlSubtree(TAreaInfoList& subTree, THtmlAreaWriter& writer,
                           const std::string& section, int depth = 0);
    std::string htmlPagePath(const std::string& name) const;

    TConfig fConfig;
    std::unique_ptr<TWriteArea> fWriteArea;
    std::unique_ptr<TAreaList> fAreas;
    std::unique_ptr<TAreaInfoList> fAllareaList;
    std::unique_ptr<TAreaInfoList> fNewareaList;
    time_t fActualTime = 0;
    std::string fTimeString;
    TOutputFile fAllfilesFile;
    TOutputFile fNewfilesFile;
};
