#include "bank_writer.h"

#include <adplug/emuopl.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "full_capture.h"
#include "full_writer.h"
#include "midi_writer.h"
#include "opl_tap.h"

namespace fmquill {

namespace {

constexpr int kRate = 44100;
// Every note of a patch is at most this far from a rendered pitch.
constexpr int kZoneHalfWidth = 3;
// The player's F-Numbers of the twelve semitones (its note i is MIDI i).
constexpr int kFNumbers[12] = {343, 364, 385, 408, 433, 459, 486, 515, 546, 579, 614, 650};
constexpr int kHighestBlock = 7;
// A sample holds the sound as the chip plays it until both envelopes
// settle, at most this long; its last whole periods then loop, and the
// zone's envelope carries the carrier on from there.
constexpr double kMaxSettle = 0.75;
constexpr double kMinSettle = 0.02;
constexpr int kMinLoopSamples = 2048;
// The longest loop: two of kMinLoopSamples, or one doubled period of the
// lowest pitch rendered (F-Number 343 in block 0, 16.3 Hz).
constexpr int kMaxLoopSamples = 5424;
// The samples of a bank, at most: 32 MiB. Each costs at least its
// shortest settling and a loop.
constexpr long kSampleBudget = 1L << 24;
constexpr long kLeastSampleCost = static_cast<long>(kMinSettle * kRate) + kMaxLoopSamples;
// A drum is rendered until it falls silent, or for this long at most.
constexpr int kMaxDrumSamples = kRate;
constexpr int kWindow = kRate / 100;
// SoundFont asks for 46 zero samples after every sample.
constexpr int kSampleGap = 46;
// Timecents of the envelope's longest and shortest stages.
constexpr double kLongest = 8000, kShortest = -12000;

// SoundFont 2.01 generators, by the numbers the format gives them.
enum Gen : std::uint16_t {
  kGenInitialFilterFc = 8,
  kGenHoldVolEnv = 35,
  kGenDecayVolEnv = 36,
  kGenSustainVolEnv = 37,
  kGenReleaseVolEnv = 38,
  kGenInstrument = 41,
  kGenKeyRange = 43,
  kGenSampleId = 53,
  kGenSampleModes = 54,
  kGenExclusiveClass = 57,
  kGenOverridingRootKey = 58,
};

struct Sample {
  std::vector<std::int16_t> pcm;
  bool looped = false;
  std::uint32_t loop_start = 0, loop_end = 0;
  int root = 60;
  // The zone's volume envelope, in timecents and centibels; the sample
  // itself holds the attack.
  std::int16_t hold = static_cast<std::int16_t>(kShortest);
  std::int16_t decay = static_cast<std::int16_t>(kShortest);
  std::int16_t sustain = 0;
  std::int16_t release = static_cast<std::int16_t>(kShortest);
};

struct Zone {
  int lo, hi;
  std::size_t sample;
  int exclusive_class;
};

struct Instrument {
  std::string name;
  std::vector<Zone> zones;
};

// A private chip: never the one the player plays on.
class Chip {
 public:
  Chip() : opl_(kRate, true, false) {
    opl_.init();
    opl_.write(0x01, 0x20);  // wave select on, as the player sets it
  }
  void write(int reg, int val) { opl_.write(reg, val); }
  void render(std::vector<std::int16_t>& out, int samples) {
    const std::size_t at = out.size();
    out.resize(at + static_cast<std::size_t>(samples));
    opl_.update(out.data() + at, samples);
  }

 private:
  CEmuopl opl_;
};

double window_peak(const std::vector<std::int16_t>& pcm, std::size_t from) {
  int peak = 0;
  for (std::size_t i = from; i < std::min(pcm.size(), from + kWindow); ++i) {
    peak = std::max(peak, std::abs(static_cast<int>(pcm[i])));
  }
  return peak;
}

// The chip's pitch registers of MIDI note n, as the player sets them.
void note_registers(int n, int& a0, int& b0) {
  const int block = std::min(n / 12, kHighestBlock);
  const int f = kFNumbers[n % 12];
  a0 = f & 0xFF;
  b0 = 0x20 | block << 2 | f >> 8;
}

double timecents(double seconds) { return 1200.0 * std::log2(seconds); }
std::int16_t clamp_timecents(double tc) {
  return static_cast<std::int16_t>(std::lround(std::clamp(tc, kShortest, kLongest)));
}

// One operator's envelope at one pitch, in the emulator's timing: a rate
// of 1-15 and the key scale rate make an index 4-60; index 4 attacks in
// 2.83 s and decays 96 dB in 39.3 s, each step of four doubling the
// speed and the steps between adding a quarter.
struct Envelope {
  double attack;      // seconds from silence to full level
  double decay;       // seconds per 96 dB, down to the sustain level
  double release;     // seconds per 96 dB after the key goes up
  double sustain_db;  // the sustain level, 3 dB a step (15: 93 dB)
  bool sustained;     // EG type: holds the sustain level while the key is down
};

double rate_seconds(int rate, int key_scale, double at_index4) {
  if (rate == 0) return HUGE_VAL;
  const int i = std::min(60, rate * 4 + key_scale);
  const double speed = (i < 60 ? 1.0 + (i & 3) * 0.25 : 1.0) * std::ldexp(1.0, (i >> 2) - 1);
  return at_index4 / speed;
}

// One operator's envelope from its registers 20, 60 and 80; b0 gives
// the key code (block and the F-Number's top bit).
Envelope envelope(int characteristic, int attack_decay, int sustain_release, int b0) {
  const int key_code = block(b0) * 2 + (b0 >> 1 & 1);
  const int key_scale = (characteristic & 0x10) != 0 ? key_code : key_code >> 2;
  const int ad = attack_decay;
  const int sr = sustain_release;
  Envelope e;
  e.attack = (ad >> 4) == 15 ? 0.0 : rate_seconds(ad >> 4, key_scale, 2.82624);
  e.decay = rate_seconds(ad & 15, key_scale, 39.28064);
  e.release = rate_seconds(sr & 15, key_scale, 39.28064);
  e.sustain_db = (sr >> 4) == 15 ? 93.0 : 3.0 * (sr >> 4);
  e.sustained = (characteristic & 0x20) != 0;
  return e;
}

// The same for a patch's operator op: 0 the modulator, 1 the carrier.
Envelope envelope(const PatchRegs& p, int op, int b0) {
  return envelope(p[patch_byte::kChar + op], p[patch_byte::kAttackDecay + op],
                  p[patch_byte::kSustainRelease + op], b0);
}

// Seconds to fall db at a rate of seconds per 96 dB (none for 0 dB,
// even at rate 0, which never falls).
double fall_seconds(double per_96db, double db) { return db <= 0 ? 0.0 : per_96db * db / 96.0; }

// Seconds from the key going down until the envelope reaches its
// sustain level.
double sustain_seconds(const Envelope& e) { return e.attack + fall_seconds(e.decay, e.sustain_db); }

// Seconds until a modulator stops changing the timbre: at its sustain
// level, or, if it keeps falling from there, 30 dB further down, where
// it barely colours the carrier any more.
double modulator_settle_seconds(const Envelope& e) {
  const double more = e.sustained ? 0.0 : std::min(30.0, 96.0 - e.sustain_db);
  return sustain_seconds(e) + fall_seconds(e.release, more);
}

// Renders a sound into pcm until it is about 72 dB below its loudest
// window (not before min_samples), or max_samples at most.
void render_until_silent(Chip& chip, std::vector<std::int16_t>& pcm, int min_samples,
                         int max_samples) {
  double peak = 1.0;
  while (static_cast<int>(pcm.size()) < max_samples) {
    const std::size_t at = pcm.size();
    chip.render(pcm, kWindow);
    const double w = window_peak(pcm, at);
    peak = std::max(peak, w);
    if (static_cast<int>(at) > min_samples && w < peak / 4000.0) break;
  }
}

// The loop's length: a whole number of doubled periods of hz (so that a
// multiplier of one half still repeats), at least kMinLoopSamples, the
// count chosen up to twice that so the length falls nearest a whole
// sample.
std::uint32_t loop_samples(double hz) {
  const double period = 2.0 * kRate / hz;
  const double first = std::ceil(kMinLoopSamples / period);
  double best = first, best_error = 1.0;
  for (double k = first; k == first || k * period <= 2 * kMinLoopSamples; ++k) {
    const double error = std::abs(k * period - std::round(k * period));
    if (error < best_error - 1e-9) {
      best = k;
      best_error = error;
    }
  }
  return static_cast<std::uint32_t>(std::lround(best * period));
}

// Keys the patch written on chip at MIDI note root and records it for
// settle seconds, then whole periods to loop. The emulator fixes a key
// press's attack rate from the key scale of the pitch already written,
// so the pitch goes first, as the player writes it when it lifts the key
// before a new note.
Sample play_and_loop(Chip& chip, int root, double settle) {
  int a0 = 0, b0 = 0;
  note_registers(root, a0, b0);
  chip.write(kRegA0, a0);
  chip.write(kRegB0, b0 & ~0x20);
  chip.write(kRegB0, b0);
  // The chip's own frequency (the data sheet's, an octave above the note's
  // MIDI name): what the loop must hold whole periods of.
  const double hz = f_number(a0, b0) * 49716.0 * std::pow(2.0, block(b0)) / (1 << 20);
  const std::uint32_t loop = loop_samples(hz);
  Sample s;
  s.root = root;
  const auto start = static_cast<std::uint32_t>(std::lround(settle * kRate));
  chip.render(s.pcm, static_cast<int>(start + loop));
  s.looped = true;
  s.loop_start = start;
  s.loop_end = start + loop;
  return s;
}

// FluidSynth reads sustain as a thousandth of full scale per centibel,
// full scale being 96 dB.
std::int16_t sustain_centibels(double db) {
  return static_cast<std::int16_t>(std::lround(std::min(1000.0, db * 10.0 / 0.96)));
}

// Where an operator's envelope is heading t seconds after the key went
// down: seconds per 96 dB of its fall from there (infinite when it holds).
double falling_at(const Envelope& e, double t) {
  if (t < sustain_seconds(e)) return e.decay;
  return e.sustained ? HUGE_VAL : e.release;
}

// A patch whose two operators both sound (connection 1) plays as the chip
// plays it until both settle, then loops; the zone's envelope falls from
// there as the slower operator does, and releases at the slower release.
Sample render_additive(Chip& chip, const PatchRegs& p, int root, const Envelope& m,
                       const Envelope& c, double max_settle) {
  chip.write(0x20 + carrier_slot(0), p[patch_byte::kChar + 1]);
  chip.write(0x60 + carrier_slot(0), p[patch_byte::kAttackDecay + 1]);
  const double settle = std::clamp(
      std::max(modulator_settle_seconds(m), modulator_settle_seconds(c)), kMinSettle, max_settle);
  Sample s = play_and_loop(chip, root, settle);
  const double at = static_cast<double>(s.loop_start) / kRate;
  const double fall = std::max(falling_at(m, at), falling_at(c, at));
  s.hold = clamp_timecents(timecents(at));
  if (fall < HUGE_VAL) {
    s.decay = clamp_timecents(timecents(fall));
    s.sustain = 1000;
  }
  s.release = clamp_timecents(timecents(std::max(m.release, c.release)));
  return s;
}

// Renders one patch at MIDI note root with the carrier at full level.
Sample render_patch(const PatchRegs& p, int root, double max_settle) {
  Chip chip;
  const int mod = modulator_slot(0);
  const int car = carrier_slot(0);
  chip.write(0x20 + mod, p[patch_byte::kChar]);
  chip.write(0x40 + mod, p[patch_byte::kModLevel]);
  chip.write(0x40 + car, p[patch_byte::kCarKsl]);
  chip.write(0x60 + mod, p[patch_byte::kAttackDecay]);
  chip.write(0x80 + mod, p[patch_byte::kSustainRelease]);
  chip.write(0x80 + car, p[patch_byte::kSustainRelease + 1]);
  chip.write(0xE0 + mod, p[patch_byte::kWave]);
  chip.write(0xE0 + car, p[patch_byte::kWave + 1]);
  chip.write(0xC0, p[patch_byte::kFeedbackConnection]);
  chip.write(kRegBD, p[patch_byte::kDepth]);
  int a0 = 0, b0 = 0;
  note_registers(root, a0, b0);
  const Envelope m = envelope(p, 0, b0);
  const Envelope c = envelope(p, 1, b0);
  if ((p[patch_byte::kFeedbackConnection] & 1) != 0)
    return render_additive(chip, p, root, m, c, max_settle);
  // The sample holds the carrier's attack, and its decay only where the
  // zone's envelope cannot say it. Past the sustain level a percussive
  // carrier falls at its release rate while the key is still down: one
  // slope after the decay's, which the zone can give only if the decay
  // is already in the sample. Otherwise the carrier renders without
  // decay, held at full level, and the zone decays it, which also
  // releases a note lifted during its decay from where it stood.
  const bool bake_decay = !c.sustained && sustain_seconds(c) <= max_settle;
  const double carrier_settle = bake_decay ? sustain_seconds(c) : c.attack;
  const double settle =
      std::clamp(std::max(carrier_settle, modulator_settle_seconds(m)), kMinSettle, max_settle);
  const int ad = p[patch_byte::kAttackDecay + 1];
  chip.write(0x20 + car, p[patch_byte::kChar + 1] | 0x20);  // sustained, for a steady loop
  chip.write(0x60 + car, bake_decay ? ad : ad & 0xF0);
  Sample s = play_and_loop(chip, root, settle);

  if (bake_decay) {
    s.hold = clamp_timecents(timecents(std::max(carrier_settle, 1e-3)));
    s.decay = clamp_timecents(timecents(c.release));
    s.sustain = 1000;
  } else if (c.sustain_db > 0 && c.decay < HUGE_VAL) {  // decay 0 holds full level
    s.hold = clamp_timecents(timecents(std::max(c.attack, 1e-3)));
    s.decay = clamp_timecents(timecents(c.decay));
    s.sustain = sustain_centibels(c.sustain_db);
  }
  s.release = clamp_timecents(timecents(c.release));
  return s;
}

// One drum as the chip first played it: the register file of its first
// hit on a private chip, every melodic key up, the sounding operator at
// full level, and only this drum's key down in BD.
Sample render_drum(const DrumVoice& v, int d) {
  Chip chip;
  const int c = kDrumOperators[d].channel;
  const auto slot = static_cast<std::size_t>(drum_slot(d));
  // Ascending, so the pitch (A0-B8) follows the rates it scales.
  for (int reg = 0x20; reg <= 0xF5; ++reg) {
    int val = v.chip[static_cast<std::size_t>(reg)];
    if (reg >= kRegB0 && reg < kRegB0 + kChannels) val &= ~0x20;
    if (static_cast<std::size_t>(reg) == 0x40 + slot) val &= 0xC0;
    if (reg != kRegBD) chip.write(reg, val);
  }
  chip.write(kRegBD, (v.chip[kRegBD] & 0xC0) | 0x20 | static_cast<int>(drum_bit(d)));
  Sample s;
  s.root = kDrumNotes[d];
  render_until_silent(chip, s.pcm, kRate / 20, kMaxDrumSamples);
  // The sounding operator's release; a percussive one already falls at
  // that rate in the sample once past its sustain level.
  const Envelope e = envelope(v.chip[0x20 + slot], v.chip[0x60 + slot], v.chip[0x80 + slot],
                              v.chip[kRegB0 + static_cast<std::size_t>(c)]);
  s.release = clamp_timecents(e.sustained ? timecents(e.release) : kLongest);
  return s;
}

// --- RIFF assembly ----------------------------------------------------

void put16(std::vector<std::uint8_t>& b, unsigned v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}
void put_name(std::vector<std::uint8_t>& b, const std::string& name) {
  char n[20] = {};
  std::memcpy(n, name.data(), std::min<std::size_t>(name.size(), 19));
  b.insert(b.end(), n, n + 20);
}
void put_chunk(std::vector<std::uint8_t>& out, const char* id,
               const std::vector<std::uint8_t>& body) {
  out.insert(out.end(), id, id + 4);
  put32(out, static_cast<std::uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  if (body.size() % 2 != 0) out.push_back(0);
}
std::vector<std::uint8_t> list(const char* type, const std::vector<std::uint8_t>& chunks) {
  std::vector<std::uint8_t> body(type, type + 4);
  body.insert(body.end(), chunks.begin(), chunks.end());
  return body;
}

struct Gens {
  std::vector<std::uint8_t> bytes;
  std::size_t count = 0;
  void add(unsigned gen, unsigned amount) {
    put16(bytes, gen);
    put16(bytes, amount & 0xFFFF);
    ++count;
  }
};

}  // namespace

std::string bank_path_for(const std::string& midi_path) {
  const std::size_t slash = midi_path.rfind('/');
  const std::size_t dot = midi_path.rfind('.');
  // A dot that begins the name (".mid") starts no suffix.
  const std::size_t name_start = slash == std::string::npos ? 0 : slash + 1;
  const bool has_suffix = dot != std::string::npos && dot > name_start;
  std::string bank = (has_suffix ? midi_path.substr(0, dot) : midi_path) + ".sf2";
  if (bank == midi_path) bank += ".sf2";
  return bank;
}

std::vector<std::uint8_t> build_bank(const FullSong& song) {
  const std::vector<PatchPreset> presets = patch_presets(song);
  // Only patches that own a preset are ever played from the bank; a
  // patch whose bank and program an earlier one took plays that one's.
  std::vector<std::size_t> owners;
  std::vector<bool> taken(128 * 128, false);
  for (std::size_t i = 0; i < song.patches.size(); ++i) {
    const std::size_t key = presets[i].bank * 128u + presets[i].program;
    if (taken[key]) continue;
    taken[key] = true;
    owners.push_back(i);
  }
  std::vector<std::pair<int, int>> ranges;  // lowest and highest note, per owner
  for (std::size_t i : owners) {
    const Patch& p = song.patches[i];
    int lo = 127, hi = 0;
    for (int n = 0; n < 128; ++n) {
      if (p.histogram[n] != 0) {
        lo = std::min(lo, n);
        hi = std::max(hi, n);
      }
    }
    ranges.emplace_back(lo, std::max(lo, hi));
  }

  // A song of very many patches widens its zones, then shortens their
  // samples, to stay within the budget; past it, no bank is made.
  int half_width = kZoneHalfWidth;
  const auto zone_count = [&] {
    long zones = 0;
    for (const auto& [lo, hi] : ranges) zones += 1 + (hi - lo) / (2 * half_width);
    return zones;
  };
  while (zone_count() * kLeastSampleCost > kSampleBudget && half_width < 64) half_width *= 2;
  const long zones = std::max(1L, zone_count());
  if (zones * kLeastSampleCost > kSampleBudget) return {};
  const double max_settle =
      std::min(kMaxSettle, static_cast<double>(kSampleBudget / zones - kMaxLoopSamples) / kRate);

  std::vector<Sample> samples;
  std::vector<Instrument> instruments;
  for (std::size_t k = 0; k < owners.size(); ++k) {
    const Patch& p = song.patches[owners[k]];
    const auto [lo, hi] = ranges[k];
    Instrument ins{"patch " + std::to_string(owners[k]), {}};
    for (int root = lo + half_width;; root += 2 * half_width) {
      const int zone_lo = ins.zones.empty() ? 0 : root - half_width;
      const bool last = root + half_width >= hi;
      const int zone_hi = last ? 127 : root + half_width - 1;
      samples.push_back(render_patch(p.regs, std::clamp(root, 0, 8 * 12 - 1), max_settle));
      // One exclusive class for every melodic voice: a channel of the
      // chip sounds one note at a time, and a new key cuts the old.
      ins.zones.push_back(Zone{zone_lo, zone_hi, samples.size() - 1, 1});
      if (last) break;
    }
    instruments.push_back(ins);
  }
  Instrument kit{"drums", {}};
  for (int d = 0; d < kDrums; ++d) {
    if (!song.drums[static_cast<std::size_t>(d)].used) continue;
    samples.push_back(render_drum(song.drums[static_cast<std::size_t>(d)], d));
    kit.zones.push_back(Zone{kDrumNotes[d], kDrumNotes[d], samples.size() - 1, 2 + d});
  }
  const bool drums = !kit.zones.empty();
  if (drums) instruments.push_back(kit);

  // Samples.
  std::vector<std::uint8_t> smpl;
  std::vector<std::uint8_t> shdr;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const Sample& s = samples[i];
    const auto start = static_cast<std::uint32_t>(smpl.size() / 2);
    for (std::int16_t v : s.pcm) put16(smpl, static_cast<std::uint16_t>(v));
    for (int z = 0; z < kSampleGap; ++z) put16(smpl, 0);
    put_name(shdr, "s" + std::to_string(i));
    put32(shdr, start);
    put32(shdr, start + static_cast<std::uint32_t>(s.pcm.size()));
    put32(shdr, start + (s.looped ? s.loop_start : 0));
    put32(shdr, start + (s.looped ? s.loop_end : static_cast<std::uint32_t>(s.pcm.size())));
    put32(shdr, kRate);
    shdr.push_back(static_cast<std::uint8_t>(s.root));
    shdr.push_back(0);
    put16(shdr, 0);
    put16(shdr, 1);  // mono
  }
  put_name(shdr, "EOS");
  for (int z = 0; z < 26; ++z) shdr.push_back(0);

  // Instruments: one zone per rendered pitch. The velocity-to-filter
  // default modulator is cancelled: the chip does not darken soft notes.
  std::vector<std::uint8_t> inst, ibag, imod;
  Gens igen;
  std::size_t bags = 0, mods = 0;
  for (const Instrument& ins : instruments) {
    put_name(inst, ins.name);
    put16(inst, static_cast<unsigned>(bags));
    for (const Zone& z : ins.zones) {
      const Sample& s = samples[z.sample];
      put16(ibag, static_cast<unsigned>(igen.count));
      put16(ibag, static_cast<unsigned>(mods));
      ++bags;
      put16(imod, 0x0102);  // note-on velocity, negative, unipolar, linear
      put16(imod, kGenInitialFilterFc);
      put16(imod, 0);
      put16(imod, 0x0C02);  // velocity as a switch, as the default has it
      put16(imod, 0);
      ++mods;
      igen.add(kGenKeyRange, static_cast<unsigned>(z.lo | z.hi << 8));
      igen.add(kGenHoldVolEnv, static_cast<std::uint16_t>(s.hold));
      igen.add(kGenDecayVolEnv, static_cast<std::uint16_t>(s.decay));
      igen.add(kGenSustainVolEnv, static_cast<std::uint16_t>(s.sustain));
      igen.add(kGenReleaseVolEnv, static_cast<std::uint16_t>(s.release));
      igen.add(kGenExclusiveClass, static_cast<unsigned>(z.exclusive_class));
      igen.add(kGenOverridingRootKey, static_cast<unsigned>(s.root));
      igen.add(kGenSampleModes, s.looped ? 1 : 0);
      igen.add(kGenSampleId, static_cast<unsigned>(z.sample));
    }
  }
  put_name(inst, "EOI");
  put16(inst, static_cast<unsigned>(bags));
  put16(ibag, static_cast<unsigned>(igen.count));
  put16(ibag, static_cast<unsigned>(mods));
  for (int z = 0; z < 10; ++z) imod.push_back(0);
  igen.add(0, 0);

  // Presets: each patch at its bank and program, the first again at bank
  // 0, program 0, and the kit at bank 128.
  std::vector<std::uint8_t> phdr, pbag;
  Gens pgen;
  std::size_t pbags = 0;
  const auto preset = [&](const std::string& name, int program, int bank, std::size_t ins) {
    put_name(phdr, name);
    put16(phdr, static_cast<unsigned>(program));
    put16(phdr, static_cast<unsigned>(bank));
    put16(phdr, static_cast<unsigned>(pbags));
    put32(phdr, 0);
    put32(phdr, 0);
    put32(phdr, 0);
    put16(pbag, static_cast<unsigned>(pgen.count));
    put16(pbag, 0);
    ++pbags;
    pgen.add(kGenInstrument, static_cast<unsigned>(ins));
  };
  for (std::size_t k = 0; k < owners.size(); ++k) {
    const PatchPreset& pp = presets[owners[k]];
    preset("patch " + std::to_string(owners[k]), pp.program, pp.bank, k);
  }
  if (!instruments.empty()) preset("default", 0, 0, 0);
  // FluidSynth looks for bank 128, program 0 on the percussion channel at
  // start-up; a song without drums never plays it.
  if (!instruments.empty()) preset("drums", 0, 128, drums ? instruments.size() - 1 : 0);
  put_name(phdr, "EOP");
  put16(phdr, 0);
  put16(phdr, 0);
  put16(phdr, static_cast<unsigned>(pbags));
  for (int z = 0; z < 12; ++z) phdr.push_back(0);
  put16(pbag, static_cast<unsigned>(pgen.count));
  put16(pbag, 0);
  std::vector<std::uint8_t> pmod(10, 0);
  pgen.add(0, 0);

  std::vector<std::uint8_t> info, ifil, isng, inam;
  put16(ifil, 2);
  put16(ifil, 1);
  put_chunk(info, "ifil", ifil);
  const std::string engine = "EMU8000";
  isng.assign(engine.begin(), engine.end());
  isng.resize(8, 0);
  put_chunk(info, "isng", isng);
  const std::string name = "fmquill FM patches";
  inam.assign(name.begin(), name.end());
  inam.resize(20, 0);
  put_chunk(info, "INAM", inam);

  std::vector<std::uint8_t> sdta, pdta;
  put_chunk(sdta, "smpl", smpl);
  put_chunk(pdta, "phdr", phdr);
  put_chunk(pdta, "pbag", pbag);
  put_chunk(pdta, "pmod", pmod);
  put_chunk(pdta, "pgen", pgen.bytes);
  put_chunk(pdta, "inst", inst);
  put_chunk(pdta, "ibag", ibag);
  put_chunk(pdta, "imod", imod);
  put_chunk(pdta, "igen", igen.bytes);
  put_chunk(pdta, "shdr", shdr);

  std::vector<std::uint8_t> body;
  put_chunk(body, "LIST", list("INFO", info));
  put_chunk(body, "LIST", list("sdta", sdta));
  put_chunk(body, "LIST", list("pdta", pdta));
  std::vector<std::uint8_t> file;
  put_chunk(file, "RIFF", list("sfbk", body));
  return file;
}

bool write_bank(const std::string& path, const FullSong& song) {
  const std::vector<std::uint8_t> bytes = build_bank(song);
  return !bytes.empty() && track::write_file(path, bytes);
}

}  // namespace fmquill
