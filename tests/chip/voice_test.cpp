// The bank's chip against AdPlug's own emulated chip: the same register
// writes, the same samples.
#include "chip/voice.h"

#include <adplug/emuopl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "chip/pitch.h"
#include "chip/registers.h"

namespace fmquill {
namespace {

// Register writes, then samples rendered.
struct Step {
  std::vector<std::pair<int, int>> writes;
  int samples;
};
using Script = std::vector<Step>;

// The script on chip (VoiceChip or CEmuopl), the noise drawn from seed.
template <typename Chip, typename Render>
std::vector<std::int16_t> play(Chip& chip, const Script& script, Render render) {
  std::srand(7);
  std::vector<std::int16_t> out;
  for (const Step& step : script) {
    for (const auto& [reg, val] : step.writes) chip.write(reg, val);
    render(chip, out, step.samples);
  }
  return out;
}

// The script on a VoiceChip and on AdPlug's CEmuopl as the player builds
// it, both alive throughout; the first sample where they differ, or -1.
long first_difference(const Script& script) {
  VoiceChip voice;
  CEmuopl emuopl(kSampleRate, true, false);
  emuopl.init();
  emuopl.write(kRegWaveEnable, kWavesEnabled);
  // AdPlug's emulator keeps the chip it rendered last in globals (its
  // LFOs' depth among them), read afresh only when another chip renders.
  // A chip kept for the tests renders nothing first, so that the
  // reference reads its own even where the heap gives it the address of
  // the last case's, freed.
  static const std::unique_ptr<FM_OPL, decltype(&OPLDestroy)> parked(
      OPLCreate(OPL_TYPE_YM3812, static_cast<int>(kChipClock), kSampleRate), &OPLDestroy);
  YM3812UpdateOne(parked.get(), nullptr, 0);
  const std::vector<std::int16_t> ours = play(
      voice, script, [](VoiceChip& c, std::vector<std::int16_t>& out, int n) { c.render(out, n); });
  const std::vector<std::int16_t> adplug =
      play(emuopl, script, [](CEmuopl& c, std::vector<std::int16_t>& out, int n) {
        const std::size_t at = out.size();
        out.resize(at + static_cast<std::size_t>(n));
        c.update(out.data() + at, n);
      });
  if (ours.size() != adplug.size()) return 0;
  for (std::size_t i = 0; i < ours.size(); ++i) {
    if (ours[i] != adplug[i]) return static_cast<long>(i);
  }
  return -1;
}

// Channel 0's two operators: character, level, attack/decay,
// sustain/release, wave; then feedback/connection and BD.
struct Voice {
  int mod[5], car[5], c0, bd;
};

std::vector<std::pair<int, int>> voice_writes(const Voice& v, int channel = 0) {
  std::vector<std::pair<int, int>> w;
  const int slots[2] = {modulator_slot(channel), carrier_slot(channel)};
  const int bases[5] = {kRegCharacter, kRegLevel, kRegAttackDecay, kRegSustainRelease, kRegWave};
  for (int b = 0; b < 5; ++b) {
    w.emplace_back(bases[b] + slots[0], v.mod[b]);
    w.emplace_back(bases[b] + slots[1], v.car[b]);
  }
  w.emplace_back(kRegC0 + channel, v.c0);
  w.emplace_back(kRegBD, v.bd);
  return w;
}

std::vector<std::pair<int, int>> key(int note, bool down, int channel = 0) {
  const PitchRegs p = player_pitch(note);
  const int b0 = down ? p.b0 : without_key(p.b0);
  if (down)
    return {
        {kRegA0 + channel, p.a0}, {kRegB0 + channel, without_key(p.b0)}, {kRegB0 + channel, b0}};
  return {{kRegA0 + channel, p.a0}, {kRegB0 + channel, b0}};
}

// A note held for held samples in windows of 441, then let go for as
// many again.
Script note_script(const Voice& v, int note, int held) {
  Script s{{voice_writes(v), 0}, {key(note, true), 0}};
  for (int n = 0; n < held; n += 441) s.push_back({{}, 441});
  s.push_back({key(note, false), held});
  return s;
}

TEST(VoiceChip, EveryVoiceSoundsAsOnAdPlugsOwnChip) {
  // Named voices: every phase of the envelopes (an attack that never
  // ends too), the LFOs at both depths, feedback, both connections, the
  // waves, the key scale.
  const struct {
    const char* name;
    Voice v;
    int note;
  } kCases[] = {
      {"a sustained sine, at once",
       {{0x21, 0x10, 0xF0, 0x0F, 0}, {0x21, 0, 0xF0, 0x0F, 0}, 0x00, 0},
       60},
      {"feedback 7, both operators sounding",
       {{0x01, 0x00, 0xF4, 0x44, 0}, {0x01, 0, 0xF4, 0x44, 0}, 0x0F, 0},
       48},
      {"vibrato and tremolo at full depth",
       {{0xE1, 0x18, 0xF2, 0x53, 1}, {0xE2, 0, 0xF2, 0x53, 2}, 0x06, 0xC0},
       67},
      {"vibrato and tremolo shallow",
       {{0xC4, 0x18, 0xF2, 0x53, 3}, {0xC1, 0, 0xF2, 0x53, 0}, 0x0A, 0x00},
       40},
      {"a modulator falling at release rate 3 under vibrato",
       {{0x41, 0x0C, 0xF1, 0x13, 0}, {0x21, 0, 0xF4, 0x46, 0}, 0x0E, 0x40},
       55},
      {"slow attacks", {{0x21, 0x14, 0x32, 0x24, 0}, {0x21, 0, 0x41, 0x25, 0}, 0x02, 0}, 72},
      {"an attack at rate 0, which never ends",
       {{0x21, 0x14, 0x02, 0x24, 0}, {0x21, 0, 0x01, 0x25, 0}, 0x02, 0},
       72},
      {"percussive, falling silent",
       {{0x01, 0x20, 0xF8, 0x2A, 2}, {0x01, 0, 0xF9, 0x2B, 1}, 0x04, 0},
       84},
      {"key scaling at the lowest note",
       {{0x31, 0x90, 0xF5, 0x35, 0}, {0x31, 0x80, 0xF5, 0x35, 0}, 0x08, 0},
       12},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(first_difference(note_script(c.v, c.note, 30000)), -1) << c.name;
  }
}

TEST(VoiceChip, OtherChannelsAndTheDrumsSoundAsOnAdPlugsOwnChip) {
  const Voice v{{0x21, 0x10, 0xF2, 0x34, 0}, {0x21, 0, 0xF2, 0x34, 0}, 0x06, 0};
  Script second = note_script(v, 60, 8000);
  second.push_back({voice_writes(v, 3), 0});
  second.push_back({key(64, true, 3), 5000});
  second.push_back({key(64, false, 3), 20000});
  EXPECT_EQ(first_difference(second), -1) << "channel 3 keyed and let go";
  Script drums = note_script(v, 60, 4000);
  drums.push_back({{{kRegBD, kRhythmMode | 0x1F}}, 6000});
  drums.push_back({{{kRegBD, 0}}, 6000});
  EXPECT_EQ(first_difference(drums), -1) << "rhythm mode on and off";
}

// Whole register files at random, as a drum's sound is rendered from the
// song's: every channel's registers, rhythm mode on with any of the five
// keys, melodic keys too, and the keys and levels changing between
// renders.
TEST(VoiceChip, RandomRegisterFilesWithTheDrumsSoundAsOnAdPlugsOwnChip) {
  std::mt19937 rng(5);
  const auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  for (int n = 0; n < 120; ++n) {
    std::vector<std::pair<int, int>> file;
    for (int r = kRegCharacter; r <= kRegWave + kLastSlot; ++r) {
      if (r >= kRegC0 + kChannels && r < kRegWave) continue;
      int val = pick(256);
      if (r >= kRegB0 && r < kRegB0 + kChannels) val &= pick(4) == 0 ? 0xFF : ~kKeyOn;
      if (r == kRegBD) val = (val & kDepthBits) | kRhythmMode;
      file.emplace_back(r, val);
    }
    Script s{{file, 0}};
    for (int step = 0; step < 10; ++step) {
      std::vector<std::pair<int, int>> w;
      switch (pick(4)) {
        case 0:  // drums struck or let go
          w = {{kRegBD, (pick(4) << 6) | kRhythmMode | pick(32)}};
          break;
        case 1:  // a melodic key
          w = {{kRegB0 + pick(kChannels), pick(64)}};
          break;
        case 2:
          w = {{kRegLevel + kModulatorSlots[pick(kChannels)] + 3 * pick(2), pick(64)}};
          break;
        default:
          break;
      }
      s.push_back({w, 1 + pick(pick(2) == 0 ? 16 : 4000)});
    }
    EXPECT_EQ(first_difference(s), -1) << "register file " << n;
  }
}

TEST(VoiceChip, RandomVoicesAndWritesBetweenRendersSoundAsOnAdPlugsOwnChip) {
  std::mt19937 rng(11);
  const auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  for (int n = 0; n < 200; ++n) {
    Voice v{};
    for (int b = 0; b < 5; ++b) {
      v.mod[b] = pick(256);
      v.car[b] = pick(256);
    }
    v.mod[4] &= 3;
    v.car[4] &= 3;
    v.car[1] &= 0xC0 | pick(16);
    v.c0 = pick(16);
    v.bd = pick(4) << 6;
    int note = 12 + pick(84);
    Script s{{voice_writes(v), 0}, {key(note, true), pick(3000)}};
    for (int step = 0; step < 12; ++step) {
      std::vector<std::pair<int, int>> w;
      switch (pick(7)) {
        case 0:  // the key up, or down again at another note
          w = key(note, pick(2) == 0);
          break;
        case 1:
          note = 12 + pick(84);
          w = key(note, true);
          break;
        case 2:  // a level, as the analysis writes them
          w = {{kRegLevel + carrier_slot(0), pick(64)}};
          break;
        case 3:
          w = {{kRegBD, pick(4) << 6}};
          break;
        case 4:  // rates rewritten mid-note, in whatever phase
          w = {{kRegAttackDecay + (pick(2) == 0 ? modulator_slot(0) : carrier_slot(0)), pick(256)},
               {kRegSustainRelease + (pick(2) == 0 ? modulator_slot(0) : carrier_slot(0)),
                pick(256)}};
          break;
        default:
          break;
      }
      s.push_back({w, 1 + pick(pick(2) == 0 ? 16 : 4000)});
    }
    EXPECT_EQ(first_difference(s), -1) << "voice " << n;
  }
}

}  // namespace
}  // namespace fmquill
