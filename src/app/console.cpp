#include "app/console.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "io/wide.h"
#endif

namespace fmquill {

#ifdef _WIN32

namespace {

// What became of a stream at its first write: a console, or the bytes
// of a file or a pipe, put in binary mode (text mode would make every
// "\n" a "\r\n", unlike the lines Linux writes).
struct Stream {
  bool prepared = false;
  HANDLE console = nullptr;
};

Stream& prepared(std::FILE* stream) {
  static Stream out, err;
  Stream& s = stream == stderr ? err : out;
  if (!s.prepared) {
    s.prepared = true;
    const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    if (h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode)) {
      s.console = h;
    } else {
      _setmode(_fileno(stream), _O_BINARY);
    }
  }
  return s;
}

}  // namespace

void write_text(std::FILE* stream, const std::string& text) {
  const Stream& s = prepared(stream);
  if (s.console == nullptr) {
    std::fwrite(text.data(), 1, text.size(), stream);
    return;
  }
  // The console has no buffer of the stream's to keep in order with.
  const std::wstring chars = wide_from_utf8(text);
  DWORD written = 0;
  WriteConsoleW(s.console, chars.data(), static_cast<DWORD>(chars.size()), &written, nullptr);
}

#else

void write_text(std::FILE* stream, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stream);
}

#endif

}  // namespace fmquill
