// The check of a written song: the player's chip against the data's
// meaning, tick by tick; a song that plays as written is found the same,
// and bytes that play otherwise are caught at their first difference.
#include "rix/check.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "real_records.h"
#include "rix/instrument.h"
#include "rix/song_writer.h"
#include "support.h"

namespace fmquill {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Renders a patch as two hex digits and a space per byte, so that a failed comparison can print
// the meant and the played patch side by side.
std::string hex(const PatchRegs& p) {
  std::string s;
  // Exactly what one "%02X " of a byte takes: two digits, the space and the terminator.
  char b[4];
  for (std::uint8_t x : p) {
    std::snprintf(b, sizeof b, "%02X ", x);
    s += b;
  }
  return s;
}

// Voices with different n from 0 to 15 differ in two bytes, the third and the eleventh, so playing
// one record in place of another shows in the patch. The last byte, the depth, stays 0 because no
// record can carry it.
PatchRegs voice(int n) {
  PatchRegs p{0x21, 0x21, static_cast<std::uint8_t>(0x10 + n), 0x40, 0xF3, 0xF2, 0x35, 0x46,
              0,    1,    static_cast<std::uint8_t>(n & 0x0F), 0};
  return p;
}

// Records of any bytes: words past their fields' widths, which the
// player shifts and masks as it writes.
InstrumentRecord random_record(std::mt19937& rng) {
  // Drawn as int because the standard's distribution is not defined for 8-bit types; the cast back
  // loses nothing in 0 to 255.
  std::uniform_int_distribution<int> byte(0, 255);
  InstrumentRecord r{};
  for (auto& b : r) b = static_cast<std::uint8_t>(byte(rng));
  return r;
}

// Melodic: every channel, notes across the range, re-strikes, bends of
// every reach, volumes, instrument changes, delays of any units; the
// records ours, then of any bytes.
RixSongData melodic_song(unsigned seed) {
  // The seed alone decides the song, so a failure traced to a seed can be played again with the
  // same standard library.
  std::mt19937 rng(seed);
  RixSongData song;
  // Five records in all, 0 to 2 from voice() and 3 and 4 random. The bounds of ins and the c % 5
  // below must follow this count, or the writer refuses the song with kNoSuchInstrument.
  for (int n = 0; n < 3; ++n) song.instruments.push_back(instrument_record(voice(n)));
  for (int n = 3; n < 5; ++n) song.instruments.push_back(random_record(rng));
  // Notes 12 to 107 and volumes 0 to 127 are the writer's whole accepted ranges; a wider draw
  // would give a fault instead of a song.
  std::uniform_int_distribution<int> channel(0, kChannels - 1), note(12, 107), byte(0, 255),
      vol(0, 127), kind(0, 9), units(0, 60), ins(0, 4);
  // Every channel has an instrument before its first note: channels 0 to 8 take records 0, 1, 2,
  // 3, 4, 0, 1, 2, 3.
  for (int c = 0; c < kChannels; ++c) song.events.push_back(rix_instrument(c, c % 5));
  for (int i = 0; i < 400; ++i) {
    const int c = channel(rng);
    // Kinds 0 to 4 have one case each and 5 to 9 fall to the default, so about half of the events
    // are notes. With key-ups at one in ten, many notes strike a channel whose key is still down.
    switch (kind(rng)) {
      case 0:
        song.events.push_back(rix_bend(c, byte(rng)));
        break;
      case 1:
        song.events.push_back(rix_volume(c, vol(rng)));
        break;
      case 2:
        song.events.push_back(rix_key_up(c));
        break;
      case 3:
        song.events.push_back(rix_instrument(c, ins(rng)));
        break;
      case 4:
        song.events.push_back(rix_delay(units(rng)));
        break;
      default:
        song.events.push_back(rix_note_on(c, note(rng)));
    }
  }
  // At 14 units a tick this is five more ticks, so the last events drawn are played before the end
  // marker.
  song.events.push_back(rix_delay(70));
  return song;
}

// Rhythm mode: six melodic channels and the five drums, their records,
// volumes, hits at pitches and releases.
RixSongData rhythm_song(unsigned seed) {
  std::mt19937 rng(seed);
  RixSongData song;
  song.rhythm = true;
  song.instruments.push_back(instrument_record(voice(1)));
  song.instruments.push_back(drum_record(OperatorRegs{0x01, 0x08, 0xF8, 0x47, 0}, 0x0E));
  song.instruments.push_back(drum_record(OperatorRegs{0x05, 0x00, 0xC6, 0x55, 1}));
  song.instruments.push_back(random_record(rng));
  // The bass drum takes a whole two-operator record; the other four take records made for a single
  // operator, or the random one.
  song.events.push_back(rix_drum_instrument(kBassDrum, 0));
  for (Drum d : {kSnare, kTom, kCymbal, kHiHat}) {
    // The snare (1) gets record 2, the tom (2) the random record 3, the cymbal (3) record 1 and
    // the hi-hat (4) record 2 again.
    song.events.push_back(rix_drum_instrument(d, 1 + d % 3));
  }
  // Melodic notes stay on channels 0 to 5, since the writer refuses a note on channel 6 of a
  // rhythm song. Those channels get no instrument event here, so the check must also agree on
  // notes played without one.
  std::uniform_int_distribution<int> drum(0, kDrums - 1), note(12, 107), vol(0, 127), kind(0, 5),
      units(0, 40), channel(0, 5);
  for (int i = 0; i < 300; ++i) {
    const Drum d = static_cast<Drum>(drum(rng));
    switch (kind(rng)) {
      case 0:
        song.events.push_back(rix_drum_volume(d, vol(rng)));
        break;
      case 1:
        song.events.push_back(rix_drum_up(d));
        break;
      case 2:
        song.events.push_back(rix_delay(units(rng)));
        break;
      case 3:
        song.events.push_back(rix_note_on(channel(rng), note(rng)));
        break;
      default:
        song.events.push_back(rix_drum_hit(d, note(rng)));
    }
  }
  song.events.push_back(rix_delay(28));
  return song;
}

TEST(RixCheck, SongsPlayAsTheirDataMeans) {
  for (unsigned seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE(seed);
    for (const RixSongData& song : {melodic_song(seed), rhythm_song(seed)}) {
      const RixWritten w = write_rix_song(song);
      // A refused song has no bytes, so there would be nothing to check.
      ASSERT_EQ(w.fault, RixFault::kNone);
      const RixCheck c = check_rix_song(song, song_bytes(w.bytes));
      EXPECT_EQ(c.rc, kConverted);
      EXPECT_TRUE(c.same) << "tick " << c.tick << " meant " << c.has_meant << " kind "
                          << int(c.meant.kind) << " voice " << int(c.meant.voice) << " pitch "
                          << c.meant.pitch << " level " << int(c.meant.level) << "; played "
                          << c.has_played << " kind " << int(c.played.kind) << " voice "
                          << int(c.played.voice) << " pitch " << c.played.pitch << " level "
                          << int(c.played.level) << " released " << c.meant.released << "/"
                          << c.played.released << " new patch " << c.meant.new_patch << "/"
                          << c.played.new_patch << " " << hex(c.meant.patch) << " / "
                          << hex(c.played.patch);
      EXPECT_EQ(c.meant_ticks, c.played_ticks);
      // Two sides that both played nothing would also compare equal; this rules that out.
      EXPECT_GT(c.played_ticks, 0u);
    }
  }
}

TEST(RixCheck, TheRealSongsRecordsPlayAsMeant) {
  const std::string data = testing::testdata_dir();
  if (data.empty()) GTEST_SKIP() << "no ../shared/testdata";
  for (const char* name : {"RI051.RIX", "03B.RIX"}) {
    SCOPED_TRACE(name);
    RixSongData song;
    for (const testing::Instrument& ins : testing::records_of(data + "/" + name)) {
      InstrumentRecord r{};
      // The 28 words fill bytes 0 to 55, low byte first: word 3 of 0x1234 gives r[6] = 0x34 and
      // r[7] = 0x12. The record's last eight bytes stay zero.
      for (int w = 0; w < 28; ++w) {
        r[static_cast<std::size_t>(2 * w)] = static_cast<std::uint8_t>(ins.words[w] & 0xFF);
        r[static_cast<std::size_t>(2 * w + 1)] = static_cast<std::uint8_t>(ins.words[w] >> 8);
      }
      song.instruments.push_back(r);
    }
    ASSERT_FALSE(song.instruments.empty());
    for (std::size_t n = 0; n < song.instruments.size(); ++n) {
      // Records go round the nine channels and no key is released, so earlier voices still hold
      // their keys when a new one starts; record 9 strikes channel 0 again.
      const int c = static_cast<int>(n % kChannels);
      song.events.push_back(rix_instrument(c, static_cast<int>(n)));
      // The remainder keeps the volume in 0 to 127: record 13 gets 131 % 128 = 3. The note below
      // stays in 48 to 95 in the same way.
      song.events.push_back(rix_volume(c, static_cast<int>(40 + 7 * n) % 128));
      song.events.push_back(rix_note_on(c, 48 + static_cast<int>(5 * n) % 48));
      // Not a whole number of ticks: notes at units 0, 20, 40 and 60 play in ticks 0, 2, 3 and 5,
      // so the rounding up is checked as well.
      song.events.push_back(rix_delay(20));
    }
    song.events.push_back(rix_delay(100));
    const RixWritten w = write_rix_song(song);
    ASSERT_EQ(w.fault, RixFault::kNone);
    const RixCheck c = check_rix_song(song, song_bytes(w.bytes));
    EXPECT_TRUE(c.same) << "tick " << c.tick;
  }
}

// One note on channel 0 at tick 2, a second at tick 5, then 3 ticks.
RixSongData two_notes() {
  RixSongData song;
  song.instruments.push_back(instrument_record(voice(0)));
  // Each event is one pair of bytes, value first, and the cases below count on that: the first
  // delay is at bytes 2 and 3, the first note at 4 and 5, the volume at 8, the second note at 10,
  // the last delay at 12 and 13. The delays of 28, 42 and 42 units are 2, 3 and 3 ticks.
  song.events = {rix_instrument(0, 0), rix_delay(28),      rix_note_on(0, 60), rix_delay(42),
                 rix_volume(0, 90),    rix_note_on(0, 64), rix_delay(42)};
  return song;
}

TEST(RixCheck, BytesThatPlayOtherwiseAreCaughtAtTheirFirstDifference) {
  const RixSongData song = two_notes();
  const Bytes good = write_rix_song(song).bytes;
  // The event stream starts after the header and a single record; a song with more records would
  // need a larger offset.
  const std::size_t events = kRixHeaderBytes + kRecordBytes;
  const struct {
    const char* what;
    std::size_t at;  // the byte changed, from the event stream's start
    std::uint8_t to;
    std::int32_t tick;
    bool meant, played;
  } cases[] = {
      {"a note a semitone off", 10, 77, 5, true, true},
      {"a volume off", 8, 60, 5, true, true},
      {"a delay a tick longer", 2, 42, 2, true, false},
      {"the last delay shorter", 12, 28, 7, false, true},
      {"the first note on another channel", 5, 0xC1, 2, true, true},
      {"the end marker first", 3, 0x80, 2, true, false},
  };
  // Each case changes one byte of a good song. With the first delay at 42, the note moves from
  // tick 2 to 3, so at tick 2 only the data has an event. With the last delay at 28, the stream
  // ends at tick 5 + 2 = 7, where only the player has one. A high byte of 0x80 turns the first
  // delay into the end marker, and the first note at tick 2 is missed.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes bad = good;
    bad[events + c.at] = c.to;
    const RixCheck r = check_rix_song(song, song_bytes(bad));
    EXPECT_EQ(r.rc, kConverted);
    EXPECT_FALSE(r.same);
    EXPECT_EQ(r.tick, c.tick);
    EXPECT_EQ(r.has_meant, c.meant);
    EXPECT_EQ(r.has_played, c.played);
  }
  EXPECT_TRUE(check_rix_song(song, song_bytes(good)).same);
  // A drum struck other than meant: the bass drum's hit played as the
  // snare's.
  RixSongData drums;
  drums.rhythm = true;
  drums.instruments.push_back(instrument_record(voice(2)));
  drums.events = {rix_drum_instrument(kBassDrum, 0), rix_delay(28), rix_drum_hit(kBassDrum, 40),
                  rix_delay(28)};
  Bytes snare = write_rix_song(drums).bytes;
  // The offset still holds, as this song has one record too. Byte 5 is the hit's command, 0xC6 for
  // the bass drum and 0xC7 for the snare.
  snare[events + 5] = 0xC7;
  const RixCheck d = check_rix_song(drums, song_bytes(snare));
  EXPECT_FALSE(d.same);
  EXPECT_EQ(d.tick, 2);
  // The two events are meaningful only if both sides have one, so the test stops here otherwise.
  ASSERT_TRUE(d.has_meant && d.has_played);
  EXPECT_EQ(d.meant.kind, KeyEvent::kDrumHit);
  EXPECT_EQ(d.meant.voice, kBassDrum);
  EXPECT_EQ(d.played.kind, KeyEvent::kDrumHit);
  EXPECT_EQ(d.played.voice, kSnare);
  // Data the writer refuses is not played at all.
  RixSongData refused = song;
  // The song has only record 0, so index 1 is past its table.
  refused.events.push_back(rix_instrument(0, 1));
  // The bytes are the good song's, so the failure comes from the data alone.
  const RixCheck f = check_rix_song(refused, song_bytes(good));
  EXPECT_EQ(f.fault, RixFault::kNoSuchInstrument);
  EXPECT_FALSE(f.same);
  // A song starts with 0xAA, 0x55; with the two swapped the player does not load it, which is
  // reported in rc and not as a difference at some tick.
  const Bytes no_song = {0x55, 0xAA, 0, 0};
  const RixCheck r = check_rix_song(song, song_bytes(no_song));
  EXPECT_EQ(r.rc, kLoadFailed);
  EXPECT_FALSE(r.same);
}

}  // namespace
}  // namespace fmquill
