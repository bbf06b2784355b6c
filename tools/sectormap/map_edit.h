// sectormap edit: one command of the editor (core/edit_command.h) on a map file,
// saved in place with the editor's lossless writer (every byte the edit does not
// change is kept), or with --dry-run printed instead.
//
//   sector X,Y X,Y X,Y ...        a new sector with that outline, as drawing one in the plan does
//   floor SLOT +D|-D|=H           raise or lower a floor by D, or set it to H
//   ceiling SLOT +D|-D|=H         the same for a ceiling
//   set sector SLOT KEY=VALUE...  set the fields of a sector's line; KEY= clears one
//   set wall WALL KEY=VALUE...    the same for a wall's line
//   split WALL [X,Y]              split a wall at X,Y, or at its middle
//   delete SLOT[,SLOT...]         delete sectors and their walls
//   move SLOT[,SLOT...] DX DY     move sectors by DX, DY (to the grid of 0.125)
//   copy SLOT[,SLOT...] X Y       add a copy of sectors, the middle of their bounds at X, Y
//   start X Y [YAW]               move the start (its yaw kept without YAW)
//
// The status line goes to standard output, then the diagnostics of the map after
// the edit as `sectormap check` writes them. With --dry-run nothing is saved: the
// new text is standard output, and the status line and diagnostics go to standard
// error. A refused edit says why on the status line ("edit refused: REASON"), writes
// nothing, and exits 1; a map that does not load, or cannot be read or written,
// is told on standard error and exits 1; a command line that names no edit exits
// 2 with a "sectormap: edit: ..." line on standard error.
#pragma once

#include <string>
#include <vector>

// Run the edit words (the command and its arguments) on the map at path. Returns
// the exit status: 0 when the edit was made (or changed nothing), 1 when refused
// or the file could not be read or written, 2 when words name no edit.
int run_edit(const std::string& path, const std::vector<std::string>& words, bool dry_run);
