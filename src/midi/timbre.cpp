#include "midi/timbre.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>
#include <optional>

#include "capture/result.h"
#include "chip/envelope.h"
#include "chip/pitch.h"
#include "chip/voice.h"

namespace fmquill {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Nominal frequency of MIDI note n: what a General MIDI synthesizer plays
// it at.
double note_hz(int note) { return 440.0 * std::exp2((note - 69) / 12.0); }

// Whole decibels below the whole of a share of power, within floor.
std::uint8_t share_db(double share, int floor) {
  if (!(share > 0)) return static_cast<std::uint8_t>(floor);
  const long db = std::lround(-10.0 * std::log10(share));
  return static_cast<std::uint8_t>(std::clamp(db, 0L, static_cast<long>(floor)));
}

// The power share of each whole decibel below the whole, worked out once.
std::array<double, kSpectrumFloorDb + 1> powers() {
  std::array<double, kSpectrumFloorDb + 1> a{};
  for (int db = 0; db < kSpectrumFloorDb; ++db)
    a[static_cast<std::size_t>(db)] = std::pow(10.0, -db / 10.0);
  return a;  // the floor itself is nothing at all
}
const std::array<double, kSpectrumFloorDb + 1> kPower = powers();

double power(std::uint8_t db) { return kPower[std::min<std::size_t>(db, kSpectrumFloorDb)]; }

// The semitone above the note's nominal frequency of each harmonic.
std::array<int, kHarmonics> harmonic_semitones() {
  std::array<int, kHarmonics> s{};
  for (int k = 1; k <= kHarmonics; ++k)
    s[static_cast<std::size_t>(k - 1)] = static_cast<int>(std::lround(12 * std::log2(k)));
  return s;
}
const std::array<int, kHarmonics> kSemitoneOf = harmonic_semitones();
constexpr int kPitchClasses = 12;

// The top of the semitone spectra that a listener's ear and the fidelity
// meter read: B7 (note 107).
constexpr int kTopNote = 107;

// The harmonics heard at note: those at or below kTopNote.
int harmonics_heard(int note) {
  int k = 0;
  while (k < kHarmonics && note + kSemitoneOf[static_cast<std::size_t>(k)] <= kTopNote) ++k;
  return std::max(k, 1);
}

// A spectrum as the roots of its powers per semitone from the note's
// nominal frequency up to the top heard (each harmonic in a band of its
// own), and the same folded to the twelve pitch classes, as shares of the
// whole: the cosine of two such spectra, as the fidelity meter compares
// its frames, is then the sum of their products. The power between the
// harmonics is unlike from one sound to another (the chip's is aliasing
// and feedback, a sample's breath, hammer or detuning), so it counts in
// each sound's whole but is never taken as shared.
struct Roots {
  std::array<double, kHarmonics> harmonic{};
  std::array<double, kPitchClasses> pitch_class{};
  double between = 0;
};

Roots roots(const Spectrum& s, int heard) {
  Roots r;
  double whole = power(s.noise_db);
  for (int k = 0; k < heard; ++k) {
    const double p = power(s.harmonic_db[static_cast<std::size_t>(k)]);
    r.harmonic[static_cast<std::size_t>(k)] = p;
    r.pitch_class[static_cast<std::size_t>(kSemitoneOf[static_cast<std::size_t>(k)] %
                                           kPitchClasses)] += p;
    whole += p;
  }
  if (!(whole > 0)) return r;
  for (double& x : r.harmonic) x = std::sqrt(x / whole);
  for (double& x : r.pitch_class) x = std::sqrt(x / whole);
  r.between = std::sqrt(power(s.noise_db) / whole);
  return r;
}

template <std::size_t N>
double dot(const std::array<double, N>& a, const std::array<double, N>& b) {
  double sum = 0;
  for (std::size_t i = 0; i < N; ++i) sum += a[i] * b[i];
  return sum;
}

// How alike two spectra are at note: over semitones, and somewhat over
// pitch classes, where a program's partials that fall between the
// patch's harmonics (a bell's, a drum's) blur every note's pitch.
constexpr double kChromaWeight = 0.3;

// Two of the chip's own sounds make the same kind of power between their
// harmonics (aliasing, feedback), so there it is shared: a patch is then
// alike itself, however noisy.
double spectrum_likeness(const Roots& a, const Roots& b, bool both_chip = false) {
  const double between = both_chip ? a.between * b.between : 0.0;
  return (1 - kChromaWeight) * (dot(a.harmonic, b.harmonic) + between) +
         kChromaWeight * (dot(a.pitch_class, b.pitch_class) + between);
}

// How the parts of a distance weigh: the settled spectrum is what most
// of a note sounds like, the onset the first few frames; the envelope is
// how loud the note is from frame to frame.
constexpr double kOnsetWeight = 0.35;
constexpr double kEnvelopeWeight = 1.0;
constexpr double kReleaseWeight = 0.25;

// The amplitude of each whole decibel below the loudest, worked out once:
// a difference of level weighs as much as the louder of the two sounds
// is heard then. Near silence on both sides, decibels apart are nothing
// a listener tells; one loud where the other is quiet is a note heard
// against one missing.
std::array<double, kEnvelopeFloorDb + 1> amplitudes() {
  std::array<double, kEnvelopeFloorDb + 1> a{};
  for (int db = 0; db <= kEnvelopeFloorDb; ++db)
    a[static_cast<std::size_t>(db)] = std::pow(10.0, -db / 20.0);
  return a;
}
const std::array<double, kEnvelopeFloorDb + 1> kAmplitude = amplitudes();

// An operator's level in decibels (0 at full, down to -96) t seconds
// after its key went down, as the emulator moves it: the attack curves up
// as (1 - t/attack)^8 of the whole range, the decay and the release fall
// evenly in decibels.
double level_at(const Envelope& e, double t) {
  if (t < e.attack) return -kEnvelopeRangeDb * std::pow(1.0 - t / e.attack, 8);
  if (e.attack == HUGE_VAL) return -kEnvelopeRangeDb;
  const double fallen = e.decay == HUGE_VAL ? 0.0 : kEnvelopeRangeDb * (t - e.attack) / e.decay;
  if (fallen < e.sustain_db) return -fallen;
  if (e.sustained) return -e.sustain_db;
  const double held = e.attack + fall_seconds(e.decay, e.sustain_db);
  const double more = e.release == HUGE_VAL ? 0.0 : kEnvelopeRangeDb * (t - held) / e.release;
  return std::max(-kEnvelopeRangeDb, -e.sustain_db - more);
}

// The same after the key went up at up seconds, t past that.
double released_at(const Envelope& e, double up, double t) {
  const double more = e.release == HUGE_VAL ? 0.0 : kEnvelopeRangeDb * t / e.release;
  return std::max(-kEnvelopeRangeDb, level_at(e, up) - more);
}

// What is heard of a patch: the carrier, and with both operators sounding
// (connection 1) the modulator too, at its own Total Level.
struct Heard {
  Envelope mod, car;
  bool both;
  double mod_gain;  // the modulator's power beside the carrier's

  double level(double mod_db, double car_db) const {
    if (!both) return car_db;
    const double power = std::pow(10.0, car_db / 10) + mod_gain * std::pow(10.0, mod_db / 10);
    return power > 0 ? 10 * std::log10(power) : -kEnvelopeRangeDb;
  }
  double at(double t) const { return level(level_at(mod, t), level_at(car, t)); }
  // t seconds after the key went up at up.
  double released(double up, double t) const {
    return level(released_at(mod, up, t), released_at(car, up, t));
  }
};

std::uint8_t envelope_db(double db) {
  return static_cast<std::uint8_t>(std::clamp(std::lround(db), 0L, long{kEnvelopeFloorDb}));
}

// The envelope of a Timbre from the chip's rate tables, the key going up
// at key_up.
void table_envelope(const Heard& h, double key_up, Timbre& t) {
  double loudest = -kEnvelopeRangeDb;
  constexpr int kSteps = 240;  // every 5 ms of the held key
  for (int i = 0; i <= kSteps; ++i) loudest = std::max(loudest, h.at(kKeyUpSeconds * i / kSteps));
  for (int i = 0; i < kEnvelopeTimes; ++i) {
    t.level_db[static_cast<std::size_t>(i)] = envelope_db(loudest - h.at(kEnvelopeSeconds[i]));
  }
  // Nothing below the floor counts, in either measure: a note already
  // faded there when the key goes up falls no further.
  const double floor = loudest - kEnvelopeFloorDb;
  const double up = std::max(floor, h.at(key_up));
  for (int i = 0; i < kReleaseTimes; ++i) {
    t.fall_db[static_cast<std::size_t>(i)] =
        envelope_db(up - std::max(floor, h.released(key_up, kReleaseSeconds[i])));
  }
}

// Total Level steps that attenuate db, within the register.
int level_steps(double db) {
  return static_cast<int>(std::clamp(std::lround(db / kDbPerTotalLevel), 0L, long{kSilentLevel}));
}

// Holds each operator of the patch on channel 0 at the level its envelope
// reaches t seconds after the key press: its Total Level lowered by as
// much, its rates frozen (instant attack, no decay), so that a few
// thousand samples show the sound of that moment. Of two sounding
// operators the louder stays at its own level.
void hold_at(VoiceChip& chip, const PatchRegs& p, const Heard& h, double t) {
  const double mod_db = -level_at(h.mod, t);
  const double car_db = -level_at(h.car, t);
  const double lift = h.both ? std::min(mod_db, car_db) : 0.0;
  const int mod_tl = total_level(p[patch_byte::kModLevel]) + level_steps(mod_db - lift);
  const int car_tl = h.both ? level_steps(car_db - lift) : 0;
  chip.write(kRegLevel + modulator_slot(0),
             key_scale_level(p[patch_byte::kModLevel]) | std::min(mod_tl, kSilentLevel));
  chip.write(kRegLevel + carrier_slot(0), p[patch_byte::kCarKsl] | car_tl);
}

constexpr int kFrozenRates = 0xF0;  // attack 15: at once; decay 0: none
constexpr int kSettleSamples = 16;

}  // namespace

std::size_t spectrum_samples(int note, int rate) {
  constexpr double kPeriods = 8;
  const long samples = std::lround(kPeriods * rate / note_hz(note));
  return static_cast<std::size_t>(std::clamp(samples, std::lround(kShortestSpectrumSeconds * rate),
                                             std::lround(kLongestSpectrumSeconds * rate)));
}

std::vector<double> spectrum_window(int note, int rate) {
  const std::size_t n = spectrum_samples(note, rate);
  std::vector<double> w(n);
  for (std::size_t i = 0; i < n; ++i)
    w[i] = 0.5 - 0.5 * std::cos(2 * kPi * static_cast<double>(i) / static_cast<double>(n));
  return w;
}

Spectrum measure_spectrum(const float* pcm, int note, int rate) {
  return measure_spectrum(pcm, note, rate, spectrum_window(note, rate));
}

Spectrum measure_spectrum(const float* pcm, int note, int rate, const std::vector<double>& w) {
  const std::size_t n = w.size();
  double weighted = 0, weights = 0;
  for (std::size_t i = 0; i < n; ++i) {
    weighted += w[i] * pcm[i];
    weights += w[i];
  }
  // The chip's output carries a constant offset wherever a wave is
  // lopsided (the half and the rectified sines, and frequency modulation
  // by them): often more power than the tone itself, and nothing a
  // listener hears. Left in, it would count as power between the
  // harmonics and hide the shape of the spectrum.
  const double offset = weighted / weights;
  std::vector<double> y(n);
  double total = 0;
  for (std::size_t i = 0; i < n; ++i) {
    y[i] = w[i] * (pcm[i] - offset);
    total += y[i] * y[i];
  }
  // Σw = n/2 and Σw² = 3n/8 for this window: a sine of amplitude A
  // gives |X|² = (A n/4)² at its frequency, and its power A²/2 is
  // 2|X|²/(Σw)²; the whole signal's power is Σ(wx)²/Σw².
  const double sum_w = static_cast<double>(n) / 2;
  total /= 3.0 * static_cast<double>(n) / 8;
  Spectrum s;
  if (!(total > 0)) {
    s.harmonic_db.fill(kSpectrumFloorDb);
    return s;
  }
  // Goertzel's recurrence at every harmonic's frequency, all of them in
  // one pass over the samples: each harmonic's arithmetic is its own, in
  // the order it would have alone, and the harmonics side by side are
  // what the compiler makes vector instructions of.
  const double hz = note_hz(note);
  std::array<double, kHarmonics> c{}, s1{}, s2{};
  for (std::size_t k = 0; k < kHarmonics; ++k)
    c[k] = 2 * std::cos(2 * kPi * static_cast<double>(k + 1) * hz / rate);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t k = 0; k < kHarmonics; ++k) {
      const double s0 = y[i] + c[k] * s1[k] - s2[k];
      s2[k] = s1[k];
      s1[k] = s0;
    }
  }
  double harmonic = 0;
  for (int k = 1; k <= kHarmonics; ++k) {
    const auto at = static_cast<std::size_t>(k - 1);
    // Above half the rate a harmonic is not in the samples at all.
    const double power =
        k * hz < rate / 2.0
            ? 2 * (s1[at] * s1[at] + s2[at] * s2[at] - c[at] * s1[at] * s2[at]) / (sum_w * sum_w)
            : 0.0;
    harmonic += power;
    s.harmonic_db[at] = share_db(power / total, kSpectrumFloorDb);
  }
  s.noise_db = share_db(1.0 - harmonic / total, kSpectrumFloorDb);
  return s;
}

void measure_envelope(const float* pcm, std::size_t count, Timbre& t) {
  // Levels of 10 ms windows, each centred on its time.
  constexpr std::size_t kWindow = kSampleRate / 100;
  const auto level = [&](double seconds) {
    const auto centre = static_cast<std::size_t>(std::lround(seconds * kSampleRate));
    const std::size_t from = centre > kWindow / 2 ? centre - kWindow / 2 : 0;
    double sum = 0;
    for (std::size_t i = from; i < std::min(count, from + kWindow); ++i)
      sum += double{pcm[i]} * pcm[i];
    return 10 * std::log10(sum / kWindow + 1e-12);
  };
  double loudest = -HUGE_VAL;
  const auto up = static_cast<std::size_t>(std::lround(kKeyUpSeconds * kSampleRate));
  for (std::size_t at = kWindow / 2; at + kWindow / 2 <= up; at += kWindow / 2) {
    loudest = std::max(loudest, level(static_cast<double>(at) / kSampleRate));
  }
  for (int i = 0; i < kEnvelopeTimes; ++i) {
    t.level_db[static_cast<std::size_t>(i)] = envelope_db(loudest - level(kEnvelopeSeconds[i]));
  }
  // The level at the key going up: its last window before.
  const double floor = loudest - kEnvelopeFloorDb;
  const double at_up = std::max(floor, level(kKeyUpSeconds - 0.5 * kWindow / kSampleRate));
  for (int i = 0; i < kReleaseTimes; ++i) {
    t.fall_db[static_cast<std::size_t>(i)] =
        envelope_db(at_up - std::max(floor, level(kKeyUpSeconds + kReleaseSeconds[i])));
  }
}

bool patch_sounds(const PatchRegs& p) {
  const bool carrier = attack_rate(p[patch_byte::kAttackDecay + kCarrier]) > 0;
  const bool modulator = attack_rate(p[patch_byte::kAttackDecay + kModulator]) > 0;
  return additive(p[patch_byte::kFeedbackConnection]) ? carrier || modulator : carrier;
}

Timbre patch_timbre(const PatchRegs& p, int note, double key_up) {
  VoiceChip chip(kAnalysisRate);
  return patch_timbre(p, note, chip, key_up);
}

Timbre patch_timbre(const PatchRegs& p, int note, VoiceChip& chip, double key_up) {
  const int b0 = player_pitch(note).b0;
  Heard h{envelope(p, kModulator, b0), envelope(p, kCarrier, b0),
          additive(p[patch_byte::kFeedbackConnection]),
          std::pow(10.0, -kDbPerTotalLevel * total_level(p[patch_byte::kModLevel]) / 10)};
  Timbre t;
  table_envelope(h, std::clamp(key_up, 0.0, kKeyUpSeconds), t);

  // The key goes up first, so that the frozen rates' instant attack
  // starts the note afresh, whatever the chip sounded before.
  chip.write(kRegB0, without_key(player_pitch(note).b0));
  write_patch(chip, p);
  chip.write(kRegAttackDecay + modulator_slot(0), kFrozenRates);
  chip.write(kRegAttackDecay + carrier_slot(0), kFrozenRates);
  const std::size_t n = spectrum_samples(note, chip.rate());
  std::vector<std::int16_t> pcm;
  pcm.reserve(2 * (kSettleSamples + n));
  hold_at(chip, p, h, kOnsetSeconds);
  key_note(chip, note);
  chip.render(pcm, static_cast<int>(kSettleSamples + n));
  hold_at(chip, p, h, kBodySeconds);
  chip.render(pcm, static_cast<int>(kSettleSamples + n));
  chip.write(kRegB0, without_key(player_pitch(note).b0));
  const std::vector<float> audio(pcm.begin(), pcm.end());
  const std::vector<double> window = spectrum_window(note, chip.rate());
  t.onset = measure_spectrum(audio.data() + kSettleSamples, note, chip.rate(), window);
  t.body = measure_spectrum(audio.data() + 2 * kSettleSamples + n, note, chip.rate(), window);
  return t;
}

namespace {

// A Timbre's spectra as roots, for the harmonics heard at one note.
struct TimbreRoots {
  Roots onset, body;
};

TimbreRoots timbre_roots(const Timbre& t, int note) {
  const int heard = harmonics_heard(note);
  return {roots(t.onset, heard), roots(t.body, heard)};
}

double distance(const Timbre& a, const TimbreRoots& ar, const Timbre& b, const TimbreRoots& br,
                const Hearing& heard, bool both_chip = false) {
  const double spectra = kOnsetWeight * spectrum_likeness(ar.onset, br.onset, both_chip) +
                         (1 - kOnsetWeight) * spectrum_likeness(ar.body, br.body, both_chip);
  double level = 0, fall = 0;
  for (std::size_t i = 0; i < kEnvelopeTimes; ++i) {
    const double louder =
        kAmplitude[std::min<std::size_t>(std::min(a.level_db[i], b.level_db[i]), kEnvelopeFloorDb)];
    level += heard.held[i] * louder * std::abs(a.level_db[i] - b.level_db[i]);
  }
  for (std::size_t i = 0; i < kReleaseTimes; ++i)
    fall += heard.released[i] * std::abs(a.fall_db[i] - b.fall_db[i]);
  return 1 - spectra + kEnvelopeWeight * level / (kEnvelopeTimes * kEnvelopeFloorDb) +
         kReleaseWeight * fall / (kReleaseTimes * kEnvelopeFloorDb);
}

// The reference timbres' roots, worked out for a reference note the first
// time a patch is held against it: a conversion compares each patch with
// every program of both banks, but at the few notes its patches play.
class ReferenceRoots {
 public:
  const TimbreRoots& at(int bank, int program, int note_index) {
    std::vector<TimbreRoots>& r = roots_[static_cast<std::size_t>(note_index)];
    if (r.empty()) {
      r.reserve(kReferenceBanks * kPrograms);
      for (int b = 0; b < kReferenceBanks; ++b) {
        for (int p = 0; p < kPrograms; ++p) {
          r.push_back(
              timbre_roots(kReferenceTimbres[b][p][note_index], kReferenceNotes[note_index]));
        }
      }
    }
    return r[static_cast<std::size_t>(bank * kPrograms + program)];
  }

 private:
  std::array<std::vector<TimbreRoots>, kReferenceNoteCount> roots_;
};

// How far t lies from each program but the sound effects, over the
// notes of histogram, the envelopes compared as far as heard.
std::array<double, kFirstSoundEffect> program_distances(const Timbre& t,
                                                        const NoteHistogram& histogram,
                                                        std::uint32_t count, const Hearing& heard,
                                                        ReferenceRoots& reference) {
  // How many of the notes lie nearest each reference note.
  std::array<double, kReferenceNoteCount> weight{};
  for (int v = 0; v < kNoteValues; ++v) {
    if (histogram[static_cast<std::size_t>(v)] == 0) continue;
    const long i = std::lround((v - kReferenceNotes[0]) / 12.0);
    weight[static_cast<std::size_t>(std::clamp(i, 0L, long{kReferenceNoteCount - 1}))] +=
        histogram[static_cast<std::size_t>(v)];
  }
  if (count == 0) weight[kReferenceNoteCount / 2] = 1;
  std::array<TimbreRoots, kReferenceNoteCount> mine;
  for (int i = 0; i < kReferenceNoteCount; ++i) {
    if (weight[static_cast<std::size_t>(i)] > 0) {
      mine[static_cast<std::size_t>(i)] = timbre_roots(t, kReferenceNotes[i]);
    }
  }
  std::array<double, kFirstSoundEffect> distances{};
  for (int program = 0; program < kFirstSoundEffect; ++program) {
    double d = 0;
    for (int bank = 0; bank < kReferenceBanks; ++bank) {
      for (int i = 0; i < kReferenceNoteCount; ++i) {
        const double w = weight[static_cast<std::size_t>(i)];
        if (w == 0) continue;
        d += w * distance(t, mine[static_cast<std::size_t>(i)], kReferenceTimbres[bank][program][i],
                          reference.at(bank, program, i), heard);
      }
    }
    distances[static_cast<std::size_t>(program)] = d;
  }
  return distances;
}

std::uint8_t nearest_program(const Timbre& t, const NoteHistogram& histogram, std::uint32_t count,
                             const Hearing& heard, ReferenceRoots& reference) {
  const std::array<double, kFirstSoundEffect> d =
      program_distances(t, histogram, count, heard, reference);
  return static_cast<std::uint8_t>(std::min_element(d.begin(), d.end()) - d.begin());
}

// The programs but the sound effects, nearest to d's first.
ProgramOrder programs_by_distance(const std::array<double, kFirstSoundEffect>& d) {
  ProgramOrder order;
  std::iota(order.begin(), order.end(), std::uint8_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint8_t a, std::uint8_t b) { return d[a] < d[b]; });
  return order;
}

}  // namespace

double timbre_distance(const Timbre& a, const Timbre& b, int note, const Hearing& heard) {
  return distance(a, timbre_roots(a, note), b, timbre_roots(b, note), heard);
}

double patch_distance(const Timbre& a, const Timbre& b, int note) {
  return distance(a, timbre_roots(a, note), b, timbre_roots(b, note), kHeardWhole, true);
}

namespace {

// The fewest whole ticks longer than seconds.
constexpr int ticks_past(double seconds) { return static_cast<int>(seconds * kTicksPerSecond) + 1; }
constexpr int kLongHeld = ticks_past(kEnvelopeSeconds[kEnvelopeTimes - 1]);
constexpr int kLongSilent = ticks_past(kReleaseSeconds[kReleaseTimes - 1]);

// How a song holds its notes shows in its first minutes: the events
// looked at, so that a long song costs no more.
constexpr std::size_t kHearingEvents = 1 << 16;

// A patch's notes by length in ticks, the ticks they sound, and the
// silences after them, by length in ticks; each longer than the longest
// time of interest counted with it.
struct Tally {
  std::array<std::uint64_t, kLongHeld + 1> ticks{};
  std::array<std::uint32_t, kLongSilent + 1> silences{};
};

// Into share[i], the share of all counts (counts[n]: how many were n
// ticks long) that are longer than seconds[i]; left as it is where there
// are none.
template <typename Count, std::size_t kCounts, std::size_t kTimes>
void share_past(const std::array<Count, kCounts>& counts, const double (&seconds)[kTimes],
                std::array<double, kTimes>& share) {
  std::uint64_t all = 0;
  for (const Count n : counts) all += n;
  if (all == 0) return;
  for (std::size_t i = 0; i < kTimes; ++i) {
    std::uint64_t longer = 0;
    for (std::size_t at = ticks_past(seconds[i]); at < kCounts; ++at) longer += counts[at];
    share[i] = static_cast<double>(longer) / static_cast<double>(all);
  }
}

}  // namespace

std::vector<Hearing> patch_hearings(const FullSong& song) {
  std::vector<Tally> tally(song.patches.size());
  struct Voice {
    int patch = -1;
    std::int32_t on = -1;   // the sounding note's start
    std::int32_t off = -1;  // the last note's end, while the channel is silent
    int off_patch = -1;
  };
  Voice voices[kChannels];
  const auto silence = [&](int patch, std::int32_t ticks) {
    ++tally[static_cast<std::size_t>(patch)]
          .silences[std::min<std::size_t>(static_cast<std::size_t>(ticks), kLongSilent)];
  };
  const std::size_t events = std::min(song.events.size(), kHearingEvents);
  for (std::size_t n = 0; n < events; ++n) {
    const FullEv& e = song.events[n];
    if (e.channel >= kChannels) continue;  // the drums
    Voice& v = voices[e.channel];
    if (e.kind == FullEv::kProgram) {
      v.patch = e.arg;
    } else if (e.kind == FullEv::kNoteOn && v.patch >= 0) {
      if (v.off >= 0) silence(v.off_patch, e.tick - v.off);
      v.on = e.tick;
      v.off = -1;
    } else if (e.kind == FullEv::kNoteOff && v.on >= 0) {
      const auto length = static_cast<std::size_t>(e.tick - v.on);
      Tally& t = tally[static_cast<std::size_t>(v.patch)];
      t.ticks[std::min<std::size_t>(length, kLongHeld)] += length;
      v.on = -1;
      v.off = e.tick;
      v.off_patch = v.patch;
    }
  }
  if (events == song.events.size()) {
    for (const Voice& v : voices) {
      if (v.off >= 0) silence(v.off_patch, static_cast<std::int32_t>(song.ticks) - v.off);
    }
  }
  std::vector<Hearing> hearings(song.patches.size(), kHeardWhole);
  for (std::size_t p = 0; p < hearings.size(); ++p) {
    const Tally& t = tally[p];
    // The share of the time the notes sound that is in notes held past
    // each time; the share of the key-ups followed by a silence past
    // each time.
    share_past(t.ticks, kEnvelopeSeconds, hearings[p].held);
    share_past(t.silences, kReleaseSeconds, hearings[p].released);
  }
  return hearings;
}

double key_up_seconds(const Hearing& heard) {
  for (int i = 0; i < kEnvelopeTimes; ++i) {
    if (heard.held[static_cast<std::size_t>(i)] < 0.5) return kEnvelopeSeconds[i];
  }
  return kKeyUpSeconds;
}

std::uint8_t program_by_timbre(const Timbre& t, const NoteHistogram& histogram, std::uint32_t count,
                               const Hearing& heard) {
  ReferenceRoots reference;
  return nearest_program(t, histogram, count, heard, reference);
}

std::vector<std::uint8_t> timbre_programs(const FullSong& song, VoiceChip* analysis,
                                          std::vector<ProgramOrder>* orders) {
  const std::size_t n = song.patches.size();
  std::vector<std::uint8_t> programs(n);
  if (orders != nullptr) orders->assign(n, ProgramOrder{});
  std::vector<bool> sounds(n);
  bool any = false;
  for (std::size_t i = 0; i < n; ++i) {
    const Patch& p = song.patches[i];
    sounds[i] = patch_sounds(p.regs);
    any = any || sounds[i];
    if (!sounds[i]) programs[i] = program_for_median(median_note(p.histogram, p.notes));
    if (!sounds[i] && orders != nullptr) {  // by number, nearest first
      std::array<double, kFirstSoundEffect> d{};
      for (int q = 0; q < kFirstSoundEffect; ++q)
        d[static_cast<std::size_t>(q)] = std::abs(q - programs[i]);
      (*orders)[i] = programs_by_distance(d);
    }
  }
  // Nothing to render or hear: the emulator is never built.
  if (!any) return programs;

  std::optional<VoiceChip> own;
  VoiceChip& chip = analysis ? *analysis : own.emplace(kAnalysisRate);
  const std::vector<Hearing> hearings = patch_hearings(song);
  std::vector<Timbre> timbres(n);
  std::vector<int> medians(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (!sounds[i]) continue;
    const Patch& p = song.patches[i];
    medians[i] = std::min(median_note(p.histogram, p.notes), kHighestPlayerNote);
    timbres[i] = patch_timbre(p.regs, medians[i], chip, key_up_seconds(hearings[i]));
  }
  // The patch of the most notes first; each later one that sounds like an
  // earlier one takes its program.
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return song.patches[a].notes > song.patches[b].notes;
  });
  constexpr double kAlike = 0.03;
  ReferenceRoots reference;
  for (std::size_t at = 0; at < n; ++at) {
    const std::size_t i = order[at];
    if (!sounds[i]) continue;
    const Patch& p = song.patches[i];
    bool shared = false;
    for (std::size_t before = 0; before < at && !shared; ++before) {
      const std::size_t j = order[before];
      if (sounds[j] && patch_distance(timbres[i], timbres[j], medians[i]) < kAlike) {
        programs[i] = programs[j];
        shared = true;
      }
    }
    if (!shared) {
      programs[i] = nearest_program(timbres[i], p.histogram, p.notes, hearings[i], reference);
    }
    if (orders != nullptr) {
      (*orders)[i] = programs_by_distance(
          program_distances(timbres[i], p.histogram, p.notes, hearings[i], reference));
    }
  }
  return programs;
}

}  // namespace fmquill
