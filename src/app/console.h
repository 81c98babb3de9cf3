// Where the command line's text goes: standard output and standard
// error, as the bytes of UTF-8 text, newlines as "\n", on every system.
#ifndef FMQUILL_APP_CONSOLE_H
#define FMQUILL_APP_CONSOLE_H

#include <cstdio>
#include <string>

namespace fmquill {

// Writes text (UTF-8) to stream, stdout or stderr, through its buffer.
// A file or a pipe gets text's bytes as they are. On Windows, a console
// gets the characters themselves, through the wide-character console
// call: the C library would pass the bytes on one at a time in the
// console's own code page, which shows Chinese as garbage.
void write_text(std::FILE* stream, const std::string& text);

}  // namespace fmquill

#endif  // FMQUILL_APP_CONSOLE_H
