// Windows only: its wide-character calls take names as UTF-16, which
// the rest of the program keeps as UTF-8, as Linux has them.
#ifndef FMQUILL_IO_WIDE_H
#define FMQUILL_IO_WIDE_H

#ifdef _WIN32

#include <string>

namespace fmquill {

// text, UTF-8, as UTF-16; a byte that is no part of a UTF-8 character
// becomes U+FFFD.
std::wstring wide_from_utf8(const std::string& text);

// text, UTF-16, as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string utf8_from_wide(const std::wstring& text);

}  // namespace fmquill

#endif  // _WIN32

#endif  // FMQUILL_IO_WIDE_H
