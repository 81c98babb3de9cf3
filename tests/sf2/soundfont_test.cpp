// The SoundFont 2 file's layout, read back by the tests' own reader and
// held to rules of the format that players forgive: the zero points
// after every sample, and every list of the hydra closed by its terminal
// record, each zone's generators ending with the one the format puts
// last. FluidSynth and TiMidity++ load a file that breaks them without a
// word, so the golden banks' bytes alone would show such a fault, and a
// golden file made again from a faulty writer would take it in: these
// tests hold the golden files as well as the banks made now.
#include "sf2/soundfont.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "convert/convert.h"
#include "rix_song.h"
#include "sf2_reading.h"
#include "support.h"

namespace fmquill {
namespace {

// The format's numbers: the zero points after each sample, and the
// generators that open and close a zone's list.
constexpr std::size_t kGapPoints = 46;
constexpr std::uint32_t kGenInstrument = 41;
constexpr std::uint32_t kGenKeyRange = 43;
constexpr std::uint32_t kGenVelRange = 44;
constexpr std::uint32_t kGenSampleId = 53;

struct Bank {
  std::string name;
  std::string bytes;
};

// A small file made here, straight from its parts: samples of one, three
// and a hundred points (one looped), zones with one modulator and with
// two, presets of one zone; the banks of two composed songs, one with
// the five drums; and the golden banks.
std::vector<Bank> banks() {
  std::vector<Bank> out;
  std::vector<Sample> samples(3);
  samples[0].pcm = {1000, -1000, 500};
  samples[1].pcm.assign(100, 7);
  samples[1].looped = true;
  samples[1].loop_start = 10;
  samples[1].loop_end = 90;
  samples[1].decay_correction = 300;
  samples[2].pcm = {-3};
  const std::vector<Instrument> instruments = {{"two zones", {{0, 59, 0, 1}, {60, 127, 1, 1}}},
                                               {"one zone", {{36, 36, 2, 2}}}};
  const std::vector<Preset> presets = {{"melodic", 5, 1, 0}, {"drums", 0, 128, 1}};
  const std::vector<std::uint8_t> made = soundfont_file(samples, instruments, presets);
  out.push_back({"made from its parts", std::string(made.begin(), made.end())});

  const struct {
    const char* name;
    testing::RixSong song;
  } songs[] = {{"two patches' bank", testing::two_patches_song()},
               {"the bank of the drums and a bend", testing::drums_and_a_bend_song()}};
  for (const auto& s : songs) {
    const std::vector<std::uint8_t> bytes = s.song.bytes();
    const Converted c = convert_song(song_bytes(bytes), Mode::kBank);
    EXPECT_EQ(c.result.rc, kConverted) << s.name;
    out.push_back({s.name, std::string(c.bank.begin(), c.bank.end())});
  }
  for (const char* golden : {"melodic.sf2", "rhythm.sf2"}) {
    out.push_back({std::string("golden ") + golden,
                   testing::read_file(FMQUILL_SOURCE_DIR "/tests/golden/" + std::string(golden))});
  }
  return out;
}

TEST(SoundFontFile, EverySampleIsFollowedByFortySixZeroPoints) {
  for (const Bank& bank : banks()) {
    SCOPED_TRACE(bank.name);
    const testing::Sf2Records f = testing::read_sf2_records(bank.bytes);
    ASSERT_TRUE(f.ok);
    ASSERT_GE(f.samples.size(), 2u) << "a sample and the terminal record";
    std::vector<testing::Sf2Records::Header> samples(f.samples.begin(), f.samples.end() - 1);
    std::sort(samples.begin(), samples.end(),
              [](const auto& a, const auto& b) { return a.start < b.start; });
    for (std::size_t i = 0; i < samples.size(); ++i) {
      const testing::Sf2Records::Header& s = samples[i];
      SCOPED_TRACE(::testing::Message() << "the sample of points " << s.start << "-" << s.end);
      ASSERT_LT(s.start, s.end);
      ASSERT_LE(s.end + kGapPoints, f.points.size()) << "room for its zero points";
      for (std::size_t k = s.end; k < s.end + kGapPoints; ++k) {
        EXPECT_EQ(f.points[k], 0) << "point " << k - s.end << " after its end";
      }
      if (i + 1 < samples.size()) {
        EXPECT_GE(samples[i + 1].start, s.end + kGapPoints) << "the next sample starts past them";
      }
    }
  }
}

TEST(SoundFontFile, EveryGeneratorAndModulatorListEndsWhereTheFormatSays) {
  // Presets' zones end with their instrument, instruments' with their
  // sample (a first, global zone with neither); a key range, where there
  // is one, comes first and a velocity range only after it. Each list of
  // zones, of generators and of modulators ends with its terminal record,
  // which the last header's and the last zone's indices point at.
  const std::string terminal_modulator(10, '\0');
  for (const Bank& bank : banks()) {
    SCOPED_TRACE(bank.name);
    const testing::Sf2Records f = testing::read_sf2_records(bank.bytes);
    ASSERT_TRUE(f.ok);
    const struct {
      const char* name;
      const char *header_chunk, *bag_chunk, *gen_chunk, *mod_chunk;
      std::size_t header_bytes;
      const std::vector<std::uint32_t>& headers;
      const std::vector<testing::Sf2Records::Bag>& bags;
      const std::vector<testing::Sf2Records::Gen>& gens;
      const std::vector<std::string>& mods;
      std::uint32_t last_gen;
    } lists[] = {
        {"presets", "phdr", "pbag", "pgen", "pmod", 38, f.preset_bags, f.pbag, f.pgen, f.pmod,
         kGenInstrument},
        {"instruments", "inst", "ibag", "igen", "imod", 22, f.instrument_bags, f.ibag, f.igen,
         f.imod, kGenSampleId},
    };
    for (const auto& l : lists) {
      SCOPED_TRACE(l.name);
      EXPECT_EQ(f.sizes.at(l.header_chunk) % l.header_bytes, 0u) << "whole records";
      EXPECT_EQ(f.sizes.at(l.bag_chunk) % 4, 0u);
      EXPECT_EQ(f.sizes.at(l.gen_chunk) % 4, 0u);
      EXPECT_EQ(f.sizes.at(l.mod_chunk) % 10, 0u);
      ASSERT_GE(l.headers.size(), 2u) << "one and the terminal record";
      ASSERT_FALSE(l.bags.empty());
      ASSERT_FALSE(l.gens.empty());
      ASSERT_FALSE(l.mods.empty());

      EXPECT_EQ(l.gens.back().op, 0u) << "the terminal generator";
      EXPECT_EQ(l.gens.back().amount, 0u) << "the terminal generator";
      EXPECT_EQ(l.mods.back(), terminal_modulator) << "the terminal modulator";
      EXPECT_EQ(l.bags.back().gen, l.gens.size() - 1) << "the last zone's list ends before it";
      EXPECT_EQ(l.bags.back().mod, l.mods.size() - 1);
      EXPECT_EQ(l.headers.back(), l.bags.size() - 1) << "the last header's zones end before it";

      for (std::size_t h = 0; h + 1 < l.headers.size(); ++h) {
        ASSERT_LE(l.headers[h], l.headers[h + 1]);
        for (std::uint32_t z = l.headers[h]; z < l.headers[h + 1]; ++z) {
          SCOPED_TRACE(::testing::Message() << "header " << h << ", zone " << z);
          ASSERT_LT(z + 1, l.bags.size());
          const std::uint32_t from = l.bags[z].gen, to = l.bags[z + 1].gen;
          ASSERT_LE(from, to);
          ASSERT_LE(l.bags[z].mod, l.bags[z + 1].mod);
          ASSERT_LT(to, l.gens.size());
          const bool global = z == l.headers[h] && (from == to || l.gens[to - 1].op != l.last_gen);
          for (std::uint32_t g = from; g < to; ++g) {
            const std::uint32_t op = l.gens[g].op;
            if (op == l.last_gen) {
              EXPECT_EQ(g, to - 1) << "its last generator, once";
            }
            if (op == kGenKeyRange) {
              EXPECT_EQ(g, from) << "a key range first";
            }
            if (op == kGenVelRange) {
              EXPECT_TRUE(g == from || (g == from + 1 && l.gens[from].op == kGenKeyRange))
                  << "a velocity range after the key range alone";
            }
          }
          if (!global) {
            ASSERT_LT(from, to) << "a zone without generators";
            EXPECT_EQ(l.gens[to - 1].op, l.last_gen) << "ends with its " << l.last_gen;
          }
        }
      }
    }
  }
}

TEST(SoundFontFile, SharedSamplesRaisedAsTheyAreWrittenGiveTheBytesOfRaisedCopies) {
  // Samples longer and shorter than the writer's blocks of values, every
  // value of a block different, at the roots the file sets apart from the
  // samples' own; each gain the bank gives: none, a whole one, one short of
  // five, where values round halves away from zero.
  std::vector<Sample> samples(4);
  for (int i = 0; i < 37; ++i) samples[0].pcm.push_back(static_cast<std::int16_t>(i * 211 - 4000));
  samples[1].pcm = {-3, 3, 1};
  samples[2].pcm.assign(100, -7);
  samples[2].looped = true;
  samples[2].loop_start = 10;
  samples[2].loop_end = 90;
  samples[3].pcm = {16384, -16384, 0, 5, -5};
  const std::vector<Instrument> instruments = {{"melodic", {{0, 127, 0, 1}}},
                                               {"kit", {{35, 35, 1, 2}, {36, 36, 2, 3}}},
                                               {"last", {{40, 40, 3, 0}}}};
  const std::vector<Preset> presets = {{"melodic", 0, 0, 0}, {"drums", 0, 128, 1}};
  const int roots[] = {60, 35, 36, 40};
  for (const double gain : {1.0, 5.0, 32767.0 / 16384, 4.5}) {
    SCOPED_TRACE(gain);
    std::vector<SharedSample> shared;
    std::vector<Sample> raised = samples;
    for (std::size_t i = 0; i < samples.size(); ++i) {
      shared.push_back(SharedSample{std::make_shared<const Sample>(samples[i]), roots[i]});
      raised[i].root = roots[i];
      for (std::int16_t& v : raised[i].pcm) {
        const double x = v * gain;
        v = static_cast<std::int16_t>(std::lround(x));  // halves away from zero
      }
    }
    EXPECT_TRUE(soundfont_file(shared, gain, instruments, presets, "a comment") ==
                soundfont_file(raised, instruments, presets, "a comment"));
    for (std::size_t i = 0; i < samples.size(); ++i) {
      EXPECT_EQ(shared[i].sample->pcm, samples[i].pcm) << "the shared sample as it was";
    }
  }
}

}  // namespace
}  // namespace fmquill
