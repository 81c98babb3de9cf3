#include "io/file.h"

#include "io/system.h"

namespace fmquill {

bool read_regular_file(const std::string& path, std::vector<std::uint8_t>& bytes) {
  const int fd = sys::open_to_read(path);
  if (fd < 0) return false;
  sys::FileIdentity opened;
  bool ok = sys::identify(fd, opened) && opened.regular;
  if (ok) {
    // The size is a first guess: a file that grows meanwhile is read to
    // its end all the same.
    bytes.resize(static_cast<std::size_t>(opened.size) + 1);
    std::size_t got = 0;
    for (;;) {
      if (got == bytes.size()) bytes.resize(2 * bytes.size());
      const long n = sys::read_some(fd, bytes.data() + got, bytes.size() - got);
      if (n <= 0) {
        ok = n == 0;
        break;
      }
      got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
  }
  sys::close_file(fd);
  return ok;
}

bool write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::FILE* f = sys::open_to_write(path);
  if (f == nullptr) return false;

  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = std::fflush(f) == 0 && ok;
  sys::FileIdentity opened;
  const bool regular = sys::identify(f, opened) && opened.regular;
  ok = std::fclose(f) == 0 && ok;
  if (ok) return true;

  // A short file would pass for a finished one. Remove it, but only if the
  // path still names the regular file that was written: never a device
  // such as /dev/full, nor whatever may have been put there meanwhile.
  sys::FileIdentity now;
  if (regular && sys::identify_path(path, now) && now.regular && now.same_file(opened)) {
    sys::remove_file(path);
  }
  return false;
}

void remove_regular_file(const std::string& path) {
  sys::FileIdentity id;
  if (sys::identify_path(path, id) && id.regular) sys::remove_file(path);
}

}  // namespace fmquill
