// Prints, song by song, what the beat finder makes of a corpus of
// composed songs against what their composer wrote:
//
//   beat_report [SEED [COUNT [FOLDER]]]
//
// Each line: the song (its meter, beat, pickup and what tells its bar),
// the meter found, whether the meter is the composer's and the bar lines
// on the downbeats, and -v's beat line. The last line counts the songs
// that fail. With a FOLDER, each song is also written there
// (corpus-NN.RIX), for another build to be run on.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "beat_corpus.h"

int main(int argc, char** argv) {
  const unsigned seed = argc > 1 ? static_cast<unsigned>(std::atoi(argv[1])) : 1u;
  const int count = argc > 2 ? std::atoi(argv[2]) : 40;
  const std::string folder = argc > 3 ? argv[3] : "";
  int failed = 0;
  int n = 0;
  for (const fmquill::testing::CorpusSong& c : fmquill::testing::beat_corpus(seed, count)) {
    char name[32];
    std::snprintf(name, sizeof name, "/corpus-%02d.RIX", n);
    if (!folder.empty() && !c.song.save(folder + name)) return 2;
    const fmquill::testing::Judgement j = fmquill::testing::judge(c);
    if (!j.bar_lines) ++failed;
    std::printf("%2d  %-80s  found %-5s  meter %s  bars %s (%d wrong)  %s", n++, c.name.c_str(),
                j.found.c_str(), j.meter ? "ok" : "NO", j.bar_lines ? "ok" : "NO", j.wrong,
                j.line.c_str());
  }
  std::printf("seed %u: %d of %d songs failed\n", seed, failed, count);
  return failed == 0 ? 0 : 1;
}
