// The file calls of Windows: the Microsoft C library's wide-character
// calls where they do what POSIX's do, Win32 where they do not (telling
// one file from another: the C library's st_ino is always 0 there).
#ifdef _WIN32

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <climits>

#include "io/system.h"
#include "io/wide.h"

namespace fmquill::sys {

namespace {

// What the open handle h is: a regular file only if it is on a disk and
// is neither a folder nor a link (a reparse point, when opened as one).
bool identify_handle(HANDLE h, FileIdentity& id) {
  if (h == INVALID_HANDLE_VALUE) return false;
  id = FileIdentity();
  if (GetFileType(h) != FILE_TYPE_DISK) return true;  // a pipe, the console, NUL
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h, &info)) return false;
  id.regular =
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
  id.device = info.dwVolumeSerialNumber;
  id.file = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  id.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  return true;
}

}  // namespace

int open_to_read(const std::string& path) {
  // Binary mode, or every byte 0x1A would end the song and every CR LF
  // lose its CR. Opening a pipe does not wait on Windows; the caller's
  // identify then refuses it.
  return _wopen(wide_from_utf8(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

long read_some(int fd, void* data, std::size_t size) {
  // _read takes an unsigned int: a larger request is made in parts.
  const unsigned part = size > INT_MAX ? INT_MAX : static_cast<unsigned>(size);
  for (;;) {
    const int n = _read(fd, data, part);
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

void close_file(int fd) { _close(fd); }

std::FILE* open_to_write(const std::string& path) {
  return _wfopen(wide_from_utf8(path).c_str(), L"wb");
}

bool identify(int fd, FileIdentity& id) {
  return identify_handle(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), id);
}

bool identify(std::FILE* f, FileIdentity& id) { return identify(_fileno(f), id); }

bool identify_path(const std::string& path, FileIdentity& id) {
  // No access asked for but the attributes, every sharing allowed, so
  // that a file open elsewhere can still be told; a link is opened
  // itself, and a folder needs backup semantics to be opened at all.
  const HANDLE h =
      CreateFileW(wide_from_utf8(path).c_str(), FILE_READ_ATTRIBUTES,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const bool known = identify_handle(h, id);
  CloseHandle(h);
  return known;
}

bool remove_file(const std::string& path) { return DeleteFileW(wide_from_utf8(path).c_str()) != 0; }

bool list_folder(const std::string& dir, std::vector<std::string>& names) {
  // The pattern is joined as the caller joins an entry's path, with '/',
  // so that "C:" lists the root of C: as "C:/x.RIX" then names a file
  // there. An empty name would be the current drive's root: none.
  if (dir.empty()) return false;
  const std::wstring pattern = wide_from_utf8(dir + "/*");
  WIN32_FIND_DATAW found{};
  const HANDLE h =
      FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  names.clear();
  if (h == INVALID_HANDLE_VALUE) {
    // A drive's root has no "." and "..": an empty one matches nothing,
    // yet is a folder.
    if (GetLastError() != ERROR_FILE_NOT_FOUND) return false;
    const DWORD attributes = GetFileAttributesW(wide_from_utf8(dir).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  }
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(utf8_from_wide(name));
  } while (FindNextFileW(h, &found));
  const bool listed = GetLastError() == ERROR_NO_MORE_FILES;
  FindClose(h);
  return listed;
}

bool make_folder(const std::string& dir) { return _wmkdir(wide_from_utf8(dir).c_str()) == 0; }

bool is_separator(char c) { return c == '/' || c == '\\'; }

std::size_t root_length(const std::string& path) {
  if (path.size() >= 3 && path[1] == ':' && is_separator(path[2])) return 3;  // C:\ or C:/
  return !path.empty() && is_separator(path[0]) ? 1 : 0;
}

std::size_t drive_length(const std::string& path) {
  const bool letter =
      !path.empty() && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  return letter && path.size() >= 2 && path[1] == ':' ? 2 : 0;
}

}  // namespace fmquill::sys

#endif  // _WIN32
