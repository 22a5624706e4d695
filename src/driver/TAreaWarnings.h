// What a sysop should know about an area whose files could not all be listed, and about the
// drive letters the board's paths name without a mapping: warnings, told on the writing thread
// in list order.
#pragma once

class TAreaFolder;
class TFileList;
class THostFs;
class TReporter;
struct TArea;

#include <string_view>

// The drive letters met without a mapping since the last call and those in `alsoMet` (an
// area's reader met them), each told once a run.
void reportUnmappedDrives(THostFs& host, TReporter& reporter, std::string_view alsoMet = {});

// The links refused in the area's folder, a folder that is missing, not trusted or cannot be
// read, a catalogue that could not be read, and the catalogue names refused as unsafe.
void reportAreaWarnings(THostFs& host, TReporter& reporter, const TArea& area,
                        const TAreaFolder& folder, const TFileList& files);
