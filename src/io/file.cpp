#include "io/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace fmquill {

bool read_regular_file(const std::string& path, std::vector<std::uint8_t>& bytes) {
  // Without O_NONBLOCK, opening a FIFO would wait for a writer; with it,
  // the open returns at once and fstat tells what was opened.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (ok) {
    // The size is a first guess: a file that grows meanwhile is read to
    // its end all the same.
    bytes.resize(static_cast<std::size_t>(st.st_size) + 1);
    std::size_t got = 0;
    for (;;) {
      if (got == bytes.size()) bytes.resize(2 * bytes.size());
      const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ok = n == 0;
        break;
      }
      got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
  }
  close(fd);
  return ok;
}

bool write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;

  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = std::fflush(f) == 0 && ok;
  struct stat opened {};
  const bool regular = fstat(fileno(f), &opened) == 0 && S_ISREG(opened.st_mode);
  ok = std::fclose(f) == 0 && ok;
  if (ok) return true;

  // A short file would pass for a finished one. Remove it, but only if the
  // path still names the regular file that was written: never a device
  // such as /dev/full, nor whatever may have been put there meanwhile.
  struct stat now {};
  if (regular && lstat(path.c_str(), &now) == 0 && S_ISREG(now.st_mode) &&
      now.st_dev == opened.st_dev && now.st_ino == opened.st_ino) {
    unlink(path.c_str());
  }
  return false;
}

void remove_regular_file(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) unlink(path.c_str());
}

}  // namespace fmquill
