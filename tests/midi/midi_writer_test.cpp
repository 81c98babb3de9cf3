// The MIDI writer: byte-exact files where the format fixes them, and
// files read back by Debian's midicsv, an independent reader.
#include "midi/midi_writer.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <random>
#include <set>
#include <tuple>

#include "capture/note_capture.h"
#include "readings.h"
#include "support.h"

namespace fmquill {
namespace {

using testing::hex;
using testing::TempDir;

std::string as_string(const std::vector<std::uint8_t>& v) {
  return std::string(v.begin(), v.end());
}

// Writes notes to a fresh file and returns its bytes.
std::string written(const std::vector<NoteEv>& notes) {
  TempDir dir;
  const std::string path = dir / "out.mid";
  EXPECT_TRUE(write_midi_file(path, notes));
  return testing::read_file(path);
}

const std::string kHeader = hex("MThd") + " 00 00 00 06 00 00 00 01 00 60 " + hex("MTrk");
const std::string kTempo = "00 FF 51 03 14 ED 25";
const std::string kEnd = "00 FF 2F 00";

TEST(WriteVlq, EncodesTheExamplesAndTheLimits) {
  const struct {
    std::int32_t value;
    const char* bytes;
  } cases[] = {
      {0, "00"},
      {1, "01"},
      {127, "7F"},
      {128, "81 00"},
      {0x3FFF, "FF 7F"},
      {0x4000, "81 80 00"},
      {2'000'000, "FA 89 00"},
      {0x0FFFFFFF, "FF FF FF 7F"},  // the largest a MIDI file allows
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    std::vector<std::uint8_t> out = {0xEE};  // appends, keeps what is there
    write_vlq(out, c.value);
    EXPECT_EQ(hex(as_string(out)), std::string("EE ") + c.bytes);
  }
}

TEST(WriteMidiFile, OneNoteGivesTheFortyFourByteFile) {
  const std::string bytes = written({{0, 60, 0, 10}});
  EXPECT_EQ(bytes.size(), 44u);
  EXPECT_EQ(hex(bytes),
            kHeader + " 00 00 00 16 " + kTempo + " 00 C0 1F 00 90 3C 6E 0A 80 3C 00 " + kEnd);
  EXPECT_EQ(hex(bytes), hex(testing::one_note_midi())) << "the tests' one-note file is this one";
  EXPECT_EQ(hex(written({{0, 72, 0, 10}})), hex(testing::one_note_midi(72)));
}

TEST(WriteMidiFile, ThreeNotesOnTwoChannelsInTheirOrder) {
  // Out of tick order on purpose: the writer must order the events itself.
  const std::string bytes = written({{2, 45, 0, 96}, {2, 52, 96, 200}, {0, 30, 10, 300}});
  EXPECT_EQ(hex(bytes), kHeader + " 00 00 00 29 " + kTempo +
                            " 00 C0 20 00 C2 1F"           // programs: ch 0 low, ch 2 high
                            " 00 92 2D 6E 0A 90 1E 6E"     // ticks 0 and 10
                            " 56 92 34 6E 00 82 2D 00"     // tick 96: the on before the off
                            " 68 82 34 00 64 80 1E 00 " +  // ticks 200 and 300
                            kEnd);
}

TEST(WriteMidiFile, ProgramFollowsTheMedianNote) {
  // Each row is one channel's notes, one tick long each, one after another.
  const struct {
    const char* name;
    std::vector<int> pitches;
    int program;
  } cases[] = {
      {"36 is still low", {36}, 32},
      {"37 is the middle", {37}, 35},
      {"48 is still middle", {48}, 35},
      {"49 is high", {49}, 31},
      {"0 is low", {0}, 32},
      {"127 is high", {127}, 31},
      {"even count takes the upper middle", {45, 52}, 31},
      {"order of notes does not matter", {60, 20, 40}, 35},
      {"each note counts once", {30, 30, 60}, 32},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<NoteEv> notes;
    for (std::size_t i = 0; i < c.pitches.size(); ++i) {
      const auto t = static_cast<std::int32_t>(i);
      notes.push_back({3, c.pitches[i], t, t + 1});
    }
    const std::string bytes = written(notes);
    ASSERT_GT(bytes.size(), 32u);
    EXPECT_EQ(hex(bytes.substr(29, 3)),
              "00 C3 " + hex(std::string(1, static_cast<char>(c.program))));
    EXPECT_NE(bytes.substr(32, 2), std::string("\x00\xC3", 2)) << "one program change only";
  }
}

TEST(WriteMidiFile, AllNineChannelsGetTheirProgramInChannelOrder) {
  std::vector<NoteEv> notes;
  for (int c = 8; c >= 0; --c) notes.push_back({c, 30 + 5 * c, 100 - c, 200});
  const std::string bytes = written(notes);
  std::string programs;
  for (int c = 0; c < 9; ++c) programs += bytes.substr(29 + 3 * c, 3);
  EXPECT_EQ(hex(programs),
            "00 C0 20 00 C1 20 00 C2 23 00 C3 23 00 C4 1F 00 C5 1F 00 C6 1F 00 C7 1F 00 C8 1F");
}

TEST(WriteMidiFile, LongDeltasTakeSeveralBytes) {
  EXPECT_EQ(hex(written({{0, 60, 0, 128}})),
            kHeader + " 00 00 00 17 " + kTempo + " 00 C0 1F 00 90 3C 6E 81 00 80 3C 00 " + kEnd);
  EXPECT_EQ(hex(written({{0, 60, 0, 2'000'000}})),
            kHeader + " 00 00 00 18 " + kTempo + " 00 C0 1F 00 90 3C 6E FA 89 00 80 3C 00 " + kEnd);
}

using Event = std::tuple<long, int, int, int>;  // tick, kind, channel, note

// What midicsv reads from a file: its note events in file order.
struct ReadBack {
  std::vector<Event> events;
  std::string header, tempo, last;
};

ReadBack read_back(const std::string& path) {
  ReadBack r;
  for (const testing::MidiRecord& m : testing::midi_records(testing::midicsv(path))) {
    if (m.type == "Header") r.header = m.line;
    if (m.type == "Tempo") r.tempo = m.line;
    if (m.type == "Note_on_c" || m.type == "Note_off_c") {
      const int kind = m.type == "Note_on_c" ? 0 : 1;
      EXPECT_EQ(m.number(2), kind == 0 ? 110 : 0) << m.line;
      r.events.emplace_back(m.tick, kind, m.number(0), m.number(1));
    }
    r.last = m.line;
  }
  return r;
}

TEST(WriteMidiFile, MidicsvReadsBackEveryNoteInOrder) {
  // Random notes, many sharing ticks across channels; the reader must see
  // exactly two events a note, ascending in time, all ons of a tick first.
  std::mt19937 rng(20261222);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    std::vector<NoteEv> notes;
    std::multiset<Event> expected;
    const int count = 1 + static_cast<int>(rng() % 300);
    for (int i = 0; i < count; ++i) {
      const int channel = static_cast<int>(rng() % 9);
      const int note = static_cast<int>(rng() % 128);
      const int on = static_cast<int>(rng() % (round < 10 ? 50 : 300000));
      const int off = on + 1 + static_cast<int>(rng() % (round < 10 ? 20 : 5000));
      notes.push_back({channel, note, on, off});
      expected.emplace(on, 0, channel, note);
      expected.emplace(off, 1, channel, note);
    }
    TempDir dir;
    ASSERT_TRUE(write_midi_file(dir / "r.mid", notes));
    const ReadBack r = read_back(dir / "r.mid");
    EXPECT_EQ(r.header, "0, 0, Header, 0, 1, 96");
    EXPECT_EQ(r.tempo, "1, 0, Tempo, 1371429");
    EXPECT_EQ(r.last, "0, 0, End_of_file");
    EXPECT_EQ(std::multiset<Event>(r.events.begin(), r.events.end()), expected);
    for (std::size_t i = 1; i < r.events.size(); ++i) {
      ASSERT_LE(std::make_pair(std::get<0>(r.events[i - 1]), std::get<1>(r.events[i - 1])),
                std::make_pair(std::get<0>(r.events[i]), std::get<1>(r.events[i])))
          << "event " << i;
    }
  }
}

// The writer that takes the notes as the sampler finds them writes the
// bytes build_midi_file writes of the notes the sampler kept: random
// register values on a few channels or all nine, sampled in a random
// order at each tick, deltas past one byte, and a file outgrowing the
// room the writer was given at the start (a song of no bytes).
TEST(PlainFileWriter, WritesWhatBuildMidiFileWritesOfTheSameNotes) {
  std::mt19937 rng(36);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    const int channels = round % 2 == 0 ? kChannels : 1 + static_cast<int>(rng() % 8);
    PlainFileWriter writer(round % 4 < 2 ? 0 : 100'000);
    NoteList kept;
    BothSinks both(writer, kept);
    NoteCapture sampler(both);
    std::int32_t t = 0;
    for (int tick = 0; tick < 3000; ++tick) {
      int order[kChannels];
      for (int c = 0; c < kChannels; ++c) order[c] = c;
      std::shuffle(order, order + kChannels, rng);
      for (int c : order) {
        if (c >= channels || rng() % 3 != 0) continue;
        // Key down three times in four, a few pitches, so that notes go
        // on, change and end, alone and together.
        const int b0 = (rng() % 4 != 0 ? 0x20 : 0) | static_cast<int>(rng() % 0x20);
        sampler.sample(c, static_cast<int>(rng() % 256), b0);
      }
      sampler.end_tick(t);
      t += rng() % 50 == 0 ? 1 + static_cast<std::int32_t>(rng() % 40'000) : 1;
    }
    sampler.finish(t);
    ASSERT_FALSE(kept.notes().empty());
    EXPECT_EQ(writer.notes(), kept.notes().size());
    EXPECT_TRUE(writer.file() == build_midi_file(kept.notes()));
  }
}

TEST(WriteMidiFile, ReplacesAnExistingFile) {
  TempDir dir;
  testing::write_file(dir / "x.mid", std::string(1000, 'x'));
  ASSERT_TRUE(write_midi_file(dir / "x.mid", {{0, 60, 0, 10}}));
  EXPECT_EQ(hex(testing::read_file(dir / "x.mid")), hex(testing::one_note_midi()));
}

TEST(WriteMidiFile, FailsWithoutWritingWhenThePathCannotBeOpened) {
  TempDir dir;
  EXPECT_FALSE(write_midi_file(dir / "missing/x.mid", {{0, 60, 0, 10}}));
  EXPECT_FALSE(testing::exists(dir / "missing"));
  EXPECT_FALSE(write_midi_file(dir.path(), {{0, 60, 0, 10}})) << "a folder";
  EXPECT_FALSE(write_midi_file("", {{0, 60, 0, 10}}));
}

TEST(WriteMidiFile, FullDeviceFailsAndIsLeftInPlace) {
  struct stat st {};
  if (stat("/dev/full", &st) != 0 || access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  EXPECT_FALSE(write_midi_file("/dev/full", {{0, 60, 0, 10}}));
  ASSERT_EQ(stat("/dev/full", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST(WriteMidiFile, DiskFillingUpLeavesNoShortFile) {
  // A file-size limit in a child process stands in for a full disk: the
  // write past 30 bytes fails, and the partial file must not stay behind,
  // neither a new one nor an old one that was being replaced.
  for (const bool preexisting : {false, true}) {
    SCOPED_TRACE(preexisting);
    TempDir dir;
    const std::string path = dir / "short.mid";
    if (preexisting) testing::write_file(path, "old");
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      const rlimit limit{30, 30};
      setrlimit(RLIMIT_FSIZE, &limit);
      std::signal(SIGXFSZ, SIG_IGN);
      _exit(write_midi_file(path, {{0, 60, 0, 10}}) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << "the write must report failure";
    EXPECT_FALSE(testing::exists(path));
  }
}

}  // namespace
}  // namespace fmquill
