/*
 * Sorts folder listings and cuts paths as plain text, leaving to sys what differs by system: the
 * calls, separators, roots and drives.
 */
#include "io/folder.h"

#include <algorithm>

#include "io/system.h"

namespace fmquill {

bool list_folder(const std::string& dir, std::vector<std::string>& names) {
  if (!sys::list_folder(dir, names)) return false;
  // Byte order, whatever order the file system listed the entries in.
  std::sort(names.begin(), names.end());
  return true;
}

// The result is dropped, as false may only mean that the folder already exists.
void make_folder(const std::string& dir) { sys::make_folder(dir); }

std::string without_trailing_separators(std::string path) {
  const std::size_t keep = std::max<std::size_t>(1, sys::root_length(path));
  while (path.size() > keep && sys::is_separator(path.back())) path.pop_back();
  return path;
}

std::string last_name(const std::string& path) {
  // "in/" stops the scan at once and gives an empty name.
  std::size_t start = path.size();
  while (start > 0 && !sys::is_separator(path[start - 1])) --start;
  if (start == 0) start = sys::drive_length(path);
  return path.substr(start);
}

}  // namespace fmquill
