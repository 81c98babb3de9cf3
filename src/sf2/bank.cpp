#include "sf2/bank.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <utility>

#include "capture/play.h"
#include "chip/pitch.h"
#include "midi/gm.h"
#include "midi/gm_names.h"
#include "sf2/bank_cache.h"
#include "sf2/budget.h"
#include "sf2/carried.h"
#include "sf2/render.h"
#include "sf2/soundfont.h"

namespace fmquill {

namespace {

constexpr int kPercussionBank = 128;

// The zones of one patch across lo-hi: a root every two half widths from
// lo + half_width, each zone the keys within half_width of it (the first
// from key 0, the last to key 127), each sample rendered at its root.
// A sample rendered without a cache, shared by the bank alone.
KeptSample rendered(Sample s) {
  const int peak = sample_peak(s);
  return KeptSample{std::make_shared<const Sample>(std::move(s)), peak};
}

// The samples of a bank, each at its zone's root, and the loudest value
// of them all.
struct BankSamples {
  std::vector<SharedSample> samples;
  int peak = 1;
  void add(const KeptSample& kept, int root) {
    samples.push_back(SharedSample{kept.sample, root});
    peak = std::max(peak, kept.peak);
  }
};

Instrument patch_instrument(const Patch& p, const PatchRange& range, const ZonePlan& zones,
                            double held, BankSamples& samples, BankCache* cache) {
  Instrument ins{"patch " + std::to_string(range.patch), {}};
  const int w = zones.half_width;
  for (int root = range.lo + w;; root += 2 * w) {
    const int zone_lo = ins.zones.empty() ? 0 : root - w;
    const bool last = root + w >= range.hi;
    const int zone_hi = last ? kNoteValues - 1 : root + w - 1;
    const int key = std::clamp(root, 0, kHighestPlayerNote);
    const KeptSample kept = cache != nullptr
                                ? cache->patch(p.regs, key, zones.max_settle, held)
                                : rendered(render_patch(p.regs, key, zones.max_settle, held));
    samples.add(kept, kept.sample->root);
    ins.zones.push_back(Zone{zone_lo, zone_hi, samples.samples.size() - 1, kMelodicClass});
    if (last) break;
  }
  return ins;
}

// How long each patch's notes are held, in seconds, as its ninth in ten
// shortest is (from each melodic note-on to its channel's next note-off):
// a time that most of its notes end before.
std::vector<double> note_holds(const FullSong& song) {
  std::vector<std::vector<std::int32_t>> holds(song.patches.size());
  int patch[kChannels];
  std::int32_t on[kChannels] = {};
  std::fill(std::begin(patch), std::end(patch), -1);
  for (const FullEv& e : song.events) {
    if (e.channel >= kChannels) continue;
    if (e.kind == FullEv::kProgram) patch[e.channel] = e.arg;
    if (e.kind == FullEv::kNoteOn) on[e.channel] = e.tick;
    if (e.kind == FullEv::kNoteOff && patch[e.channel] >= 0) {
      holds[static_cast<std::size_t>(patch[e.channel])].push_back(e.tick - on[e.channel]);
    }
  }
  std::vector<double> out;
  for (std::vector<std::int32_t>& h : holds) {
    if (h.empty()) {
      out.push_back(HUGE_VAL);
      continue;
    }
    const auto at = h.begin() + static_cast<std::ptrdiff_t>(h.size() * 9 / 10);
    std::nth_element(h.begin(), at, h.end());
    out.push_back(static_cast<double>(*at) / kTicksPerSecond);
  }
  return out;
}

// How long each drum sound may be heard, in samples: from a hit to the
// same drum's next, whose exclusive class cuts it as its operator struck
// again does on the chip, or to the end of the song; and 10 ms more, over
// which a sample cut short fades out. Then how long its key stays down,
// where a held one releases. Both the longest of any of its hits.
constexpr int kCutFadeSamples = kSampleRate / 100;
struct DrumTimes {
  std::vector<int> heard, key_down;
};
DrumTimes drum_times(const FullSong& song) {
  const std::size_t n = song.drum_sounds.size();
  std::vector<std::int64_t> heard(n, 0), down(n, 0);
  struct Hit {
    std::int32_t on = -1, off = -1;
    std::size_t sound = 0;
  };
  Hit last[kDrums];
  const auto heard_until = [&](const Hit& h, std::int64_t end) {
    if (h.on < 0) return;
    heard[h.sound] = std::max(heard[h.sound], end - h.on);
    down[h.sound] = std::max(down[h.sound], (h.off < 0 ? end : h.off) - h.on);
  };
  for (const FullEv& ev : song.events) {
    if (ev.channel != kDrumChannel) continue;
    const auto sound = static_cast<std::size_t>(ev.arg);
    Hit& h = last[song.drum_sounds[sound].drum];
    if (ev.kind == FullEv::kNoteOn) {
      heard_until(h, ev.tick);
      h = Hit{ev.tick, -1, sound};
    } else if (ev.kind == FullEv::kNoteOff && h.off < 0) {
      h.off = ev.tick;
    }
  }
  for (const Hit& h : last) heard_until(h, song.ticks);
  const auto samples = [](std::int64_t ticks, int more) {
    return static_cast<int>(
        std::min<std::int64_t>(ticks * kSamplesPerTick + more, kMaxDrumSamples));
  };
  DrumTimes t;
  for (std::size_t i = 0; i < n; ++i) {
    t.heard.push_back(samples(heard[i], kCutFadeSamples));
    t.key_down.push_back(samples(down[i], 0));
  }
  fit_kit(t.heard);
  return t;
}

}  // namespace

double peak_gain(int peak) {
  constexpr double kFullScale = std::numeric_limits<std::int16_t>::max();
  return std::clamp(kFullScale / std::max(peak, 1), 1.0, kChipLevelGain);
}

std::vector<std::uint8_t> build_bank(const FullSong& song, const Plan& plan, long sample_budget,
                                     BankCache* cache, const std::string& song_name) {
  const std::vector<PatchPreset>& presets = plan.presets;
  const ZonePlan zones = plan_zones(song, presets, sample_budget);
  if (!zones.fits) return {};

  BankSamples samples;
  std::vector<Instrument> instruments;
  const std::vector<double> holds = note_holds(song);
  for (const PatchRange& range : zones.owners) {
    instruments.push_back(patch_instrument(song.patches[range.patch], range, zones,
                                           holds[range.patch], samples, cache));
  }
  // Each drum sound at its own key; a drum's sounds share its class, so
  // that a hit cuts the drum's last sound as its operator struck again
  // does on the chip. Not a held sound that releases faster than
  // FluidSynth cuts a class (it slows a cut voice's release to -200
  // timecents, 0.89 s per 96 dB, and closes its filter, which leaves a
  // low drum's lowest partials): its note-off, which always comes before
  // the drum's next hit, ends it sooner.
  Instrument kit{"drums", {}};
  const std::vector<std::uint8_t>& keys = plan.drum_keys;
  const DrumTimes times = drum_times(song);
  std::uint64_t drawn = 0;  // the noise's rand() draws so far, one a drum sample
  for (std::size_t i = 0; i < song.drum_sounds.size(); ++i) {
    const DrumSound& sound = song.drum_sounds[i];
    const int heard = times.heard[i], key_down = times.key_down[i];
    const KeptSample kept = cache != nullptr
                                ? cache->drum(sound, zones.max_settle, heard, key_down, drawn)
                                : rendered(render_drum(sound, zones.max_settle, heard, key_down));
    const Sample& s = *kept.sample;
    drawn += s.pcm.size();
    samples.add(kept, keys[i]);
    const bool releases_sooner = s.looped && s.release < kClassCutTimecents;
    kit.zones.push_back(Zone{keys[i], keys[i], samples.samples.size() - 1,
                             releases_sooner ? 0 : drum_class(sound.drum)});
  }
  const bool drums = !kit.zones.empty();
  if (drums) instruments.push_back(kit);

  // Each patch at its bank and program, and at bank 0 where the plan
  // gives it a program of its own; the first again at bank 0, program 0
  // where no patch is, and the kit at bank 128, at the plan's kit
  // program, where the MIDI file selects it. FluidSynth looks for bank
  // 128, program 0 on the percussion channel at start-up: the kit is there
  // too (a song without drums never plays it).
  std::vector<Preset> bank_presets;
  bool program_zero = false;
  for (std::size_t k = 0; k < zones.owners.size(); ++k) {
    const std::size_t patch = zones.owners[k].patch;
    const PatchPreset& pp = presets[patch];
    std::string name = song_name.empty() ? std::string() : song_name + " ";
    name += "p" + std::to_string(patch) + " " + gm_program_name(pp.program);
    bank_presets.push_back(Preset{name, pp.program, pp.bank, k});
    if (pp.in_bank_zero) {
      bank_presets.push_back(Preset{name, pp.program, 0, k});
      program_zero = program_zero || pp.program == 0;
    }
  }
  if (!instruments.empty()) {
    if (!program_zero) bank_presets.push_back(Preset{"default", 0, 0, 0});
    bank_presets.push_back(Preset{"drums", 0, kPercussionBank, drums ? instruments.size() - 1 : 0});
    if (plan.kit_program >= 0) {
      bank_presets.push_back(
          Preset{"drums", plan.kit_program, kPercussionBank, instruments.size() - 1});
    }
  }
  // The patches' registers go along in the comment, for the way back.
  // The samples raised by the bank's gain as they are written, so that
  // those a cache keeps stay at the chip's scale for the next bank.
  return soundfont_file(samples.samples, peak_gain(samples.peak), instruments, bank_presets,
                        carried_comment(song, plan));
}

}  // namespace fmquill
