// Writing a whole file as ordinary tools do: what sectormap writes (a picture, an
// exported level) and what an editor saves (the map's text).
//
// A symbolic link is followed to its target, and the rules below apply to the
// target:
//   - no file there: a new file, of the mode an ordinary open gives (0666 & ~umask);
//   - a regular file the user may not write (access(W_OK) fails): refused;
//   - a regular file of one link: replaced whole or not at all; the bytes go to a
//     temporary file in the same directory, which then replaces the target by a
//     rename, keeping the target's mode and owner; a failure part-way leaves the
//     target as it was and no temporary file behind. When it cannot be replaced
//     (the user may write the file but not its directory, or not give a new file
//     to its owner), it is written in place instead;
//   - a regular file of several hard links: written in place, so every name of it
//     sees the new bytes;
//   - anything else (a device, a pipe): written into.
// A regular file written in place is first extended to the new length by writing
// the new bytes' tail past its end, so that a full file system or a file-size limit
// (EFBIG) fails before a byte of the old content is overwritten; on any failure the
// old bytes are put back and the old length restored. Only when that fails too is
// the file left other than it was, and the caller is told what it holds.
// A file-size limit gives EFBIG only to a process that ignores SIGXFSZ, as every
// program of the project does; otherwise the signal ends it part-way.
// Names up to the file system's own limit can be written. Plain C++ and POSIX.
#pragma once

#include <string>

// What a failed write_file left at its path.
struct FileLeft {
    enum State {
        as_it_was,  // what was there before: nothing, for a new file; a device or a
                    // pipe, which keeps no content to damage
        holds,      // bytes, below: the old content could not be put back
        unknown,    // the old content could not be put back nor the file read back
    } state = as_it_was;
    std::string bytes;  // state holds: the file's bytes now
};

// Write bytes to the file at path by the rules above. Returns 0, or the errno of
// the failure; then, when left is given, *left says what the file holds now. An
// existing regular file written in place is read whole first, to be put back.
int write_file(const std::string& path, const std::string& bytes, FileLeft* left = nullptr);

// The words that say, after a failure's reason, what a failed write of bytes left
// at path: "" when it is as it was, else "; PATH now holds ...".
std::string describe_left(const std::string& path, const FileLeft& left, const std::string& bytes);

// Write all of bytes to the open descriptor fd, going on after an interrupted or
// short write. Returns false with errno set on failure.
bool write_all(int fd, const std::string& bytes);
