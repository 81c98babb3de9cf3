// Files on disk, read and written whole: the one place that opens them.
#ifndef FMQUILL_IO_FILE_H
#define FMQUILL_IO_FILE_H

#include <cstdint>
#include <string>
#include <vector>

namespace fmquill {

// Reads the whole of path into bytes, if path names a regular file (or a
// link to one). A FIFO would block a reader for good and a device could
// feed it forever, so anything else is refused, as is a file that cannot
// be opened or read. Returns whether bytes now holds the file.
bool read_regular_file(const std::string& path, std::vector<std::uint8_t>& bytes);

// Writes bytes to path, replacing the file there. Returns false, having
// written nothing, when the file cannot be opened; returns false too when
// a write or the close fails, after removing the partial file if it is
// the regular file that was opened (a device or anything else is left
// alone).
bool write_file(const std::string& path, const std::vector<std::uint8_t>& bytes);

// Removes path if it is a regular file itself (not a link); anything
// else is left alone.
void remove_regular_file(const std::string& path);

}  // namespace fmquill

#endif  // FMQUILL_IO_FILE_H
