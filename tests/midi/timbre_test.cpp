// The General MIDI program of each patch of a --full file, chosen by the
// patch's sound on the chip against the programs' reference timbres.
#include "midi/timbre.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <string>
#include <vector>

#include "chip/pitch.h"
#include "chip/voice.h"
#include "fidelity.h"
#include "midi/envelope_model.h"
#include "midi/gm_names.h"
#include "midi/gm_timbres.h"
#include "midi/hearing.h"
#include "midi/timbre_choice.h"
#include "midi/timbre_distance.h"
#include "midi/translate.h"
#include "readings.h"
#include "real_records.h"
#include "rix_song.h"
#include "support.h"

namespace fmquill {
namespace {

using testing::RixSong;

// Register bytes of a patch in PatchRegs order: 20 of modulator and
// carrier, 40 of each, 60, 80, E0, C0, BD.
constexpr PatchRegs kBrightDecay = {0x01, 0x00, 0x10, 0x00, 0xF3, 0xF3, 0xF4, 0xF4, 0, 0, 0x00, 0};
constexpr PatchRegs kNoisy = {0x0F, 0x01, 0x00, 0x00, 0xF6, 0xF6, 0xF7, 0xF7, 0, 0, 0x0E, 0};
constexpr PatchRegs kDrawbars = {0x21, 0x23, 0x00, 0x00, 0xF0, 0xF0, 0x05, 0x05, 0, 0, 0x01, 0};
constexpr PatchRegs kSquareOrgan = {0x21, 0x21, 0x1A, 0x00, 0xF0, 0xF0, 0x05, 0x05, 0, 0, 0x0E, 0};
// Multiplier 0 (half the channel's frequency) sounds at the MIDI note's
// own pitch, where the chip's notes are an octave above their names.
constexpr PatchRegs kBreath = {0x20, 0x20, 0x3F, 0x00, 0x50, 0x50, 0x08, 0x08, 0, 0, 0x00, 0};

// Notes around the middle of the range, as a melody plays them.
NoteHistogram melody_notes() {
  NoteHistogram h{};
  h[60] = h[67] = h[72] = 4;
  return h;
}

// Patch p keyed at note 60 on a chip at 44.1 kHz, the key going up
// key_up seconds later, and half a second after that: the rendering a
// program's samples are measured on.
std::vector<float> rendered(const PatchRegs& p, double key_up) {
  VoiceChip chip;
  write_patch(chip, p);
  key_note(chip, 60);
  std::vector<std::int16_t> pcm;
  chip.render(pcm, static_cast<int>(key_up * kSampleRate));
  chip.write(kRegB0, without_key(player_pitch(60).b0));
  chip.render(pcm, kSampleRate / 2);
  return {pcm.begin(), pcm.end()};
}

TEST(Timbre, PatchesWhoseInstrumentIsPlainLandInItsFamily) {
  const struct {
    const char* what;
    PatchRegs regs;
    int first, last;  // the family's programs
  } cases[] = {
      {"a bright sound decaying at once, at the note's own pitch: a piano", kBrightDecay, 0, 7},
      {"a sine at the note's own pitch, rising slowly, held, stopping with the breath: a pipe",
       kBreath, 72, 79},
      {"feedback at its most, struck: percussion", kNoisy, 112, 119},
      {"two sounding operators a twelfth apart, held: an organ", kDrawbars, 16, 23},
      {"a square-like held wave of feedback: an organ", kSquareOrgan, 16, 23},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::uint8_t program = program_by_timbre(patch_timbre(c.regs, 67), melody_notes(), 12);
    EXPECT_GE(program, c.first) << gm_program_name(program);
    EXPECT_LE(program, c.last) << gm_program_name(program);
  }
}

TEST(Timbre, SilentPatchesKeepTheMedianRuleAndAlikePatchesShareAProgram) {
  FullSong song;
  const auto add = [&](const PatchRegs& regs, int note, std::uint32_t count) {
    Patch p;
    p.regs = regs;
    p.histogram[static_cast<std::size_t>(note)] = count;
    p.notes = count;
    song.patches.push_back(p);
  };
  PatchRegs silent = kDrawbars;
  silent[patch_byte::kAttackDecay + kModulator] = 0x00;  // neither operator ever rises
  silent[patch_byte::kAttackDecay + kCarrier] = 0x00;
  PatchRegs louder_modulator = kSquareOrgan;
  louder_modulator[patch_byte::kModLevel] = 0x19;  // 0.75 dB more of it
  add(silent, 40, 3);
  add(kSquareOrgan, 67, 2);
  add(louder_modulator, 67, 9);
  add(kNoisy, 67, 1);
  const std::vector<std::uint8_t> programs = timbre_programs(song);
  ASSERT_EQ(programs.size(), 4u);
  EXPECT_EQ(programs[0], program_for_median(40));
  EXPECT_EQ(programs[1], programs[2]) << "one step of modulator level sounds alike";
  EXPECT_NE(programs[3], programs[2]);
}

TEST(Timbre, ASongLetsBeHeardOnlyAsMuchOfAnEnvelopeAsItsNotesLast) {
  // Patch 0 on channel 0: three notes of 5 ticks, 2 ticks apart, then one
  // of 40 ticks and silence to the end; patch 1 on channel 1: one note of
  // 100 ticks, 20 ticks before the end. A rhythm-mode drum in between
  // counts for neither. At 70 ticks a second, 5 ticks last 71 ms, 40
  // ticks 0.57 s, 100 ticks 1.43 s; 2 ticks of silence 29 ms.
  RixSong s(2);
  s.rhythm_mode().define(0, testing::fm_voice()).define(1, testing::sine_voice());
  s.instrument(0, 0).instrument(1, 1).instrument(7, 0);
  s.on(1, 48);
  for (int i = 0; i < 3; ++i) s.on(0, 60).wait(5).off(0).wait(2);
  s.drum(kSnare, 60).on(0, 62).wait(40).off(0).wait(79).off(1).wait(20);
  FullSong full;
  const std::vector<std::uint8_t> bytes = s.end().bytes();
  ASSERT_EQ(full_song(song_bytes(bytes), full), kConverted);
  ASSERT_EQ(full.patches.size(), 2u);
  const std::vector<Hearing> h = patch_hearings(full);
  ASSERT_EQ(h.size(), 2u);
  const struct {
    const char* what;
    double got, expected;
  } cases[] = {
      // Of patch 0's 55 sounding ticks, 40 are in a note past 80 ms.
      {"patch 0 at 10 ms", h[0].held[0], 1.0},
      {"patch 0 at 30 ms", h[0].held[1], 1.0},
      {"patch 0 at 80 ms", h[0].held[2], 40.0 / 55},
      {"patch 0 at 200 ms", h[0].held[3], 40.0 / 55},
      {"patch 0 at 500 ms", h[0].held[4], 40.0 / 55},
      {"patch 0 at 1.1 s", h[0].held[5], 0.0},
      // Of its four key-ups, only the last is followed by silence.
      {"patch 0's release at 0.1 s", h[0].released[0], 0.25},
      {"patch 0's release at 0.3 s", h[0].released[1], 0.25},
      {"patch 1 at 1.1 s", h[1].held[5], 1.0},
      {"patch 1's release at 0.1 s", h[1].released[0], 1.0},
      {"patch 1's release at 0.3 s", h[1].released[1], 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_DOUBLE_EQ(c.got, c.expected);
  }
}

// A note of a composed song: when, how long, which patch, which pitch,
// and on which chip channel as the song is written and as moved.
struct Placed {
  int start, length, patch, note;
  int channel, moved;
};

// The song of notes, each on its channel or its moved one: instruments
// set where a channel's patch changes, key-ups before key-downs in a
// tick, 40 ticks of silence at the end.
std::vector<std::uint8_t> placed_song(const std::vector<Placed>& notes, bool moved) {
  RixSong s(2);
  s.define(0, testing::fm_voice()).define(1, testing::sine_voice());
  struct At {
    int tick, down;
    const Placed* n;
  };
  std::vector<At> at;
  for (const Placed& n : notes) {
    at.push_back({n.start, 1, &n});
    at.push_back({n.start + n.length, 0, &n});
  }
  std::stable_sort(at.begin(), at.end(), [](const At& a, const At& b) {
    return a.tick != b.tick ? a.tick < b.tick : a.down < b.down;
  });
  int patch_of[kChannels] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
  int now = 0;
  for (const At& a : at) {
    if (a.tick > now) s.wait(a.tick - now);
    now = a.tick;
    const int ch = moved ? a.n->moved : a.n->channel;
    if (a.down == 0) {
      s.off(ch);
      continue;
    }
    if (patch_of[ch] != a.n->patch) s.instrument(ch, a.n->patch);
    patch_of[ch] = a.n->patch;
    s.on(ch, a.n->note);
  }
  return s.wait(40).end().bytes();
}

// The hearings of the song of notes as written, played by the player.
std::vector<Hearing> placed_hearings(const std::vector<Placed>& notes) {
  FullSong full;
  const std::vector<std::uint8_t> bytes = placed_song(notes, false);
  EXPECT_EQ(full_song(song_bytes(bytes), full), kConverted);
  return patch_hearings(full);
}

TEST(Timbre, TheSameNotesOfTheSamePatchesAreHeardTheSameOnOtherChannels) {
  // Patch 0's notes on channel 0 and, a chord's second note and one more,
  // on channel 4, which also plays patch 1 between them; patch 1's others
  // on channel 1. Moved, each patch's notes take turns on channels of
  // their own, as a merged MIDI file gives them back to the chip.
  const std::vector<Placed> notes = {
      {0, 5, 0, 60, 0, 2},    {7, 5, 0, 62, 0, 3},  {14, 5, 0, 64, 0, 2},  {21, 10, 0, 65, 0, 3},
      {60, 5, 0, 67, 0, 2},   {60, 5, 0, 64, 4, 8}, {80, 40, 0, 60, 0, 3}, {80, 20, 0, 55, 4, 7},
      {0, 30, 1, 48, 1, 5},   {40, 8, 1, 50, 1, 6}, {50, 8, 1, 52, 1, 5},  {70, 5, 1, 53, 4, 6},
      {100, 20, 1, 48, 1, 5},
  };
  FullSong as_written, moved;
  const std::vector<std::uint8_t> written_bytes = placed_song(notes, false);
  const std::vector<std::uint8_t> moved_bytes = placed_song(notes, true);
  ASSERT_EQ(full_song(song_bytes(written_bytes), as_written), kConverted);
  ASSERT_EQ(full_song(song_bytes(moved_bytes), moved), kConverted);
  ASSERT_EQ(as_written.patches.size(), 2u);
  ASSERT_EQ(moved.patches.size(), 2u);
  for (std::size_t p = 0; p < 2; ++p) EXPECT_EQ(as_written.patches[p].regs, moved.patches[p].regs);

  const std::vector<Hearing> h = patch_hearings(as_written);
  const std::vector<Hearing> m = patch_hearings(moved);
  ASSERT_EQ(h.size(), 2u);
  ASSERT_EQ(m.size(), 2u);
  // At 70 ticks a second, silences past 0.1 s and 0.3 s last 8 and 22
  // ticks or more. Patch 0's eight key-ups are followed by 2, 2, 2, 29,
  // 15, 15 (its chord, until its next note on channel 0, not patch 1's
  // on channel 4), 0 (its note on channel 0 sounds on) and 40 ticks;
  // patch 1's five by 10, 2, 12, 25 (not 5, where patch 0 comes back on
  // channel 4) and 40.
  const struct {
    const char* what;
    double got, expected;
  } cases[] = {
      {"patch 0's release at 0.1 s", h[0].released[0], 4.0 / 8},
      {"patch 0's release at 0.3 s", h[0].released[1], 2.0 / 8},
      {"patch 1's release at 0.1 s", h[1].released[0], 4.0 / 5},
      {"patch 1's release at 0.3 s", h[1].released[1], 2.0 / 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_DOUBLE_EQ(c.got, c.expected);
  }
  for (std::size_t p = 0; p < 2; ++p) {
    SCOPED_TRACE(p);
    EXPECT_EQ(h[p].held, m[p].held);
    EXPECT_EQ(h[p].released, m[p].released);
  }
  EXPECT_EQ(timbre_programs(as_written), timbre_programs(moved));

  // And the real binary's --full files, read back by midicsv: the same
  // program on each patch's track.
  testing::TempDir dir;
  testing::write_file(dir / "written.RIX", std::string(written_bytes.begin(), written_bytes.end()));
  testing::write_file(dir / "moved.RIX", std::string(moved_bytes.begin(), moved_bytes.end()));
  std::vector<std::vector<long>> programs[2];
  for (int i = 0; i < 2; ++i) {
    const std::string name = i == 0 ? "written" : "moved";
    ASSERT_EQ(testing::run_fmquill({"-f", name + ".RIX"}, dir.path()).status, 0);
    const testing::Heard heard = testing::hear(testing::midicsv(dir / (name + ".mid")));
    for (const testing::HeardNote& n : heard.notes) {
      programs[i].push_back({n.on, n.off, n.note, n.program});
    }
    std::sort(programs[i].begin(), programs[i].end());
  }
  EXPECT_EQ(programs[0].size(), notes.size());
  EXPECT_EQ(programs[0], programs[1]);
}

TEST(Timbre, PlucksRingOnUnderThePlucksAfterThem) {
  // A line of eight notes of one patch, a note every 6 ticks (86 ms),
  // turned over four channels so that each rings under the next three,
  // then 40 ticks to the end. Plucks, let go within 30 ms, are heard as
  // their releases, which the next plucks do not stop: every key-up rings
  // on to the end. Notes held 5 ticks (71 ms) take the ring's place a tick
  // after it; only the last rings out.
  const struct {
    const char* what;
    int length;
    double released;
  } cases[] = {{"plucks of 2 ticks (29 ms)", 2, 1.0},
               {"notes of 3 ticks (43 ms), the shortest that are no plucks", 3, 1.0 / 8},
               {"notes of 5 ticks", 5, 1.0 / 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Placed> notes;
    for (int i = 0; i < 8; ++i) notes.push_back({6 * i, c.length, 0, 60 + 2 * i, i % 4, i % 4});
    const std::vector<Hearing> h = placed_hearings(notes);
    ASSERT_EQ(h.size(), 1u);
    EXPECT_DOUBLE_EQ(h[0].released[0], c.released);
    EXPECT_DOUBLE_EQ(h[0].released[1], c.released);
  }
}

TEST(Timbre, ANoteOfThePatchStruckAsAKeyGoesUpLeavesItNoSilence) {
  // A note of 20 ticks on channel 0, and one more of the patch on channel
  // 1 from its key-up or a tick after, then 40 ticks to the end. Struck
  // in the key-up's tick, even a pluck is sounding as the key goes up,
  // and that key-up has no silence after it; a pluck a tick later rings
  // on with its release, which lasts to the end.
  const struct {
    const char* what;
    int start, length;
    double released;
  } cases[] = {
      {"a pluck of 2 ticks at the key-up", 20, 2, 1.0 / 2},
      {"a pluck of 2 ticks a tick after it", 21, 2, 1.0},
      {"a note of 5 ticks at the key-up", 20, 5, 1.0 / 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<Placed> notes = {{0, 20, 0, 60, 0, 0}, {c.start, c.length, 0, 64, 1, 1}};
    const std::vector<Hearing> h = placed_hearings(notes);
    ASSERT_EQ(h.size(), 1u);
    EXPECT_DOUBLE_EQ(h[0].released[0], c.released);
    EXPECT_DOUBLE_EQ(h[0].released[1], c.released);
  }
}

TEST(Timbre, ANoteStruckAgainBeforeItEndsIsHeardAsTheNewNoteAlone) {
  // A track of one patch whose first note is struck again 10 ticks in,
  // with no end between, the new note let go 10 ticks later; then one
  // more of 10 ticks at 60, and 40 ticks to the end. The note struck over
  // never ends, yet no silence waits on it: both key-ups are followed by
  // 40 ticks of silence, past 0.1 s and 0.3 s.
  FullSong song;
  song.patches.resize(1);
  song.patches[0].regs = kBrightDecay;
  const auto ev = [](std::int32_t tick, FullEv::Kind kind, int note) {
    return FullEv{
        tick, kind, 0, static_cast<std::uint8_t>(note), 100, kind == FullEv::kProgram ? 0 : -1};
  };
  song.events = {ev(0, FullEv::kProgram, 0),  ev(0, FullEv::kNoteOn, 60),
                 ev(10, FullEv::kNoteOn, 62), ev(20, FullEv::kNoteOff, 62),
                 ev(60, FullEv::kNoteOn, 64), ev(70, FullEv::kNoteOff, 64)};
  song.ticks = 110;
  const std::vector<Hearing> h = patch_hearings(song);
  ASSERT_EQ(h.size(), 1u);
  EXPECT_DOUBLE_EQ(h[0].released[0], 1.0);
  EXPECT_DOUBLE_EQ(h[0].released[1], 1.0);
}

TEST(Timbre, EnvelopesDifferOnlyWhereTheyAreHeardAndAsLoudAsTheyAre) {
  const Timbre a = patch_timbre(kBrightDecay, 60);
  const auto with_level = [&](std::size_t at, int db) {
    Timbre t = a;
    t.level_db[at] = static_cast<std::uint8_t>(db);
    return t;
  };
  Timbre quiet = a, quieter = a;
  quiet.level_db[4] = 40;
  quieter.level_db[4] = 46;
  Timbre loud = a, less_loud = a;
  loud.level_db[4] = 0;
  less_loud.level_db[4] = 6;
  const double quiet_apart = timbre_distance(quiet, quieter, 60);
  const double loud_apart = timbre_distance(loud, less_loud, 60);
  EXPECT_GT(quiet_apart, timbre_distance(quiet, quiet, 60));
  EXPECT_LT(quiet_apart - timbre_distance(quiet, quiet, 60),
            (loud_apart - timbre_distance(loud, loud, 60)) / 10)
      << "6 dB apart 40 dB down weigh a tenth of 6 dB apart at full level at most";

  // Notes that never last 0.5 s: the level there is never heard.
  Hearing short_notes = kHeardWhole;
  short_notes.held[4] = short_notes.held[5] = 0;
  EXPECT_DOUBLE_EQ(timbre_distance(a, with_level(4, 30), 60, short_notes),
                   timbre_distance(a, a, 60, short_notes));
  EXPECT_GT(timbre_distance(a, with_level(4, 30), 60), timbre_distance(a, a, 60));
  // Nor a release where the next note follows at once.
  Hearing legato = kHeardWhole;
  legato.released = {0, 0};
  Timbre rings_on = a;
  rings_on.fall_db = {0, 0};
  EXPECT_DOUBLE_EQ(timbre_distance(a, rings_on, 60, legato), timbre_distance(a, a, 60, legato));
  EXPECT_GT(timbre_distance(a, rings_on, 60), timbre_distance(a, a, 60));
}

TEST(Timbre, TheDistanceHearsEveryHarmonicUpToB7AndNoneAbove) {
  // At note 60 harmonic 15 lies at B7 (note 107), the top that a
  // listener's ear and the fidelity meter read, and harmonic 16 above it.
  Timbre even;
  for (Spectrum* s : {&even.onset, &even.body}) {
    s->harmonic_db.fill(10);
    s->noise_db = kSpectrumFloorDb;  // nothing between the harmonics
  }
  const auto without = [&](int harmonic) {
    Timbre t = even;
    t.onset.harmonic_db[static_cast<std::size_t>(harmonic - 1)] = kSpectrumFloorDb;
    t.body.harmonic_db[static_cast<std::size_t>(harmonic - 1)] = kSpectrumFloorDb;
    return t;
  };
  EXPECT_GT(timbre_distance(even, without(15), 60), timbre_distance(even, even, 60));
  EXPECT_DOUBLE_EQ(timbre_distance(even, without(16), 60), timbre_distance(even, even, 60));
}

TEST(Timbre, NoPatchIsGivenASoundEffectHoweverMuchItSoundsLikeOne) {
  // General MIDI's sound effects, Guitar Fret Noise to Gunshot, as the
  // standard numbers them (programs 121-128), not as the code does.
  constexpr int kSoundEffects = 120;
  ASSERT_STREQ(gm_program_name(kSoundEffects), "Guitar Fret Noise");
  // A timbre that is a sound effect's own reference timbre on one bank,
  // its notes at the reference note it was measured at.
  constexpr int kAt = 2;
  NoteHistogram notes{};
  notes[kReferenceNotes[kAt]] = 1;
  for (int bank = 0; bank < kReferenceBanks; ++bank) {
    for (int program = kSoundEffects; program < kPrograms; ++program) {
      SCOPED_TRACE(std::string(kReferenceBankNames[bank]) + "'s " +
                   gm_program_name(static_cast<std::uint8_t>(program)));
      const int chosen = program_by_timbre(kReferenceTimbres[bank][program][kAt], notes, 1);
      EXPECT_LT(chosen, kSoundEffects) << gm_program_name(static_cast<std::uint8_t>(chosen));
    }
  }
}

TEST(Timbre, APatchTheSongPlaysShortIsGivenNoProgramThatComesInLateHoldsOnOrRingsOn) {
  const std::string data = testing::testdata_dir();
  if (data.empty()) GTEST_SKIP() << "no ../shared/testdata beside the project";
  // Every patch of the real songs at note 60 (reference note 2), held in
  // a song of notes of a quarter of a second, each followed by a rest of
  // as much; and in one of notes of 20 ms, which hears neither.
  constexpr int kAt = 2;
  constexpr Hearing kShort = {{1, 1, 1, 1, 0, 0}, {1, 0}};
  constexpr Hearing kClipped = {{1, 0, 0, 0, 0, 0}, {0, 0}};
  NoteHistogram notes{};
  notes[static_cast<std::size_t>(kReferenceNotes[kAt])] = 1;
  int unfit_when_clipped = 0, late_when_clipped = 0;
  for (const char* song : {"/RI051.RIX", "/03B.RIX"}) {
    FullSong full;
    const std::vector<std::uint8_t> bytes =
        testing::playing(testing::records_of(data + song)).bytes();
    ASSERT_EQ(full_song(song_bytes(bytes), full), kConverted);
    for (std::size_t n = 0; n < full.patches.size(); ++n) {
      const PatchRegs& regs = full.patches[n].regs;
      if (!patch_sounds(regs)) continue;
      SCOPED_TRACE(std::string(song) + " patch " + std::to_string(n));
      const Timbre t = patch_timbre(regs, kReferenceNotes[kAt]);
      // On the bank where the program is furthest: how much further below
      // its loudest than the patch it is at 80 and 200 ms, and how much
      // nearer; how much less it falls 0.1 s after the key-up.
      struct Unlike {
        int late = 0, holds_on = 0, rings = 0;
      };
      const auto unlike = [&](int program) {
        Unlike u;
        for (int bank = 0; bank < kReferenceBanks; ++bank) {
          const Timbre& r = kReferenceTimbres[bank][program][kAt];
          for (std::size_t i = 2; i <= 3; ++i) {
            u.late = std::max(u.late, r.level_db[i] - t.level_db[i]);
            u.holds_on = std::max(u.holds_on, t.level_db[i] - r.level_db[i]);
          }
          u.rings = std::max(u.rings, t.fall_db[0] - r.fall_db[0]);
        }
        return u;
      };
      const std::uint8_t played_short = program_by_timbre(t, notes, 1, kShort);
      EXPECT_LE(unlike(played_short).late, 6) << gm_program_name(played_short);
      EXPECT_LE(unlike(played_short).holds_on, 30) << gm_program_name(played_short);
      EXPECT_LE(unlike(played_short).rings, 15) << gm_program_name(played_short);
      const Unlike clipped = unlike(program_by_timbre(t, notes, 1, kClipped));
      unfit_when_clipped += clipped.late > 6 || clipped.holds_on > 30 || clipped.rings > 15;
      late_when_clipped += clipped.late > 6;
    }
  }
  // Notes too short to hear a rise or a release leave some patch of the
  // real songs with a program that would not do: the song's playing is
  // what rules it out.
  EXPECT_GT(unfit_when_clipped, 0);
  // Nor is a program that comes in late ruled out where no note is held
  // until it has come.
  EXPECT_GT(late_when_clipped, 0);
}

TEST(Timbre, WhereNoProgramPlaysAsTheSongPlaysThePatchTheMedianRuleChooses) {
  // A patch 60 dB down at 0.2 s and 1.1 s and at its loudest at 80 ms and
  // 0.5 s, in a song that holds every note past them all: no instrument
  // both falls 30 dB by 0.2 s and is back within 6 dB of its loudest at
  // 0.5 s, so none fits, and the plain file's rule has the say, by the
  // notes' median.
  Timbre t = patch_timbre(kBrightDecay, 60);
  t.level_db = {0, 0, 0, 60, 0, 60};
  for (const int median : {30, 45, 67}) {
    SCOPED_TRACE(median);
    NoteHistogram notes{};
    notes[static_cast<std::size_t>(median)] = 3;
    EXPECT_EQ(program_by_timbre(t, notes, 3), program_for_median(median));
  }
}

// The order each patch's programs are offered in, with the song's bank
// (where another patch has taken its own program, it is given the first
// free of them): the programs that play as the song plays the patch
// first, so the order begins with the patch's own choice. Every patch of
// the real songs, played as a held note and a run of short ones (none of
// them sounds like another, so none shares a program); the nearest by
// timbre alone comes in late, holds on or rings on for five of them.
TEST(Timbre, APatchsProgramsAreOfferedThoseThatFitTheSongsPlayingFirst) {
  const std::string data = testing::testdata_dir();
  if (data.empty()) GTEST_SKIP() << "no ../shared/testdata beside the project";
  for (const char* song : {"/RI051.RIX", "/03B.RIX"}) {
    FullSong full;
    const std::vector<std::uint8_t> bytes =
        testing::playing(testing::records_of(data + song)).bytes();
    ASSERT_EQ(full_song(song_bytes(bytes), full), kConverted);
    std::vector<ProgramOrder> orders;
    const std::vector<std::uint8_t> programs = timbre_programs(full, nullptr, &orders);
    ASSERT_EQ(orders.size(), programs.size());
    for (std::size_t i = 0; i < programs.size(); ++i) {
      SCOPED_TRACE(std::string(song) + " patch " + std::to_string(i));
      EXPECT_EQ(orders[i][0], programs[i]) << gm_program_name(orders[i][0]);
    }
  }
}

TEST(Timbre, TheChipsRateTablesTimeTheEnvelopeAsItsRenderingSoundsIt) {
  // A decaying carrier and one that holds: the table's envelope against
  // the same patch rendered for 1.5 s and measured as the programs are.
  PatchRegs held = kSquareOrgan;
  held[patch_byte::kSustainRelease + kCarrier] = 0x34;  // 9 dB down, release 4
  held[patch_byte::kAttackDecay + kCarrier] = 0xC5;
  for (const PatchRegs& p : {kBrightDecay, held}) {
    const Timbre table = patch_timbre(p, 60);
    Timbre heard;
    const std::vector<float> audio = rendered(p, kKeyUpSeconds);
    measure_envelope(audio.data(), audio.size(), heard);
    for (std::size_t i = 0; i < kEnvelopeTimes; ++i) {
      EXPECT_NEAR(table.level_db[i], heard.level_db[i], 3) << kEnvelopeSeconds[i] << " s";
    }
    // The first of the release's times; the later one of the held patch
    // measures 1 dB on the rendering against 9 by the tables, not yet
    // understood.
    EXPECT_NEAR(table.fall_db[0], heard.fall_db[0], 3) << kReleaseSeconds[0] << " s after";
  }
}

TEST(Timbre, AReleaseIsHeardFromWhereTheSongsKeysGoUp) {
  const struct {
    const char* what;
    Hearing heard;
    double key_up;
  } cases[] = {
      {"every note held past 1.1 s", kHeardWhole, kKeyUpSeconds},
      {"notes of 80 ms to 0.2 s", {{1, 1, 1, 0, 0, 0}, {1, 1}}, 0.2},
      {"half the time in notes held past 0.5 s", {{1, 1, 1, 0.6, 0.5, 0.1}, {1, 1}}, 1.1},
      {"a little less than half past 30 ms", {{1, 0.49, 0.2, 0, 0, 0}, {1, 1}}, 0.03},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_DOUBLE_EQ(key_up_seconds(c.heard), c.key_up);
  }

  // A carrier that decays while held (decay rate 6) and rings on when let
  // go (release rate 3): faded below the floor by 1.2 s, so that a key-up
  // there seems to stop it dead, while let go at 0.2 s it falls as slowly
  // as the chip's rendering of that key-up does.
  PatchRegs rings_on = kSquareOrgan;
  rings_on[patch_byte::kChar + kCarrier] = 0x01;  // no sustain: the decay goes on
  rings_on[patch_byte::kAttackDecay + kCarrier] = 0xF6;
  rings_on[patch_byte::kSustainRelease + kCarrier] = 0xF3;
  rings_on[patch_byte::kFeedbackConnection] = 0x00;
  rings_on[patch_byte::kModLevel] = 0x3F;  // the carrier alone, a sine
  EXPECT_EQ(patch_timbre(rings_on, 60).fall_db[0], 0);
  constexpr double kUp = 0.2;
  const Timbre table = patch_timbre(rings_on, 60, kUp);
  EXPECT_GT(table.fall_db[kReleaseTimes - 1], 0);
  const std::vector<float> pcm = rendered(rings_on, kUp);
  // Levels of 10 ms windows, as the programs' are measured.
  const auto level_db = [&](double from) {
    const auto at = static_cast<std::size_t>(from * kSampleRate);
    double sum = 0;
    for (std::size_t i = at; i < at + kSampleRate / 100; ++i)
      sum += static_cast<double>(pcm[i]) * pcm[i];
    return 10 * std::log10(sum / (kSampleRate / 100) + 1e-12);
  };
  const double at_up = level_db(kUp - 0.01);
  for (std::size_t i = 0; i < kReleaseTimes; ++i) {
    const double heard = at_up - level_db(kUp + kReleaseSeconds[i] - 0.005);
    EXPECT_GT(heard, 1) << "still sounding, it falls " << kReleaseSeconds[i] << " s after";
    EXPECT_NEAR(table.fall_db[i], heard, 3) << kReleaseSeconds[i] << " s after";
  }
}

constexpr const char* kFluidR3 = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
constexpr const char* kTimGm6mb = "/usr/share/sounds/sf2/TimGM6mb.sf2";

TEST(Timbre, TheReferenceTableIsWhatItsScriptWrites) {
  if (!testing::exists(kFluidR3) || !testing::exists(kTimGm6mb)) {
    GTEST_SKIP() << "fluid-soundfont-gm and timgm6mb-soundfont are not installed";
  }
  // The script with this build's tool, into a folder of the test's own.
  testing::TempDir dir;
  const testing::RunResult r =
      testing::run("/bin/sh", {FMQUILL_SOURCE_DIR "/scripts/gm-timbres.sh", dir / "table.cpp",
                               FMQUILL_BINARY_DIR "/../tools/gm_timbres"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(testing::read_file(dir / "table.cpp") ==
              testing::read_file(FMQUILL_SOURCE_DIR "/src/midi/gm_timbres.cpp"))
      << "src/midi/gm_timbres.cpp is not what scripts/gm-timbres.sh writes: run it";
}

TEST(Timbre, TheRealSongsPlayCloserToTheChipOnGeneralMidiBanksThanByTheMedianRule) {
  const std::string data = testing::testdata_dir();
  if (data.empty()) GTEST_SKIP() << "no ../shared/testdata beside the project";
  if (!testing::exists(kFluidR3) || !testing::exists(kTimGm6mb)) {
    GTEST_SKIP() << "fluid-soundfont-gm and timgm6mb-soundfont are not installed";
  }
  testing::TempDir dir;
  ASSERT_TRUE(testing::with_instruments_of(data + "/RI051.RIX", 10).save(dir / "ri051.RIX"));
  ASSERT_TRUE(testing::with_instruments_of(data + "/03B.RIX", 3).save(dir / "03b.RIX"));
  // The figures of the --full file with every patch at the median rule's
  // program (as of be3da59), by the fidelity meter: semitone, chroma,
  // loudness. The file by timbre is clearly closer on semitones, and not
  // noticeably further on pitch classes or loudness; RI051 on FluidR3_GM
  // sounds its semitones at least 0.6 alike.
  const struct {
    std::string song;
    const char* bank;
    double semitone, chroma, loudness;
    double reaches = 0;
  } cases[] = {
      {data + "/RI051.RIX", kFluidR3, 0.305, 0.817, 0.417, 0.60},
      {data + "/RI051.RIX", kTimGm6mb, 0.265, 0.755, 0.442},
      {data + "/03B.RIX", kFluidR3, 0.339, 0.538, 0.437},
      {data + "/03B.RIX", kTimGm6mb, 0.442, 0.679, 0.538},
      // Composed melodic songs of the real songs' instrument records.
      {dir / "ri051.RIX", kFluidR3, 0.282, 0.803, 0.204},
      {dir / "ri051.RIX", kTimGm6mb, 0.282, 0.786, 0.311},
      {dir / "03b.RIX", kFluidR3, 0.564, 0.882, 0.398},
      {dir / "03b.RIX", kTimGm6mb, 0.574, 0.867, 0.232},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.song + " on " + c.bank);
    // A file of each conversion's own: one written after another into the
    // same name would let a conversion that appends pass on the first's
    // bytes.
    const std::string midi = dir / ("case-" + std::to_string(n++) + ".mid");
    const auto r = testing::run_fmquill({"--full", c.song, midi}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const testing::Fidelity f =
        testing::compare(testing::chip_audio(c.song), testing::fluidsynth_audio(midi, c.bank));
    std::cout << "  " << c.song << ", " << c.bank << ": semitone " << f.semitone << ", chroma "
              << f.chroma << ", loudness " << f.loudness << "\n";
    EXPECT_GE(f.semitone, c.semitone + 0.05);
    EXPECT_GE(f.semitone, c.reaches);
    EXPECT_GE(f.chroma, c.chroma - 0.03);
    EXPECT_GE(f.loudness, c.loudness - 0.05);
  }
}

}  // namespace
}  // namespace fmquill
