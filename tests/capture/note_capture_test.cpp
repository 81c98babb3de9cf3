// The plain capture: the sampler fed register values tick by tick, and
// composed songs played through the real RIX player into it.
#include "capture/note_capture.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "capture/play.h"
#include "rix_song.h"
#include "support.h"

namespace fmquill {

// Prints a note in the order the expected tables below list it: channel, note, on tick, off tick.
// It stands outside the unnamed namespace, in the namespace of NoteEv, so that gtest finds it when
// a comparison fails.
std::ostream& operator<<(std::ostream& os, const NoteEv& n) {
  return os << "(" << n.channel << ", " << n.note << ", " << n.on_tick << ", " << n.off_tick << ")";
}

namespace {

using testing::RixSong;

// Feeds the sampler one tick of register values for channel 0.
struct Step {
  // a0 is the low eight bits of the F-Number. b0 holds the key (0x20), the Block (bits 2 to 4) and
  // the F-Number's top two bits. So 0x44, 0x36 is F-Number 0x244 at Block 5 with the key down.
  int a0, b0;
};

// Each step is one tick, counted from 0, so the number of steps is also the tick at which a key
// still down is ended.
std::vector<NoteEv> sample_channel0(const std::vector<Step>& steps) {
  NoteList list;
  NoteCapture capture(list);
  std::int32_t t = 0;
  for (const Step& s : steps) {
    capture.sample(0, s.a0, s.b0);
    capture.end_tick(t++);
  }
  // Closes the note still open. After the eight steps of the worked example t is 8, which is the
  // off tick of its last note.
  capture.finish(t);
  return list.notes();
}

TEST(NoteCapture, SplitsKeyDownStretchesIntoNotes) {
  const struct {
    const char* name;
    std::vector<Step> steps;
    // The off tick is the first tick at which the note no longer sounds. In the worked example the
    // pitch changes at tick 3, so note 69 ends at 3 and note 71 starts at 3. The key is up at tick
    // 5 only, which gives off tick 5 and a new note from 6.
    std::vector<NoteEv> notes;
  } cases[] = {
      {"the worked example: pitch change, key up, key down again",
       {{0x44, 0x36},
        {0x44, 0x36},
        {0x44, 0x36},
        {0x8B, 0x36},
        {0x8B, 0x36},
        {0x8B, 0x16},
        {0x8B, 0x36},
        {0x8B, 0x36}},
       {{0, 69, 0, 3}, {0, 71, 3, 5}, {0, 71, 6, 8}}},
      {"F-Number 0 plays note 0 until a real pitch arrives",
       {{0x00, 0x34}, {0x00, 0x34}, {0x44, 0x36}, {0x44, 0x36}},
       {{0, 0, 0, 2}, {0, 69, 2, 4}}},
      {"a new F-Number that also rounds to 0 keeps the note",
       {{0x00, 0x20}, {0x01, 0x20}, {0x02, 0x20}},
       {{0, 0, 0, 3}}},
      {"a pitch change that keeps the rounded note keeps the note",
       {{0x44, 0x36}, {0x45, 0x36}, {0x43, 0x36}},
       {{0, 69, 0, 3}}},
      {"bits 6 and 7 of B0 change nothing",
       {{0x44, 0x36}, {0x44, 0x76}, {0x44, 0xB6}, {0x44, 0xF6}},
       {{0, 69, 0, 4}}},
      {"a key that never goes down gives nothing", {{0x44, 0x16}, {0x8B, 0x1F}, {0xFF, 0xDF}}, {}},
      {"a one-tick note", {{0x44, 0x16}, {0x44, 0x36}, {0x44, 0x16}}, {{0, 69, 1, 2}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sample_channel0(c.steps), c.notes);
  }
}

TEST(NoteCapture, KeepsTheNotesInTheOrderTheyOpened) {
  NoteList list;
  NoteCapture capture(list);
  capture.sample(5, 0x44, 0x36);
  capture.sample(2, 0x44, 0x32);  // same tick, lower channel: sampled in any call order
  capture.end_tick(0);
  capture.sample(2, 0x8B, 0x36);  // replaces channel 2's note, goes last
  capture.sample(7, 0x44, 0x36);
  capture.end_tick(1);
  // Channel 5's note is the first to end after channel 2's, yet it stays first in the list: a note
  // keeps the place it took when it opened.
  capture.sample(5, 0x44, 0x16);
  capture.end_tick(2);
  // Ticks 2 and 3 bring the two open notes nothing new, so channels 2 and 7 both end at the tick
  // given here, 4.
  capture.finish(4);
  EXPECT_EQ(list.notes(),
            (std::vector<NoteEv>{{5, 69, 0, 2}, {2, 57, 0, 1}, {2, 71, 1, 4}, {7, 69, 1, 4}}));
}

// Every call the sampler makes, as text: "t: starts | ends", each note as
// index:channel:note.
class Recorder final : public NoteSink {
 public:
  // Turns the marks into text during the call, so the recorder keeps no pointer to either array.
  void notes_at(std::int32_t t, const NoteMark* starts, int start_count, const NoteMark* ends,
                int end_count) override {
    std::string line = std::to_string(t) + ":";
    const auto put = [&line](const NoteMark& m) {
      line += " " + std::to_string(m.index) + ":" + std::to_string(m.channel) + ":" +
              std::to_string(m.note);
    };
    for (int i = 0; i < start_count; ++i) put(starts[i]);
    // Written even when nothing ended, so a call with starts only reads "0: 0:7:69 |".
    line += " |";
    for (int i = 0; i < end_count; ++i) put(ends[i]);
    calls.push_back(line);
  }
  std::vector<std::string> calls;
};

TEST(NoteCapture, HandsOnEachTicksEndsInTheOrderTheirNotesStarted) {
  Recorder recorder;
  NoteCapture capture(recorder);
  capture.sample(7, 0x44, 0x36);  // note 0: channel 7, tick 0
  capture.end_tick(0);
  capture.end_tick(1);            // nothing happened: no call
  capture.sample(2, 0x44, 0x36);  // note 1: channel 2, tick 2
  capture.sample(4, 0x44, 0x32);  // note 2: channel 4, tick 2
  capture.end_tick(2);
  // Tick 5, sampled in channel order: 2 and 7 end, 2 starts again at a
  // new pitch. The ends go on as their notes started: 7's, then 2's.
  capture.sample(2, 0x8B, 0x36);
  capture.sample(7, 0x44, 0x16);
  capture.end_tick(5);
  capture.finish(9);  // 4's note started before 2's second
  EXPECT_EQ(recorder.calls,
            (std::vector<std::string>{"0: 0:7:69 |", "2: 1:2:69 2:4:57 |",
                                      "5: 3:2:71 | 0:7:69 1:2:69", "9: | 2:4:57 3:2:71"}));
  // Counts the notes ever started, not those still open: indexes 0 to 3, with channel 2 counted
  // twice.
  EXPECT_EQ(capture.started(), 4u);
}

// Plays a composed song through the real player.
Capture play(const RixSong& song, int expected_rc = kConverted) {
  Capture capture;
  EXPECT_EQ(capture_song(song_bytes(song.bytes()), capture), expected_rc);
  return capture;
}

// All nine keys go down in tick 0. Each release comes after a wait, from channel 8 down, so
// channel c sounds for 9 - c ticks.
RixSong nine_channels() {
  RixSong s;
  for (int c = 0; c < 9; ++c) s.instrument(c, 0).on(c, 40 + c);
  for (int c = 8; c >= 0; --c) s.wait(1).off(c);
  return s.end();
}

RixSong glide() {
  // Bend up a semitone, then down below the start, a step a tick.
  RixSong s;
  s.instrument(0, 0).on(0, 60);
  // Sixteen steps, 0x80 to 0xF8. The note becomes 61 at tick 9, where the bend is 0xC8.
  for (int p = 0x80; p <= 0xFF; p += 8) s.bend(0, p).wait(1);
  // Thirty-two steps, 0xFF down to 7; p must be signed for the loop to end. The note is 60 again
  // at tick 23 (bend 0xC7) and 59 from tick 41 (bend 0x37). The key goes up at tick 48, and the
  // last wait makes 49 ticks.
  for (int p = 0xFF; p >= 0; p -= 8) s.bend(0, p).wait(1);
  return s.off(0).wait(1).end();
}

TEST(CaptureSong, ComposedSongsGiveTheirNotes) {
  const struct {
    const char* name;
    RixSong song;
    // The sum of the song's waits: 5 + 5 + 1 gives 11.
    std::uint32_t ticks;
    std::vector<NoteEv> notes;
  } cases[] = {
      {"a single note", testing::single_note_song(), 15, {{0, 60, 0, 10}}},
      {"a new pitch under a held key",
       RixSong().instrument(0, 0).on(0, 60).wait(5).on(0, 64).wait(5).off(0).wait(1).end(),
       11,
       {{0, 60, 0, 5}, {0, 64, 5, 10}}},
      {"the same pitch keyed again within a tick",
       RixSong().instrument(0, 0).on(0, 60).wait(5).on(0, 60).wait(5).off(0).wait(1).end(),
       11,
       {{0, 60, 0, 10}}},
      {"all nine channels, opened in channel order",
       nine_channels(),
       9,
       {{0, 40, 0, 9},
        {1, 41, 0, 8},
        {2, 42, 0, 7},
        {3, 43, 0, 6},
        {4, 44, 0, 5},
        {5, 45, 0, 4},
        {6, 46, 0, 3},
        {7, 47, 0, 2},
        {8, 48, 0, 1}}},
      {"a glide gives abutting notes",
       glide(),
       49,
       {{0, 60, 0, 9}, {0, 61, 9, 23}, {0, 60, 23, 41}, {0, 59, 41, 48}}},
      {"a key still down at the end ends with the song",
       RixSong().instrument(0, 0).on(0, 60).wait(7).end(),
       7,
       {{0, 60, 0, 7}}},
      {"the lowest notes",
       RixSong().on(0, 0).wait(2).on(0, 11).wait(2).end(),
       4,
       {{0, 0, 0, 2}, {0, 11, 2, 4}}},
      {"no notes at all", RixSong().instrument(0, 0).wait(20).end(), 20, {}},
      {"rhythm-mode drums leave no notes",
       RixSong().rhythm_mode().instrument(6, 0).on(6, 50).on(7, 50).on(8, 50).wait(5).end(),
       5,
       {}},
      {"channels 9 and 10 are not captured", RixSong().on(9, 50).on(10, 50).wait(5).end(), 5, {}},
      {"the first update ends the song", RixSong().end(), 0, {}},
      {"nothing after the header", RixSong(0), 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Capture got = play(c.song);
    EXPECT_EQ(got.ticks, c.ticks);
    EXPECT_EQ(got.notes, c.notes);
  }
}

TEST(CaptureSong, StopsAtTheTickCap) {
  // The song runs 100 ticks past the cap and never lifts the key, so the open note has to be ended
  // at the cap itself.
  const Capture got = play(RixSong().instrument(0, 0).on(0, 60).wait(kMaxTicks + 100).end());
  EXPECT_EQ(got.ticks, kMaxTicks);
  // The off tick is written out as a number, so a change to kMaxTicks needs a change here as well.
  EXPECT_EQ(got.notes, (std::vector<NoteEv>{{0, 60, 0, 2'000'000}}));
}

}  // namespace
}  // namespace fmquill
