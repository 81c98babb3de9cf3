// Songs as data written to bytes: the layout the player reads, the
// format's limits enforced, and times in units landing on the player's
// ticks.
#include "rix/song_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "capture/full_capture.h"
#include "chip/pitch.h"

namespace fmquill {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The ticks at which channel 0's key went down, as the player played it.
struct Presses {
  // Keeps the tick of each press on channel 0; releases, drums and other channels are passed over,
  // so the list can be compared directly with the expected ticks.
  void take(std::int32_t t, const KeyEvent& e) {
    if (e.kind == KeyEvent::kPress && e.voice == 0) ticks.push_back(t);
  }
  void end_tick(std::int32_t) {}
  std::vector<std::int32_t> ticks;
};

TEST(RixSongWriter, WritesTheHeaderTheRecordsAndTheEventPairs) {
  RixSongData song;
  song.rhythm = true;
  InstrumentRecord a{}, b{};
  // One mark on the first byte of the first record and one on the last byte of the second show
  // records misplaced or cut short at either end.
  a[0] = 0x11;
  b[63] = 0x22;
  song.instruments = {a, b};
  song.events = {rix_instrument(2, 1),
                 rix_note_on(2, 72),
                 rix_delay(140),
                 rix_bend(1, 0x90),
                 rix_volume(0, 0x40),
                 rix_key_up(2),
                 rix_drum_hit(kTom, 48),
                 rix_drum_instrument(kHiHat, 0),
                 rix_drum_volume(kSnare, 9),
                 rix_drum_up(kTom),
                 rix_delay(0)};
  const RixWritten w = write_rix_song(song);
  ASSERT_EQ(w.fault, RixFault::kNone);
  // Byte 8 holds 14, where the records start, right after the header; byte 12 holds 14 + 128 =
  // 142, where the events start after two records of 64 bytes.
  Bytes expected = {0xAA, 0x55, 1, 0, 0, 0, 0, 0, 14, 0, 0, 0, 14 + 128, 0};
  expected.insert(expected.end(), a.begin(), a.end());
  expected.insert(expected.end(), b.begin(), b.end());
  // Every pair is a value and then a command, with the channel in the command's low four bits.
  // Drums count on from channel 6, so the tom's hit is 0xC8 and the hi-hat's instrument 0x9A. A
  // key-up is a note of value 0. The closing delay of 0 writes no pair, and the last two bytes are
  // the end marker.
  const Bytes events = {1,    0x92, 72,   0xC2, 140,  0x00, 0x90, 0xA1, 0x40, 0xB0, 0,
                        0xC2, 48,   0xC8, 0,    0x9A, 9,    0xB7, 0,    0xC8, 0x00, 0x80};
  expected.insert(expected.end(), events.begin(), events.end());
  EXPECT_EQ(w.bytes, expected);
}

TEST(RixSongWriter, RefusesWhatTheFormatCannotSay) {
  const InstrumentRecord r{};
  const struct {
    const char* what;
    bool rhythm;
    std::size_t records;
    RixEvent event;
    RixFault fault;
  } cases[] = {
      {"a record past the table", false, 1, rix_instrument(0, 1), RixFault::kNoSuchInstrument},
      {"a drum's record past the table", true, 2, rix_drum_instrument(kSnare, 2),
       RixFault::kNoSuchInstrument},
      {"channel 9", false, 1, rix_note_on(9, 60), RixFault::kBadChannel},
      {"channel 6 of a rhythm song", true, 1, rix_note_on(6, 60), RixFault::kBadChannel},
      {"a bend on channel 8 of a rhythm song", true, 1, rix_bend(8, 0x80), RixFault::kBadChannel},
      {"a drum in a melodic song", false, 1, rix_drum_hit(kSnare, 60),
       RixFault::kDrumWithoutRhythm},
      {"drum 5", true, 1, rix_drum_hit(static_cast<Drum>(5), 60), RixFault::kBadChannel},
      {"note param 11", false, 1, rix_note_on(0, 11), RixFault::kBadNote},
      {"note param 108", false, 1, rix_note_on(0, 108), RixFault::kBadNote},
      {"a drum at param 0", true, 1, rix_drum_hit(kTom, 0), RixFault::kBadNote},
      {"bend 256", false, 1, rix_bend(0, 256), RixFault::kBadBend},
      {"bend -1", false, 1, rix_bend(0, -1), RixFault::kBadBend},
      {"volume 128", false, 1, rix_volume(0, 128), RixFault::kBadVolume},
      {"a drum's volume -1", true, 1, rix_drum_volume(kHiHat, -1), RixFault::kBadVolume},
      {"a negative delay", false, 1, rix_delay(-1), RixFault::kBadDelay},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RixSongData song;
    song.rhythm = c.rhythm;
    song.instruments.assign(c.records, r);
    // The valid delay in front puts the bad event at index 1, so the event number checked below
    // cannot be right merely by being left at 0.
    song.events = {rix_delay(14), c.event};
    const RixWritten w = write_rix_song(song);
    EXPECT_EQ(w.fault, c.fault);
    EXPECT_EQ(w.event, 1u);
    // A refused song yields no bytes at all, not the part written before the fault.
    EXPECT_TRUE(w.bytes.empty());
  }
  // The bounds themselves are sound.
  RixSongData edges;
  // The table is filled to its limit so that record 255 exists; one record more, pushed below,
  // must be refused.
  edges.instruments.assign(kMaxInstruments, r);
  edges.events = {rix_instrument(8, 255), rix_note_on(0, 12),   rix_note_on(1, 107),
                  rix_bend(2, 0),         rix_bend(3, 255),     rix_volume(4, 0),
                  rix_volume(5, 127),     rix_delay(0x7FFF * 3)};
  const RixWritten w = write_rix_song(edges);
  EXPECT_EQ(w.fault, RixFault::kNone);
  edges.instruments.push_back(r);
  EXPECT_EQ(write_rix_song(edges).fault, RixFault::kTooManyInstruments);
  // The player bends channel 6 in rhythm mode too: the bass drum's.
  RixSongData bass;
  bass.rhythm = true;
  bass.events = {rix_bend(6, 0x90), rix_drum_hit(kBassDrum, 60)};
  EXPECT_EQ(write_rix_song(bass).fault, RixFault::kNone);
}

TEST(RixSongWriter, ALongDelayIsSplitIntoPairsThatNeverReadAsCommands) {
  RixSongData song;
  // This is 65,539 units. A delay pair holds at most 0x7FFF, because a high byte of 0x80 or more
  // is a command: 0x8000 units in one pair would be the bytes 00 80, the end marker. So it becomes
  // 32,767 + 32,767 + 5.
  song.events = {rix_delay(0x7FFF * 2 + 5)};
  const Bytes b = write_rix_song(song).bytes;
  // The song has no records, so its events follow the header directly.
  const Bytes pairs(b.begin() + kRixHeaderBytes, b.end());
  EXPECT_EQ(pairs, (Bytes{0xFF, 0x7F, 0xFF, 0x7F, 5, 0, 0, 0x80}));
}

TEST(RixSongWriter, AnEventAtUnitTimeUPlaysInTickCeilingOfUOver14) {
  EXPECT_EQ(rix_units_of_ticks(10), 140);
  // Ticks 0, 1, 2, 3, 4, 50, 2341, 2342, 7023.
  const std::int64_t times[] = {0, 1, 15, 42, 43, 700, 0x7FFF, 0x7FFF + 13, 3 * 0x7FFF + 20};
  RixSongData song;
  song.instruments.resize(1);
  song.events.push_back(rix_instrument(0, 0));
  for (std::int64_t u : times) {
    // The times must not go back, as add_at refuses a time before the stream's end. Unit 15 is one
    // past tick 1 and plays in tick 2; 42 is exactly tick 3, and 43 already tick 4. The nine times
    // fall in nine different ticks, so each press is seen on its own.
    ASSERT_TRUE(song.add_at(u, rix_note_on(0, 60 + static_cast<int>(song.events.size() % 12))));
    // Releasing at the same unit leaves the key up before the next note is struck.
    ASSERT_TRUE(song.add_at(u, rix_key_up(0)));
  }
  EXPECT_FALSE(song.add_at(times[0], rix_key_up(0)));  // before the stream's end
  // Events added directly count too.
  song.events.push_back(rix_delay(10));
  // The end counts the delay pushed by hand: 98,321 + 10 = 98,331 units.
  EXPECT_EQ(song.end_units(), times[8] + 10);
  // Carries the stream 14 units, one tick, past its end without adding a sound.
  song.add_at(song.end_units() + 14, rix_delay(0));
  const Bytes b = write_rix_song(song).bytes;
  Presses presses;
  ChipSong chip;
  ASSERT_EQ(capture_full_song(song_bytes(b), presses, chip), kConverted);
  std::vector<std::int32_t> expected;
  for (std::int64_t u : times) expected.push_back(static_cast<std::int32_t>(rix_tick_of_units(u)));
  EXPECT_EQ(presses.ticks, expected);
}

// The pitch of every key press on channel 0, as the player played it.
struct Pitches {
  // Presses are kept in order, so that entry n is the nth note struck, here the one at bend n.
  void take(std::int32_t, const KeyEvent& e) {
    if (e.kind == KeyEvent::kPress && e.voice == 0) pitches.push_back(e.pitch);
  }
  void end_tick(std::int32_t) {}
  std::vector<Pitch> pitches;
};

TEST(RixPitch, IsThePitchThePlayerSetsAtEveryBend) {
  for (int param : {12, 40, 72, 100, 107}) {
    SCOPED_TRACE(param);
    // Parameters start at 12, so 12 to 107 are the player's notes 0 to 95.
    const int note = param - kLowestNoteParam;
    RixSongData song;
    song.instruments.resize(1);
    song.events.push_back(rix_instrument(0, 0));
    for (int bend = 0; bend <= 0xFF; ++bend) {
      // The bend comes before its note, so the press already has it. No key-up is sent: each
      // strike on a held key must still count as a press, 256 in all.
      song.events.push_back(rix_bend(0, bend));
      song.events.push_back(rix_note_on(0, param));
      song.events.push_back(rix_delay(kUnitsPerTick));
    }
    Pitches played;
    ChipSong chip;
    ASSERT_EQ(capture_full_song(song_bytes(write_rix_song(song).bytes), played, chip), kConverted);
    // Fatal, because the loop below indexes the list by bend.
    ASSERT_EQ(played.pitches.size(), 256u);
    for (int bend = 0; bend <= 0xFF; ++bend) {
      const PitchRegs r = rix_pitch(note, bend, true);
      EXPECT_EQ(played.pitches[bend], pitch_bits(r.a0, r.b0)) << bend;
    }
    // At the centre the bend must change nothing: the registers are those of the plain note.
    const PitchRegs centre = rix_pitch(note, kBendCentreParam, true);
    const PitchRegs plain = player_pitch(note);
    EXPECT_EQ(centre.a0, plain.a0);
    EXPECT_EQ(centre.b0, plain.b0);
    // The reach is measured only away from the ends of the range: parameters 40, 72 and 100 (notes
    // 28, 60 and 88) qualify, 12 and 107 do not. A full bend either way stops a little short of a
    // semitone.
    if (note >= 12 && note < kHighestPlayerNote) {
      const PitchRegs down = rix_pitch(note, 0, true), up = rix_pitch(note, 0xFF, true);
      const double reach_down = cents_between(centre.a0, centre.b0, down.a0, down.b0);
      const double reach_up = cents_between(centre.a0, centre.b0, up.a0, up.b0);
      EXPECT_GT(reach_down, -100);
      EXPECT_LT(reach_down, -80);
      EXPECT_GT(reach_up, 85);
      EXPECT_LT(reach_up, 100);
    }
  }
}

TEST(RixSongWriter, AnEventStreamPastSixtyFourKibibytesPlaysToItsEnd) {
  RixSongData song;
  song.instruments.resize(1);
  song.events.push_back(rix_instrument(0, 0));
  constexpr int kNotes = 20'000;  // 4 bytes a note: 80 KB of events
  for (int i = 0; i < kNotes; ++i) {
    // Pitches run from 40 to 79 and start again, so each note differs from the one before.
    song.events.push_back(rix_note_on(0, 40 + i % 40));
    song.events.push_back(rix_delay(kUnitsPerTick));
  }
  const Bytes b = write_rix_song(song).bytes;
  // Confirms the song really is longer than a 16-bit offset can reach; without that the rest would
  // prove nothing.
  ASSERT_GT(b.size(), 0x10000u);
  Presses presses;
  ChipSong chip;
  ASSERT_EQ(capture_full_song(song_bytes(b), presses, chip), kConverted);
  EXPECT_EQ(chip.ticks, static_cast<std::uint32_t>(kNotes));
  ASSERT_EQ(presses.ticks.size(), static_cast<std::size_t>(kNotes));
  // One note a tick from tick 0 puts the last of 20,000 at tick 19,999; an offset that wrapped
  // round or a stream cut short would miss it.
  EXPECT_EQ(presses.ticks.back(), kNotes - 1);
}

}  // namespace
}  // namespace fmquill
