// The lines that tell what became of a song, as the command line prints
// them and the page shows them: one for a file converted on its own, one
// for each file of a folder, and the folder's summary.
#ifndef FMQUILL_CONVERT_LINES_H
#define FMQUILL_CONVERT_LINES_H

#include <cstdint>
#include <string>

#include "convert/convert.h"

namespace fmquill {

// The line single-file mode prints for the conversion of in_path into
// out_path with result rc and note_count notes, newline included.
std::string result_line(const std::string& in_path, const std::string& out_path, int rc,
                        std::int32_t note_count, Mode mode);

// The line folder mode prints for one of its files, the same way.
std::string folder_line(const std::string& in_path, const std::string& out_path, int rc,
                        std::int32_t note_count, Mode mode);

// The line that ends folder mode: how many files were converted, had no
// notes and failed, and where the files went.
std::string summary_line(int converted, int empty, int failed, const std::string& out_dir);

// printf's formatting into a string, as these lines are made: for the
// caller's own texts.
__attribute__((format(__printf__, 1, 2))) std::string format_text(const char* fmt, ...);

}  // namespace fmquill

#endif  // FMQUILL_CONVERT_LINES_H
