// The entries of one area's catalogue (FILES.BBS) with their totals, read completely by the
// constructor: file lines become file entries looked up in the area directory, continuation
// lines extend the pending file's description, everything else is kept as a comment entry.
//
// Line grammar, decided after every tab has become one blank:
//   file line          not empty, first byte an ASCII letter or digit or one of _ & $ ! #;
//                      "NAME [/options] description" (the options word is skipped)
//   continuation line  at least `bbsIndent` bytes long and, with a blank `tagChar`, first
//                      non-blank at position `bbsIndent` or later (or all blanks), else first
//                      byte `tagChar`; its text from position `bbsIndent` on is a further
//                      description line. Without a pending file entry it is a comment line.
//   comment line       anything else, the empty line included; kept whole.
#pragma once

#include <cstdint>
#include <ctime>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "config/TAreaSort.h"
#include "files/TFileEntry.h"

class TFileList {
  public:
    // Reads the catalogue `fbbs` (found without regard to case, ending at the first ^Z) of
    // the area whose files lie in `path`. A catalogue that cannot be read gives an empty list
    // and no output. Progress ("Line N" and a carriage return, every 10 lines and once at the
    // end) goes to `progress` unless it is null.
    TFileList(const std::string& path, const std::string& fbbs, long skipLines, bool killsize,
              time_t runtime, time_t agenew, const TAreaSort& sort, char tagChar, long bbsIndent,
              std::ostream* progress = &std::cout);

    // The same reading from catalogue text in memory (for tests and fuzzing); the text ends
    // at its first ^Z as a file's would.
    static TFileList fromText(std::string_view text, const std::string& path, long skipLines,
                              bool killsize, time_t runtime, time_t agenew, const TAreaSort& sort,
                              char tagChar, long bbsIndent, std::ostream* progress = nullptr);

    using const_iterator = std::vector<TFileEntry>::const_iterator;
    const_iterator begin() const { return fEntries.begin(); }
    const_iterator end() const { return fEntries.end(); }
    size_t size() const { return fEntries.size(); }
    bool empty() const { return fEntries.empty(); }

    // Sum of the sizes of all file entries, and their number (files not found included,
    // comment entries not).
    uint64_t getSize() const { return fSumSize; }
    int64_t getCount() const { return fSumFiles; }
    // The same for the new files: at most `agenew` seconds older than the run.
    uint64_t getNewSize() const { return fNewSize; }
    int64_t getNewCount() const { return fNewFiles; }
    // The newest file (the first of equal times); null when the list holds no file.
    const TFileEntry* getNewestFile() const;

  private:
    struct TUnread {};
    // Stores the settings of a list that has read nothing yet.
    TFileList(TUnread, const std::string& path, long skipLines, bool killsize, time_t runtime,
              time_t agenew, const TAreaSort& sort, char tagChar, long bbsIndent,
              std::ostream* progress);

    void read(std::string_view text);
    bool isFileLine(std::string_view line) const;
    bool isContinuation(std::string_view line) const;
    void handleFBbsEntry(std::string_view line);
    void sortEntries();
    void reportLine(int64_t counter) const;

    std::string fPath;
    long fSkipLines;
    bool fKillSize;
    char fTagChar;
    size_t fBbsIndent;
    std::ostream* fProgress;
    uint64_t fSumSize = 0;
    int64_t fSumFiles = 0;
    uint64_t fNewSize = 0;
    int64_t fNewFiles = 0;
    time_t fRunTime;
    time_t fAgeNew;
    TAreaSort fSort;
    TFileEntry fLatestFile;
    std::vector<TFileEntry> fEntries;
    std::string fLineBuffer;  // a line with its tabs replaced, reused from line to line
};
