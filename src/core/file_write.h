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
// Names up to the file system's own limit can be written. Plain C++ and POSIX.
#pragma once

#include <string>

// Write bytes to the file at path by the rules above. Returns 0, or the errno of
// the failure.
int write_file(const std::string& path, const std::string& bytes);

// Write all of bytes to the open descriptor fd, going on after an interrupted or
// short write. Returns false with errno set on failure.
bool write_all(int fd, const std::string& bytes);
