// The full file's tracks, as midicsv reads them from the real binary's
// files: a conductor track that names the song and states its key and
// tempo map, then a track per instrument, each on one MIDI channel at one
// program, no two sounding at once on one channel, the drums apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "midi/gm_names.h"
#include "readings.h"
#include "rix_song.h"
#include "support.h"

namespace fmquill {
namespace {

using testing::MidiRecord;
using testing::RixSong;
using testing::TempDir;

// A rhythm-mode song: drums under a melody on channel 0.
RixSong drums_under_a_melody() {
  RixSong s(1);
  s.rhythm_mode().define(0, testing::fm_voice());
  for (int c = 0; c <= 10; ++c) s.instrument(c, 0);
  for (const int note : {57, 59, 60, 62, 64}) {
    s.on(0, note);
    for (const Drum d : kEveryDrum) s.drum(d, 48 + d).wait(1);
  }
  return s.off(0).wait(2).end();
}

struct TrackSeen {
  std::string name;
  std::set<int> channels;
  std::set<int> programs;
  int program_changes = 0;
  int notes = 0;
  int other_events = 0;        // channel events of a conductor
  long first = -1, last = -1;  // MIDI ticks of its first and last note events
  long end = -1;
  bool key = false, tempo = false;
  std::string text;
};

std::map<int, TrackSeen> tracks_of(const std::vector<MidiRecord>& records) {
  std::map<int, TrackSeen> tracks;
  for (const MidiRecord& r : records) {
    if (r.track == 0) continue;
    TrackSeen& t = tracks[r.track];
    const auto quoted = [&] {
      const std::size_t a = r.line.find('"');
      return r.line.substr(a + 1, r.line.rfind('"') - a - 1);
    };
    if (r.type == "Title_t") t.name = quoted();
    if (r.type == "Text_t") t.text = quoted();
    if (r.type == "Key_signature") t.key = true;
    if (r.type == "Tempo") t.tempo = true;
    if (r.type == "End_track") t.end = r.tick;
    if (r.type.size() > 2 && r.type.compare(r.type.size() - 2, 2, "_c") == 0) {
      t.channels.insert(r.number(0));
      if (r.type == "Note_on_c" || r.type == "Note_off_c") {
        if (t.first < 0) t.first = r.tick;
        t.last = r.tick;
      }
      if (r.type == "Program_c") {
        ++t.program_changes;
        t.programs.insert(r.number(1));
      }
      if (r.type == "Note_on_c" && r.number(2) > 0) ++t.notes;
    }
  }
  return tracks;
}

// The share of the melodic notes' sounding time the major scale on tonic
// covers.
double scale_share(const testing::Heard& heard, int tonic) {
  double in = 0, all = 0;
  for (const testing::HeardNote& n : heard.notes) {
    if (n.channel == 9) continue;
    const double ticks = std::max(1, n.off - n.on);
    all += ticks;
    const int step = ((n.note - tonic) % 12 + 12) % 12;
    if (step == 0 || step == 2 || step == 4 || step == 5 || step == 7 || step == 9 || step == 11) {
      in += ticks;
    }
  }
  return all > 0 ? in / all : 0;
}

void expect_tracks(const std::string& dir, const std::string& song, const std::string& stem,
                   const char* mode) {
  SCOPED_TRACE(std::string(song) + " " + mode);
  const auto run = testing::run_fmquill({mode, song, "x.mid"}, dir);
  ASSERT_EQ(run.status, 0) << run.out;
  const std::string csv = testing::midicsv(dir + "/x.mid");
  const std::vector<MidiRecord> records = testing::midi_records(csv);
  ASSERT_FALSE(records.empty());
  ASSERT_EQ(records[0].type, "Header");
  EXPECT_EQ(records[0].number(0), 1) << "format 1";
  const std::map<int, TrackSeen> tracks = tracks_of(records);
  EXPECT_EQ(records[0].number(1), static_cast<int>(tracks.size()));
  ASSERT_GE(tracks.size(), 2u);

  // The conductor: the song's name, where it comes from, the key, the
  // tempo, and no channel events.
  const TrackSeen& conductor = tracks.begin()->second;
  EXPECT_EQ(conductor.name, stem);
  EXPECT_NE(conductor.text.find(stem), std::string::npos) << conductor.text;
  const std::string version = testing::run_fmquill({"--version"}, dir).out;
  EXPECT_NE(conductor.text.find(version.substr(0, version.size() - 1)), std::string::npos)
      << conductor.text;
  EXPECT_TRUE(conductor.tempo);
  EXPECT_TRUE(conductor.channels.empty());

  // The key signature's scale covers within 2% of what the best scale
  // covers of the melodic notes' sounding time.
  const testing::Heard heard = testing::hear(csv);
  EXPECT_TRUE(heard.problems.empty()) << heard.problems.front();
  for (const MidiRecord& r : records) {
    if (r.type != "Key_signature") continue;
    const int sharps = r.number(0);
    const bool minor = r.fields.at(1).find("minor") != std::string::npos;
    const int tonic = ((sharps * 7) % 12 + 12) % 12;  // of the major scale
    double best = 0;
    for (int k = 0; k < 12; ++k) best = std::max(best, scale_share(heard, k));
    EXPECT_GE(scale_share(heard, tonic), best - 0.02) << sharps << (minor ? " minor" : " major");
  }

  // The instruments: a name that says the program, one channel, one
  // program, notes; the drums alone on the percussion channel.
  int drum_tracks = 0;
  std::map<int, std::vector<const TrackSeen*>> on_channel;
  for (auto it = std::next(tracks.begin()); it != tracks.end(); ++it) {
    const TrackSeen& t = it->second;
    SCOPED_TRACE(t.name);
    EXPECT_EQ(t.end, conductor.end) << "every track ends with the song";
    ASSERT_EQ(t.channels.size(), 1u);
    EXPECT_GT(t.notes, 0);
    EXPECT_FALSE(t.key || t.tempo);
    const int channel = *t.channels.begin();
    on_channel[channel].push_back(&t);
    if (channel == 9) {
      ++drum_tracks;
      EXPECT_EQ(t.name, "Drums");
      continue;
    }
    ASSERT_EQ(t.programs.size(), 1u);
    EXPECT_EQ(t.program_changes, 1);
    const std::string program = gm_program_name(static_cast<std::uint8_t>(*t.programs.begin()));
    EXPECT_EQ(t.name.rfind(program + " (patch ", 0), 0u);
  }
  EXPECT_LE(drum_tracks, 1);
  // Tracks of one channel never meet.
  for (const auto& [channel, list] : on_channel) {
    for (std::size_t i = 0; i < list.size(); ++i) {
      for (std::size_t j = i + 1; j < list.size(); ++j) {
        EXPECT_TRUE(list[i]->last < list[j]->first || list[j]->last < list[i]->first)
            << list[i]->name << " and " << list[j]->name << " on channel " << channel;
      }
    }
  }
}

TEST(Tracks, ATrackPerInstrumentUnderAConductor) {
  const struct {
    const char* name;
    RixSong song;
  } cases[] = {{"doubled", testing::doubled_and_switched_song()},
               {"drums", drums_under_a_melody()},
               {"two", testing::two_patches_song()}};
  for (const auto& c : cases) {
    for (const char* mode : {"-f", "-s"}) {
      TempDir dir;
      ASSERT_TRUE(c.song.save(dir / (std::string(c.name) + ".RIX")));
      expect_tracks(dir.path(), std::string(c.name) + ".RIX", c.name, mode);
    }
  }
  const std::string data = testing::testdata_dir();
  if (data.empty()) GTEST_SKIP() << "no shared test data beside the project";
  for (const char* name : {"RI051", "03B"}) {
    for (const char* mode : {"-f", "-s"}) {
      TempDir dir;
      expect_tracks(dir.path(), data + "/" + name + ".RIX", name, mode);
    }
  }
}

// A patch that two channels play at once is two tracks, each named by
// its chip channel; a channel that changes its instrument is one track
// per instrument; and a track takes its chip channel's MIDI channel, or
// while there are any, one no track has had.
TEST(Tracks, DoubledPartsAndChangedInstrumentsEachATrack) {
  TempDir dir;
  ASSERT_TRUE(testing::doubled_and_switched_song().save(dir / "d.RIX"));
  ASSERT_EQ(testing::run_fmquill({"-f", "d.RIX"}, dir.path()).status, 0);
  std::map<int, TrackSeen> tracks =
      tracks_of(testing::midi_records(testing::midicsv(dir / "d.mid")));
  std::vector<std::pair<std::string, int>> got;
  for (auto it = std::next(tracks.begin()); it != tracks.end(); ++it) {
    got.emplace_back(it->second.name.substr(it->second.name.find("(patch")),
                     *it->second.channels.begin());
  }
  const std::vector<std::pair<std::string, int>> want = {{"(patch 0, FM channel 0)", 0},
                                                         {"(patch 0, FM channel 1)", 1},
                                                         {"(patch 1)", 2},
                                                         {"(patch 2, FM channel 0)", 10}};
  EXPECT_EQ(got, want);
}

}  // namespace
}  // namespace fmquill
