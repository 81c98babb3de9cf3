// The system's file calls, behind one small interface: POSIX on Linux
// and in the browser (system_posix.cpp), Win32 and the Microsoft C
// library on Windows (system_windows.cpp). Names are UTF-8 on every
// system; on Windows they become UTF-16 for the wide-character calls, so
// that a song or folder named in Chinese opens whatever the system's
// ANSI code page is.
#ifndef FMQUILL_IO_SYSTEM_H
#define FMQUILL_IO_SYSTEM_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace fmquill::sys {

// What an open file or a path is, as far as reading it and removing it
// again go: whether it is a regular file, and which one (two identities
// of one file system object compare equal).
struct FileIdentity {
  bool regular = false;
  std::uint64_t device = 0;  // the device, or on Windows the volume's serial number
  std::uint64_t file = 0;    // the inode, or on Windows the file index
  std::uint64_t size = 0;    // in bytes, for a regular file

  bool same_file(const FileIdentity& other) const {
    return device == other.device && file == other.file;
  }
};

// Opens path to read, in binary mode and not inherited by child
// processes, without waiting for a FIFO's writer. Returns the descriptor,
// or -1.
int open_to_read(const std::string& path);

// Reads up to size bytes from fd into data, again after an interruption.
// Returns how many it read, 0 at the end of the file, or -1.
long read_some(int fd, void* data, std::size_t size);

void close_file(int fd);

// Opens path to write in binary mode, replacing the file there, as
// fopen(path, "wb"). Returns nullptr when it cannot.
std::FILE* open_to_write(const std::string& path);

// What the open descriptor fd, or the open stream f, is. Returns false
// when the system cannot tell.
bool identify(int fd, FileIdentity& id);
bool identify(std::FILE* f, FileIdentity& id);

// What path itself is: a link at its end is not followed, so a link is
// never regular. Returns false when there is nothing there.
bool identify_path(const std::string& path, FileIdentity& id);

// Removes the file (or link) path. Returns whether it is gone.
bool remove_file(const std::string& path);

// The names of the entries of folder dir, "." and ".." left out, in the
// order the system lists them. Returns false when dir cannot be listed
// (it does not exist, or is no folder).
bool list_folder(const std::string& dir, std::vector<std::string>& names);

// Makes folder dir (on POSIX with mode 0755 less the umask). Returns
// false when it cannot, for instance because it exists.
bool make_folder(const std::string& dir);

// Whether c separates a path's folders: '/', and on Windows '\' too.
bool is_separator(char c);

// How many bytes at path's start name a root, which no separator may be
// taken from: "/" (and on Windows "\", "C:\" or "C:/"); 0 for a path
// that starts elsewhere.
std::size_t root_length(const std::string& path);

// How many bytes at path's start name a drive without a folder, which a
// name may follow at once: on Windows 2 for "C:" ("C:MUS.MKF" is MUS.MKF
// in drive C's current folder); 0 elsewhere.
std::size_t drive_length(const std::string& path);

}  // namespace fmquill::sys

#endif  // FMQUILL_IO_SYSTEM_H
