// A patch as the RIX player's 64-byte instrument record, and the drum
// records of rhythm mode. The player reads only the first 56 bytes, 28
// little-endian words: 0-12 one operator, 13-25 the other, 26 and 27 the
// two wave selects. Each field has a word of its own (its number in
// RecordWord), which the player shifts into the register bits:
//   20  AM (9), vibrato (10), EG type (5), KSR (11), MULT (1)
//   40  KSL (0), Total Level (8), scaled by the operator's volume
//   60  attack (3), decay (6)        80  sustain level (4), release (7)
//   C0  feedback (2), connection (12: 0 means additive), from the first
//       operator's words only
//   E0  words 26 and 27
// BD's tremolo and vibrato depth are no part of a record: the player
// writes BD with both clear, so a patch's depth byte is not kept.
#ifndef FMQUILL_RIX_INSTRUMENT_H
#define FMQUILL_RIX_INSTRUMENT_H

#include <array>
#include <cstdint>

#include "chip/registers.h"

namespace fmquill {

constexpr int kRecordBytes = 64;
using InstrumentRecord = std::array<std::uint8_t, kRecordBytes>;

// Word numbers of one operator's fields; the second operator's are 13 on.
enum RecordWord : int {
  kWordKsl,
  kWordMult,
  kWordFeedback,
  kWordAttack,
  kWordSustain,
  kWordEgType,
  kWordDecay,
  kWordRelease,
  kWordLevel,
  kWordAm,
  kWordVibrato,
  kWordKsr,
  kWordConnection,
};
constexpr int kOperatorWords = 13;
constexpr int kWordModWave = 26;
constexpr int kWordCarWave = 27;

// The record of a melodic patch, or of the bass drum (0x96 loads both
// operators of channel 6). The carrier's Total Level is 0, full: the
// channel's volume (rix_volume_for_level) gives its level, as PatchRegs
// leaves the carrier's level to each note.
InstrumentRecord instrument_record(const PatchRegs& patch);

// One operator's registers, masked to the bits the chip reads: 20, 40
// (KSL and Total Level), 60, 80 and E0.
struct OperatorRegs {
  std::uint8_t character = 0;
  std::uint8_t level = 0;
  std::uint8_t attack_decay = 0;
  std::uint8_t sustain_release = 0;
  std::uint8_t wave = 0;
  bool operator==(const OperatorRegs& o) const {
    return character == o.character && level == o.level && attack_decay == o.attack_decay &&
           sustain_release == o.sustain_release && wave == o.wave;
  }
};

// Operator op (kModulator or kCarrier) of a patch; the carrier's Total
// Level, which a patch does not hold, is 0.
OperatorRegs patch_operator(const PatchRegs& patch, int op);

// The operator of slot in a register file of 256 bytes.
OperatorRegs operator_in(const std::uint8_t* regs, int slot);

// The record of a one-operator drum of rhythm mode: 0x97-0x9A load the
// snare, tom, cymbal and hi-hat operators from its first half (words
// 0-12 and 26), Total Level included, which that drum's volume scales.
// The tom's and the hi-hat's are the modulators of channels 8 and 7, and
// their records also write that channel's C0: feedback_connection (bits
// 0-3 of C0, as PatchRegs holds them).
InstrumentRecord drum_record(const OperatorRegs& op, int feedback_connection = 0);

// The carrier's Total Level (0-63) the player sets for a record's level
// tl at the channel's volume (0-127): 63 - floor(((63 - tl) * vol * 2 +
// 127) / 254).
constexpr int rix_scaled_level(int tl, int volume) {
  return kSilentLevel - ((kSilentLevel - tl) * volume * 2 + 127) / 254;
}

// The volume (0-127) at which a record of Total Level 0 plays at level
// (0-63): the least of those that do (every level has one).
int rix_volume_for_level(int level);

}  // namespace fmquill

#endif  // FMQUILL_RIX_INSTRUMENT_H
