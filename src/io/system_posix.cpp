// The file calls of Linux and of the browser's C library.
#ifndef _WIN32

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "io/system.h"

namespace fmquill::sys {

namespace {

FileIdentity identity_of(const struct stat& st) {
  FileIdentity id;
  id.regular = S_ISREG(st.st_mode);
  id.device = static_cast<std::uint64_t>(st.st_dev);
  id.file = static_cast<std::uint64_t>(st.st_ino);
  id.size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  return id;
}

}  // namespace

int open_to_read(const std::string& path) {
  // Without O_NONBLOCK, opening a FIFO would wait for a writer; with it,
  // the open returns at once and the caller's identify tells what was
  // opened.
  return open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

long read_some(int fd, void* data, std::size_t size) {
  for (;;) {
    const ssize_t n = read(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    return static_cast<long>(n);
  }
}

void close_file(int fd) { close(fd); }

std::FILE* open_to_write(const std::string& path) { return std::fopen(path.c_str(), "wb"); }

bool identify(int fd, FileIdentity& id) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return false;
  id = identity_of(st);
  return true;
}

bool identify(std::FILE* f, FileIdentity& id) { return identify(fileno(f), id); }

bool identify_path(const std::string& path, FileIdentity& id) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return false;
  id = identity_of(st);
  return true;
}

bool remove_file(const std::string& path) { return unlink(path.c_str()) == 0; }

bool list_folder(const std::string& dir, std::vector<std::string>& names) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return false;
  names.clear();
  errno = 0;
  while (const dirent* entry = readdir(d)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
      names.emplace_back(entry->d_name);
    }
  }
  // readdir ends the list with nullptr both at its end and on an error,
  // which only errno tells apart.
  const bool listed = errno == 0;
  closedir(d);
  return listed;
}

bool make_folder(const std::string& dir) { return mkdir(dir.c_str(), 0755) == 0; }

bool is_separator(char c) { return c == '/'; }

std::size_t root_length(const std::string& path) { return !path.empty() && path[0] == '/' ? 1 : 0; }

std::size_t drive_length(const std::string&) { return 0; }

}  // namespace fmquill::sys

#endif  // _WIN32
