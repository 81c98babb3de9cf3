// The plan of small composed songs, played by the real player: a preset
// for each patch in the order the song first plays them, the kit's
// program only where the song's bank goes beside the file and the song
// drums, a key for each drum sound in the order they are first struck,
// and the tempo map on the song's own beat.
#include "midi/plan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "midi/kit.h"
#include "midi/translate.h"
#include "rix_song.h"

namespace fmquill {
namespace {

using testing::RixSong;

FullSong captured(const RixSong& song) {
  FullSong full;
  const std::vector<std::uint8_t> bytes = song.bytes();
  EXPECT_EQ(full_song(song_bytes(bytes), full), kConverted);
  return full;
}

// Patches that sound apart (0 an FM voice, 1 a plain sine), played in
// the order given, each note of 40 ticks followed by a rest of 30 (0.43
// s): a patch's release is heard in the rests until its own next note,
// on whichever channel, so that each rings out as it does alone.
RixSong patches_in_turn(const std::vector<int>& order) {
  RixSong s(2);
  s.define(0, testing::fm_voice(10, 3)).define(1, testing::sine_voice());
  for (const int patch : order) s.instrument(0, patch).on(0, 60).wait(40).off(0).wait(30);
  return s.end();
}

// Each patch's preset is the one it has alone, in either order.
TEST(Plan, EachPatchHasItsPresetInTheOrderTheSongFirstPlaysThem) {
  const PatchPreset fm = make_plan(captured(patches_in_turn({0})), true).presets.at(0);
  const PatchPreset sine = make_plan(captured(patches_in_turn({1})), true).presets.at(0);
  ASSERT_NE(fm.program, sine.program) << "the two patches sound alike";
  struct Case {
    std::vector<int> order;
    std::vector<PatchPreset> presets;
  };
  const Case cases[] = {{{0, 1}, {fm, sine}}, {{1, 0}, {sine, fm}}, {{1, 0, 1}, {sine, fm}}};
  for (const Case& c : cases) {
    const Plan plan = make_plan(captured(patches_in_turn(c.order)), true);
    ASSERT_EQ(plan.presets.size(), c.presets.size());
    for (std::size_t i = 0; i < c.presets.size(); ++i) {
      EXPECT_EQ(int{plan.presets[i].program}, int{c.presets[i].program}) << i;
      EXPECT_EQ(int{plan.presets[i].bank}, int{c.presets[i].bank}) << i;
    }
  }
}

// Rhythm mode: the bass drum at three pitches, three sounds, with the
// snare struck after the first.
RixSong bass_drums_and_a_snare() {
  RixSong s(1);
  s.rhythm_mode().define(0, testing::struck_voice(10, 6, 8, 7, 8));
  for (int c = 6; c <= 10; ++c) s.instrument(c, 0);
  s.drum(kBassDrum, 40).wait(6).drum(kSnare, 50).wait(6).drum(kBassDrum, 47).wait(6);
  s.drum(kBassDrum, 54).wait(6);
  return s.end();
}

TEST(Plan, TheKitProgramOnlyWithTheSongsBankAndDrumsAndAKeyForEachDrumSound) {
  const FullSong drums = captured(bass_drums_and_a_snare());
  const FullSong melodic = captured(testing::single_note_song());
  ASSERT_EQ(drums.drum_sounds.size(), 4u);
  ASSERT_EQ(drums.drum_sounds[1].drum, kSnare);
  const DrumNotes bass = gm_drum_notes(kBassDrum), snare = gm_drum_notes(kSnare);
  ASSERT_EQ(bass.count, 2);
  struct Case {
    const char* name;
    const FullSong& song;
    bool own_bank;
    int kit_program;
    std::vector<int> keys;  // per sound; empty: any distinct keys
  };
  const Case cases[] = {
      {"drums with the bank", drums, true, kKitProgram, {}},
      {"drums without it: each sound on its drum's General MIDI notes in turn, the last again",
       drums,
       false,
       -1,
       {bass.notes[0], snare.notes[0], bass.notes[1], bass.notes[1]}},
      {"no drums, with the bank", melodic, true, -1, {}},
      {"no drums, without it", melodic, false, -1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Plan plan = make_plan(c.song, c.own_bank);
    EXPECT_EQ(plan.own_bank, c.own_bank);
    EXPECT_EQ(plan.kit_program, c.kit_program);
    ASSERT_EQ(plan.drum_keys.size(), c.song.drum_sounds.size());
    if (!c.keys.empty()) {
      EXPECT_EQ(std::vector<int>(plan.drum_keys.begin(), plan.drum_keys.end()), c.keys);
      continue;
    }
    for (std::size_t i = 0; i < plan.drum_keys.size(); ++i) {
      for (std::size_t j = 0; j < i; ++j) EXPECT_NE(plan.drum_keys[i], plan.drum_keys[j]);
    }
  }
}

// Sixteen eighths of 150 units keep a quarter of 300; three notes keep no
// beat. The bank changes neither; with it, a tick falls where the chip
// plays it (tick 11, 154 units in, 246.4 MIDI ticks), not at the grid
// point it plays (150 units, 240 MIDI ticks).
TEST(Plan, TheTempoMapIsOnTheSongsOwnBeat) {
  testing::Timeline eighths(1);
  for (int i = 0; i < 16; ++i) eighths.note(0, 60 + i % 5, i * 150, 75);
  testing::Timeline three(1);
  for (int i = 0; i < 3; ++i) three.note(0, 60, i * 300, 150);
  struct Case {
    const char* name;
    FullSong song;
    int quarter;  // 0: no beat
    int division;
    std::uint32_t midi_tick_of_11, with_the_bank;
  };
  const Case cases[] = {
      {"sixteen eighths", captured(eighths.song(150)), 300, 480, 240, 246},
      {"three notes", captured(three.song(150)), 0, 96, 11, 11},
  };
  for (const Case& c : cases) {
    for (const bool own_bank : {false, true}) {
      SCOPED_TRACE(c.name + std::string(own_bank ? ", with the bank" : ""));
      const Plan plan = make_plan(c.song, own_bank);
      ASSERT_EQ(plan.tempo.beat().found(), c.quarter != 0);
      if (c.quarter != 0) {
        EXPECT_EQ(plan.tempo.beat().stretches.front().quarter(), c.quarter);
      }
      EXPECT_EQ(plan.tempo.division(), c.division);
      EXPECT_EQ(plan.tempo.midi_tick(11), own_bank ? c.with_the_bank : c.midi_tick_of_11);
    }
  }
}

}  // namespace
}  // namespace fmquill
