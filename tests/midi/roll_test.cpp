// The piano roll's notes, which convert_song gives with the files: the
// very notes of the MIDI file it made, as midicsv reads that file back,
// drums at the keys the file plays them at.
#include "midi/roll.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "convert/convert.h"
#include "readings.h"
#include "rix_song.h"
#include "support.h"

namespace fmquill {
namespace {

using testing::RixSong;

// A bass drum at three tunings: three sounds, the third at a key of its
// own past the General MIDI kit when the song's bank goes with the file.
RixSong three_bass_drums() {
  RixSong s(1);
  s.rhythm_mode().define(0, testing::struck_voice(10, 6, 8, 7, 8));
  for (int c = 6; c <= 10; ++c) s.instrument(c, 0);
  for (int param : {36, 43, 36, 48}) s.drum(kBassDrum, param).wait(6);
  return s.wait(6).end();
}

RixSong restrikes_and_a_glide() {
  RixSong s(1);
  s.define(0, testing::fm_voice()).instrument(0, 0).instrument(1, 0);
  s.on(0, 60).on(1, 48).wait(3).on(0, 60).wait(3);
  for (int p = 0x80; p <= 0xFF; p += 16) s.bend(1, p).wait(1);
  return s.off(0).off(1).wait(1).end();
}

// Eighths on a grid of 150 units, between ticks: the full file is on the
// song's beat, its MIDI ticks none of the player's, while the roll keeps
// the player's ticks, the clock of the chip's audio the page's playhead
// follows.
RixSong eighths_between_ticks() {
  testing::Timeline s(1);
  for (int i = 0; i < 16; ++i) s.note(i % 2, 60 + i % 8, 150 * i, 100);
  return s.song(20);
}

using Note = std::array<int, 5>;  // channel, key, on, off, velocity

std::vector<Note> sorted(std::vector<Note> notes) {
  std::sort(notes.begin(), notes.end());
  return notes;
}

// Two instruments taking turns on channel 0: the second instrument's
// track sounds while the first's does, so the file plays it on another
// MIDI channel, and so must the roll.
RixSong two_instruments_taking_turns() {
  RixSong s(2);
  s.define(0, testing::fm_voice()).define(1, testing::fm_voice(30, 2, 3));
  for (int i = 0; i < 4; ++i)
    s.instrument(0, i % 2).on(0, 48 + 12 * (i % 2)).wait(3).off(0).wait(1);
  return s.end();
}

TEST(Roll, IsTheFilesNotesAsMidicsvReadsThem) {
  const struct {
    const char* name;
    RixSong song;
    bool on_a_beat;  // the full file on the song's own beat
  } songs[] = {{"drums and a bend", testing::drums_and_a_bend_song(), false},
               {"a bass drum at three tunings", three_bass_drums(), false},
               {"restrikes and a glide", restrikes_and_a_glide(), false},
               {"eighths between ticks", eighths_between_ticks(), true},
               {"two instruments taking turns", two_instruments_taking_turns(), false}};
  const struct {
    Mode mode;
    const char* name;
  } modes[] = {{Mode::kPlain, "plain"}, {Mode::kFull, "full"}, {Mode::kBank, "with the bank"}};
  for (const auto& s : songs) {
    for (const auto& m : modes) {
      SCOPED_TRACE(::testing::Message() << s.name << ", " << m.name);
      const std::vector<std::uint8_t> bytes = s.song.bytes();
      const Converted c = convert_song(song_bytes(bytes), m.mode, Roll::kNotes);
      if (m.mode == Mode::kPlain && c.result.rc == kNoNotes) continue;  // drums alone
      ASSERT_EQ(c.result.rc, kConverted);
      const bool beat = c.result.diagnostic().find("  beat: quarter") != std::string::npos;
      EXPECT_EQ(beat, s.on_a_beat && m.mode != Mode::kPlain);
      testing::TempDir dir;
      testing::write_file(dir / "x.mid", std::string(c.midi.begin(), c.midi.end()));
      const testing::Heard heard = testing::hear(testing::midicsv(dir / "x.mid"));
      // A plain file's glide starts each note where the last ends, its
      // note-on first: the reader calls that an overlap, though it pairs
      // every note all the same.
      if (m.mode != Mode::kPlain) {
        ASSERT_TRUE(heard.problems.empty()) << heard.problems.front();
      }
      std::vector<Note> file, roll;
      for (const testing::HeardNote& n : heard.notes) {
        file.push_back({n.channel, n.note, n.on, n.off, n.velocity});
      }
      for (const RollNote& n : c.roll) roll.push_back({n.channel, n.key, n.on, n.off, n.velocity});
      EXPECT_EQ(sorted(roll), sorted(file));
      EXPECT_EQ(roll.size(), static_cast<std::size_t>(c.result.notes));
      EXPECT_TRUE(convert_song(song_bytes(bytes), m.mode).roll.empty()) << "only when asked";
    }
  }
}

TEST(Roll, DrumsAtTheKeysOfTheFile) {
  const std::vector<std::uint8_t> bytes = three_bass_drums().bytes();
  const struct {
    Mode mode;
    std::vector<int> keys;
  } cases[] = {{Mode::kFull, {36, 35, 36, 35}}, {Mode::kBank, {36, 35, 36, 82}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode == Mode::kBank ? "with the bank" : "full");
    std::vector<int> keys;
    for (const RollNote& n : convert_song(song_bytes(bytes), c.mode, Roll::kNotes).roll) {
      EXPECT_EQ(n.channel, 9);
      keys.push_back(n.key);
    }
    EXPECT_EQ(keys, c.keys);
  }
}

}  // namespace
}  // namespace fmquill
