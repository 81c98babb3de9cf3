// Prints how close --sf2 comes to the chip on each song named:
//
//   fidelity_report [-t] SONG.RIX...
//
// One line per song: the three measures, the frames compared, and the
// bank's size; with -t, a line with the measures of TiMidity++ as the
// machine has it configured, and one for each General MIDI set it can be
// run with here (none, FluidR3, TimGM6mb).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fidelity.h"
#include "support.h"

int main(int argc, char** argv) {
  using namespace fmquill::testing;
  int rc = 0;
  // With -t first, a second line per song: the pair played by TiMidity++.
  const bool timidity = argc > 1 && std::string(argv[1]) == "-t";
  for (int i = timidity ? 2 : 1; i < argc; ++i) {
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
    const std::vector<float> chip = chip_audio(song);
    const Fidelity f = compare(chip, fluidsynth_audio(dir / "x.mid", dir / "x.sf2"));
    std::printf("%-40s semitone %.3f  chroma %.3f  loudness %.3f  frames %d  bank %zu\n",
                song.c_str(), f.semitone, f.chroma, f.loudness, f.frames,
                read_file(dir / "x.sf2").size());
    if (!timidity) continue;
    for (const GmSet set : {GmSet::kConfigured, GmSet::kNone, GmSet::kFluidR3, GmSet::kTimGM6mb}) {
      if (!can_play_with(set)) continue;
      const Fidelity t = compare(chip, timidity_audio(dir / "x.mid", dir / "x.sf2", set));
      std::printf("%-40s semitone %.3f  chroma %.3f  loudness %.3f  frames %d  (TiMidity++, %s)\n",
                  "", t.semitone, t.chroma, t.loudness, t.frames, gm_set_name(set));
    }
  }
  return rc;
}
