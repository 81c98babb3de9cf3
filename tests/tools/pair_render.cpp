// The --sf2 pair on a reference player (support/pair_render.h) against
// the chip, beside FluidSynth and TiMidity++, to tell what their own steps
// of time and pitch cost:
//
//   pair_render [-j SAMPLES] SONG.RIX...
//   pair_render -p SONG.RIX FILE.mid BANK.sf2
//   pair_render -v SONG.RIX...
//   pair_render -l SONG.RIX
//   pair_render -c FOLDER
//
// One line per player: the fidelity measures of fidelity_report (the
// semitone, chroma and loudness similarity, the frames compared) for
// FluidSynth, TiMidity++ as configured, and the reference player exact,
// with FluidSynth's event times (whole milliseconds, 64-sample blocks),
// with its pitch to the whole cent below, with both, with TiMidity++'s
// 1/256-semitone steps of bend and tuning, with each looped sample at its
// loop's own pitch, and with every event at the player tick the chip
// played it in (exact, and with FluidSynth's steps). With -j, one more:
// each note moved later by a random 0 to SAMPLES - 1 samples. With -p,
// the same for a pair made otherwise (a file re-timed, say). With -v, the
// reference player with FluidSynth's steps against FluidSynth itself
// instead: the same measures with FluidSynth in the chip's place, and the
// frames' levels (every 2,205 samples, within 40 dB of FluidSynth's
// loudest), the mean of the reference's less FluidSynth's in dB, its mean
// size and the size 95 frames in 100 stay within; for songs where no two
// voices meet in one pitch, where phase cannot matter. With -l, each
// frame's level on the chip, FluidSynth, TiMidity++ and the reference
// player exact. With -c, writes the fidelity table's songs into FOLDER:
// the composed ones of tests/sf2/fidelity_test.cpp (four voices, volume
// changes, a bend, a doubled part, one-tick presses, rhythm mode, the
// held tom left ringing under RI051's instruments and RI051's record 9
// as the drums), RI051's and 03B's instruments in composed notes, and
// each of RI051's records alone, for -v.
#include "pair_render.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "fidelity.h"
#include "fidelity_songs.h"
#include "real_records.h"
#include "rix_song.h"
#include "support.h"

namespace {

using namespace fmquill::testing;

void print_line(const std::string& name, const char* what, const Fidelity& f) {
  std::printf("%-36s semitone %.3f  chroma %.3f  loudness %.3f  frames %d  %s\n", name.c_str(),
              f.semitone, f.chroma, f.loudness, f.frames, what);
}

bool write_songs(const std::string& folder) {
  const std::string data = testdata_dir();
  if (data.empty()) return false;
  const std::vector<Instrument> ri051 = records_of(data + "/RI051.RIX");
  std::vector<Instrument> with_nine = ri051;
  with_nine.push_back(ri051.at(9));
  std::vector<std::pair<std::string, RixSong>> songs = {
      {"four-voices", ensemble()},
      {"volume-changes", volumes()},
      {"a-bend", bend()},
      {"doubled-part", doubled_part()},
      {"one-tick-presses", one_tick_presses()},
      {"rhythm-mode", rhythm()},
      {"held-tom", ringing_toms(ri051, Part::kWhole)},
      {"ri051-record-09-drums", record_part(with_nine, Part::kWhole)},
      {"ri051-instruments", with_instruments_of(data + "/RI051.RIX", 10)},
      {"03b-instruments", with_instruments_of(data + "/03B.RIX", 3)}};
  for (std::size_t n = 0; n < ri051.size(); ++n) {
    char name[48];  // room for any size_t, as the compiler checks
    std::snprintf(name, sizeof name, "alone-ri051-%02zu", n);
    songs.emplace_back(name, playing({ri051[n]}));
  }
  for (const auto& [name, song] : songs) {
    if (!song.save(folder + "/" + name + ".RIX")) return false;
  }
  return true;
}

struct Levels {
  double mean = 0, mean_size = 0, p95 = 0;
};

// The frames' levels of b less a's, in dB, where a is within 40 dB of its
// loudest.
Levels level_difference(const std::vector<float>& a, const std::vector<float>& b) {
  constexpr std::size_t kHop = 2205;
  const std::size_t n = std::min(a.size(), b.size()) / kHop;
  const auto rms = [&](const std::vector<float>& x, std::size_t f) {
    double s = 0;
    for (std::size_t i = f * kHop; i < (f + 1) * kHop; ++i) s += double{x[i]} * x[i];
    return std::sqrt(s / kHop);
  };
  std::vector<double> la(n), lb(n);
  double loudest = 0;
  for (std::size_t f = 0; f < n; ++f) {
    la[f] = rms(a, f);
    lb[f] = rms(b, f);
    loudest = std::max(loudest, la[f]);
  }
  std::vector<double> d;
  for (std::size_t f = 0; f < n; ++f) {
    if (la[f] > 0 && la[f] >= loudest / 100) {
      d.push_back(20 * std::log10(std::max(lb[f], 1e-3) / la[f]));
    }
  }
  Levels l;
  if (d.empty()) return l;
  for (const double x : d) l.mean += x, l.mean_size += std::fabs(x);
  l.mean /= static_cast<double>(d.size());
  l.mean_size /= static_cast<double>(d.size());
  for (double& x : d) x = std::fabs(x);
  std::sort(d.begin(), d.end());
  l.p95 = d[std::min(d.size() - 1, d.size() * 95 / 100)];
  return l;
}

// -l: each frame's level (every 2,205 samples, over the hop) in dB on the
// chip, FluidSynth, TiMidity++ and the reference player exact.
void print_levels(const std::string& midi, const std::string& bank, const std::string& song) {
  constexpr std::size_t kHop = 2205;
  const std::vector<float> audio[] = {chip_audio(song), fluidsynth_audio(midi, bank),
                                      timidity_audio(midi, bank), reference_audio(midi, bank)};
  std::size_t n = audio[0].size();
  for (const auto& a : audio) n = std::min(n, a.size());
  std::printf("seconds  chip  FluidSynth  TiMidity++  reference (dB)\n");
  for (std::size_t f = 0; f + 1 < n / kHop; ++f) {
    std::printf("%7.2f", static_cast<double>(f * kHop) / kAudioRate);
    for (const auto& a : audio) {
      double s = 0;
      for (std::size_t i = f * kHop; i < (f + 1) * kHop; ++i) s += double{a[i]} * a[i];
      std::printf(" %6.1f", 10 * std::log10(s / kHop + 1e-6));
    }
    std::printf("\n");
  }
}

// The measures of each player against the chip, for song's pair.
void measure(const std::string& song, const std::string& midi, const std::string& bank,
             int jitter) {
  using Pitch = PairVariant::Pitch;
  const std::vector<float> chip = chip_audio(song);
  print_line(song, "FluidSynth", compare(chip, fluidsynth_audio(midi, bank)));
  print_line("", "TiMidity++", compare(chip, timidity_audio(midi, bank)));
  PairVariant looped, ticks, ticks_blocks;
  looped.loop_pitch = true;
  ticks.chip_ticks = true;
  ticks_blocks.chip_ticks = true;
  ticks_blocks.block_onsets = true;
  ticks_blocks.pitch = Pitch::kWholeCents;
  const struct {
    const char* name;
    PairVariant variant;
  } variants[] = {{"exact", {}},
                  {"FluidSynth's times", {true, Pitch::kExact}},
                  {"FluidSynth's cents", {false, Pitch::kWholeCents}},
                  {"FluidSynth's times and cents", {true, Pitch::kWholeCents}},
                  {"TiMidity++'s 1/256 semitones", {false, Pitch::kTimidity}},
                  {"exact, the loops' own pitch", looped},
                  {"exact, at the chip's ticks", ticks},
                  {"the chip's ticks, FluidSynth's steps", ticks_blocks}};
  for (const auto& v : variants) {
    print_line("", v.name, compare(chip, reference_audio(midi, bank, v.variant)));
  }
  if (jitter > 0) {
    PairVariant moved;
    moved.jitter = jitter;
    const std::string name = "exact, notes up to " + std::to_string(jitter - 1) + " samples late";
    print_line("", name.c_str(), compare(chip, reference_audio(midi, bank, moved)));
  }
}

enum class Mode { kMeasure, kValidate, kLevels };

bool report(const std::string& song, Mode mode, int jitter) {
  TempDir dir;
  const RunResult r = run_fmquill({"--sf2", song, dir / "x.mid"}, dir.path());
  if (r.status != 0) {
    std::fprintf(stderr, "%s: fmquill %d\n%s", song.c_str(), r.status, r.err.c_str());
    return false;
  }
  const std::string midi = dir / "x.mid", bank = dir / "x.sf2";
  if (mode == Mode::kLevels) {
    print_levels(midi, bank, song);
  } else if (mode == Mode::kValidate) {
    const std::vector<float> fluidsynth = fluidsynth_audio(midi, bank);
    const std::vector<float> like =
        reference_audio(midi, bank, {true, PairVariant::Pitch::kWholeCents});
    const Fidelity f = compare(fluidsynth, like);
    const Levels l = level_difference(fluidsynth, like);
    std::printf(
        "%-36s semitone %.3f  chroma %.3f  loudness %.3f  levels %+.2f dB, mean size %.2f dB, 95%% "
        "within %.2f dB\n",
        song.c_str(), f.semitone, f.chroma, f.loudness, l.mean, l.mean_size, l.p95);
  } else {
    measure(song, midi, bank, jitter);
  }
  return true;
}

std::string real_path(const char* path) {
  char* real = realpath(path, nullptr);
  const std::string out = real != nullptr ? real : path;
  std::free(real);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string first = argc > 1 ? argv[1] : "";
  if (argc == 3 && first == "-c") return write_songs(argv[2]) ? 0 : 1;
  if (argc == 5 && first == "-p") {
    measure(real_path(argv[2]), argv[3], argv[4], 0);
    return 0;
  }
  int i = 1, jitter = 0;
  Mode mode = Mode::kMeasure;
  if (first == "-v") mode = Mode::kValidate, ++i;
  if (first == "-l") mode = Mode::kLevels, ++i;
  if (first == "-j" && argc > 2) jitter = std::atoi(argv[2]), i += 2;
  if (i >= argc) {
    std::fprintf(stderr,
                 "usage: %s [-v | -l | -j SAMPLES] SONG.RIX... | -p SONG.RIX FILE.mid BANK.sf2 | "
                 "-c FOLDER\n",
                 argv[0]);
    return 2;
  }
  int rc = 0;
  for (; i < argc; ++i) {
    if (!report(real_path(argv[i]), mode, jitter)) rc = 1;
  }
  return rc;
}
