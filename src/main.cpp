#include "app/cli.h"

#ifdef _WIN32

#include <string>
#include <vector>

#include "io/wide.h"

// Windows hands a program its arguments as UTF-16 (the narrow ones would
// be in the ANSI code page, where a Chinese name is lost as "??"); the
// program runs on UTF-8, as on Linux. Linked with -municode.
int wmain(int argc, wchar_t** wargv) {
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.push_back(fmquill::utf8_from_wide(wargv[i]));
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  return fmquill::run(argc, argv.data());
}

#else

int main(int argc, char** argv) { return fmquill::run(argc, argv); }

#endif
