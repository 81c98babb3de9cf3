// The demo song that the repository ships as demo/twinkle.RIX: a nursery
// tune in three parts, composed here so that nothing in the repository
// comes from elsewhere. tests/tools/compose_demo writes it; a test keeps the
// shipped file equal to what this function composes.
#ifndef FMQUILL_TESTS_DEMO_SONG_H
#define FMQUILL_TESTS_DEMO_SONG_H

#include "rix_song.h"

namespace fmquill::testing {

inline RixSong demo_song() {
  constexpr long kBeat = 35;  // ticks: 120 beats a minute at 70 ticks a second
  constexpr long kGap = 4;    // a short breath between notes of one part
  // The tune in beats: MIDI note and length; two lines of two bars each.
  const int C = 72, D = 74, E = 76, F = 77, G = 79, A = 81;
  const struct {
    int note;
    int beats;
  } melody[] = {
      {C, 1}, {C, 1}, {G, 1}, {G, 1}, {A, 1}, {A, 1}, {G, 2}, {F, 1}, {F, 1}, {E, 1}, {E, 1},
      {D, 1}, {D, 1}, {C, 2}, {G, 1}, {G, 1}, {F, 1}, {F, 1}, {E, 1}, {E, 1}, {D, 2}, {G, 1},
      {G, 1}, {F, 1}, {F, 1}, {E, 1}, {E, 1}, {D, 2}, {C, 1}, {C, 1}, {G, 1}, {G, 1}, {A, 1},
      {A, 1}, {G, 2}, {F, 1}, {F, 1}, {E, 1}, {E, 1}, {D, 1}, {D, 1}, {C, 2},
  };
  // One bass note and one inner voice for every two beats.
  const int bass[] = {48, 52, 53, 52, 53, 48, 43, 48, 48, 53, 48, 43,
                      48, 53, 48, 43, 48, 52, 53, 52, 53, 48, 43, 48};
  const int inner[] = {64, 67, 65, 64, 62, 64, 59, 60, 64, 65, 64, 62,
                       64, 65, 64, 62, 64, 67, 65, 64, 62, 64, 59, 60};

  Timeline t;
  long at = 0;
  for (const auto& m : melody) {
    t.note(0, m.note, at, m.beats * kBeat - kGap);
    at += m.beats * kBeat;
  }
  for (std::size_t i = 0; i < sizeof bass / sizeof bass[0]; ++i) {
    const long start = static_cast<long>(i) * 2 * kBeat;
    t.note(1, bass[i] - 12, start, 2 * kBeat - kGap);
    t.note(2, inner[i], start, 2 * kBeat - kGap);
  }
  return t.song(kBeat);
}

}  // namespace fmquill::testing

#endif  // FMQUILL_TESTS_DEMO_SONG_H
