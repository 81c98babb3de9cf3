// The MIDI reader: files composed byte by byte and by Debian's csvmidi, an
// independent writer, read to their events and times; every kind of broken
// file refused with its fault, the byte it was found at and its text.
#include "midi/smf_reader.h"

#include <gtest/gtest.h>

#include "convert/lines.h"
#include "smf_bytes.h"
#include "support.h"

namespace fmquill {
namespace {

using testing::Bytes;
using testing::hex_bytes;
using testing::smf_file;
using testing::TempDir;

Bytes concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A track far longer than kMaxTick: deltas of the most four bytes hold,
// each on an empty text event.
Bytes past_the_last_tick() {
  std::string body;
  for (int i = 0; i <= kMaxTick / 0x0FFFFFFF; ++i) body += "FF FF FF 7F FF 01 00 ";
  return smf_file(0, 96, {body});
}

TEST(ReadSmf, RefusesEveryBrokenFileWithItsFaultAndPlace) {
  const Bytes header1 = testing::smf_header(0, 1, 96);  // 14 bytes; a track's body at 22
  const struct {
    const char* name;
    Bytes bytes;
    MidiFault fault;
    std::size_t offset;
    const char* text;
  } cases[] = {
      {"empty", {}, MidiFault::kEmpty, 0, "檔案是空的"},
      {"wrong magic", hex_bytes("52 49 46 46 00 00 00 06 00 00 00 01 00 60"), MidiFault::kNotMidi,
       0, "不是 MIDI 檔（開頭不是 MThd）"},
      {"a text file", Bytes{'h', 'i'}, MidiFault::kNotMidi, 0, "不是 MIDI 檔（開頭不是 MThd）"},
      {"the magic cut", hex_bytes("4D 54 68"), MidiFault::kTruncated, 3,
       "檔案不完整，在第 3 位元組中斷"},
      {"header length under 6", hex_bytes("4D 54 68 64 00 00 00 05 00 00 00 01 00"),
       MidiFault::kShortHeader, 4, "檔頭長度 5 不足 6 位元組"},
      {"header cut", hex_bytes("4D 54 68 64 00 00 00 06 00 00"), MidiFault::kTruncated, 10,
       "檔案不完整，在第 10 位元組中斷"},
      {"format 2", smf_file(2, 96, {"00 FF 2F 00"}), MidiFault::kFormat2, 8,
       "不支援格式 2 的 MIDI 檔（多首獨立樂曲）"},
      {"format 7", smf_file(7, 96, {"00 FF 2F 00"}), MidiFault::kUnknownFormat, 8,
       "不認得的 MIDI 格式 7"},
      {"no tracks", testing::smf_header(1, 0, 96), MidiFault::kNoTracks, 10, "MIDI 檔沒有音軌"},
      {"SMPTE division", smf_file(0, 0xE728, {"00 FF 2F 00"}), MidiFault::kSmpte, 12,
       "不支援 SMPTE 時間碼的 MIDI 檔"},
      {"division 0", smf_file(0, 0, {"00 FF 2F 00"}), MidiFault::kZeroDivision, 12,
       "每四分音符 0 個 tick，無法計時"},
      {"no track chunk", header1, MidiFault::kTruncated, 14, "檔案不完整，在第 14 位元組中斷"},
      {"fewer tracks than counted",
       concat(testing::smf_header(1, 2, 96), hex_bytes("4D 54 72 6B 00 00 00 04 00 FF 2F 00")),
       MidiFault::kTruncated, 26, "檔案不完整，在第 26 位元組中斷"},
      {"track length past the end",
       concat(header1, hex_bytes("4D 54 72 6B 00 01 00 00 00 FF 2F 00")), MidiFault::kTrackPastEnd,
       14, "第 14 位元組的音軌長度 65536 超出檔尾"},
      {"track length of 4 GiB", concat(header1, hex_bytes("4D 54 72 6B FF FF FF FF 00")),
       MidiFault::kTrackPastEnd, 14, "第 14 位元組的音軌長度 4294967295 超出檔尾"},
      {"an unknown chunk past the end", concat(header1, hex_bytes("58 59 5A 5A 00 00 10 00 00")),
       MidiFault::kTruncated, 23, "檔案不完整，在第 23 位元組中斷"},
      {"running status with no status", smf_file(0, 96, {"00 3C 40 00 FF 2F 00"}),
       MidiFault::kNoStatus, 23, "第 23 位元組缺少狀態位元組"},
      {"a delta longer than four bytes", smf_file(0, 96, {"81 80 80 80 00 90 3C 40"}),
       MidiFault::kLongQuantity, 22, "第 22 位元組的時間差或長度超過 4 個位元組"},
      {"a meta length longer than four bytes", smf_file(0, 96, {"00 FF 01 FF FF FF FF 7F"}),
       MidiFault::kLongQuantity, 25, "第 25 位元組的時間差或長度超過 4 個位元組"},
      {"an oversized SysEx", smf_file(0, 96, {"00 F0 FF FF FF 7F 01 02 F7"}),
       MidiFault::kLengthPastEnd, 23, "第 23 位元組的事件長度 268435455 超出音軌"},
      {"an oversized F7 escape", smf_file(0, 96, {"00 F7 05 01 02"}), MidiFault::kLengthPastEnd, 23,
       "第 23 位元組的事件長度 5 超出音軌"},
      {"an oversized meta event", smf_file(0, 96, {"00 FF 01 7F 41 42"}), MidiFault::kLengthPastEnd,
       23, "第 23 位元組的事件長度 127 超出音軌"},
      // The track chunk's own length ends it, whatever the file holds after.
      {"a meta event past its track, not the file",
       concat(smf_file(0, 96, {"00 FF 01 04 41"}), hex_bytes("42 43 44")),
       MidiFault::kLengthPastEnd, 23, "第 23 位元組的事件長度 4 超出音軌"},
      {"a note cut by the track's end", smf_file(0, 96, {"00 90 3C"}), MidiFault::kTruncated, 25,
       "檔案不完整，在第 25 位元組中斷"},
      {"a delta cut by the track's end", smf_file(0, 96, {"00 90 3C 40 81"}), MidiFault::kTruncated,
       27, "檔案不完整，在第 27 位元組中斷"},
      {"a delta and no event", smf_file(0, 96, {"00 90 3C 40 00"}), MidiFault::kTruncated, 27,
       "檔案不完整，在第 27 位元組中斷"},
      {"a meta event without its type", smf_file(0, 96, {"00 FF"}), MidiFault::kTruncated, 24,
       "檔案不完整，在第 24 位元組中斷"},
      {"a system common byte", smf_file(0, 96, {"00 F4 00 FF 2F 00"}), MidiFault::kBadStatus, 23,
       "第 23 位元組是不該出現的狀態位元組 0xF4"},
      {"a real-time byte", smf_file(0, 96, {"00 F8"}), MidiFault::kBadStatus, 23,
       "第 23 位元組是不該出現的狀態位元組 0xF8"},
      {"a status byte as data", smf_file(0, 96, {"00 90 3C 90 40"}), MidiFault::kBadData, 25,
       "第 25 位元組的資料位元組 0x90 超過 0x7F"},
      {"a tick past the last", past_the_last_tick(), MidiFault::kTooLong, 22 + 2048 * 7,
       "第 14358 位元組的事件離開頭太遠"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const MidiFile file = read_smf(c.bytes);
    EXPECT_EQ(file.fault, c.fault);
    EXPECT_EQ(file.fault_offset, c.offset);
    EXPECT_FALSE(file.ok());
    EXPECT_TRUE(file.events.empty());
    EXPECT_EQ(midi_fault_text(file), c.text);
  }
}

TEST(ReadSmf, ReadsAFileWrittenByteByByte) {
  // Format 1, two tracks: the tempo and meter in the first; in the second a
  // note in running status across a meta event and a SysEx, then bytes
  // after End of Track. An unknown chunk between them, a header two bytes
  // longer than six, and bytes after the last track.
  const Bytes bytes =
      concat(concat(hex_bytes("4D 54 68 64 00 00 00 08 00 01 00 02 00 60 AB CD"),
                    testing::chunk("MTrk", hex_bytes("00 FF 03 03 4F 6E 65"     // name "One"
                                                     "00 FF 58 04 03 02 18 08"  // 3/4
                                                     "00 FF 59 02 FE 01"        // 2 flats, minor
                                                     "00 FF 51 03 07 A1 20"     // 500,000 us
                                                     "60 FF 51 03 03 D0 90"     // 250,000 us at 96
                                                     "00 FF 2F 00"))),
             concat(testing::chunk("XFIH", hex_bytes("01 02 03")),
                    concat(testing::chunk("MTrk", hex_bytes("00 C1 05"        // program 5
                                                            "00 91 3C 64"     // note on
                                                            "30 FF 01 01 41"  // a text at 48
                                                            "00 F0 02 7E 7F"  // a SysEx
                                                            "30 3C 00"        // running: off at 96
                                                            "30 E1 00 50"     // bend at 144
                                                            "00 FF 2F 00 90 3C 40")),
                           hex_bytes("00 00 00"))));
  const MidiFile f = read_smf(bytes);
  ASSERT_TRUE(f.ok()) << midi_fault_text(f);
  EXPECT_EQ(f.format, 1);
  EXPECT_EQ(f.tracks, 2);
  EXPECT_EQ(f.division, 96);
  EXPECT_EQ(f.track_names, (std::vector<std::string>{"One", ""}));
  struct Row {
    std::int64_t tick, micros;
    int status, meta, track, a, b;
    bool operator==(const Row& o) const {
      return tick == o.tick && micros == o.micros && status == o.status && meta == o.meta &&
             track == o.track && a == o.a && b == o.b;
    }
  };
  std::vector<Row> got;
  for (const MidiEvent& e : f.events)
    got.push_back({e.tick, e.micros, e.status, e.meta, e.track, e.data[0], e.data[1]});
  const std::vector<Row> want = {
      {0, 0, 0xFF, 0x58, 0, 3, 2},        {0, 0, 0xFF, 0x59, 0, 0xFE, 1},
      {0, 0, 0xFF, 0x51, 0, 0x07, 0xA1},  {0, 0, 0xC1, 0, 1, 5, 0},
      {0, 0, 0x91, 0, 1, 0x3C, 0x64},     {96, 500'000, 0xFF, 0x51, 0, 0x03, 0xD0},
      {96, 500'000, 0x91, 0, 1, 0x3C, 0}, {144, 625'000, 0xE1, 0, 1, 0, 0x50},
  };
  EXPECT_EQ(got, want);
  ASSERT_EQ(f.tempi.size(), 2u);
  EXPECT_EQ(f.tempi[0].micros_per_quarter, 500'000u);
  EXPECT_EQ(f.tempi[1].tick, 96);
  EXPECT_EQ(f.tempi[1].micros, 500'000);
  EXPECT_EQ(f.tempi[1].micros_per_quarter, 250'000u);
  EXPECT_EQ(f.events[5].tempo(), 250'000u);
  EXPECT_EQ(f.end_tick, 144);
  EXPECT_EQ(f.end_micros, 625'000);
}

TEST(ReadSmf, TimesAreExactFromTheTempoMapAndRoundedOnce) {
  // Three ticks a quarter at 1,000 us a quarter: 333 1/3 us a tick. Each
  // tick's time rounded from the exact sum, never from the rounded one
  // before; a tempo change mid-way counts from its own exact time.
  const MidiFile f = read_smf(smf_file(0, 3,
                                       {"00 FF 51 03 00 03 E8"  // 1,000 us
                                        "00 90 3C 40 01 3C 00 01 3C 40 01 3C 00"
                                        "00 FF 51 03 00 00 07"  // 7 us a quarter at tick 3
                                        "01 3C 40 01 3C 00 83 86 8D 20 3C 40"}));
  ASSERT_TRUE(f.ok());
  std::vector<std::int64_t> micros;
  for (const MidiEvent& e : f.events)
    if (e.is_channel()) micros.push_back(e.micros);
  // Ticks 0, 1, 2, 3, then 4, 5 and 5 + 6,391,456 at 7/3 us a tick.
  EXPECT_EQ(micros, (std::vector<std::int64_t>{0, 333, 667, 1000, 1002, 1005, 14'914'402}));
  EXPECT_EQ(micros_at(f.tempi, f.division, 3), 1000);
  EXPECT_EQ(micros_at(f.tempi, f.division, 2), 667);
  EXPECT_EQ(f.end_micros, 14'914'402);
}

// csvmidi's text of a file of three tracks: the tempo map in the first,
// two parts in the others, whose events meet at the same ticks.
const char kThreeTracks[] =
    "0, 0, Header, 1, 3, 96\n"
    "1, 0, Start_track\n"
    "1, 0, Title_t, \"Tempo\"\n"
    "1, 0, Tempo, 500000\n"
    "1, 192, Tempo, 250000\n"
    "1, 192, Time_signature, 6, 3, 24, 8\n"
    "1, 400, End_track\n"
    "2, 0, Start_track\n"
    "2, 0, Note_on_c, 0, 60, 90\n"
    "2, 96, Note_off_c, 0, 60, 0\n"
    "2, 192, Note_on_c, 0, 62, 91\n"
    "2, 288, Note_on_c, 0, 62, 0\n"
    "2, 288, End_track\n"
    "3, 0, Start_track\n"
    "3, 0, Program_c, 1, 40\n"
    "3, 96, Note_on_c, 1, 48, 70\n"
    "3, 192, Note_off_c, 1, 48, 64\n"
    "3, 192, Pitch_bend_c, 1, 12000\n"
    "3, 288, Control_c, 1, 11, 100\n"
    "3, 300, End_track\n"
    "0, 0, End_of_file\n";

TEST(ReadSmf, MergesCsvmidisTracksInTimeOrderAndTimesThemByTheFirstTracksTempi) {
  TempDir dir;
  testing::write_file(dir / "three.csv", kThreeTracks);
  const auto r = testing::run("/usr/bin/csvmidi", {dir / "three.csv", dir / "three.mid"});
  ASSERT_EQ(r.status, 0) << r.err;
  const MidiFile f = read_smf(testing::file_bytes(dir / "three.mid").bytes);
  ASSERT_TRUE(f.ok()) << midi_fault_text(f);
  EXPECT_EQ(f.format, 1);
  EXPECT_EQ(f.tracks, 3);
  EXPECT_EQ(f.track_names, (std::vector<std::string>{"Tempo", "", ""}));
  std::vector<std::string> got;
  for (const MidiEvent& e : f.events) {
    got.push_back(std::to_string(e.tick) + " " + std::to_string(e.micros) + " t" +
                  std::to_string(e.track) + " " + std::to_string(e.status) + " " +
                  std::to_string(e.data[0]) + " " + std::to_string(e.data[1]));
  }
  // At one tick the tracks in file order; 96 ticks are 500 ms, then 250 ms
  // from tick 192 on.
  const std::vector<std::string> want = {
      "0 0 t0 255 7 161",         "0 0 t1 144 60 90",         "0 0 t2 193 40 0",
      "96 500000 t1 128 60 0",    "96 500000 t2 145 48 70",   "192 1000000 t0 255 3 208",
      "192 1000000 t0 255 6 3",   "192 1000000 t1 144 62 91", "192 1000000 t2 129 48 64",
      "192 1000000 t2 225 96 93", "288 1250000 t1 144 62 0",  "288 1250000 t2 177 11 100",
  };
  EXPECT_EQ(got, want);
  EXPECT_EQ(f.end_tick, 400);
  EXPECT_EQ(f.end_micros, 1'541'667);  // 1 s + 208 ticks of 2,604 1/6 us
}

TEST(ReadSmf, ASetTempoInALaterTrackTimesTheEarlierTracksToo) {
  // The notes in the first track, the tempo map in the second: halved at
  // tick 96, so that the note-off at 192 is 750 ms in, not 1 s.
  const MidiFile f = read_smf(smf_file(1, 96,
                                       {"00 90 3C 40 81 40 3C 00 00 FF 2F 00",
                                        "00 FF 51 03 07 A1 20 60 FF 51 03 03 D0 90 00 FF 2F 00"}));
  ASSERT_TRUE(f.ok());
  ASSERT_EQ(f.events.size(), 4u);
  EXPECT_EQ(f.events[3].tick, 192);
  EXPECT_EQ(f.events[3].micros, 750'000);
  EXPECT_EQ(f.end_tick, 192);
  EXPECT_EQ(f.end_micros, 750'000);
}

TEST(ReadSmf, ReadsAMillionNotes) {
  const Bytes bytes = testing::dense_smf(1'000'000);
  const MidiFile f = read_smf(bytes);
  ASSERT_TRUE(f.ok()) << midi_fault_text(f);
  ASSERT_EQ(f.events.size(), 2'000'000u);
  EXPECT_EQ(f.events.back().tick, 1'000'000);
  EXPECT_EQ(f.end_micros, 5'208'333'333);
}

}  // namespace
}  // namespace fmquill
