/*
 * Carries one TCheckReport through the calls of a run, with fReport set only once the output file
 * is open. After a failed open the later calls therefore do nothing.
 */
#include "output/TCheckSink.h"

// The host, facts, ignore values and folder list are held by reference and read as late as begin
// and finish, so they must outlive the sink.
TCheckSink::TCheckSink(THostFs& host, const TRunFacts& facts, std::string path,
                       const std::vector<std::string>& ignore,
                       const std::vector<std::string>& listedFolders, TArchives* archives,
                       char tagChar, size_t indent, bool utf8)
    : fHost(host),
      fFacts(facts),
      fArchives(archives),
      fTagChar(tagChar),
      fIndent(indent),
      fUtf8(utf8),
      fPath(std::move(path)),
      fIgnore(ignore),
      fListedFolders(listedFolders),
      fFile(host) {}

// The report is for the sysop, not for callers: like the pages, it need not be durable.
void TCheckSink::begin(TOutputStatus& status) {
    const TOutputFile::OpenResult opened = fFile.open(fPath, TOutputOptions());
    if (!status.opened(fPath, TOutputStatus::TRole::OTHER, opened, fFile.error())) {
        return;
    }
    fReport = std::make_unique<TCheckReport>(fHost, fIgnore, fArchives, fTagChar, fIndent);
    // check finds an area's folder by its place in these calls: the third folder announced is
    // index 2.
    for (const std::string& folder : fListedFolders) fReport->expect(folder);
}

void TCheckSink::area(const TAreaInput& input, TPrepared*) {
    // An area without a file list is passed over, but its index stays taken.
    if (fReport && input.files)
        fReport->check(input.index, *input.area, *input.files, *input.folder, input.lookedInto);
}

void TCheckSink::finish() {
    if (fReport) fReport->write(fFile, fFacts.bbsName, fFacts.timeText, fUtf8);
}

void TCheckSink::commit(TOutputStatus& status) {
    // begin has already handed the failed open to its status.
    if (!fReport) return;
    const TOutputFile::Outcome outcome = fFile.commit();
    status.finished(fPath, TOutputStatus::TRole::OTHER, outcome, fFile.error());
}
