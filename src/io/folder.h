// Folders: listing one, making one, and a folder's name as given.
#ifndef FMQUILL_IO_FOLDER_H
#define FMQUILL_IO_FOLDER_H

#include <string>
#include <vector>

namespace fmquill {

// The names of the entries of folder dir, "." and ".." left out, in byte
// order. Returns false when dir cannot be listed: it does not exist, or
// it is no folder.
bool list_folder(const std::string& dir, std::vector<std::string>& names);

// Makes folder dir if it can. An existing folder is fine; one that
// cannot be made shows up as every later write into it failing.
void make_folder(const std::string& dir);

// path without the separators at its end ('/', and on Windows '\' too),
// but never down to nothing or to less than a root: "in///" is "in",
// "/" stays "/" and, on Windows, "C:\" stays "C:\".
std::string without_trailing_separators(std::string path);

// The name at the end of path: what follows its last separator (or, on
// Windows, the drive of "C:MUS.MKF"); all of path when it has neither.
std::string last_name(const std::string& path);

}  // namespace fmquill

#endif  // FMQUILL_IO_FOLDER_H
