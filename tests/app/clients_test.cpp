// The full file and the pair in the clients a musician opens them with,
// as Debian installs them, each where it is installed: MuseScore 3 shows
// a part per track under its name, midi2ly a staff per track, and LMMS
// imports the pair with a named track per instrument and renders it to
// its end with the song's own bank.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "readings.h"
#include "rix_song.h"
#include "support.h"

namespace fmquill {
namespace {

using testing::RixSong;
using testing::TempDir;

// The instrument tracks' names in the file, in track order,
// and those of the first track on each MIDI channel.
std::vector<std::string> track_names(const std::string& csv, std::vector<std::string>& first) {
  std::vector<std::string> names;
  std::map<int, std::string> of_track;
  std::set<int> channels;
  for (const testing::MidiRecord& r : testing::midi_records(csv)) {
    if (r.type == "Title_t" && r.track != 1) {
      const std::size_t a = r.line.find('"');
      names.push_back(of_track[r.track] = r.line.substr(a + 1, r.line.rfind('"') - a - 1));
    }
    if (r.type == "Note_on_c" && channels.insert(r.number(0)).second) {
      first.push_back(of_track[r.track]);
    }
  }
  return names;
}

struct Pair {
  TempDir dir;
  std::string mid, sf2;
  std::vector<std::string> names;
  std::vector<std::string> first_on_channel;  // the names of each channel's first track
  double seconds = 0;                         // the song's length
};

// The song's --sf2 pair, from RI051 where the shared songs are there.
void make_pair(Pair& p) {
  const std::string data = testing::testdata_dir();
  std::string song = p.dir / "four.RIX";
  if (data.empty()) {
    ASSERT_TRUE(testing::doubled_and_switched_song().save(song));
  } else {
    song = data + "/RI051.RIX";
  }
  p.mid = p.dir / "song.mid";
  p.sf2 = p.dir / "song.sf2";
  const auto r = testing::run_fmquill({"-v", "-s", song, p.mid}, p.dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  p.seconds = std::stoi(r.err.substr(r.err.find("ticks=") + 6)) / 70.0;
  p.names = track_names(testing::midicsv(p.mid), p.first_on_channel);
  ASSERT_FALSE(p.names.empty());
}

TEST(Clients, MuseScoreShowsAPartPerTrackUnderItsName) {
  if (!testing::exists("/usr/bin/mscore3")) GTEST_SKIP() << "MuseScore 3 is not installed";
  Pair p;
  make_pair(p);
  const auto r = testing::run("/usr/bin/env", {"QT_QPA_PLATFORM=offscreen", "HOME=" + p.dir.path(),
                                               "XDG_RUNTIME_DIR=" + p.dir.path(), "timeout", "300",
                                               "mscore3", "-o", p.dir / "x.musicxml", p.mid});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string xml = testing::read_file(p.dir / "x.musicxml");
  std::vector<std::string> parts;
  for (std::size_t at = xml.find("<part-name>"); at != std::string::npos;
       at = xml.find("<part-name>", at + 1)) {
    parts.push_back(xml.substr(at + 11, xml.find('<', at + 11) - at - 11));
  }
  ASSERT_EQ(parts.size(), p.names.size());
  for (std::size_t i = 0; i < parts.size(); ++i) {
    EXPECT_NE(parts[i].find(p.names[i]), std::string::npos) << parts[i];
  }
}

TEST(Clients, Midi2lyGivesAStaffPerTrackWithoutTheVoicesWarning) {
  if (!testing::exists("/usr/bin/midi2ly")) GTEST_SKIP() << "midi2ly (lilypond) is not installed";
  Pair p;
  make_pair(p);
  const auto r = testing::run("/usr/bin/midi2ly", {"-o", p.dir / "x.ly", p.mid});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("voices"), std::string::npos) << r.err;
  const std::string ly = testing::read_file(p.dir / "x.ly");
  for (const std::string& name : p.names) {
    EXPECT_NE(ly.find("instrumentName = \"" + name + "\""), std::string::npos) << name;
  }
}

// LMMS imports a MIDI file into its window only, and saves it nowhere but
// in its project-recovery file, once a minute: the import is left to run
// until that file is there, then the project LMMS made of the pair is
// rendered as LMMS renders any project. Both under Xvfb, with a home and
// a configuration of the test's own (the song's bank as LMMS's default
// SoundFont, no audio device).
//
// The render runs on one processor. LMMS's SoundFont player loads a bank
// once and hands it to the FluidSynth of every track, and FluidSynth
// counts the voices playing each sample with a plain increment, which two
// tracks' synths rendered at once on two processors can lose; LMMS then
// waits at its exit, for ever, for the bank's samples to fall silent, the
// whole song written but the WAV file's header never finished (seen about
// once in eight renders of RI051's pair on a loaded machine, where two of
// its MIDI channels play one patch, and never on one processor).
TEST(Clients, LmmsImportsThePairAndRendersItToTheEnd) {
  if (!testing::exists("/usr/bin/lmms") || !testing::exists("/usr/bin/xvfb-run") ||
      !testing::exists("/usr/bin/taskset")) {
    GTEST_SKIP() << "LMMS, Xvfb or taskset is not installed";
  }
  Pair p;
  make_pair(p);
  const std::string work = p.dir / "work";
  testing::write_file(
      p.dir / "rc.xml",
      "<?xml version=\"1.0\"?>\n<!DOCTYPE lmms-config-file>\n"
      "<lmms version=\"1.2.2\">\n"
      "  <paths defaultsf2=\"" +
          p.sf2 + "\" workingdir=\"" + work + "/\" sf2dir=\"" + p.dir.path() +
          "/\" vstdir=\"\" artwork=\"\" fldir=\"\" laddir=\"\" "
          "stkdir=\"\" gigdir=\"\" backgroundartwork=\"\"/>\n"
          "  <mixer audiodev=\"Dummy (no sound output)\" "
          "mididev=\"Dummy MIDI driver (no MIDI support)\"/>\n"
          "  <app configured=\"1\" nommpz=\"1\"/>\n"
          "  <ui enableautosave=\"1\" saveinterval=\"1\" enablerunningautosave=\"1\"/>\n"
          "</lmms>\n");
  const std::string lmms = "env HOME='" + p.dir.path() + "' xvfb-run -a lmms --allowroot -c '" +
                           p.dir.path() + "/rc.xml' ";
  const std::string import = "mkdir -p '" + work + "' && (timeout 150 " + lmms + "--import '" +
                             p.mid + "' >/dev/null 2>&1 & pid=$!; i=0; while [ ! -s '" + work +
                             "/recover.mmp' ] && [ $i -lt 140 ]; "
                             "do sleep 1; i=$((i+1)); done; sleep 2; kill $pid; wait $pid; "
                             "cp '" +
                             work + "/recover.mmp' '" + p.dir.path() + "/song.mmp'; rm -f '" +
                             work + "/recover.mmp')";
  testing::run("/bin/sh", {"-c", import});
  const std::string project = testing::read_file(p.dir / "song.mmp");
  ASSERT_FALSE(project.empty()) << "LMMS saved no project of the import";
  // A named instrument track per MIDI channel of the file (LMMS makes
  // one of each channel, named after the first track on it): per track,
  // as long as there are MIDI channels for all of them.
  std::multiset<std::string> tracks;
  for (std::size_t at = project.find("<track "); at != std::string::npos;
       at = project.find("<track ", at + 1)) {
    const std::string head = project.substr(at, project.find('>', at) - at);
    const std::size_t name = head.find(" name=\"");
    if (head.find(" type=\"0\"") == std::string::npos || name == std::string::npos) continue;
    tracks.insert(head.substr(name + 7, head.find('"', name + 7) - name - 7));
  }
  EXPECT_EQ(tracks,
            std::multiset<std::string>(p.first_on_channel.begin(), p.first_on_channel.end()));

  const std::string wav = p.dir / "out.wav";
  // The first processor this test may run on.
  const std::string one_cpu = "taskset -c \"$(taskset -pc $$ | sed 's/.*: *//; s/[-,].*//')\" ";
  const auto r =
      testing::run("/bin/sh", {"-c", "timeout 300 " + one_cpu + lmms + "render '" + p.dir.path() +
                                         "/song.mmp' -o '" + wav + "' 2>&1"});
  ASSERT_EQ(r.status, 0) << r.out.substr(r.out.size() > 2000 ? r.out.size() - 2000 : 0);
  // A finished WAV file (its RIFF length filled in) of the whole song.
  const std::string bytes = testing::read_file(wav);
  ASSERT_GT(bytes.size(), 44u);
  const auto le32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
  };
  EXPECT_EQ(le32(4) + 8u, bytes.size());
  const double seconds = (bytes.size() - 44) / (44100.0 * 2 * 2);
  EXPECT_GE(seconds, p.seconds - 0.5);
}

}  // namespace
}  // namespace fmquill
