// The program as a user runs it, but with a bank's budget of one sample:
// a song no bank can hold, which no real song is, run the way a user
// would run it.
#include "app/cli.h"

int main(int argc, char** argv) {
  fmquill::ConvertOptions options;
  options.sample_budget = 1;
  return fmquill::run(argc, argv, options);
}
