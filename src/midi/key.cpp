#include "midi/key.h"

#include <cstdlib>

#include "chip/registers.h"
#include "midi/gm.h"

namespace fmquill {

namespace {

constexpr int kMajorScale[] = {0, 2, 4, 5, 7, 9, 11};
constexpr int kRelativeMinor = 9;  // the sixth degree

// The signature of the major scale on tonic: a fifth up adds a sharp;
// F sharp major is written as G flat, six flats.
int sharps_of(int tonic) {
  const int fifths = tonic * 7 % 12;
  return fifths > 5 ? fifths - 12 : fifths;
}

}  // namespace

KeySignature key_signature(const FullSong& song) {
  double sounding[12] = {};
  std::int32_t on[kChannels] = {};
  std::uint8_t note[kChannels] = {};
  bool open[kChannels] = {};
  for (const FullEv& e : song.events) {
    if (e.channel >= kChannels) continue;  // the drums have no key
    if (e.kind == FullEv::kNoteOn) {
      on[e.channel] = e.tick;
      note[e.channel] = e.a;
      open[e.channel] = true;
    } else if (e.kind == FullEv::kNoteOff && open[e.channel]) {
      const std::int32_t ticks = e.tick - on[e.channel];
      sounding[note[e.channel] % 12] += ticks > 0 ? ticks : 1;
      open[e.channel] = false;
    }
  }
  double total = 0;
  for (const double s : sounding) total += s;
  KeySignature key;
  if (total == 0) return key;
  key.found = true;
  int best = 0;
  double best_share = -1;
  for (int tonic = 0; tonic < 12; ++tonic) {
    double share = 0;
    for (const int step : kMajorScale) share += sounding[(tonic + step) % 12];
    if (share > best_share ||
        (share == best_share && std::abs(sharps_of(tonic)) < std::abs(sharps_of(best)))) {
      best = tonic;
      best_share = share;
    }
  }
  key.sharps = sharps_of(best);
  key.minor = sounding[(best + kRelativeMinor) % 12] > sounding[best];
  return key;
}

}  // namespace fmquill
