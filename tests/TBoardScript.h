// A board described in a small text format, laid out through TBoardBuilder. The sample board
// of `make run` (examples/sample-board.txt) and the end-to-end tests use it.
//
//   # a comment; blank lines are ignored
//   maxdir max                       the Maximus directory (relative to the board root)
//   database farea                   farea | area | both | none
//   access LEVEL ABBREV [DESC [ALIAS]]   a class of ACCESS.DAT (none: no ACCESS.DAT)
//   division NAME | DESCRIPTION      a division record (FAREA.DAT)
//   enddivision
//   area NAME | DIR | DESCRIPTION | ACCESS [| DOWNPATH [| FILESBBS]]
//                                    ACCESS is the FAREA.DAT text; in AREA.DAT the level of
//                                    that name among the access classes (or its number)
//   hidden NAME | DIR | DESCRIPTION | ACCESS   an area the board hides
//   file DIR NAME SIZE AGE           AGE: "3d" days or "5h" hours before the reference time,
//                                    or a date "1996-03-05"
//   catalogue DIR [NAME]             the lines up to ".end" become DIR/FILES.BBS (or NAME),
//                                    each ended by CR LF
//   text PATH                        the lines up to ".end" become the file PATH (CR LF)
//   folder PATH                      creates an empty folder (e.g. for the HTML pages)
//   config PATH                      copies PATH (relative to the script's folder) to the root
//
// In names of files and folders and in the lines of a block, "\t" stands for a tab and "\xNN"
// for the byte of two hex digits ("\x20" a blank). Area directories are relative to the board
// root; DOWNPATH defaults to DIR with
// backslashes and a trailing backslash, as a DOS board stores it.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

class TBoardBuilder;

// Reads `script` into `board`; `now` is the reference time of the ages; `scriptDir` is the
// folder relative to which "config" lines name files. False with `error` set on a bad line.
bool loadBoardScript(std::string_view script, time_t now, const std::string& scriptDir,
                     TBoardBuilder& board, std::string* error);
