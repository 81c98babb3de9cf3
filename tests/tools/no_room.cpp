// The command line with a bank's budget of one sample, so that the tests
// can run a song no bank can hold (no real song is one) as a user runs
// the program.
#include "app/cli.h"

int main(int argc, char** argv) {
  fmquill::ConvertOptions options;
  options.sample_budget = 1;
  return fmquill::run(argc, argv, options);
}
