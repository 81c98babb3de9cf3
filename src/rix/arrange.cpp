#include "rix/arrange.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <map>
#include <utility>
#include <vector>

#include "capture/result.h"
#include "chip/drums.h"
#include "chip/pitch.h"
#include "midi/gm.h"
#include "rix/gm_envelopes.h"
#include "rix/gm_key_levels.h"
#include "rix/gm_voices.h"

namespace fmquill {

namespace {

constexpr std::int64_t kMicrosPerSecond = 1'000'000;
// A twentieth of a tick, in microseconds times 70: what an event may lie
// past the end of its tick and still be of it.
constexpr std::int64_t kTickSlack = kMicrosPerSecond / 20;
constexpr int kBends = 256;
constexpr int kPlayerNotes = kHighestPlayerNote + 1;
constexpr double kDefaultVolumeDb = 0;  // Volume 100: the level notes are heard at
constexpr int kMidiFull = 127;

// The cents above MIDI note 0 the player sounds note n at under bend b.
class PitchTable {
 public:
  PitchTable() {
    for (int n = 0; n < kPlayerNotes; ++n) {
      for (int b = 0; b < kBends; ++b) {
        const PitchRegs r = rix_pitch(n, b, true);
        const Pitch p = pitch_bits(r.a0, r.b0);
        cents_[n][b] = midi_note(p) * 100.0 + cents_above_note(p);
      }
    }
  }
  double operator()(int n, int b) const { return cents_[n][b]; }
  // The lowest and highest pitch the player reaches, bends included.
  double lowest() const { return *std::min_element(cents_[0], cents_[0] + kBends); }
  double highest() const {
    return *std::max_element(cents_[kHighestPlayerNote], cents_[kHighestPlayerNote] + kBends);
  }

 private:
  double cents_[kPlayerNotes][kBends];
};

const PitchTable& pitch_table() {
  static const PitchTable table;
  return table;
}

struct Choice {
  int note = 0;  // 0-95
  int bend = kBendCentreParam;
};

// The least distance from target the player reaches at note, any bend.
double reach_off(int note, double target) {
  const PitchTable& t = pitch_table();
  double off = HUGE_VAL;
  for (int b = 0; b < kBends; ++b) off = std::min(off, std::abs(t(note, b) - target));
  return off;
}

// The note and bend nearest target cents, at a note from which the bend
// reaches the pitches held (those the key moves to while held) best: the
// channel's bend kept where it does as well, else the bend nearest the
// centre.
Choice nearest_pitch(double target, int channel_bend, const std::vector<double>& held) {
  const PitchTable& t = pitch_table();
  const int centre = static_cast<int>(std::lround(target / 100));
  Choice best;
  double best_off = HUGE_VAL, best_worst = HUGE_VAL;
  for (int n = std::max(0, centre - 2); n <= std::min(kHighestPlayerNote, centre + 2); ++n) {
    double worst = 0;
    for (double h : held) worst = std::max(worst, reach_off(n, h));
    // Within a cent everywhere is as good as exact.
    worst = std::max(worst, 1.0);
    for (int b = 0; b < kBends; ++b) {
      const double off = std::abs(t(n, b) - target);
      const double w = std::max(worst, off);
      bool better = false;
      if (off < best_off - 1e-9 && (w <= best_worst + 1e-9 || off < 1.0)) {
        better = true;
      } else if (std::abs(off - best_off) <= 1e-9) {
        if (w < best_worst - 1e-9) {
          better = true;
        } else if (w <= best_worst + 1e-9 && best.bend != channel_bend) {
          better = b == channel_bend ||
                   std::abs(b - kBendCentreParam) < std::abs(best.bend - kBendCentreParam);
        }
      }
      if (better) {
        best = Choice{n, b};
        best_off = off;
        best_worst = w;
      }
    }
  }
  return best;
}

// The bend nearest target for a key held at note.
int nearest_bend(double target, int note, int channel_bend, bool& reached) {
  const PitchTable& t = pitch_table();
  int best = channel_bend;
  for (int b = 0; b < kBends; ++b) {
    if (std::abs(t(note, b) - target) < std::abs(t(note, best) - target) - 1e-9) best = b;
  }
  reached = std::abs(t(note, best) - target) < 5;
  return best;
}

double db_of(int v) { return 40.0 * std::log10(double{kMidiFull} / std::max(1, v)); }

// The value in force at time at on a controller's list, or the default.
// The first change of a list (in time order) past tick.
template <class T>
typename std::vector<T>::const_iterator first_after(const std::vector<T>& list, std::int64_t tick) {
  return std::upper_bound(list.begin(), list.end(), tick,
                          [](std::int64_t t, const T& x) { return t < x.at.tick; });
}

std::uint8_t level_at(const std::vector<ScoreLevel>& levels, std::int64_t tick, std::uint8_t dflt) {
  const auto after = first_after(levels, tick);
  return after == levels.begin() ? dflt : std::prev(after)->value;
}

double bend_at(const std::vector<ScoreBend>& bends, std::int64_t tick) {
  const auto after = first_after(bends, tick);
  return after == bends.begin() ? 0 : std::prev(after)->cents;
}

// The Total Level steps a MIDI level (velocity or Expression, 1-127)
// stands for: the step whose value on the forward file's curve is
// nearest in decibels, the loudest of steps the curve gives one value
// (the quietest few). The forward file writes a
// note's level as a velocity and, below it, an Expression, each of its
// own steps: read back one by one, their steps add up to the level again.
int steps_of(int value) {
  static const std::array<int, 128> steps = [] {
    std::array<int, 128> t{};
    for (int v = 1; v < 128; ++v) {
      double best = HUGE_VAL;
      for (int s = 0; s <= kSilentLevel; ++s) {
        const double off = std::abs(db_of(velocity_for_level(s)) - db_of(v));
        if (off < best - 1e-9) best = off, t[static_cast<std::size_t>(v)] = s;
      }
    }
    t[0] = kSilentLevel;
    return t;
  }();
  return steps[static_cast<std::size_t>(std::clamp(value, 0, 127))];
}

// Total Level steps of a note's velocity under its channel's Volume and
// Expression at tick (Volume counted from its default).
int level_steps(const ScoreChannel& ch, int velocity, std::int64_t tick) {
  const double volume_db = db_of(level_at(ch.volume, tick, Score::kDefaultVolume)) -
                           db_of(Score::kDefaultVolume) + kDefaultVolumeDb;
  const long steps = steps_of(velocity) +
                     steps_of(level_at(ch.expression, tick, Score::kDefaultExpression)) +
                     std::lround(volume_db / kDbPerTotalLevel);
  return static_cast<int>(std::clamp<long>(steps, 0, kSilentLevel));
}

int volume_for(int design_level, int steps) {
  return rix_volume_for_level(std::clamp(design_level + steps, 0, kSilentLevel));
}

// Total Level steps added to each program's voice, so that the voices
// stand to one another as the General MIDI instruments do: the chip's
// level of the voice, against FluidSynth's of FluidR3_GM's instrument,
// on the notes that measure the octaves below, less Acoustic Grand
// Piano's (program 0), in steps of 0.75 dB. A voice louder than its
// instrument plays quieter; a quieter one louder, as far as its carrier
// goes (its designed level, then none). The player's volume moves the
// carrier alone, which in an additive voice (connection 1) would change
// the timbre, its modulator sounding too: the eight such voices keep
// their level. The voices whose envelope kGmEnvelopes changes are
// measured again with it (two rounds); where the carrier is already at
// full level and still too quiet, the move stops at -16 (lower, quiet
// velocities would play as loud as full ones). fidelity_report -o
// measures them again.
constexpr std::array<std::int8_t, 128> kLevelMoves = {
    0,   6,   2,  7,  -4, 0,  5,  8,   0,   8,  8,  12,  6,   14, 8,   9,   // 0-15
    12,  9,   9,  12, 10, 12, 9,  12,  8,   10, 9,  9,   6,   7,  4,   4,   // 16-31
    13,  5,   10, 10, 14, 13, 0,  0,   10,  11, 12, 31,  18,  0,  0,   13,  // 32-47
    15,  8,   9,  8,  13, 5,  12, 0,   13,  -4, 6,  12,  11,  1,  10,  2,   // 48-63
    12,  9,   12, 10, 10, 14, 15, 9,   12,  8,  8,  10,  4,   3,  4,   9,   // 64-79
    -1,  15,  7,  14, 10, 7,  0,  1,   14,  17, 15, 8,   7,   7,  13,  12,  // 80-95
    -16, -12, 12, 7,  13, 24, 1,  2,   9,   0,  2,  13,  -16, 13, 6,   14,  // 96-111
    9,   13,  2,  12, 0,  5,  3,  -16, -16, 5,  -8, -16, 6,   25, -14, -3,  // 112-127
};

// A melodic voice: the patch's record and the note its key plays.
struct Voice {
  InstrumentRecord record;
  int offset = 0;        // semitones added to the key
  int design_level = 0;  // the carrier's Total Level as designed, moved as kLevelMoves says
  bool carried = false;
  bool depth = false;  // tremolo or vibrato depth the player cannot set
};

// Octaves added to freedoom's note offset of each program, where its
// voice sounds nearer the General MIDI instrument in another octave:
// FluidSynth's FluidR3_GM played each program's notes C3-E6 against
// the chip playing the voice at its note offset and an octave or two
// either side, on the fidelity meter's semitone measure; kept where the
// best octave gained 0.05 or more (34 of the 128; a second round, with
// fidelity_report -o, found three whose carrier sounds two octaves above
// its notes further down). fidelity_report -o measures them again.
constexpr std::array<std::int8_t, 128> kOctaveMoves = {
    0,  0,  0,  0, -1, 1,  -1, 0, -1, 2, -2, -2, 0,  1, 2,  0,  // 0-15
    -1, -1, -1, 1, 1,  0,  -1, 0, 0,  0, 0,  -1, 0,  0, 0,  1,  // 16-31
    0,  0,  0,  0, 0,  0,  0,  0, 0,  0, 0,  0,  -1, 0, -1, 0,  // 32-47
    -1, 0,  -1, 0, 0,  -1, -1, 0, 0,  0, 0,  0,  0,  0, 0,  0,  // 48-63
    0,  0,  0,  0, 0,  0,  0,  0, 0,  0, 0,  0,  0,  0, -1, 0,  // 64-79
    0,  0,  0,  0, 0,  0,  1,  0, 0,  0, 0,  0,  0,  0, 0,  0,  // 80-95
    0,  0,  0,  0, 0,  1,  1,  0, 0,  0, 0,  1,  -1, 0, 0,  0,  // 96-111
    0,  0,  1,  1, -1, 0,  0,  0, 0,  0, 0,  2,  -1, 0, 0,  0,  // 112-127
};

// The voice's carrier with the envelope fitted to the General MIDI
// instrument's (kGmEnvelopes), the modulator and the connection kept:
// freedoom's plucked Electric Bass (finger) dies some 100 dB a second
// where FluidR3_GM's sample holds within 2 dB, its warm pad starts at
// full level where FluidR3's swells in over half a second, its choir and
// strings die away where FluidR3's hold.
PatchRegs fitted_envelope(PatchRegs patch, int program) {
  const GmEnvelope& e = kGmEnvelopes[program];
  std::uint8_t& character = patch[patch_byte::kChar + kCarrier];
  character = static_cast<std::uint8_t>((character & ~kEgType) | (e.sustains != 0 ? kEgType : 0));
  patch[patch_byte::kAttackDecay + kCarrier] = e.attack_decay;
  patch[patch_byte::kSustainRelease + kCarrier] = e.sustain_release;
  return patch;
}

Voice melodic_voice(const ScoreNote& n, const CarriedPatches* carried) {
  Voice v;
  if (carried != nullptr) {
    // Our files select a patch's bank by its MSB alone.
    if (const CarriedPatch* p = carried->patch(n.bank >> 7, n.program)) {
      v.record = instrument_record(p->regs);
      v.carried = true;
      v.depth = (p->regs[patch_byte::kDepth] & kDepthBits) != 0;
      return v;
    }
  }
  const GmVoice& g = gm_program_voice(n.program);
  v.record = instrument_record(fitted_envelope(g.patch, n.program & 0x7F));
  v.offset = g.note_offset + 12 * kOctaveMoves[static_cast<std::size_t>(n.program & 0x7F)];
  v.design_level = g.carrier_level + kLevelMoves[static_cast<std::size_t>(n.program & 0x7F)] +
                   gm_key_level(n.program, n.key);
  return v;
}

// The rhythm voice nearest a General MIDI percussion key in kind.
Drum drum_of_key(int key) {
  switch (key) {
    case 35:
    case 36:
      return kBassDrum;
    case 37:
    case 38:
    case 39:
    case 40:
      return kSnare;
    case 42:
    case 44:
    case 46:
    case 54:
    case 69:
    case 70:
    case 73:
    case 74:
      return kHiHat;
    case 49:
    case 51:
    case 52:
    case 53:
    case 55:
    case 57:
    case 58:
    case 59:
    case 80:
    case 81:
      return kCymbal;
    default:
      return kTom;
  }
}

struct DrumVoice {
  bool ok = false;
  Drum drum = kBassDrum;
  InstrumentRecord record{};
  int param = 60;  // pitch for the bass drum and the tom
  // The bass drum's pitch in cents, where the bank's sound gives it one:
  // channel 6 takes bends in rhythm mode, so the hit is tuned as a note.
  double cents = -1;
  int design_level = 0;
  bool carried = false;
  // A sound of the bank also reads the operators of the other drums of
  // its channels (the snare the hi-hat's phase, the cymbal the snare's),
  // and the bank carries them all, as at the sound's first hit: the other
  // drums' records then, at their levels then, where they were
  // programmed, for the drums the song has not loaded yet (later hits of
  // the sound may have found the others otherwise, which the song's own
  // loads then say).
  std::array<bool, kDrums> has_partner{};
  std::array<InstrumentRecord, kDrums> partner{};
  std::array<int, kDrums> partner_volume{};
  const CarriedDrum* sound = nullptr;  // the bank's sound, its registers
};

// The record of one-operator drum d as the register file regs holds it,
// its Total Level kept or cleared.
InstrumentRecord one_operator_record(const std::uint8_t* regs, Drum d, bool keep_level) {
  OperatorRegs op = operator_in(regs, drum_slot(d));
  if (!keep_level) op.level = static_cast<std::uint8_t>(key_scale_level(op.level));
  return drum_record(op, regs[kRegC0 + kDrumOperators[d].channel] & kFeedbackConnectionBits);
}

// The param of the player's note nearest the pitch of channel c in regs.
int param_of_channel(const std::uint8_t* regs, int c) {
  const Pitch p = pitch_bits(regs[kRegA0 + c], regs[kRegB0 + c]);
  if (pitch_f_number(p) == 0) return 60;
  const double cents = midi_note(p) * 100.0 + cents_above_note(p);
  int best = 0;
  for (int n = 0; n < kPlayerNotes; ++n) {
    if (std::abs(pitch_table()(n, kBendCentreParam) - cents) <
        std::abs(pitch_table()(best, kBendCentreParam) - cents)) {
      best = n;
    }
  }
  return best + kLowestNoteParam;
}

// The same for freedoom's percussion voices, each percussion key's hits
// against FluidR3_GM's kit, less the piano's as above.
constexpr std::array<std::int8_t, kGmDrumKeys> kDrumLevelMoves = {
    10,  14,  19,  24, 24,  23,  14, 21,  13, 28,  18,  30,  14,  14,  16,  15,   // keys 35-50
    30,  23,  32,  9,  -18, -23, 17, -28, 30, -25, -27, -21, -29, -31, -29, -31,  // keys 51-66
    -20, -21, -22, 24, 19,  1,   12, 12,  16, 22,  28,  12,  10,  29,  29,        // keys 67-81
};

DrumVoice drum_voice(int key, const CarriedPatches* carried) {
  DrumVoice v;
  if (carried != nullptr) {
    if (const CarriedDrum* d = carried->drum(key)) {
      v.ok = v.carried = true;
      v.drum = d->drum;
      v.sound = d;
      const std::uint8_t* regs = d->chip.data();
      const int channel = kDrumOperators[d->drum].channel;
      v.record = d->drum == kBassDrum ? instrument_record(patch_of_channel(regs, kBassDrumChannel))
                                      : one_operator_record(regs, d->drum, false);
      for (const Drum e : kEveryDrum) {
        if (e == d->drum || operator_in(regs, drum_slot(e)) == OperatorRegs{}) continue;
        v.has_partner[e] = true;
        v.partner_volume[e] = kFullVolume;
        if (e == kBassDrum) {
          v.partner[e] = instrument_record(patch_of_channel(regs, kBassDrumChannel));
          v.partner_volume[e] =
              rix_volume_for_level(total_level(regs[kRegLevel + drum_slot(kBassDrum)]));
        } else {
          v.partner[e] = one_operator_record(regs, e, true);
        }
      }
      if (d->drum == kBassDrum || d->drum == kTom) v.param = param_of_channel(regs, channel);
      const Pitch p = pitch_bits(regs[kRegA0 + channel], regs[kRegB0 + channel]);
      if (d->drum == kBassDrum && pitch_f_number(p) != 0) {
        v.cents = midi_note(p) * 100.0 + cents_above_note(p);
      }
      return v;
    }
  }
  if (key < kFirstGmDrumKey || key > kLastGmDrumKey) return v;
  const GmVoice& g = gm_drum_voice(key);
  if (g.patch == PatchRegs{} && g.carrier_level == 0) return v;
  v.ok = true;
  v.drum = drum_of_key(key);
  v.design_level =
      g.carrier_level + kDrumLevelMoves[static_cast<std::size_t>(key - kFirstGmDrumKey)];
  if (v.drum == kBassDrum) {
    v.record = instrument_record(g.patch);
  } else {
    v.record = drum_record(patch_operator(g.patch, kCarrier));
  }
  const int fixed = g.fixed_note >= 0 ? g.fixed_note : key;
  v.param = std::clamp(fixed + kLowestNoteParam, kLowestNoteParam, kHighestNoteParam);
  return v;
}

// An event due in a tick, in the order a tick's events are played: keys
// up, then patches, volumes and bends, then keys down.
struct Due {
  std::int64_t tick;
  int order;
  std::size_t seq;
  RixEvent event;
};
enum Order { kUp, kSetup, kDown };

// A melodic note as placed: its channel of the chip, its span in ticks.
struct Placed {
  const ScoreNote* note;
  const ScoreChannel* channel;
  int source = 0;  // its MIDI channel
  // The chip channel it would rather have: the one its track names, or
  // its MIDI channel (a file of ours plays chip channel c on MIDI channel
  // c where its track's name says no other).
  int wanted = 0;
  int chip_channel = -1;
  std::int64_t on = 0, off = 0;
  int steps = 0;  // its level at the note-on
};

}  // namespace

std::int64_t rix_tick_of_micros(std::int64_t micros) {
  // Past some 31 years, every time is the same, far past the tick cap.
  constexpr std::int64_t kLongest = 1'000'000'000'000'000;
  micros = std::min(micros, kLongest);
  const std::int64_t scaled = micros * kTicksPerSecond - kTickSlack;
  if (scaled <= 0) return 0;
  return (scaled + kMicrosPerSecond - 1) / kMicrosPerSecond;
}

Arrangement arrange_score(const Score& score, const CarriedPatches* carried) {
  Arrangement a;
  RixSongData& song = a.song;
  song.rhythm = !score.channels[kDrumChannel].notes.empty();
  const int channels = song.rhythm ? kFirstRhythmChannel : kChannels;

  std::map<InstrumentRecord, int> records;
  const auto record_of = [&](const InstrumentRecord& r) {
    const auto found = records.find(r);
    if (found != records.end()) return found->second;
    const int n = static_cast<int>(song.instruments.size());
    records.emplace(r, n);
    song.instruments.push_back(r);
    return n;
  };

  std::vector<Due> due;
  const auto put = [&](std::int64_t tick, int order, const RixEvent& e) {
    due.push_back(Due{tick, order, due.size(), e});
  };

  // The melodic notes by onset, each given the channel free longest, or
  // the quietest sounding one's.
  std::vector<Placed> placed;
  for (int c = 0; c < 16; ++c) {
    if (c == kDrumChannel) continue;
    const ScoreChannel& ch = score.channels[static_cast<std::size_t>(c)];
    for (const ScoreNote& n : ch.notes) {
      Placed p{&n, &ch};
      p.source = c;
      p.wanted = n.fm_channel >= 0 ? n.fm_channel : c;
      p.on = rix_tick_of_micros(n.on.micros);
      if (p.on >= kMaxTicks) {
        ++a.cut;
        continue;
      }
      p.off = std::clamp<std::int64_t>(rix_tick_of_micros(n.off.micros), p.on, kMaxTicks);
      p.steps = level_steps(ch, n.velocity, n.on.tick);
      placed.push_back(p);
    }
  }
  // Where more notes begin together than there are channels, the
  // quietest of them are placed first: the loudest, placed last, wait the
  // tick and take the channels of quiet ones heard in it, rather than
  // being the ones heard for a tick and given up. (A song of ours begins
  // at most a note a channel at once, each on the channel it asks for.)
  std::stable_sort(placed.begin(), placed.end(),
                   [](const Placed& x, const Placed& y) { return x.on < y.on; });
  for (auto from = placed.begin(); from != placed.end();) {
    const auto to =
        std::find_if(from, placed.end(), [&](const Placed& p) { return p.on != from->on; });
    if (to - from > channels) {
      std::stable_sort(from, to,
                       [](const Placed& x, const Placed& y) { return x.steps > y.steps; });
    }
    from = to;
  }
  std::array<std::int64_t, kChannels> free_from{};  // the tick a channel's last note ends
  std::array<std::int64_t, kChannels> used_at{};
  std::array<int, kChannels> sounding{};     // its note in placed, or -1
  std::array<int, kChannels> last_source{};  // the MIDI channel it last played
  sounding.fill(-1);
  last_source.fill(-1);
  const auto is_free = [&](const Placed& p, int c) {
    const auto k = static_cast<std::size_t>(c);
    return sounding[k] < 0 || free_from[k] <= p.on;
  };
  // A free channel: the one the note wants where the chip has it free,
  // else the one its MIDI channel last played on, else the one free
  // longest.
  const auto free_channel = [&](const Placed& p) {
    if (p.wanted < channels && is_free(p, p.wanted)) return p.wanted;
    int pick = -1;
    for (int c = 0; c < channels; ++c) {
      if (!is_free(p, c)) continue;
      const auto k = static_cast<std::size_t>(c);
      const bool same = last_source[k] == p.source;
      if (pick < 0) {
        pick = c;
        continue;
      }
      const auto best = static_cast<std::size_t>(pick);
      const bool best_same = last_source[best] == p.source;
      if ((same && !best_same) || (same == best_same && used_at[k] < used_at[best])) pick = c;
    }
    return pick;
  };
  // The channel of the quietest sounding note (the oldest of equals),
  // of those begun before p where heard_only.
  const auto quietest = [&](const Placed& p, bool heard_only) {
    int pick = -1;
    for (int c = 0; c < channels; ++c) {
      const Placed& q = placed[static_cast<std::size_t>(sounding[static_cast<std::size_t>(c)])];
      if (heard_only && q.on >= p.on) continue;
      if (pick < 0) {
        pick = c;
        continue;
      }
      const Placed& r = placed[static_cast<std::size_t>(sounding[static_cast<std::size_t>(pick)])];
      if (q.steps > r.steps || (q.steps == r.steps && q.on < r.on)) pick = c;
    }
    return pick;
  };
  for (std::size_t i = 0; i < placed.size(); ++i) {
    Placed& p = placed[i];
    int pick = free_channel(p);
    if (pick < 0) {
      // None free: the quietest note that has been heard gives way, the
      // oldest of equals; where every one started in this very tick, the
      // note waits a tick for one of them (still within a tick of its
      // time), and only then takes one that started with it.
      pick = quietest(p, true);
      if (pick < 0) {
        ++p.on;
        p.off = std::max(p.off, p.on);
        ++a.delayed;
        pick = free_channel(p);
        if (pick < 0) pick = quietest(p, true);
        if (pick < 0) pick = quietest(p, false);
      }
      if (sounding[static_cast<std::size_t>(pick)] >= 0 &&
          free_from[static_cast<std::size_t>(pick)] > p.on) {
        placed[static_cast<std::size_t>(sounding[static_cast<std::size_t>(pick)])].off = p.on;
        ++a.stolen;
      }
    }
    const auto k = static_cast<std::size_t>(pick);
    p.chip_channel = pick;
    sounding[k] = static_cast<int>(i);
    free_from[k] = p.off;
    used_at[k] = p.on + 1;
    last_source[k] = p.source;
  }

  // Each note's events, channel by channel in time order, so that each
  // knows the record, volume and bend its channel holds.
  std::stable_sort(placed.begin(), placed.end(), [](const Placed& x, const Placed& y) {
    return x.chip_channel != y.chip_channel ? x.chip_channel < y.chip_channel : x.on < y.on;
  });
  std::array<int, kChannels> loaded, volume, bend;
  loaded.fill(-1);
  volume.fill(-1);
  bend.fill(kBendCentreParam);
  std::vector<bool> depth_told(256, false);
  for (std::size_t i = 0; i < placed.size(); ++i) {
    const Placed& p = placed[i];
    const ScoreNote& n = *p.note;
    const auto c = static_cast<std::size_t>(p.chip_channel);
    const bool cut_short = i + 1 < placed.size() && placed[i + 1].chip_channel == p.chip_channel &&
                           placed[i + 1].on == p.off;
    const Voice v = melodic_voice(n, carried);
    const int record = record_of(v.record);
    if (v.depth && !depth_told[static_cast<std::size_t>(record & 0xFF)]) {
      depth_told[static_cast<std::size_t>(record & 0xFF)] = true;
      ++a.depth_lost;
    }
    a.from_bank += v.carried;
    if (loaded[c] != record) {
      put(p.on, kSetup, rix_instrument(p.chip_channel, record));
      loaded[c] = record;
    }
    const int vol = volume_for(v.design_level, p.steps);
    if (volume[c] != vol) {
      put(p.on, kSetup, rix_volume(p.chip_channel, vol));
      volume[c] = vol;
    }
    // The pitch: the key and bend, moved by octaves into the player's notes.
    double target = (n.key + v.offset) * 100.0 + bend_at(p.channel->bends, n.on.tick);
    bool clamped = false;
    while (target < pitch_table().lowest() - 50) target += 1200, clamped = true;
    while (target > pitch_table().highest() + 50) target -= 1200, clamped = true;
    a.clamped += clamped;
    const double shift =
        target - ((n.key + v.offset) * 100.0 + bend_at(p.channel->bends, n.on.tick));
    // What moves under the held key: bends (then Volume and Expression).
    const std::int64_t until = std::max(p.on + 1, p.off);
    std::vector<std::pair<std::int64_t, double>> moves;
    for (auto b = first_after(p.channel->bends, n.on.tick); b != p.channel->bends.end(); ++b) {
      const std::int64_t t = rix_tick_of_micros(b->at.micros);
      if (t >= until) break;
      moves.emplace_back(t, b->cents + (n.key + v.offset) * 100.0 + shift);
    }
    std::vector<double> held;
    for (const auto& m : moves) held.push_back(m.second);
    const Choice pitch = nearest_pitch(target, bend[c], held);
    if (bend[c] != pitch.bend) {
      put(p.on, kSetup, rix_bend(p.chip_channel, pitch.bend));
      bend[c] = pitch.bend;
    }
    put(p.on, kDown, rix_note_on(p.chip_channel, pitch.note + kLowestNoteParam));
    ++a.notes;
    bool out = false;
    for (const auto& m : moves) {
      bool reached = true;
      const int nb = nearest_bend(m.second, pitch.note, bend[c], reached);
      out |= !reached;
      if (nb != bend[c]) {
        put(m.first, kSetup, rix_bend(p.chip_channel, nb));
        bend[c] = nb;
      }
    }
    a.bends_out += out;
    // Volume and Expression under the held key, in time order together.
    std::vector<std::pair<std::int64_t, std::int64_t>> changes;  // player tick, MIDI tick
    for (const std::vector<ScoreLevel>* levels : {&p.channel->volume, &p.channel->expression}) {
      for (auto l = first_after(*levels, n.on.tick); l != levels->end(); ++l) {
        const std::int64_t t = rix_tick_of_micros(l->at.micros);
        if (t >= until) break;
        changes.emplace_back(t, l->at.tick);
      }
    }
    std::sort(changes.begin(), changes.end());
    for (const auto& [t, tick] : changes) {
      const int nv = volume_for(v.design_level, level_steps(*p.channel, n.velocity, tick));
      if (nv != volume[c]) {
        put(t, kSetup, rix_volume(p.chip_channel, nv));
        volume[c] = nv;
      }
    }
    // A note of one tick: its key goes up after it went down.
    if (!cut_short) put(p.off, p.off == p.on ? kDown : kUp, rix_key_up(p.chip_channel));
  }

  // The drums, each on its rhythm voice.
  if (song.rhythm) {
    std::array<int, kDrums> drum_loaded, drum_volume;
    drum_loaded.fill(-1);
    drum_volume.fill(-1);
    // The registers of channels 6-8 as the drums' loads have left them,
    // where a load came from a bank's sound (its operators' registers
    // known): what a sound about to be struck reads of its neighbours.
    std::array<std::uint8_t, 256> model{};
    std::array<bool, kDrums> modelled{};
    bool pitched = false;              // channels 7 and 8 given a pitch by a tom's hit
    int bass_bend = kBendCentreParam;  // channel 6's
    const auto copy_voice = [](std::uint8_t* to, const std::uint8_t* from, Drum e) {
      std::vector<int> slots = {drum_slot(e)};
      if (e == kBassDrum) slots.push_back(modulator_slot(kBassDrumChannel));
      for (int slot : slots) {
        for (int base : kOperatorBases) to[base + slot] = from[base + slot];
      }
      if (e == kBassDrum || e == kTom || e == kHiHat) {
        to[kRegC0 + kDrumOperators[e].channel] = from[kRegC0 + kDrumOperators[e].channel];
      }
    };
    const ScoreChannel& ch = score.channels[kDrumChannel];
    for (const ScoreNote& n : ch.notes) {
      const DrumVoice v = drum_voice(n.key, carried);
      if (!v.ok) {
        ++a.drums_dropped;
        continue;
      }
      const std::int64_t on = rix_tick_of_micros(n.on.micros);
      if (on >= kMaxTicks) {
        ++a.cut;
        continue;
      }
      std::int64_t off = std::clamp<std::int64_t>(rix_tick_of_micros(n.off.micros), on, kMaxTicks);
      // A sound of the bank struck and released inside one tick (its
      // envelope then starts from where the chip leaves it, a sound of its
      // own) is written as a hit of one tick: so struck again.
      if (v.sound != nullptr && v.sound->flash && off <= on + 1) off = on;
      const auto load = [&](Drum e, int record, int vol) {
        const auto k = static_cast<std::size_t>(e);
        if (drum_loaded[k] != record) {
          put(on, kSetup, rix_drum_instrument(e, record));
          drum_loaded[k] = record;
        }
        if (drum_volume[k] != vol) {
          put(on, kSetup, rix_drum_volume(e, vol));
          drum_volume[k] = vol;
        }
      };
      if (v.sound != nullptr) {
        const std::uint8_t* regs = v.sound->chip.data();
        // What the sound would read of the drums as loaded: where it
        // differs from the bank's, the neighbours loaded as the bank has
        // them; so too every neighbour not loaded yet.
        std::array<std::uint8_t, 256> have = v.sound->chip;
        for (const Drum e : kEveryDrum) {
          if (e != v.drum && modelled[e]) copy_voice(have.data(), model.data(), e);
        }
        const bool differs = drum_sound_regs(have.data(), v.drum) != drum_sound_regs(regs, v.drum);
        for (const Drum e : kEveryDrum) {
          if (!v.has_partner[e]) continue;
          const auto k = static_cast<std::size_t>(e);
          const bool stale = differs && !(operator_in(have.data(), drum_slot(e)) ==
                                          operator_in(regs, drum_slot(e)));
          if (drum_loaded[k] >= 0 && !stale) continue;
          load(e, record_of(v.partner[e]), v.partner_volume[e]);
          copy_voice(model.data(), regs, e);
          modelled[e] = true;
        }
      }
      // The snare, hi-hat and cymbal sound at channels 7 and 8's pitch,
      // which only a tom's hit sets (channel 8 at its note, 7 seven
      // semitones up): until one has, they are struck at no pitch and
      // never heard. So before the first of them, the tom is struck
      // silent at the note that gives that drum the pitch its voice is
      // designed for.
      if (v.drum == kTom) {
        pitched = true;
      } else if (!pitched && v.sound == nullptr && v.drum != kBassDrum) {
        const int param = v.drum == kCymbal ? v.param : v.param - 7;
        const auto tom = static_cast<std::size_t>(kTom);
        if (drum_volume[tom] != 0) {
          put(on, kSetup, rix_drum_volume(kTom, 0));
          drum_volume[tom] = 0;
        }
        put(on, kSetup, rix_drum_hit(kTom, std::clamp(param, kLowestNoteParam, kHighestNoteParam)));
        put(on, kSetup, rix_drum_up(kTom));
        pitched = true;
        a.silent_tom = true;
      }
      const int level = volume_for(v.design_level, level_steps(ch, n.velocity, n.on.tick));
      load(v.drum, record_of(v.record), level);
      if (v.sound != nullptr) {
        copy_voice(model.data(), v.sound->chip.data(), v.drum);
        modelled[v.drum] = true;
      } else {
        modelled[v.drum] = false;
      }
      int param = v.param;
      if (v.drum == kBassDrum) {
        // The bank's pitch, to the player's note and bend nearest; any
        // other at the centre.
        Choice pitch{param - kLowestNoteParam, kBendCentreParam};
        if (v.cents >= 0) pitch = nearest_pitch(v.cents, bass_bend, {});
        param = pitch.note + kLowestNoteParam;
        if (pitch.bend != bass_bend) {
          put(on, kSetup, rix_bend(kBassDrumChannel, pitch.bend));
          bass_bend = pitch.bend;
        }
      }
      put(on, kDown, rix_drum_hit(v.drum, param));
      put(off, off == on ? kDown : kUp, rix_drum_up(v.drum));
      ++a.notes;
      a.from_bank += v.carried;
    }
  }
  if (song.instruments.size() > kMaxInstruments) {
    a.too_many_patches = true;
    song.events.clear();
    return a;
  }

  std::sort(due.begin(), due.end(), [](const Due& x, const Due& y) {
    if (x.tick != y.tick) return x.tick < y.tick;
    if (x.order != y.order) return x.order < y.order;
    return x.seq < y.seq;
  });
  for (const Due& e : due) song.add_at(rix_units_of_ticks(e.tick), e.event);
  // The file's closing silence, to its end.
  const std::int64_t end = std::min<std::int64_t>(rix_tick_of_micros(score.end.micros), kMaxTicks);
  if (rix_units_of_ticks(end) > song.end_units())
    song.add_at(rix_units_of_ticks(end), rix_delay(0));
  return a;
}

}  // namespace fmquill
