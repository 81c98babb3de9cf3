#include "pair_render.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>

#include "chip/registers.h"
#include "fidelity.h"
#include "midi/score.h"
#include "midi/smf_reader.h"
#include "sf2_reading.h"
#include "support.h"

namespace fmquill::testing {

namespace {

constexpr int kRate = kAudioRate;
constexpr int kBlock = 64;       // FluidSynth's samples a block
constexpr double kPeakCb = 960;  // its volume envelope's span, in centibels
// Its default synth.gain, 0.2, and the 1.2 dB its output stands above
// that (measured on every pair, at every velocity and controller value).
const double kGain = 0.2 * std::pow(10.0, 1.2 / 20);
constexpr double kFastestRelease = -7200;  // its shortest volume release, timecents
constexpr int kDrumChannel = 9;
constexpr int kDrumBank = 128;

// Generators by their numbers in SoundFont 2.01.
constexpr int kGenAttack = 34, kGenHold = 35, kGenDecay = 36, kGenSustain = 37, kGenRelease = 38;

double seconds_of_timecents(double tc) { return std::exp2(tc / 1200); }

// The attenuation of a 7-bit source through the default modulators'
// negative concave curve at 960 cB, as FluidSynth maps it: 0 at 127, 40
// log10 of the value's share below, and never past 127/128 of the span.
double concave_cb(int v) {
  constexpr double kMost = kPeakCb * 127 / 128;
  if (v >= 127) return 0;
  if (v <= 0) return kMost;
  return std::min(kMost, -400 * std::log10(v / 127.0));
}

double cb_amp(double cb) { return std::pow(10.0, -cb / 200); }

// A constant modulator's source: none, or channel pressure (which our
// files never send), mapped by its direction; others count as 0.
double source_value(int source) {
  const int index = source & 0x7F;
  const bool cc = (source & 0x80) != 0;
  const bool negative = (source & 0x100) != 0;
  if (cc) return 0;
  if (index == 0) return 1;  // no controller
  if (index == 13) return negative ? 1.0 : 0.0;
  return 0;
}

// The generator g of zone with the constant modulators to it added.
double modulated(const Sf2Zone& zone, int g, int none) {
  double v = zone.gen(g, none);
  for (const Sf2Modulator& m : zone.mods_to(g)) {
    v += m.amount * source_value(m.source) *
         (m.amount_source == 0 ? 1 : source_value(m.amount_source));
  }
  return v;
}

struct Channel {
  int volume = Score::kDefaultVolume;
  int expression = Score::kDefaultExpression;
  double bend_cents = 0;
};

enum class Stage { kAttack, kHold, kDecay, kSustain, kRelease, kDone };

struct Voice {
  int channel = 0, key = 0;
  std::size_t note = 0;  // which note of its channel
  const Sf2Sample* sample = nullptr;
  bool looped = false;
  double loop_start = 0, loop_end = 0, end = 0;  // from the sample's start
  int root = 60;
  double correction = 0;  // the root key and its correction in cents
  double release_tc = -12000;
  double phase = 0, incr = 1;
  int exclusive = 0;
  double velocity_cb = 0;
  Stage stage = Stage::kAttack;
  double val = 0;  // FluidSynth's envelope value: 1 at the peak, 0 silent
  double attack_step = 1, hold_left = 0, decay_step = 1, sustain = 1, release_step = 1;
};

// The voice's pitch above its root's, in cents.
double pitch_cents(const Voice& v, const Channel& c, PairVariant::Pitch p) {
  constexpr double kStep = 100.0 / 256;
  const double exact = 100.0 * (v.key - v.root) + v.correction + c.bend_cents;
  switch (p) {
    case PairVariant::Pitch::kWholeCents:
      // The voice's absolute pitch to the whole cent below, over the
      // root's (a whole number of cents).
      return std::floor(100.0 * v.key + c.bend_cents) - (100.0 * v.root - v.correction);
    case PairVariant::Pitch::kTimidity:
      return 100.0 * (v.key - v.root) + std::floor(v.correction / kStep) * kStep +
             std::floor(c.bend_cents / kStep) * kStep;
    default:
      return exact;
  }
}

void set_pitch(Voice& v, const Channel& c, PairVariant::Pitch p) {
  v.incr = std::exp2(pitch_cents(v, c, p) / 1200) * v.sample->rate / kRate;
}

// The voice's envelope one sample on; its amplitude (0-1) for this one.
double envelope(Voice& v) {
  switch (v.stage) {
    case Stage::kAttack:
      v.val = std::min(1.0, v.val + v.attack_step);
      if (v.val >= 1) v.stage = Stage::kHold;
      return v.val;
    case Stage::kHold:
      if (--v.hold_left <= 0) v.stage = Stage::kDecay;
      break;
    case Stage::kDecay:
      v.val -= v.decay_step;
      if (v.val <= v.sustain) v.val = v.sustain, v.stage = Stage::kSustain;
      break;
    case Stage::kRelease:
      v.val -= v.release_step;
      if (v.val <= 0) v.val = 0, v.stage = Stage::kDone;
      break;
    default:
      break;
  }
  return v.stage == Stage::kDone ? 0.0 : cb_amp(kPeakCb * (1 - v.val));
}

void release(Voice& v, double timecents) {
  if (v.stage == Stage::kDone) return;
  if (v.stage == Stage::kAttack) {
    // The attack rises in amplitude, the rest in decibels: the release
    // starts from the same level.
    v.val = v.val > 0 ? std::clamp(1 + 200 * std::log10(v.val) / kPeakCb, 0.0, 1.0) : 0;
  }
  v.stage = Stage::kRelease;
  v.release_step =
      1 / (kRate * seconds_of_timecents(std::clamp(timecents, kFastestRelease, 8000.0)));
}

// The sample's value at whole index i from its start, looping where it
// loops, silent past its end.
double at(const Voice& v, long i) {
  const std::vector<std::int16_t>& pcm = v.sample->pcm;
  if (i < 0) i = 0;
  if (v.looped && i >= static_cast<long>(v.loop_end)) {
    const long len = static_cast<long>(v.loop_end - v.loop_start);
    i = static_cast<long>(v.loop_start) + (i - static_cast<long>(v.loop_start)) % len;
  }
  return i < static_cast<long>(pcm.size()) ? pcm[static_cast<std::size_t>(i)] / 32768.0 : 0.0;
}

// Four-point cubic interpolation, as FluidSynth's default.
double sample_value(const Voice& v) {
  const long i = static_cast<long>(v.phase);
  const double x = v.phase - static_cast<double>(i);
  const double a = at(v, i - 1), b = at(v, i), c = at(v, i + 1), d = at(v, i + 2);
  return a * (x * (-0.5 + x * (1 - 0.5 * x))) + b * (1 + x * x * (1.5 * x - 2.5)) +
         c * (x * (0.5 + x * (2 - 1.5 * x))) + d * (0.5 * x * x * (x - 1));
}

struct Event {
  long sample;
  int order;  // at one sample: key-ups, then controllers, then key-downs
  int channel;
  enum Kind { kOff, kOn, kBend, kVolume, kExpression } kind;
  std::size_t note;
  double value;
};

// The time of tick exactly, in seconds, under tempi.
double seconds_of_tick(const std::vector<TempoChange>& tempi, int division, double tick) {
  double micros = 0, from = 0;
  double per_quarter = kDefaultTempo;
  for (const TempoChange& t : tempi) {
    if (static_cast<double>(t.tick) > tick) break;
    micros += (static_cast<double>(t.tick) - from) * per_quarter / division;
    from = static_cast<double>(t.tick);
    per_quarter = t.micros_per_quarter;
  }
  micros += (tick - from) * per_quarter / division;
  return micros / 1e6;
}

// The sample an event at tick starts at.
long onset(const std::vector<TempoChange>& tempi, int division, std::int64_t tick,
           bool block_onsets, bool chip_ticks) {
  const auto at = static_cast<double>(tick);
  double seconds = seconds_of_tick(tempi, division, at);
  if (chip_ticks) {
    // Half a millisecond's slack for the file's rounding of its tempo and
    // its MIDI ticks: a grid point lies a whole unit (1/980 s) or more
    // before its tick, or on it.
    seconds = std::ceil((seconds - 5e-4) * kTicksPerSecond) / kTicksPerSecond;
  }
  if (!block_onsets) return std::lround(seconds * kRate);
  // Due from the first whole millisecond at which the tick, rounded to the
  // nearest, is reached; started at the first block whose millisecond
  // (its first sample's time, truncated) is that one or later.
  const double half_tick =
      (seconds_of_tick(tempi, division, at + 0.5) - seconds_of_tick(tempi, division, at - 0.5)) / 2;
  const double ms = std::ceil((seconds - half_tick) * 1000 - 1e-9);
  long block = static_cast<long>(std::ceil(ms * kRate / (1000.0 * kBlock) - 1e-9));
  while (std::floor(1000.0 * static_cast<double>(block) * kBlock / kRate) < ms) ++block;
  return block * kBlock;
}

const Sf2Preset* preset_for(const Sf2File& bank, int bank_number, int program) {
  for (const Sf2Preset& p : bank.presets) {
    if (p.bank == bank_number && p.program == program) return &p;
  }
  return nullptr;
}

}  // namespace

std::vector<float> reference_audio(const std::string& midi_path, const std::string& bank_path,
                                   const PairVariant& variant) {
  const std::string midi_bytes = read_file(midi_path);
  const MidiFile file =
      read_smf(reinterpret_cast<const std::uint8_t*>(midi_bytes.data()), midi_bytes.size());
  const Sf2File bank = read_sf2(read_file(bank_path));
  if (!file.ok() || !bank.ok) return {};
  const Score score = make_score(file);

  std::vector<Event> events;
  const auto when = [&](const ScoreTime& t) {
    return onset(score.tempi, score.division, t.tick, variant.block_onsets, variant.chip_ticks);
  };
  std::mt19937 jitter(7);
  for (int c = 0; c < 16; ++c) {
    const ScoreChannel& ch = score.channels[static_cast<std::size_t>(c)];
    for (std::size_t n = 0; n < ch.notes.size(); ++n) {
      const long moved = variant.jitter > 0
                             ? static_cast<long>(jitter() % static_cast<unsigned>(variant.jitter))
                             : 0;
      events.push_back({when(ch.notes[n].on) + moved, 2, c, Event::kOn, n, 0});
      events.push_back({when(ch.notes[n].off) + moved, 0, c, Event::kOff, n, 0});
    }
    for (const ScoreBend& b : ch.bends)
      events.push_back({when(b.at), 1, c, Event::kBend, 0, b.cents});
    for (const ScoreLevel& l : ch.volume) {
      events.push_back({when(l.at), 1, c, Event::kVolume, 0, static_cast<double>(l.value)});
    }
    for (const ScoreLevel& l : ch.expression) {
      events.push_back({when(l.at), 1, c, Event::kExpression, 0, static_cast<double>(l.value)});
    }
  }
  std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
    return a.sample != b.sample ? a.sample < b.sample : a.order < b.order;
  });
  const long file_end = onset(score.tempi, score.division, score.end.tick, false, false);

  std::array<Channel, 16> channels{};
  std::vector<Voice> voices;
  std::vector<float> out;
  std::mt19937 rng(1);
  std::uniform_real_distribution<double> half(-0.5, 0.5);
  const double pan = std::sin(500 * M_PI / 2 / 1001);  // FluidSynth's centre
  std::size_t next = 0;
  for (long t = 0;; ++t) {
    for (; next < events.size() && events[next].sample <= t; ++next) {
      const Event& e = events[next];
      Channel& ch = channels[static_cast<std::size_t>(e.channel)];
      switch (e.kind) {
        case Event::kBend:
          ch.bend_cents = e.value;
          for (Voice& v : voices) {
            if (v.channel == e.channel) set_pitch(v, ch, variant.pitch);
          }
          break;
        case Event::kVolume:
          ch.volume = static_cast<int>(e.value);
          break;
        case Event::kExpression:
          ch.expression = static_cast<int>(e.value);
          break;
        case Event::kOff:
          for (Voice& v : voices) {
            if (v.channel == e.channel && v.note == e.note && v.stage != Stage::kRelease) {
              release(v, v.release_tc);
            }
          }
          break;
        case Event::kOn:
          break;
      }
      if (e.kind == Event::kOn) {
        const ScoreNote& note = score.channels[static_cast<std::size_t>(e.channel)].notes[e.note];
        const bool drums = e.channel == kDrumChannel;
        // The bank is the Bank Select MSB, as FluidSynth takes it by default.
        const Sf2Preset* preset =
            preset_for(bank, drums ? kDrumBank : note.bank >> 7, note.program);
        if (preset == nullptr && !drums) preset = preset_for(bank, 0, note.program);
        if (preset == nullptr || preset->instrument < 0) continue;
        const Sf2Instrument& ins = bank.instruments[static_cast<std::size_t>(preset->instrument)];
        for (const Sf2Zone& z : ins.zones) {
          if (note.key < z.lo || note.key > z.hi || z.sample() < 0) continue;
          if (z.exclusive_class() != 0) {
            // A class struck again cuts what it sounded on the channel.
            for (Voice& v : voices) {
              if (v.channel == e.channel && v.exclusive == z.exclusive_class()) {
                release(v, kFastestRelease);
              }
            }
          }
          Voice v;
          v.channel = e.channel;
          v.key = note.key;
          v.note = e.note;
          v.sample = &bank.samples[static_cast<std::size_t>(z.sample())];
          v.looped = z.looped();
          v.loop_start = v.sample->loop_start - v.sample->start;
          v.loop_end = v.sample->loop_end - v.sample->start;
          v.end = static_cast<double>(v.sample->pcm.size());
          if (v.loop_end <= v.loop_start + 1) v.looped = false;
          const int root = z.root() >= 0 ? z.root() : v.sample->original_key;
          v.root = root;
          v.correction = v.sample->pitch_correction;
          if (variant.loop_pitch && v.looped && e.channel != kDrumChannel) {
            // The periods the loop holds, as many as its header's pitch
            // puts there; they sound at its length's pitch.
            const double named = 440 * std::exp2((root - 69) / 12.0);
            const double header = named * std::exp2(-v.correction / 1200.0);
            const double length = v.loop_end - v.loop_start;
            const double periods = std::round(length * header / v.sample->rate);
            if (periods > 0)
              v.correction = 1200 * std::log2(named * length / (periods * v.sample->rate));
          }
          v.release_tc = modulated(z, kGenRelease, -12000);
          v.exclusive = z.exclusive_class();
          v.velocity_cb = concave_cb(note.velocity);
          const double attack =
              seconds_of_timecents(std::clamp(modulated(z, kGenAttack, -12000), -12000.0, 8000.0));
          v.attack_step = 1 / std::max(1.0, attack * kRate);
          // No delay: our banks leave it at its least (-12000 timecents),
          // which FluidSynth plays as none.
          const double hold = modulated(z, kGenHold, -12000);
          v.hold_left =
              hold <= -32768 ? 0 : kRate * seconds_of_timecents(std::clamp(hold, -12000.0, 5000.0));
          const double decay =
              seconds_of_timecents(std::clamp(modulated(z, kGenDecay, -12000), -12000.0, 8000.0));
          v.decay_step = 1 / std::max(1.0, decay * kRate);
          v.sustain = std::clamp(1 - 0.001 * modulated(z, kGenSustain, 0), 0.0, 1.0);
          set_pitch(v, ch, variant.pitch);
          voices.push_back(v);
        }
      }
    }
    voices.erase(std::remove_if(voices.begin(), voices.end(),
                                [](const Voice& v) { return v.stage == Stage::kDone; }),
                 voices.end());
    if (t >= file_end && voices.empty()) break;
    if (t > file_end + 30L * kRate) break;
    double mix = 0;
    for (Voice& v : voices) {
      const Channel& ch = channels[static_cast<std::size_t>(v.channel)];
      const double amp =
          envelope(v) * cb_amp(std::min(1440.0, v.velocity_cb + concave_cb(ch.volume) +
                                                    concave_cb(ch.expression)));
      mix += amp * sample_value(v);
      v.phase += v.incr;
      if (v.looped) {
        while (v.phase >= v.loop_end) v.phase -= v.loop_end - v.loop_start;
      } else if (v.phase >= v.end) {
        v.stage = Stage::kDone;
      }
    }
    // FluidSynth's 16-bit output of two equal channels, each dithered.
    const double level = mix * kGain * pan * 32766;
    const auto to16 = [&](double x) {
      return std::clamp(std::round(x + half(rng) + half(rng)), -32768.0, 32767.0);
    };
    out.push_back(static_cast<float>((to16(level) + to16(level)) / 2));
  }
  return out;
}

}  // namespace fmquill::testing
