#include "midi/kit.h"

#include <algorithm>

#include "chip/drums.h"

namespace fmquill {

namespace {

constexpr std::uint8_t kBassDrums[] = {36, 35};
constexpr std::uint8_t kSnares[] = {38, 40};
constexpr std::uint8_t kToms[] = {41, 43, 45, 47, 48, 50};
constexpr std::uint8_t kCymbals[] = {49, 57, 51, 52, 55, 59, 53};
constexpr std::uint8_t kHiHats[] = {42, 44, 46};
constexpr int kTom = 2;
constexpr int kTomCount = 6;

// General MIDI's percussion map: keys 35-81.
constexpr int kFirstGmKey = 35;
constexpr int kLastGmKey = 81;

template <std::size_t N>
constexpr DrumNotes notes_of(const std::uint8_t (&n)[N]) {
  return DrumNotes{n, static_cast<int>(N)};
}

double pitch_of(const DrumSound& s) { return drum_pitch_hz(s.chip.data(), s.drum); }

// The keys General MIDI can be told.
std::vector<std::uint8_t> gm_keys(const FullSong& song) {
  const std::vector<DrumSound>& sounds = song.drum_sounds;
  std::vector<std::uint8_t> keys(sounds.size());
  int seen[kDrums] = {};
  std::vector<std::size_t> toms;
  for (std::size_t i = 0; i < sounds.size(); ++i) {
    const int d = sounds[i].drum;
    if (d == kTom) {
      toms.push_back(i);
      continue;
    }
    const DrumNotes n = gm_drum_notes(d);
    keys[i] = n.notes[std::min(seen[d]++, n.count - 1)];
  }
  std::stable_sort(toms.begin(), toms.end(), [&](std::size_t a, std::size_t b) {
    return pitch_of(sounds[a]) < pitch_of(sounds[b]);
  });
  const int n = static_cast<int>(toms.size());
  for (int r = 0; r < n; ++r) {
    const int at = n <= kTomCount ? (kTomCount - n) / 2 + r : r * kTomCount / n;
    keys[toms[static_cast<std::size_t>(r)]] = kToms[at];
  }
  return keys;
}

}  // namespace

DrumNotes gm_drum_notes(int d) {
  switch (d) {
    case 0:
      return notes_of(kBassDrums);
    case 1:
      return notes_of(kSnares);
    case 2:
      return notes_of(kToms);
    case 3:
      return notes_of(kCymbals);
    default:
      return notes_of(kHiHats);
  }
}

std::vector<std::uint8_t> kit_keys(const FullSong& song, bool own_bank) {
  std::vector<std::uint8_t> keys = gm_keys(song);
  if (!own_bank) return keys;
  std::vector<bool> taken(kNoteValues, false);
  std::vector<std::size_t> homeless;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (taken[keys[i]]) {
      homeless.push_back(i);
    } else {
      taken[keys[i]] = true;
    }
  }
  // Free keys in the order they are handed out.
  std::vector<int> spare;
  for (int k = kLastGmKey + 1; k < kNoteValues; ++k) spare.push_back(k);
  for (int k = kFirstGmKey - 1; k >= 0; --k) spare.push_back(k);
  for (int k = kFirstGmKey; k <= kLastGmKey; ++k) spare.push_back(k);
  auto next = spare.begin();
  for (std::size_t i : homeless) {
    while (next != spare.end() && taken[static_cast<std::size_t>(*next)]) ++next;
    if (next == spare.end()) break;  // not while a song keeps at most 128 sounds
    keys[i] = static_cast<std::uint8_t>(*next);
    taken[static_cast<std::size_t>(*next)] = true;
  }
  return keys;
}

}  // namespace fmquill
