// General MIDI's FM voices: the table is what the script writes from
// freedoom's lump, and every voice, written to a record and played by
// the real player, sounds.
#include "rix/gm_voices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "capture/play.h"
#include "rix/instrument.h"
#include "rix/song_writer.h"
#include "support.h"

namespace fmquill {
namespace {

constexpr char kFreedoom[] = "/usr/share/games/doom/freedoom2.wad";

TEST(GmVoices, TheTableIsWhatTheScriptWritesFromFreedoom) {
  if (!std::ifstream(kFreedoom)) GTEST_SKIP() << "no " << kFreedoom << " (freedoom)";
  const testing::RunResult r = testing::run(FMQUILL_GM_VOICES_BIN, {kFreedoom});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out == testing::read_file(FMQUILL_SOURCE_DIR "/src/rix/gm_voices.cpp"))
      << "src/rix/gm_voices.cpp is not what scripts/gm-voices.sh writes: run it";
}

// The loudest sample of voice v played for half a second at its note.
int loudest(const GmVoice& v, int note) {
  RixSongData song;
  song.instruments.push_back(instrument_record(v.patch));
  const int played = v.fixed_note >= 0 ? v.fixed_note : note + v.note_offset;
  song.events = {
      rix_instrument(0, 0), rix_volume(0, rix_volume_for_level(v.carrier_level)),
      rix_note_on(0, std::max(kLowestNoteParam, std::min(kHighestNoteParam, played + 12))),
      rix_delay(rix_units_of_ticks(35))};
  const RixWritten w = write_rix_song(song);
  std::vector<std::int16_t> pcm;
  EXPECT_EQ(render_song(song_bytes(w.bytes), 35, pcm), kConverted);
  int most = 0;
  for (std::int16_t s : pcm) most = std::max(most, std::abs(int{s}));
  return most;
}

TEST(GmVoices, EveryVoiceSoundsAndTheLumpsNamesLandOnTheirNumbers) {
  // Freedoom leaves 13 percussion keys without a sound, under one name.
  int null_voices = 0;
  for (int i = 0; i < kGmVoices; ++i) {
    SCOPED_TRACE(kGmVoiceTable[i].name);
    const bool null = std::string(kGmVoiceTable[i].name) == "Null Instrument";
    null_voices += null;
    if (null) {
      EXPECT_GE(i, kGmPrograms);
      EXPECT_LT(loudest(kGmVoiceTable[i], 60), 10);
    } else {
      EXPECT_GT(loudest(kGmVoiceTable[i], 60), 1000);
    }
    EXPECT_EQ(kGmVoiceTable[i].patch[patch_byte::kDepth], 0);
  }
  EXPECT_EQ(null_voices, 13);
  // A record of nothing is silent: the measure tells them apart.
  const GmVoice silent{};
  EXPECT_LT(loudest(silent, 60), 10);
  EXPECT_STREQ(gm_program_voice(0).name, "Acoustic Grand Piano");
  EXPECT_STREQ(gm_program_voice(127).name, "Gunshot");
  EXPECT_STREQ(gm_drum_voice(kFirstGmDrumKey).name, "Acoustic Bass Drum");
  EXPECT_STREQ(gm_drum_voice(kLastGmDrumKey).name, "Open Triangle");
  // Percussion plays fixed notes; the melodic voices the key's own.
  for (int key = kFirstGmDrumKey; key <= kLastGmDrumKey; ++key) {
    const GmVoice& v = gm_drum_voice(key);
    EXPECT_TRUE(v.fixed_note >= 0 || std::string(v.name) == "Null Instrument") << key;
  }
  for (int p = 0; p < kGmPrograms; ++p) EXPECT_EQ(gm_program_voice(p).fixed_note, -1) << p;
}

}  // namespace
}  // namespace fmquill
