/*
 * Converts names between UTF-8 and UTF-16 in two passes: a call without a buffer counts the units,
 * a second fills a string of that size.
 */
#ifdef _WIN32

#include "io/wide.h"

#include <windows.h>

namespace fmquill {

std::wstring wide_from_utf8(const std::string& text) {
  // The Win32 call rejects a length of 0.
  if (text.empty()) return std::wstring();
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(n > 0 ? static_cast<std::size_t>(n) : 0, L'\0');
  if (n > 0) {
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  }
  return out;
}

std::string utf8_from_wide(const std::wstring& text) {
  if (text.empty()) return std::string();
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                    0, nullptr, nullptr);
  // The explicit length keeps a terminator out of n; a failed count of 0 gives an empty string.
  std::string out(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
  if (n > 0) {
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                        nullptr, nullptr);
  }
  return out;
}

}  // namespace fmquill

#endif  // _WIN32
