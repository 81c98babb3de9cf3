// The reference player of a pair (support/pair_render.h) against
// FluidSynth, with FluidSynth's own steps of time and pitch put back: on
// songs where no two voices sound one pitch or its harmonics together, so
// that no voices' relative phase can part them, its frames' spectra and
// levels are FluidSynth's.
#include "pair_render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

#include "fidelity.h"
#include "fidelity_songs.h"
#include "real_records.h"
#include "rix_song.h"
#include "support.h"

namespace fmquill {
namespace {

// The mean of b's frame levels less a's, in dB, every 2,205 samples, where
// a is within 40 dB of its loudest.
double mean_level_difference(const std::vector<float>& a, const std::vector<float>& b) {
  constexpr std::size_t kHop = 2205;
  const std::size_t n = std::min(a.size(), b.size()) / kHop;
  std::vector<double> la(n), lb(n);
  double loudest = 0;
  for (std::size_t f = 0; f < n; ++f) {
    for (std::size_t i = f * kHop; i < (f + 1) * kHop; ++i) {
      la[f] += double{a[i]} * a[i];
      lb[f] += double{b[i]} * b[i];
    }
    loudest = std::max(loudest, la[f]);
  }
  double sum = 0;
  int count = 0;
  for (std::size_t f = 0; f < n; ++f) {
    if (la[f] > 0 && lb[f] > 0 && la[f] >= loudest / 1e4) {
      sum += 10 * std::log10(lb[f] / la[f]);
      ++count;
    }
  }
  return count > 0 ? sum / count : 1e9;
}

TEST(PairRender, PlaysAsFluidSynthDoesWithItsStepsPutBack) {
  const std::string data = testing::testdata_dir();
  std::vector<std::pair<std::string, testing::RixSong>> cases = {
      {"one-tick presses", testing::one_tick_presses()}, {"a bend", testing::bend()}};
  if (!data.empty()) {
    const std::vector<testing::Instrument> records = testing::records_of(data + "/RI051.RIX");
    ASSERT_EQ(records.size(), 10u);
    for (const int r : {1, 3, 8}) {
      cases.emplace_back("RI051's record " + std::to_string(r), testing::playing({records[r]}));
    }
  }
  for (const auto& [name, song] : cases) {
    SCOPED_TRACE(name);
    testing::TempDir dir;
    ASSERT_TRUE(song.save(dir / "x.RIX"));
    const auto r = testing::run_fmquill({"--sf2", dir / "x.RIX", dir / "x.mid"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<float> fluidsynth = testing::fluidsynth_audio(dir / "x.mid", dir / "x.sf2");
    const std::vector<float> reference = testing::reference_audio(
        dir / "x.mid", dir / "x.sf2", {true, testing::PairVariant::Pitch::kWholeCents});
    ASSERT_FALSE(fluidsynth.empty() || reference.empty());
    const testing::Fidelity f = testing::compare(fluidsynth, reference);
    const double db = mean_level_difference(fluidsynth, reference);
    std::cout << "  " << name << ": semitone " << f.semitone << ", chroma " << f.chroma
              << ", loudness " << f.loudness << ", levels " << db << " dB\n";
    EXPECT_GT(f.frames, 10);
    EXPECT_GE(f.semitone, 0.99);
    EXPECT_GE(f.chroma, 0.99);
    EXPECT_GE(f.loudness, 0.98);
    EXPECT_NEAR(db, 0, 0.5);
  }
}

}  // namespace
}  // namespace fmquill
