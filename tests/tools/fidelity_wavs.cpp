// Prints how close one rendering comes to another, by the fidelity
// test's measures, for renderings made elsewhere (the page's):
//
//   fidelity_wavs CHIP.wav SYNTH.wav
//
// One line: semitone, chroma, loudness and the frames compared.
#include <cstdio>

#include "fidelity.h"

int main(int argc, char** argv) {
  using namespace fmquill::testing;
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s CHIP.wav SYNTH.wav\n", argv[0]);
    return 2;
  }
  const std::vector<float> chip = wav_audio(argv[1]);
  const std::vector<float> synth = wav_audio(argv[2]);
  if (chip.empty() || synth.empty()) {
    std::fprintf(stderr, "%s: not a 16-bit PCM WAV file\n", chip.empty() ? argv[1] : argv[2]);
    return 1;
  }
  const Fidelity f = compare(chip, synth);
  std::printf("semitone %.3f  chroma %.3f  loudness %.3f  frames %d\n", f.semitone, f.chroma,
              f.loudness, f.frames);
  return 0;
}
