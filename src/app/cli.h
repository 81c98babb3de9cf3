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
                std::int32_t& note_count, Mode mode = Mode::kPlain,
                const ConvertOptions& options = {});

// Prints the usage text to standard output, naming the program prog.
void print_usage(const char* prog);

// The whole program: scans the command line, runs a mode with options,
// returns the exit status.
int run(int argc, char** argv, const ConvertOptions& options = {});

}  // namespace fmquill

#endif  // FMQUILL_APP_CLI_H
