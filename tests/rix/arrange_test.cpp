// The arrangement of a score for the player, piece by piece, on scores
// made by hand and songs played by the real player: the tick a time
// falls in, every level of the forward file's curve back (the quietest
// few, which share a velocity, as the loudest of them),
// every pitch the player can sound found again within a cent, a chord of
// more notes than channels, and the voices that hold as their
// instruments do.
#include "rix/arrange.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "capture/play.h"
#include "chip/pitch.h"
#include "midi/gm.h"
#include "midi/translate.h"
#include "rix/check.h"

namespace fmquill {
namespace {

ScoreTime at_micros(std::int64_t us) { return ScoreTime{us, us}; }

// A score of the given notes on channel 0, one tick a microsecond.
Score score_of(const std::vector<ScoreNote>& notes, int channel = 0) {
  Score s;
  s.division = 96;
  s.tempi.push_back(TempoChange{});
  s.channels[static_cast<std::size_t>(channel)].notes = notes;
  for (const ScoreNote& n : notes) s.end.micros = std::max(s.end.micros, n.off.micros);
  s.end.tick = s.end.micros;
  s.notes = static_cast<std::uint32_t>(notes.size());
  return s;
}

ScoreNote note(int key, std::int64_t on_us, std::int64_t off_us, int velocity = 127) {
  ScoreNote n;
  n.key = static_cast<std::uint8_t>(key);
  n.on = at_micros(on_us);
  n.off = at_micros(off_us);
  n.velocity = static_cast<std::uint8_t>(velocity);
  return n;
}

// The song as the player plays it, checked against its data.
FullSong played(const Arrangement& a) {
  const RixWritten w = write_rix_song(a.song);
  EXPECT_EQ(w.fault, RixFault::kNone);
  EXPECT_TRUE(check_rix_song(a.song, song_bytes(w.bytes)).same);
  FullSong song;
  EXPECT_EQ(full_song(song_bytes(w.bytes), song), kConverted);
  return song;
}

TEST(Arrange, ATimeFallsInTheTickItsSpanHoldsGiveOrTakeATwentieth) {
  const struct {
    std::int64_t micros, tick;
  } cases[] = {{0, 0},      {714, 0},        {715, 1},        {14'285, 1},     {15'000, 1},
               {15'001, 2}, {1'000'000, 70}, {1'000'714, 70}, {1'000'715, 71}, {-5'000, 0}};
  for (const auto& c : cases) EXPECT_EQ(rix_tick_of_micros(c.micros), c.tick) << c.micros;
}

// The song's own patch, at full level as the bank carries it.
CarriedPatches own_patch() {
  CarriedPatches own;
  own.patches.push_back(CarriedPatch{0, 0, PatchRegs{}});
  return own;
}

TEST(Arrange, EveryLevelOfTheForwardCurveComesBack) {
  const CarriedPatches own = own_patch();
  for (int tl = 0; tl <= kSilentLevel; ++tl) {
    SCOPED_TRACE(tl);
    const int velocity = velocity_for_level(tl);
    const Arrangement a = arrange_score(score_of({note(60, 0, 100'000, velocity)}), &own);
    int volume = -1;
    for (const RixEvent& e : a.song.events) {
      if (e.kind == RixEvent::kVolume) volume = static_cast<int>(e.value);
    }
    ASSERT_GE(volume, 0);
    const int got = rix_scaled_level(0, volume);
    // The level itself where the curve gives it a velocity of its own;
    // else the loudest of the few quiet levels sharing it, which the file
    // cannot tell apart.
    int loudest = tl;
    while (loudest > 0 && velocity_for_level(loudest - 1) == velocity) --loudest;
    EXPECT_EQ(got, loudest);
  }
}

TEST(Arrange, EveryPitchThePlayerSoundsIsFoundAgainWithinACent) {
  // A bend range of 2 semitones, as the forward file sets it.
  for (int n = 1; n < kHighestPlayerNote; n += 3) {
    for (int bend : {0, 40, 100, 123, 128, 133, 160, 220, 255}) {
      const PitchRegs want = rix_pitch(n, bend, true);
      const Pitch p = pitch_bits(want.a0, want.b0);
      const double cents = midi_note(p) * 100.0 + cents_above_note(p);
      const int key = static_cast<int>(std::lround(cents / 100));
      Score s = score_of({note(key, 0, 50'000)});
      s.channels[0].bends.push_back(ScoreBend{{0, 0}, 8192, cents - key * 100.0});
      const CarriedPatches own = own_patch();
      const Arrangement a = arrange_score(s, &own);
      played(a);
      // The registers the player set for the note the arrangement chose.
      int param = -1, bent = kBendCentreParam;
      for (const RixEvent& e : a.song.events) {
        if (e.kind == RixEvent::kNoteOn) param = static_cast<int>(e.value);
        if (e.kind == RixEvent::kBend) bent = static_cast<int>(e.value);
      }
      ASSERT_GE(param, kLowestNoteParam);
      const PitchRegs got = rix_pitch(param - kLowestNoteParam, bent, true);
      EXPECT_LE(std::abs(cents_between(want.a0, want.b0, got.a0, got.b0)), 1.0)
          << "note " << n << " bend " << bend;
    }
  }
}

TEST(Arrange, AChordOfMoreNotesThanChannelsRollsOverTwoTicksAndReportsItsSteals) {
  std::vector<ScoreNote> chord;
  for (int k = 0; k < 12; ++k) chord.push_back(note(48 + 3 * k, 0, 500'000, 60 + 5 * k));
  const Arrangement a = arrange_score(score_of(chord), nullptr);
  EXPECT_EQ(a.notes, 12u);
  EXPECT_EQ(a.delayed, 3u);
  EXPECT_EQ(a.stolen, 3u);
  const FullSong song = played(a);
  int at0 = 0, at1 = 0;
  for (const FullEv& e : song.events) {
    if (e.kind != FullEv::kNoteOn) continue;
    at0 += e.tick == 0;
    at1 += e.tick == 1;
  }
  EXPECT_EQ(at0, 9);
  EXPECT_EQ(at1, 3);
}

// Where more notes begin together than there are channels, the loud ones
// keep theirs: a quiet chord of sixteen on channel 2 under a loud melody
// note and bass note, each of them half a second long, which the chip
// plays whole (their key-ups at the end), the chord's quietest giving
// way. The loud notes taken first were cut a tick after their onset by
// the chord notes that waited that tick for a channel.
TEST(Arrange, TheLoudestOfNotesBegunTogetherKeepTheirChannels) {
  Score s = score_of({note(90, 0, 500'000, 100)}, 0);
  s.channels[1].notes = {note(36, 0, 500'000, 110)};
  for (int k = 0; k < 16; ++k) s.channels[2].notes.push_back(note(48 + 2 * k, 0, 500'000, 70));
  s.notes = 18;
  const Arrangement a = arrange_score(s, nullptr);
  EXPECT_EQ(a.notes, 18u);
  const FullSong song = played(a);
  std::map<int, int> on_at, off_at;  // key -> tick
  for (const FullEv& e : song.events) {
    if (e.kind == FullEv::kNoteOn) on_at[e.a] = e.tick;
    if (e.kind == FullEv::kNoteOff) off_at[e.a] = e.tick;
  }
  const int end = static_cast<int>(rix_tick_of_micros(500'000));
  for (const int key : {90, 36}) {
    SCOPED_TRACE(key);
    ASSERT_EQ(on_at.count(key), 1u);
    EXPECT_LE(on_at[key], 1);
    EXPECT_GE(off_at[key], end - 1);
  }
}

// A General MIDI instrument that holds its level while the key is down
// (Electric Bass (finger), program 33) holds it on the chip too, where
// freedoom's voice for it is plucked: a note of a second is, near its
// end, within 6 dB of its first tenth of a second (plucked, it fell by
// over 100 dB). Slap Bass 1 (36), whose sample dies away, keeps its
// plucked voice and falls by more.
TEST(Arrange, APluckedVoiceOfAHeldInstrumentHoldsItsNote) {
  const auto fall = [](int program) {
    ScoreNote n = note(40, 0, 1'000'000, 100);
    n.program = static_cast<std::uint8_t>(program);
    const Arrangement a = arrange_score(score_of({n}), nullptr);
    const RixWritten w = write_rix_song(a.song);
    std::vector<std::int16_t> pcm;
    EXPECT_EQ(render_song(song_bytes(w.bytes), 80, pcm), kConverted);
    const auto db = [&](double from, double to) {
      double sum = 0;
      const auto a0 = static_cast<std::size_t>(from * kSampleRate);
      const auto a1 = std::min(pcm.size(), static_cast<std::size_t>(to * kSampleRate));
      for (std::size_t i = a0; i < a1; ++i) sum += static_cast<double>(pcm[i]) * pcm[i];
      return 10 * std::log10(sum / static_cast<double>(std::max<std::size_t>(1, a1 - a0)) + 1e-9);
    };
    return db(0, 0.1) - db(0.85, 0.95);
  };
  EXPECT_LT(fall(33), 6);
  EXPECT_GT(fall(36), 6);
}

// The carrier of a program's voice swells, holds and dies away as its
// General MIDI instrument does on FluidR3_GM (kGmEnvelopes, fitted to
// FluidSynth's rendering of it), where freedoom's voice differs: the warm
// pad swells in over half a second (freedoom's starts at its full level:
// 2 dB between its first tenth of a second and half a second on), the
// choir and the strings hold their level through a note of a second
// (freedoom's die away, by 7 and 5 dB), and the melodic tom is gone
// within it (freedoom's holds its sustain level while the key is down,
// 22 dB below its first tenth of a second). Each case: the change in
// level from one tenth of a second of the note to a later one, in dB, at
// least so much and at most so much.
TEST(Arrange, AVoiceSwellsHoldsAndDiesAwayAsItsInstrument) {
  constexpr double kAny = 1000;
  struct Case {
    int program;
    double from, to;     // seconds into the note, a tenth of a second each
    double least, most;  // the change of level from one to the other
  };
  for (const Case c : {Case{89, 0, 0.5, 6, kAny}, Case{52, 0.1, 0.85, -3, kAny},
                       Case{48, 0.1, 0.85, -3, kAny}, Case{117, 0.1, 0.85, -kAny, -40}}) {
    SCOPED_TRACE(c.program);
    ScoreNote n = note(60, 0, 1'000'000, 100);
    n.program = static_cast<std::uint8_t>(c.program);
    const Arrangement a = arrange_score(score_of({n}), nullptr);
    const RixWritten w = write_rix_song(a.song);
    std::vector<std::int16_t> pcm;
    ASSERT_EQ(render_song(song_bytes(w.bytes), 80, pcm), kConverted);
    const auto db = [&](double from) {
      double sum = 0;
      const auto a0 = static_cast<std::size_t>(from * kSampleRate);
      const auto a1 = std::min(pcm.size(), static_cast<std::size_t>((from + 0.1) * kSampleRate));
      for (std::size_t i = a0; i < a1; ++i) sum += static_cast<double>(pcm[i]) * pcm[i];
      return 10 * std::log10(sum / static_cast<double>(std::max<std::size_t>(1, a1 - a0)) + 1e-9);
    };
    EXPECT_GT(db(c.to) - db(c.from), c.least);
    EXPECT_LT(db(c.to) - db(c.from), c.most);
  }
}

// The snare, the hi-hats and the cymbals sound at the pitch of channels 7
// and 8, which only a tom's hit sets: a song whose drums strike them
// before any tom (most General MIDI drum parts) is heard on the chip, its
// drums each as loud as the bass drum within 20 dB, and the forward file
// finds its hits at their ticks (and the one tom struck silent that
// pitched them).
TEST(Arrange, DrumsStruckBeforeAnyTomAreHeard) {
  const auto loudness = [](const Arrangement& a) {
    const RixWritten w = write_rix_song(a.song);
    std::vector<std::int16_t> pcm;
    EXPECT_EQ(render_song(song_bytes(w.bytes), 600, pcm), kConverted);
    double sum = 0;
    for (const std::int16_t x : pcm) sum += static_cast<double>(x) * x;
    return 10 * std::log10(sum / static_cast<double>(std::max<std::size_t>(1, pcm.size())) + 1e-9);
  };
  const auto hits = [](int key) {
    std::vector<ScoreNote> drums;
    for (int i = 0; i < 4; ++i) drums.push_back(note(key, 250'000 * i, 250'000 * i + 60'000, 100));
    return score_of(drums, kDrumChannel);
  };
  const Arrangement bass = arrange_score(hits(36), nullptr);
  const double bass_drum = loudness(bass);
  EXPECT_FALSE(bass.silent_tom);  // the bass drum has a pitch of its own
  for (const int key : {38, 40, 42, 44, 46, 49, 51, 57}) {
    SCOPED_TRACE(key);
    const Arrangement a = arrange_score(hits(key), nullptr);
    EXPECT_EQ(a.notes, 4u);
    EXPECT_TRUE(a.silent_tom);
    EXPECT_GT(loudness(a), bass_drum - 20);
    const FullSong song = played(a);
    std::vector<std::int32_t> at;
    for (const FullEv& e : song.events) {
      if (e.kind == FullEv::kNoteOn) at.push_back(e.tick);
    }
    // Four hits a quarter of a second apart, and the silent tom at the first.
    EXPECT_EQ(at, (std::vector<std::int32_t>{0, 0, 18, 35, 53}));
  }
  // A tom struck first gives channels 7 and 8 their pitch itself.
  std::vector<ScoreNote> tom_first = {note(45, 0, 60'000, 100)};
  for (int i = 1; i < 4; ++i) tom_first.push_back(note(42, 250'000 * i, 250'000 * i + 60'000, 100));
  const Arrangement a = arrange_score(score_of(tom_first, kDrumChannel), nullptr);
  EXPECT_EQ(a.notes, 4u);
  EXPECT_FALSE(a.silent_tom);
}

}  // namespace
}  // namespace fmquill
