// The program's shortcuts against the plain way of doing the same work:
// the same notes from the same song, the same bytes from the same notes.
#include "literal.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "capture/play.h"
#include "convert/convert.h"
#include "demo_song.h"
#include "midi/midi_writer.h"
#include "rix_song.h"
#include "support.h"

namespace fmquill {
namespace {

using testing::RixSong;

TEST(Literal, SameBytesFromTheSameNotes) {
  std::mt19937 rng(7);
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    // Short and long songs, crowded and sparse ticks, any note order.
    const int count = 1 + static_cast<int>(rng() % (round < 100 ? 40 : 4000));
    const int span = round % 3 == 0 ? 5 : round % 3 == 1 ? 3000 : 2'000'000;
    std::vector<NoteEv> notes;
    for (int i = 0; i < count; ++i) {
      const int on = static_cast<int>(rng() % static_cast<unsigned>(span));
      const int off = std::min(2'000'000, on + 1 + static_cast<int>(rng() % 300));
      notes.push_back(
          {static_cast<int>(rng() % 9), static_cast<int>(rng() % 128), on, std::max(off, on + 1)});
    }
    if (round % 2 == 0) {
      std::stable_sort(notes.begin(), notes.end(),
                       [](const NoteEv& a, const NoteEv& b) { return a.on_tick < b.on_tick; });
    }
    ASSERT_EQ(build_midi_file(notes), literal::midi_bytes(notes));
  }
}

// The conversion writes the plain file as the song plays, with a roll or
// without: the same bytes as the plain way, the same notes in the roll.
void expect_same_file(SongBytes song, const Capture& plain) {
  for (Roll roll : {Roll::kNone, Roll::kNotes}) {
    const Converted c = convert_song(song, Mode::kPlain, roll);
    if (plain.notes.empty()) {
      EXPECT_EQ(c.result.rc, kNoNotes);
      EXPECT_TRUE(c.midi.empty());
      continue;
    }
    ASSERT_EQ(c.result.rc, kConverted);
    EXPECT_EQ(c.result.ticks, plain.ticks);
    EXPECT_EQ(c.result.notes, static_cast<std::int32_t>(plain.notes.size()));
    EXPECT_TRUE(c.midi == literal::midi_bytes(plain.notes)) << "roll " << (roll == Roll::kNotes);
    if (roll == Roll::kNotes) {
      ASSERT_EQ(c.roll.size(), plain.notes.size());
      for (std::size_t i = 0; i < c.roll.size(); ++i) {
        const NoteEv& n = plain.notes[i];
        EXPECT_TRUE(c.roll[i].channel == n.channel && c.roll[i].key == n.note &&
                    c.roll[i].on == n.on_tick && c.roll[i].off == n.off_tick)
            << "note " << i;
      }
    }
  }
}

void expect_same_notes(const std::string& path) {
  SCOPED_TRACE(path);
  const testing::SongFile song = testing::file_bytes(path);
  Capture fast, plain;
  ASSERT_EQ(capture_song(song, fast), kConverted);
  ASSERT_EQ(literal::capture(path, plain), kConverted);
  EXPECT_EQ(fast.ticks, plain.ticks);
  EXPECT_TRUE(fast.notes == plain.notes);
  EXPECT_TRUE(build_midi_file(fast.notes) == literal::midi_bytes(plain.notes));
  expect_same_file(song, plain);
}

TEST(Literal, SameNotesFromTheSameSong) {
  testing::TempDir dir;
  std::vector<std::pair<std::string, RixSong>> songs = {
      {"dense", testing::dense_song(500)},
      {"demo", testing::demo_song()},
      {"idle", testing::idle_song()},
      {"retrigger", RixSong().on(0, 60).wait(2).on(0, 60).wait(1).on(0, 61).wait(1).off(0).end()},
  };
  for (auto& [name, song] : songs) {
    ASSERT_TRUE(song.save(dir / (name + ".RIX")));
    expect_same_notes(dir / (name + ".RIX"));
  }
}

TEST(Literal, SameNotesFromRandomSongs) {
  // Notes that end where others start, on fewer channels than nine and on
  // all of them, notes sampled in another order than they started.
  testing::TempDir dir;
  std::mt19937 rng(36);
  for (int i = 0; i < 60; ++i) {
    SCOPED_TRACE(i);
    const RixSong song = testing::random_song(rng);
    const std::string path = dir / ("random" + std::to_string(i) + ".RIX");
    ASSERT_TRUE(song.save(path));
    expect_same_notes(path);
  }
}

TEST(Literal, SameNotesFromTheRealSongs) {
  const std::string data = testing::testdata_dir();
  if (data.empty()) GTEST_SKIP() << "no ../shared/testdata beside the project";
  for (const char* name : {"/RI051.RIX", "/03B.RIX"}) expect_same_notes(data + name);
}

}  // namespace
}  // namespace fmquill
