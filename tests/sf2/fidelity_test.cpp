// --sf2 against the chip: each song rendered by AdPlug's player on the
// emulated chip and, converted, by FluidSynth with its bank, then compared
// on semitone spectra, pitch classes and loudness frame by frame.
#include "fidelity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>

#include "chip/registers.h"
#include "fidelity_songs.h"
#include "readings.h"
#include "real_records.h"
#include "rix_song.h"
#include "sf2_reading.h"
#include "support.h"

namespace fmquill {
namespace {

using testing::bend;
using testing::ensemble;
using testing::fm_bass_drum;
using testing::held_drums;
using testing::Instrument;
using testing::one_tick_presses;
using testing::Part;
using testing::record_part;
using testing::records_of;
using testing::rhythm;
using testing::ringing_toms;
using testing::RixSong;
using testing::short_and_retuned;
using testing::sounds_on;
using testing::usual_drums;
using testing::volumes;
using testing::with_instruments_of;

// The synthesizers a pair is played on: FluidSynth, and TiMidity++ as the
// machine has it configured and with each General MIDI set it can be run
// with here (the set a user has installed must not change what plays).
struct Rendering {
  std::string synth;
  std::vector<float> audio;
};
std::vector<Rendering> renderings(const std::string& midi, const std::string& bank) {
  std::vector<Rendering> out;
  out.push_back({"FluidSynth", testing::fluidsynth_audio(midi, bank)});
  for (const testing::GmSet set : {testing::GmSet::kConfigured, testing::GmSet::kNone,
                                   testing::GmSet::kFluidR3, testing::GmSet::kTimGM6mb}) {
    if (!testing::can_play_with(set)) {
      std::cout << "  TiMidity++ with " << testing::gm_set_name(set) << ": not measured here\n";
      continue;
    }
    out.push_back({std::string("TiMidity++, ") + testing::gm_set_name(set),
                   testing::timidity_audio(midi, bank, set)});
  }
  return out;
}

void expect_close(const std::string& name, const std::string& synth, const std::vector<float>& chip,
                  const std::vector<float>& audio) {
  SCOPED_TRACE(synth);
  const testing::Fidelity f = testing::compare(chip, audio);
  std::cout << "  " << name << ", " << synth << ": semitone " << f.semitone << ", chroma "
            << f.chroma << ", loudness " << f.loudness << " (" << f.frames << " frames)\n";
  EXPECT_GT(f.frames, 20);
  EXPECT_GE(f.semitone, 0.90);
  EXPECT_GE(f.chroma, 0.90);
  EXPECT_GE(f.loudness, 0.85);
}

// Converts song with --sf2, plays the pair with FluidSynth and with
// TiMidity++ and holds each to the chip's own rendering of the song.
void expect_like_the_chip(const std::string& name, const std::string& song) {
  SCOPED_TRACE(name);
  testing::TempDir dir;
  const auto r = testing::run_fmquill({"--sf2", song, dir / "x.mid"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<float> chip = testing::chip_audio(song);
  for (const Rendering& s : renderings(dir / "x.mid", dir / "x.sf2")) {
    expect_close(name, s.synth, chip, s.audio);
  }
}

TEST(Fidelity, TheBankPlaysLikeTheChip) {
  const std::vector<std::pair<std::string, RixSong>> cases = {
      {"four voices, held and short", ensemble()},
      {"volume changes", volumes()},
      {"a bend", bend()},
      {"a doubled part a few cents apart", testing::doubled_part()},
      {"rhythm mode", rhythm()}};
  for (const auto& [name, song] : cases) {
    testing::TempDir dir;
    ASSERT_TRUE(song.save(dir / "x.RIX"));
    expect_like_the_chip(name, dir / "x.RIX");
  }
}

// Saves song in dir as x.RIX and converts it there with --sf2 (x.mid and
// x.sf2); returns the chip's rendering of it, empty where that failed.
std::vector<float> converted_pair(const RixSong& song, const testing::TempDir& dir) {
  if (!song.save(dir / "x.RIX")) return {};
  const auto r = testing::run_fmquill({"--sf2", dir / "x.RIX", dir / "x.mid"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  return r.status == 0 ? testing::chip_audio(dir / "x.RIX") : std::vector<float>{};
}

TEST(Fidelity, ANoteReleasedInItsDecayFallsAtTheChipsReleaseOnBothSynthesizers) {
  // Before the bank left such a patch's decay to the zone, the pair's
  // loudness followed the chip's at 0.889 on FluidSynth and 0.885 on
  // TiMidity++: each note's tail fell at the decay's rate.
  testing::TempDir dir;
  const std::vector<float> chip = converted_pair(one_tick_presses(), dir);
  ASSERT_FALSE(chip.empty());
  for (const Rendering& s : renderings(dir / "x.mid", dir / "x.sf2")) {
    expect_close("one-tick presses on a slow-release patch", s.synth, chip, s.audio);
    EXPECT_GE(testing::compare(chip, s.audio).loudness, 0.95) << s.synth;
  }
}

// The RMS level in dB of the first n samples of audio.
double rms_db(const std::vector<float>& audio, std::size_t n) {
  double sum = 0;
  for (std::size_t i = 0; i < n; ++i) sum += double{audio[i]} * audio[i];
  return 10 * std::log10(sum / static_cast<double>(std::max<std::size_t>(n, 1)) + 1e-20);
}

// The pair plays about as loud as the same file on Debian's General MIDI
// set, both on FluidSynth at its default gain: the bank's samples are
// raised from the chip's scale, which FluidSynth played some 14 dB below
// it (by this measure RI051 17.6 dB, 03B 9.6 dB and this composed song
// 9.6 dB below FluidR3_GM), and clip nowhere.
TEST(Fidelity, ThePairPlaysAboutAsLoudAsTheGeneralMidiSet) {
  constexpr const char* kFluidR3 = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
  if (!testing::exists("/usr/bin/fluidsynth") || !testing::exists(kFluidR3)) {
    GTEST_SKIP() << "fluidsynth and fluid-soundfont-gm are not installed";
  }
  const std::string data = testing::testdata_dir();
  if (data.empty()) GTEST_SKIP() << "no ../shared/testdata beside the project";
  testing::TempDir songs;
  ASSERT_TRUE(ensemble().save(songs / "ensemble.RIX"));
  for (const std::string& song : {data + "/RI051.RIX", data + "/03B.RIX", songs / "ensemble.RIX"}) {
    SCOPED_TRACE(song);
    testing::TempDir dir;
    const auto r = testing::run_fmquill({"--sf2", song, dir / "x.mid"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<float> pair = testing::fluidsynth_audio(dir / "x.mid", dir / "x.sf2");
    const std::vector<float> gm = testing::fluidsynth_audio(dir / "x.mid", kFluidR3);
    ASSERT_FALSE(pair.empty() || gm.empty());
    // Over the song, which both play; either may ring on after it.
    const std::size_t n = std::min(pair.size(), gm.size());
    const double below = rms_db(gm, n) - rms_db(pair, n);
    const float peak = *std::max_element(
        pair.begin(), pair.end(), [](float a, float b) { return std::fabs(a) < std::fabs(b); });
    std::cout << "  " << song << ": the pair " << below << " dB below FluidR3_GM, its peak "
              << 20 * std::log10(std::fabs(peak) / 32768) << " dB of full scale\n";
    EXPECT_LT(std::fabs(below), 6);
    EXPECT_LT(std::fabs(peak), 32767);
  }
}

// Seconds from the loudest 10 ms of audio until it first falls db below
// that, or -1 if it never does.
double seconds_to_fall(const std::vector<float>& audio, double db) {
  constexpr std::size_t kWindow = testing::kAudioRate / 100;
  std::vector<double> level;
  for (std::size_t at = 0; at + kWindow <= audio.size(); at += kWindow) {
    double sum = 0;
    for (std::size_t i = at; i < at + kWindow; ++i) sum += double{audio[i]} * audio[i];
    level.push_back(10 * std::log10(sum / kWindow + 1e-20));
  }
  if (level.empty()) return -1;
  const auto peak = std::max_element(level.begin(), level.end());
  for (auto it = peak; it != level.end(); ++it) {
    if (*it < *peak - db) return static_cast<double>(it - peak) / 100;
  }
  return -1;
}

TEST(Fidelity, AHeldDecayReachesItsLevelWhenTheChipsDoesOnBothSynthesizers) {
  // A sine whose carrier decays at rate 4 (about 3.3 s per 96 dB at this
  // key) to sustain level 8, 24 dB down, and holds there: on the chip it
  // passes 12 dB at about 0.4 s and 21 dB at 0.7 s. Read as the time to
  // reach the sustain level, the same decay would pass them 4 times
  // later; read as a 96 dB fall, a decay written for that reading 4
  // times sooner.
  Instrument sine = testing::fm_voice(63, 1, 5);
  sine.car(Instrument::kDecay, 4).car(Instrument::kSustain, 8);
  RixSong s(1);
  s.define(0, sine).instrument(0, 0).on(0, 60).wait(280).off(0);
  testing::TempDir dir;
  ASSERT_TRUE(s.wait(20).end().save(dir / "x.RIX"));
  const auto r = testing::run_fmquill({"--sf2", dir / "x.RIX", dir / "x.mid"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<float> chip = testing::chip_audio(dir / "x.RIX");
  const struct {
    const char* synth;
    std::vector<float> audio;
  } synths[] = {{"FluidSynth", testing::fluidsynth_audio(dir / "x.mid", dir / "x.sf2")},
                {"TiMidity++", testing::timidity_audio(dir / "x.mid", dir / "x.sf2")}};
  for (const double db : {12.0, 21.0}) {
    const double want = seconds_to_fall(chip, db);
    ASSERT_GT(want, 0.3) << db << " dB";
    for (const auto& [synth, audio] : synths) {
      SCOPED_TRACE(synth);
      EXPECT_NEAR(seconds_to_fall(audio, db), want, want * 0.15) << db << " dB down";
    }
  }
}

// Where a note struck at second at sounds first: the first sample from
// 10 ms before it whose level reaches a tenth of the loudest within the
// next 30 ms; -1 if none.
double onset_near(const std::vector<float>& audio, double at) {
  const auto first = static_cast<std::size_t>(std::max(0.0, at - 0.010) * testing::kAudioRate);
  const std::size_t end =
      std::min(audio.size(), static_cast<std::size_t>((at + 0.020) * testing::kAudioRate));
  float peak = 0;
  for (std::size_t i = first; i < end; ++i) peak = std::max(peak, std::fabs(audio[i]));
  for (std::size_t i = first; i < end; ++i) {
    if (peak > 0 && std::fabs(audio[i]) >= peak / 10) {
      return static_cast<double>(i) / testing::kAudioRate;
    }
  }
  return -1;
}

// Short notes every 14 ticks (0.2 s), each died away before the next,
// on a melodic channel or the bass drum; sixteen of them keep a beat,
// four too few to tell one.
RixSong struck_every_fifth_of_a_second(bool drum, int notes) {
  RixSong s(1);
  s.define(0, drum ? testing::struck_voice(20, 15, 8, 8, 15) : testing::fm_voice(20, 1, 15));
  if (drum) {
    s.rhythm_mode();
    for (int c = 6; c <= 10; ++c) s.instrument(c, 0);
  } else {
    s.instrument(0, 0);
  }
  for (int i = 0; i < notes; ++i) {
    if (drum) {
      s.drum(kBassDrum, 36).wait(1).drum(kBassDrum, 0).wait(13);
    } else {
      s.on(0, 60 + i % 5).wait(1).off(0).wait(13);
    }
  }
  return s.wait(14).end();
}

// The pair sounds each note when the chip does: the bank's samples start
// with the chip's own attack and no lead-in, and the file has each note
// at the chip's tick, on the song's beat or not. TiMidity++ plays events
// at their exact times; FluidSynth's are printed beside, for it starts
// them at its own 64-sample blocks and whole milliseconds, and on a
// coarse division (the plain clock's 96 a quarter of 1/70 s ticks) half
// a MIDI tick early.
TEST(Fidelity, ThePairSoundsEachNoteWhenTheChipDoes) {
  for (const bool drum : {false, true}) {
    for (const int notes : {16, 4}) {
      SCOPED_TRACE(::testing::Message()
                   << (drum ? "the bass drum, " : "a melodic note, ") << notes << " notes");
      testing::TempDir dir;
      ASSERT_TRUE(struck_every_fifth_of_a_second(drum, notes).save(dir / "x.RIX"));
      const auto r =
          testing::run_fmquill({"-v", "--sf2", dir / "x.RIX", dir / "x.mid"}, dir.path());
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err.find("beat: quarter") != std::string::npos, notes == 16) << r.err;
      const std::vector<float> chip = testing::chip_audio(dir / "x.RIX");
      const std::vector<float> timidity = testing::timidity_audio(dir / "x.mid", dir / "x.sf2");
      const std::vector<float> fluidsynth = testing::fluidsynth_audio(dir / "x.mid", dir / "x.sf2");
      double fluidsynth_early = 1, fluidsynth_late = -1;
      for (int i = 0; i < notes; ++i) {
        SCOPED_TRACE(i);
        const double at = 14.0 * i / kTicksPerSecond;
        EXPECT_NEAR(onset_near(chip, at), at, 0.0002);
        EXPECT_NEAR(onset_near(timidity, at), at, 0.0005);
        const double late = onset_near(fluidsynth, at) - at;
        fluidsynth_early = std::min(fluidsynth_early, late);
        fluidsynth_late = std::max(fluidsynth_late, late);
      }
      std::cout << "  " << (drum ? "the bass drum" : "a melodic note") << ", " << notes
                << " notes: FluidSynth from " << fluidsynth_early * 1000 << " to "
                << fluidsynth_late * 1000 << " ms after the chip\n";
    }
  }
}

// Sixteen short notes on a grid of 150 units (10.7 ticks), which the
// files find as the song's beat (a quarter of two steps): the chip plays
// each in the tick its grid point falls in, up to 13 ms after the point.
// The --full file writes each note at its grid point; the pair's file at
// the chip's tick (the MIDI tick at or before it), so that its voices
// start where the chip's do: a part doubled across channels, or a tune
// over a held tone, then sounds in the chip's phase on a synthesizer that
// keeps time exactly (TiMidity++), not in one the grid makes.
TEST(Fidelity, ThePairSoundsEachNoteOfAGridBetweenTicksWhenTheChipDoes) {
  testing::Timeline notes(1);
  for (int i = 0; i < 16; ++i) notes.note(0, 60 + i % 5, 150 * i, 20);
  RixSong s(1);
  s.define(0, testing::fm_voice(20, 1, 15)).instrument(0, 0);
  testing::TempDir dir;
  ASSERT_TRUE(notes.song_after(s, 14 * 14).save(dir / "x.RIX"));
  for (const char* mode : {"--full", "--sf2"}) {
    const auto r = testing::run_fmquill({"-v", mode, dir / "x.RIX", dir / "x.mid"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_NE(r.err.find("beat: quarter"), std::string::npos) << r.err;
    // Each note-on's MIDI tick, as midicsv reads the file: 480 a quarter
    // of 300 units.
    std::vector<long> ons;
    for (const testing::MidiRecord& m : testing::midi_records(testing::midicsv(dir / "x.mid"))) {
      if (m.type == "Note_on_c" && m.number(2) > 0) ons.push_back(m.tick);
    }
    ASSERT_EQ(ons.size(), 16u) << mode;
    for (int i = 0; i < 16; ++i) {
      const long chip_units = 14 * ((150 * i + 13) / 14);
      EXPECT_EQ(ons[static_cast<std::size_t>(i)],
                std::string(mode) == "--full" ? 240 * i : chip_units * 480 / 300)
          << mode << ", note " << i;
    }
  }
  const std::vector<float> chip = testing::chip_audio(dir / "x.RIX");
  const std::vector<float> timidity = testing::timidity_audio(dir / "x.mid", dir / "x.sf2");
  for (int i = 0; i < 16; ++i) {
    SCOPED_TRACE(i);
    const double at = ((150 * i + 13) / 14) / double{kTicksPerSecond};
    EXPECT_NEAR(onset_near(chip, at), at, 0.0002);
    EXPECT_NEAR(onset_near(timidity, at), at, 0.0005);
  }
}

// A sine's notes, a second each, at several semitones of the player's
// table and with bends left set across them, as a doubled part's
// detuned channel has: the file's tuning and the bank's samples must
// agree for a note to sound at the chip's pitch (before the file said
// the tuning and the samples their true pitch, the bent notes sounded 5
// to 11 cents off on both synthesizers).
RixSong tuned_sines() {
  RixSong s(1);
  s.define(0, testing::sine_voice()).instrument(0, 0);
  const struct {
    int bend, note;
  } notes[] = {{0x80, 60}, {0x80, 69}, {0x8B, 64}, {0x8B, 67}, {0x75, 62}, {0x75, 71}};
  for (const auto& n : notes) s.bend(0, n.bend).on(0, n.note).wait(70).off(0).wait(10);
  return s.wait(20).end();
}

// The frequency of audio's plain tone from second from to second to.
double tone_hz_between(const std::vector<float>& audio, double from, double to) {
  const auto first = static_cast<std::size_t>(from * testing::kAudioRate);
  const std::size_t end =
      std::min(audio.size(), static_cast<std::size_t>(to * testing::kAudioRate));
  std::vector<std::int16_t> pcm;
  for (std::size_t i = first; i < end; ++i) {
    pcm.push_back(static_cast<std::int16_t>(std::clamp(audio[i], -1.0f, 1.0f) * 32767));
  }
  return testing::tone_hz(pcm, 0, testing::kAudioRate);
}

TEST(Fidelity, ThePairSoundsTheChipsPitchOnBothSynthesizers) {
  testing::TempDir dir;
  const std::vector<float> chip = converted_pair(tuned_sines(), dir);
  ASSERT_FALSE(chip.empty());
  const std::pair<const char*, std::vector<float>> synths[] = {
      {"FluidSynth", testing::fluidsynth_audio(dir / "x.mid", dir / "x.sf2")},
      {"TiMidity++", testing::timidity_audio(dir / "x.mid", dir / "x.sf2")}};
  for (int i = 0; i < 6; ++i) {
    // The middle half of each note, its attack and release left out.
    const double from = (80.0 * i + 18) / kTicksPerSecond, to = (80.0 * i + 52) / kTicksPerSecond;
    const double hz = tone_hz_between(chip, from, to);
    ASSERT_GT(hz, 0) << "note " << i;
    for (const auto& [synth, audio] : synths) {
      const double cents = 1200 * std::log2(tone_hz_between(audio, from, to) / hz);
      std::cout << "  note " << i << " (" << hz << " Hz on the chip), " << synth << ": " << cents
                << " cents\n";
      // Within the synthesizers' own steps: FluidSynth takes a voice's
      // pitch to the whole cent below it, TiMidity++ a bend and a
      // sample's tuning to 1/256 of a semitone each.
      EXPECT_NEAR(cents, 0.0, 1.5) << synth << ", note " << i;
    }
  }
}

// The level in dB of audio from second from to second to.
double level_db(const std::vector<float>& audio, double from, double to) {
  const auto first = static_cast<std::size_t>(std::max(0.0, from) * testing::kAudioRate);
  const std::size_t end =
      std::min(audio.size(), static_cast<std::size_t>(to * testing::kAudioRate));
  double sum = 0;
  for (std::size_t i = first; i < end; ++i) sum += double{audio[i]} * audio[i];
  return 10 * std::log10(sum / static_cast<double>(std::max<std::size_t>(end - first, 1)) + 1e-3);
}

// A sound struck, struck again while it still rings, then left to fall
// after its key goes up: on a melodic channel, and on the bass drum held
// and percussive. Each attack is slow, so that the chip, which starts an
// operator keyed again from silence, is silent for some milliseconds
// after the second strike. FluidSynth's cut of a looped sample closes its
// filter, which leaves what the sample holds below 20 Hz (its DC, some
// 5 dB below the whole here); an unlooped one's falls silent.
struct StruckAgain {
  const char* name;
  RixSong song;
  int again, up;   // the ticks of the second strike and of the key-up
  double min_cut;  // dB that FluidSynth falls by at least
};
std::vector<StruckAgain> struck_again() {
  const auto slow = [](Instrument i) {
    i.mod(Instrument::kAttack, 5).car(Instrument::kAttack, 5);
    return i;
  };
  std::vector<StruckAgain> cases;
  {
    RixSong s(1);
    s.define(0, slow(testing::fm_voice(30, 1, 4))).instrument(0, 0);
    s.on(0, 60).wait(35).off(0).on(0, 60).wait(35).off(0).wait(70);
    cases.push_back({"a melodic note keyed again", s.end(), 35, 70, 8});
  }
  {
    RixSong s(1);
    s.rhythm_mode().define(0, slow(testing::fm_voice(30, 1, 4)));
    for (int c = 6; c <= 10; ++c) s.instrument(c, 0);
    s.drum(kBassDrum, 36).wait(35).drum(kBassDrum, 36).wait(35).drum(kBassDrum, 0).wait(70);
    cases.push_back({"a held bass drum struck again", s.end(), 35, 70, 8});
  }
  {
    RixSong s(1);
    s.rhythm_mode().define(0, slow(testing::struck_voice(30, 3, 6, 6, 4)));
    for (int c = 6; c <= 10; ++c) s.instrument(c, 0);
    s.drum(kBassDrum, 36).wait(35).drum(kBassDrum, 36).wait(35).drum(kBassDrum, 0).wait(70);
    cases.push_back({"a ringing percussive bass drum struck again", s.end(), 35, 70, 24});
  }
  return cases;
}

// FluidSynth cuts a sound struck again as the chip does, at once, where
// it used to let it ring on over 0.89 s per 96 dB (its cut of an
// exclusive class); and what makes its cut fast changes no other release,
// on FluidSynth or on TiMidity++, which plays none of the modulators that
// make it fast.
TEST(Fidelity, ASoundStruckAgainIsCutAsTheChipCutsIt) {
  for (const StruckAgain& c : struck_again()) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    ASSERT_TRUE(c.song.save(dir / "x.RIX"));
    const auto r = testing::run_fmquill({"--sf2", dir / "x.RIX", dir / "x.mid"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<float> chip = testing::chip_audio(dir / "x.RIX");
    const std::vector<float> fluidsynth = testing::fluidsynth_audio(dir / "x.mid", dir / "x.sf2");
    const std::vector<float> timidity = testing::timidity_audio(dir / "x.mid", dir / "x.sf2");
    ASSERT_FALSE(chip.empty() || fluidsynth.empty() || timidity.empty());
    const double again = c.again / double{kTicksPerSecond};
    const double up = c.up / double{kTicksPerSecond};
    // The fall from the 10 ms before the second strike to 5-12 ms after
    // it (FluidSynth starts an event up to 3 ms late).
    const auto cut = [&](const std::vector<float>& a) {
      return level_db(a, again - 0.015, again - 0.005) - level_db(a, again + 0.005, again + 0.012);
    };
    const double chip_cut = cut(chip);
    std::cout << "  " << c.name << ": the chip falls " << chip_cut << " dB, FluidSynth "
              << cut(fluidsynth) << " dB\n";
    ASSERT_GT(chip_cut, 30);
    EXPECT_GT(cut(fluidsynth), c.min_cut);
    // After the key-up: how far each has fallen 0.1 s and 0.3 s on.
    for (const double later : {0.1, 0.3}) {
      SCOPED_TRACE(later);
      const auto fall = [&](const std::vector<float>& a) {
        return level_db(a, up - 0.02, up) - level_db(a, up + later, up + later + 0.02);
      };
      EXPECT_NEAR(fall(fluidsynth), fall(chip), 3) << "FluidSynth";
      EXPECT_NEAR(fall(timidity), fall(chip), 3) << "TiMidity++";
    }
  }
}

TEST(Fidelity, RhythmModeDrumsPlayLikeTheChip) {
  const std::string data = testing::testdata_dir();
  if (data.empty()) GTEST_SKIP() << "no ../shared/testdata beside the project";
  const std::vector<Instrument> records = records_of(data + "/RI051.RIX");
  ASSERT_EQ(records.size(), 10u);
  const struct {
    const char* name;
    RixSong (*song)(const std::vector<Instrument>&, Part);
  } cases[] = {{"drums as usually written", usual_drums},
               {"held snare and tom", held_drums},
               {"hits inside a tick, a snare retuned", short_and_retuned},
               {"an FM bass drum on beats 1 and 3", fm_bass_drum},
               {"a held tom at four pitches, left ringing", ringing_toms}};
  for (const auto& c : cases) {
    for (const Part part : {Part::kWhole, Part::kDrums}) {
      testing::TempDir dir;
      ASSERT_TRUE(c.song(records, part).save(dir / "x.RIX"));
      expect_like_the_chip(std::string(c.name) + (part == Part::kWhole ? "" : ", drums alone"),
                           dir / "x.RIX");
    }
  }
}

TEST(Fidelity, TheRealSongsAndTheirInstrumentsPlayLikeTheChip) {
  const std::string data = testing::testdata_dir();
  if (data.empty()) GTEST_SKIP() << "no ../shared/testdata beside the project";
  testing::TempDir dir;
  ASSERT_TRUE(with_instruments_of(data + "/RI051.RIX", 10).save(dir / "ri051-instruments.RIX"));
  ASSERT_TRUE(with_instruments_of(data + "/03B.RIX", 3).save(dir / "03b-instruments.RIX"));
  expect_like_the_chip("RI051's instruments", dir / "ri051-instruments.RIX");
  expect_like_the_chip("03B's instruments", dir / "03b-instruments.RIX");
  expect_like_the_chip("RI051", data + "/RI051.RIX");
  expect_like_the_chip("03B", data + "/03B.RIX");
}

// Every instrument record of the two real songs as the patch of each
// drum it can sound, whole and with the drums alone.
struct DrumRecord {
  const char* song;
  int record;
};
void PrintTo(const DrumRecord& r, std::ostream* os) { *os << r.song << "'s record " << r.record; }

class DrumPatches : public ::testing::TestWithParam<DrumRecord> {};

TEST_P(DrumPatches, PlayLikeTheChipOnEveryDrum) {
  const std::string data = testing::testdata_dir();
  if (data.empty()) GTEST_SKIP() << "no ../shared/testdata beside the project";
  const DrumRecord c = GetParam();
  const std::vector<Instrument> theirs = records_of(data + "/" + c.song + ".RIX");
  ASSERT_LT(c.record, static_cast<int>(theirs.size()));
  // RI051's records for the melody, and the drums' after them.
  std::vector<Instrument> records = records_of(data + "/RI051.RIX");
  ASSERT_EQ(records.size(), 10u);
  records.push_back(theirs[static_cast<std::size_t>(c.record)]);
  for (const Part part : {Part::kWhole, Part::kDrums}) {
    if (part == Part::kDrums && !sounds_on(records.back(), kSnare)) {
      // The bass drum alone, struck eight times: too little sound to
      // measure without the melody.
      std::cout << "  " << c.song << "'s record " << c.record << ": a bass drum only\n";
      continue;
    }
    testing::TempDir dir;
    ASSERT_TRUE(record_part(records, part).save(dir / "x.RIX"));
    expect_like_the_chip(std::string(c.song) + "'s record " + std::to_string(c.record) +
                             (part == Part::kWhole ? "" : ", drums alone"),
                         dir / "x.RIX");
  }
}

INSTANTIATE_TEST_SUITE_P(RealSongsRecords, DrumPatches,
                         ::testing::Values(DrumRecord{"RI051", 0}, DrumRecord{"RI051", 1},
                                           DrumRecord{"RI051", 2}, DrumRecord{"RI051", 3},
                                           DrumRecord{"RI051", 4}, DrumRecord{"RI051", 5},
                                           DrumRecord{"RI051", 6}, DrumRecord{"RI051", 7},
                                           DrumRecord{"RI051", 8}, DrumRecord{"RI051", 9},
                                           DrumRecord{"03B", 0}, DrumRecord{"03B", 1},
                                           DrumRecord{"03B", 2}),
                         [](const ::testing::TestParamInfo<DrumRecord>& p) {
                           return std::string(p.param.song) + "_" + std::to_string(p.param.record);
                         });

}  // namespace
}  // namespace fmquill
