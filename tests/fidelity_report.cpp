// Prints how close --sf2 comes to the chip on each song named:
//
//   fidelity_report SONG.RIX...
//
// One line per song: the three measures, the frames compared, and the
// bank's size.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fidelity.h"
#include "support.h"

int main(int argc, char** argv) {
  using namespace fmquill::testing;
  int rc = 0;
  for (int i = 1; i < argc; ++i) {
    TempDir dir;
    char* real = realpath(argv[i], nullptr);
    const std::string song = real != nullptr ? real : argv[i];
    std::free(real);
    const RunResult r = run_fmquill({"--sf2", song, dir / "x.mid"}, dir.path());
    if (r.status != 0) {
      std::fprintf(stderr, "%s: fmquill %d\n%s", song.c_str(), r.status, r.err.c_str());
      rc = 1;
      continue;
    }
    const Fidelity f = compare(chip_audio(song), fluidsynth_audio(dir / "x.mid", dir / "x.sf2"));
    std::printf("%-40s semitone %.3f  chroma %.3f  loudness %.3f  frames %d  bank %zu\n",
                song.c_str(), f.semitone, f.chroma, f.loudness, f.frames,
                read_file(dir / "x.sf2").size());
  }
  return rc;
}
