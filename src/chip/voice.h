// One patch sounded alone on an emulated chip of its own (never the
// player's): the patch written to channel 0, a note keyed as the player
// keys it, and the chip's samples.
#ifndef FMQUILL_CHIP_VOICE_H
#define FMQUILL_CHIP_VOICE_H

extern "C" {
#include <adplug/fmopl.h>
}

#include <cstdint>
#include <vector>

#include "chip/registers.h"

namespace fmquill {

// AdPlug's emulated chip at rate samples a second (kSampleRate unless
// told), 16-bit mono, with the waves enabled as the player enables them
// when it loads: sample for sample what AdPlug's CEmuopl gives, whose
// second chip is never written, so silent, and mixed in at half level
// with the first.
//
// The emulator's registers, state and tables are its own (fmopl.c, as
// OPLWrite leaves them), but the samples are computed here, its
// arithmetic step for step: the emulator computes all nine channels
// every sample, though a patch sounds on one, and here only the channels
// that can sound are (and the drums in rhythm mode), at a fraction of
// the cost. The test suite holds the two to each other.
class VoiceChip {
 public:
  explicit VoiceChip(int rate = kSampleRate);
  ~VoiceChip();
  VoiceChip(const VoiceChip&) = delete;
  VoiceChip& operator=(const VoiceChip&) = delete;

  void write(int reg, int val);

  // Appends samples samples to out.
  void render(std::vector<std::int16_t>& out, int samples);

  int rate() const { return rate_; }

 private:
  int rate_;
  FM_OPL* opl_;
};

// Writes patch p to channel 0, its carrier at full level (Total Level 0,
// the patch's key scale level kept); the key stays up.
void write_patch(VoiceChip& chip, const PatchRegs& p);

// Keys MIDI note n on channel 0 with the player's registers of that note.
// The emulator fixes a key press's attack rate from the key scale of the
// pitch already written, so the pitch goes first, as the player writes it
// when it lifts the key before a new note.
void key_note(VoiceChip& chip, int note);

}  // namespace fmquill

#endif  // FMQUILL_CHIP_VOICE_H
