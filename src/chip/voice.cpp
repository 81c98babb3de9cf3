#include "chip/voice.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <new>

#include "chip/pitch.h"

namespace fmquill {

namespace {

// The emulator's numbers (fmopl.c), which its header does not export:
// the envelope counter's phases and its scale, 16 fraction bits over
// 4096 steps of 3/128 dB, attack 0-4095, decay and release 4096-8191,
// 8192 off.
constexpr std::uint8_t kPhaseRelease = 0;
constexpr std::uint8_t kPhaseDecay = 1;
constexpr std::uint8_t kPhaseAttack = 2;
constexpr int kEnvelopeBits = 16;
constexpr INT32 kEnvelopeSteps = 4096;
constexpr INT32 kDecayStart = kEnvelopeSteps << kEnvelopeBits;
constexpr INT32 kEnvelopeOff = (2 * kEnvelopeSteps) << kEnvelopeBits;
// Its phase counter's 24 bits index 2048 entries of a wave; the LFOs'
// counters 512 entries of their tables by their top 9 bits; a vibrato
// entry of 256 is the pitch unbent.
constexpr std::uint32_t kPhaseStep = 0x1000000 / 2048;
constexpr std::uint32_t kWaveMask = 2048 - 1;
constexpr int kLfoShift = 32 - 9;
constexpr std::uint32_t kVibratoUnit = 256;
// The sum of the channels is clipped to 16 bits, 13 fraction bits below
// them; CEmuopl halves it again when it mixes its two chips.
constexpr int kOutputShift = 13;
constexpr INT32 kMaxOut = 0x7fff << kOutputShift;
constexpr INT32 kMinOut = -(0x8000 << kOutputShift);
// The chip as CEmuopl builds it.
constexpr int kType = OPL_TYPE_YM3812;
constexpr int kClock = static_cast<int>(kChipClock);

// A slot that can never sound again unless a register is written: its
// envelope off and not moving.
bool off_for_good(const OPL_SLOT& s) {
  return s.evs == 0 && s.evc == kEnvelopeOff && s.eve > kEnvelopeOff;
}

// The emulator's curve of the attack, each step as it computes its table:
// the counter's step i is (4095 - i) / 4096 to the 8th of the full range,
// truncated, by the same pow() of the same C library. Filled as steps are
// read (an attack at the fastest rates reads one or two of its 4096),
// its unread steps -1. Not for threads, as the emulator's own globals
// are not.
std::array<INT32, kEnvelopeSteps> attack_curve_steps = [] {
  std::array<INT32, kEnvelopeSteps> unread{};
  unread.fill(-1);
  return unread;
}();

INT32 attack_curve(INT32 step) {
  INT32& level = attack_curve_steps[static_cast<std::size_t>(step)];
  if (level < 0) {
    level = static_cast<INT32>(
        std::pow(static_cast<double>(kEnvelopeSteps - 1 - step) / kEnvelopeSteps, 8.0) *
        kEnvelopeSteps);
  }
  return level;
}

// One sample of a slot's envelope, as OPL_CALC_SLOT: the counter steps,
// changes phase at its end point, and reads as its attenuation with the
// total level and the tremolo.
[[gnu::always_inline]] inline std::uint32_t envelope_step(OPL_SLOT& s, INT32 tremolo) {
  if ((s.evc += s.evs) >= s.eve) {
    if (s.evm == kPhaseAttack) {
      s.evm = kPhaseDecay;
      s.evc = kDecayStart;
      s.eve = s.SL;
      s.evs = s.evsd;
    } else if (s.evm == kPhaseDecay) {
      s.evc = s.SL;
      s.eve = kEnvelopeOff;
      if (s.eg_typ) {
        s.evs = 0;
      } else {
        s.evm = kPhaseRelease;
        s.evs = s.evsr;
      }
    } else {
      s.evc = kEnvelopeOff;
      s.eve = kEnvelopeOff + 1;
      s.evs = 0;
    }
  }
  // The attack reads the curve's table, decay and release the counter
  // itself, and off is the last step.
  const INT32 step = s.evc >> kEnvelopeBits;
  const INT32 curve = step < kEnvelopeSteps       ? attack_curve(step)
                      : step < 2 * kEnvelopeSteps ? step - kEnvelopeSteps
                                                  : kEnvelopeSteps - 1;
  return static_cast<std::uint32_t>(s.TLL + curve + (s.ams ? tremolo : 0));
}

// A slot's phase step on one sample, bent by the vibrato where it has
// one.
[[gnu::always_inline]] inline void phase_step(OPL_SLOT& s, std::uint32_t step, INT32 vibrato) {
  s.Cnt += s.vib ? step * static_cast<std::uint32_t>(vibrato) / kVibratoUnit : step;
}

// The slot's output at its phase moved by modulation, at attenuation env.
[[gnu::always_inline]] inline INT32 slot_out(const OPL_SLOT& s, std::uint32_t env,
                                             INT32 modulation) {
  return s
      .wavetable[((s.Cnt + static_cast<std::uint32_t>(modulation)) / kPhaseStep) & kWaveMask][env];
}

bool audible(std::uint32_t env) { return env < static_cast<std::uint32_t>(kEnvelopeSteps - 1); }

// A channel's modulator one sample on, with its feedback: its output, 0
// where it is silent.
[[gnu::always_inline]] inline INT32 modulator_out(OPL_CH& ch, INT32 tremolo, INT32 vibrato) {
  OPL_SLOT& mod = ch.SLOT[0];
  const std::uint32_t env = envelope_step(mod, tremolo);
  if (!audible(env)) {
    ch.op1_out[1] = ch.op1_out[0];
    ch.op1_out[0] = 0;
    return 0;
  }
  phase_step(mod, mod.Incr, vibrato);
  if (!ch.FB) return slot_out(mod, env, 0);
  const INT32 feedback = (ch.op1_out[0] + ch.op1_out[1]) >> ch.FB;
  ch.op1_out[1] = ch.op1_out[0];
  return ch.op1_out[0] = slot_out(mod, env, feedback);
}

// A channel's carrier one sample on, its phase moved by modulation: its
// output, 0 where it is silent.
[[gnu::always_inline]] inline INT32 carrier_out(OPL_SLOT& car, INT32 modulation, INT32 tremolo,
                                                INT32 vibrato) {
  const std::uint32_t env = envelope_step(car, tremolo);
  if (!audible(env)) return 0;
  phase_step(car, car.Incr, vibrato);
  return slot_out(car, env, modulation);
}

// One sample of a melodic channel, as OPL_CALC_CH: the modulator into the
// carrier, or beside it (connection 1).
[[gnu::always_inline]] inline INT32 channel_out(OPL_CH& ch, INT32 tremolo, INT32 vibrato) {
  const INT32 mod = modulator_out(ch, tremolo, vibrato);
  if (ch.CON) return mod + carrier_out(ch.SLOT[1], 0, tremolo, vibrato);
  return carrier_out(ch.SLOT[1], mod, tremolo, vibrato);
}

// Whether either of the channel's operators takes the chip's tremolo or
// vibrato.
bool takes_lfo(const OPL_CH& ch) {
  return ch.SLOT[0].ams || ch.SLOT[0].vib || ch.SLOT[1].ams || ch.SLOT[1].vib;
}

// One sample of the five drums on channels 6-8, as OPL_CALC_RH (its
// names for the slots kept): the bass drum as a melodic channel in
// series at double level; the snare, tom, cymbal and hi-hat from the
// slots' phases as the emulator crosses them, with its noise, one rand()
// a sample, at 6 dB.
INT32 drums_out(OPL_CH* ch, INT32 tremolo, INT32 vibrato) {
  constexpr INT32 kNoise = 256;  // 6 dB in steps of 3/128 dB
  const INT32 noise = (std::rand() & 1) * kNoise;
  OPL_CH& bd = ch[kBassDrumChannel];
  const INT32 modulation = modulator_out(bd, tremolo, vibrato);
  INT32 sum = carrier_out(bd.SLOT[1], modulation, tremolo, vibrato) * 2;
  OPL_CH& ch7 = ch[kHiHatSnareChannel];
  OPL_CH& ch8 = ch[kTomCymbalChannel];
  OPL_SLOT& s71 = ch7.SLOT[0];
  OPL_SLOT& s72 = ch7.SLOT[1];
  OPL_SLOT& s81 = ch8.SLOT[0];
  OPL_SLOT& s82 = ch8.SLOT[1];
  const std::uint32_t snare = envelope_step(s72, tremolo) + static_cast<std::uint32_t>(noise);
  const std::uint32_t tom = envelope_step(s81, tremolo);
  const std::uint32_t cymbal = envelope_step(s82, tremolo);
  const std::uint32_t hihat = envelope_step(s71, tremolo) + static_cast<std::uint32_t>(noise);
  phase_step(s71, 2 * s71.Incr, vibrato);
  phase_step(s72, ch7.fc * 8, vibrato);
  phase_step(s81, s81.Incr, vibrato);
  phase_step(s82, ch8.fc * 48, vibrato);
  const INT32 tone8 = slot_out(s82, static_cast<std::uint32_t>(noise), 0);
  if (audible(snare)) sum += slot_out(s71, snare, 0) * 8;
  if (audible(tom)) sum += slot_out(s81, tom, 0) * 2;
  if (audible(cymbal)) sum += slot_out(s72, cymbal, tone8) * 2;
  if (audible(hihat)) sum += slot_out(s72, hihat, tone8) * 2;
  return sum;
}

// A chip of the emulator's held for the whole run: the emulator builds
// its tables (some 15,000 pow()s) with the first chip made and frees them
// with the last, so without it every patch's chip would build them anew.
struct HeldChip {
  HeldChip() : opl(OPLCreate(kType, kClock, kSampleRate)) {}
  ~HeldChip() { OPLDestroy(opl); }
  HeldChip(const HeldChip&) = delete;
  HeldChip& operator=(const HeldChip&) = delete;
  FM_OPL* const opl;
};

void hold_tables() {
  static const HeldChip held;
  if (held.opl == nullptr) throw std::bad_alloc();
}

}  // namespace

VoiceChip::VoiceChip(int rate) : rate_(rate) {
  hold_tables();
  opl_ = OPLCreate(kType, kClock, rate);
  if (opl_ == nullptr) throw std::bad_alloc();
  OPLResetChip(opl_);  // as CEmuopl's init() does, again
  write(kRegWaveEnable, kWavesEnabled);
}

VoiceChip::~VoiceChip() { OPLDestroy(opl_); }

void VoiceChip::write(int reg, int val) {
  OPLWrite(opl_, 0, reg);
  OPLWrite(opl_, 1, val);
}

void VoiceChip::render(std::vector<std::int16_t>& out, int samples) {
  const std::size_t at = out.size();
  out.resize(at + static_cast<std::size_t>(samples));
  if (samples <= 0) return;
  std::int16_t* const to = out.data() + at;
  OPL_CH* const ch = opl_->P_CH;
  // The melodic channels: all nine, or six beside the drums; of those the
  // ones that can sound.
  const bool drums = (opl_->rythm & kRhythmMode) != 0;
  const int melodic = drums ? kFirstRhythmChannel : kChannels;
  int sounding[kChannels];
  int count = 0;
  for (int c = 0; c < melodic; ++c) {
    if (!off_for_good(ch[c].SLOT[0]) || !off_for_good(ch[c].SLOT[1])) sounding[count++] = c;
  }
  const INT32* const tremolo_table = opl_->ams_table;
  const INT32* const vibrato_table = opl_->vib_table;
  const auto tremolo_step = static_cast<std::uint32_t>(opl_->amsIncr);
  const auto vibrato_step = static_cast<std::uint32_t>(opl_->vibIncr);
  auto tremolo_at = static_cast<std::uint32_t>(opl_->amsCnt);
  auto vibrato_at = static_cast<std::uint32_t>(opl_->vibCnt);
  const auto each_sample = [&](auto sum_of) {
    for (int i = 0; i < samples; ++i) {
      const INT32 tremolo = tremolo_table[(tremolo_at += tremolo_step) >> kLfoShift];
      const INT32 vibrato = vibrato_table[(vibrato_at += vibrato_step) >> kLfoShift];
      const INT32 sum = sum_of(tremolo, vibrato);
      to[i] = static_cast<std::int16_t>(std::clamp(sum, kMinOut, kMaxOut) >> (kOutputShift + 1));
    }
  };
  if (!drums && count == 1 && !takes_lfo(ch[sounding[0]])) {
    // A patch without tremolo or vibrato, the commonest case: the LFOs'
    // tables go unread, and their counters move on all the same.
    OPL_CH& only = ch[sounding[0]];
    for (int i = 0; i < samples; ++i) {
      const INT32 sum = channel_out(only, 0, kVibratoUnit);
      to[i] = static_cast<std::int16_t>(std::clamp(sum, kMinOut, kMaxOut) >> (kOutputShift + 1));
    }
    tremolo_at += static_cast<std::uint32_t>(samples) * tremolo_step;
    vibrato_at += static_cast<std::uint32_t>(samples) * vibrato_step;
  } else if (!drums && count == 1) {  // a patch: in a loop of its own
    OPL_CH& only = ch[sounding[0]];
    each_sample(
        [&only](INT32 tremolo, INT32 vibrato) { return channel_out(only, tremolo, vibrato); });
  } else {
    each_sample([&](INT32 tremolo, INT32 vibrato) {
      INT32 sum = 0;
      for (int k = 0; k < count; ++k) sum += channel_out(ch[sounding[k]], tremolo, vibrato);
      if (drums) sum += drums_out(ch, tremolo, vibrato);
      return sum;
    });
  }
  opl_->amsCnt = static_cast<INT32>(tremolo_at);
  opl_->vibCnt = static_cast<INT32>(vibrato_at);
  // The silent channels' feedback history shifts on as in the emulator,
  // so that the chip's state stays its own, field for field.
  for (int c = 0, k = 0; c < melodic; ++c) {
    if (k < count && sounding[k] == c) {
      ++k;
      continue;
    }
    ch[c].op1_out[1] = samples > 1 ? 0 : ch[c].op1_out[0];
    ch[c].op1_out[0] = 0;
  }
}

void write_patch(VoiceChip& chip, const PatchRegs& p) {
  const int mod = modulator_slot(0);
  const int car = carrier_slot(0);
  for (const int op : {kModulator, kCarrier}) {
    const int slot = op == kModulator ? mod : car;
    chip.write(kRegCharacter + slot, p[patch_byte::kChar + op]);
    chip.write(kRegAttackDecay + slot, p[patch_byte::kAttackDecay + op]);
    chip.write(kRegSustainRelease + slot, p[patch_byte::kSustainRelease + op]);
    chip.write(kRegWave + slot, p[patch_byte::kWave + op]);
  }
  chip.write(kRegLevel + mod, p[patch_byte::kModLevel]);
  chip.write(kRegLevel + car, p[patch_byte::kCarKsl]);  // Total Level 0: full
  chip.write(kRegC0, p[patch_byte::kFeedbackConnection]);
  chip.write(kRegBD, p[patch_byte::kDepth]);
}

void key_note(VoiceChip& chip, int note) {
  const PitchRegs pitch = player_pitch(note);
  chip.write(kRegA0, pitch.a0);
  // The envelope restarts only when the key bit rises; clearing it first makes a repeated note
  // sound anew.
  chip.write(kRegB0, without_key(pitch.b0));
  chip.write(kRegB0, pitch.b0);
}

}  // namespace fmquill
