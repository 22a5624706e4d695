#include "output/TArchiveCacheSink.h"

#include "files/TArchiveCache.h"
#include "platform/TOutputFile.h"

void TArchiveCacheSink::commit(TOutputStatus& status) {
    // A nightly run of an unchanged board saw the cache file's records again: it stays.
    if (fCache.unchanged()) return;
    TOutputFile file(fHost);
    TOutputOptions options;
    options.keepSame = true;  // written only when it changes
    const TOutputFile::OpenResult opened = file.open(fPath, options);
    if (!status.opened(fPath, TOutputStatus::TRole::OTHER, opened, file.error())) return;
    const std::string text = fCache.text();
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
    const TOutputFile::Outcome outcome = file.commit();
    status.finished(fPath, TOutputStatus::TRole::OTHER, outcome, file.error());
}
