#include "capture/drum_capture.h"

#include <algorithm>
#include <cmath>

namespace fmquill {

// A hit starts when a drum's key is down after the tick and was up before
// it, or went up and down again during it; it ends at the first tick in
// which the key went up. Struck and released inside one tick, it still
// sounded on the chip, and ends at the next tick.
void DrumCapture::sample(const std::uint8_t* regs, const WatchingTap::Touched& touched,
                         TickEvents& events) {
  pending_ = false;
  const unsigned keys = static_cast<unsigned>(drum_keys(regs[kRegBD]));
  for (const Drum d : kEveryDrum) {
    Voice& voice = voices_[d];
    const unsigned bit = drum_bit(d);
    const bool down = (keys & bit) != 0;
    const bool pressed = (touched.drums_pressed & bit) != 0;
    const bool released = (touched.drums_released & bit) != 0;
    bool ends = voice.close_next || (voice.open && (released || !down));
    if (ends) voice.open = voice.close_next = false;
    DrumSoundRegs sound = voice.regs;
    if (voice.open) {
      // A drum that holds its level (EG type set) and is retuned under
      // its key sounds the new sound from here; a falling one keeps its
      // tail, which a new hit would strike again.
      if (!eg_sustains(regs[kRegCharacter + drum_slot(d)])) continue;
      sound = drum_sound_regs(regs, d);
      if (sound == voice.regs) continue;
      ends = true;
    } else if (down || pressed) {
      sound = drum_sound_regs(regs, d);
    } else {
      if (ends) events.add(KeyEvent::kDrumRelease, d);
      continue;
    }

    KeyEvent& hit = events.add(KeyEvent::kDrumHit, d);
    hit.released = ends;
    hit.level = static_cast<std::uint8_t>(total_level(regs[kRegLevel + drum_slot(d)]));
    hit.sound = sound_of(d, sound, !down, regs);
    voice.regs = sound;
    voice.open = true;
    if (!down) {
      voice.close_next = true;
      pending_ = true;
    }
  }
  held_ = 0;
  for (const Drum d : kEveryDrum) {
    if (voices_[d].open && !voices_[d].close_next) held_ |= 1u << d;
  }
}

void DrumCapture::finish(TickEvents& events) {
  for (const Drum d : kEveryDrum) {
    if (voices_[d].open) events.add(KeyEvent::kDrumRelease, d);
    voices_[d].open = false;
  }
}

// The number of drum d's sound (its registers in regs, and whether it was
// released in the tick it was struck in), numbering a new one on first hit
// while the song has room for it; room is kept for the first sound of
// every drum not heard yet. Past that, the drum's sound nearest in pitch.
int DrumCapture::sound_of(Drum d, const DrumSoundRegs& regs_key, bool flash,
                          const std::uint8_t* regs) {
  std::map<std::pair<DrumSoundRegs, bool>, int>& numbers = sound_numbers_[d];
  const std::pair<DrumSoundRegs, bool> key{regs_key, flash};
  const auto it = numbers.find(key);
  if (it != numbers.end()) return it->second;
  std::size_t unheard = 0;
  for (const Drum e : kEveryDrum) unheard += e != d && sound_numbers_[e].empty() ? 1 : 0;
  if (sounds_.size() + unheard < kMaxDrumSounds) {
    const int n = static_cast<int>(sounds_.size());
    sounds_.emplace_back();
    sounds_.back().drum = d;
    sounds_.back().flash = flash;
    std::copy(regs, regs + sounds_.back().chip.size(), sounds_.back().chip.begin());
    numbers.emplace(key, n);
    return n;
  }
  const double hz = drum_pitch_hz(regs, d);
  int best = -1;
  double best_gap = HUGE_VAL;
  for (const auto& [other, n] : numbers) {
    const double gap =
        std::fabs(drum_pitch_hz(sounds_[static_cast<std::size_t>(n)].chip.data(), d) - hz);
    if (gap < best_gap || (gap == best_gap && n < best)) {
      best = n;
      best_gap = gap;
    }
  }
  return best;
}

}  // namespace fmquill
