// The command line: single-file, folder and archive mode, their result
// lines and exit statuses, and the one place that prints.
#ifndef FMQUILL_APP_CLI_H
#define FMQUILL_APP_CLI_H

#include <cstdint>
#include <string>

#include "convert/convert.h"
#include "convert/lines.h"
#include "convert/names.h"

namespace fmquill {

// Converts one RIX file into one MIDI file (and, in Mode::kBank, its bank
// beside it) and returns a result code. note_count becomes the number of
// notes for kConverted and kOutputFailed, 0 for kNoNotes, and is left
// alone otherwise. With verbose, the result's diagnostic goes to standard
// error (none for kNoNotes).
int convert_one(const std::string& in_path, const std::string& out_path, bool verbose,
                std::int32_t& note_count, Mode mode = Mode::kPlain, BankCache* cache = nullptr);

// Prints the usage text to standard output, naming the program prog.
void print_usage(const char* prog);

// Folder mode: converts every RIX entry of in_dir into out_arg (or
// in_dir + "-mid" when out_arg is empty). Returns the exit status.
int convert_folder(const std::string& in_dir, const std::string& out_arg, bool verbose,
                   Mode mode = Mode::kPlain);

// Archive mode: converts every entry of the archive of songs at in_path
// (convert/archive.h), each as a song of its own, into out_arg (or
// in_path without its ".mkf" suffix, then "-mid", when out_arg is empty),
// as folder mode converts the files of a folder. Returns the exit status.
int convert_archive(const std::string& in_path, const std::string& out_arg, bool verbose,
                    Mode mode = Mode::kPlain);

// The whole program: scans the command line, runs a mode, returns the
// exit status.
int run(int argc, char** argv);

}  // namespace fmquill

#endif  // FMQUILL_APP_CLI_H
