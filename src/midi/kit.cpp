/*
 * Assigns percussion keys in one or two passes. gm_keys deals out each drum's General MIDI notes
 * and may give several sounds the same key. kit_keys returns that result as it is, or with
 * own_bank moves all but the first holder of a key to spare ones, so the order of drum_sounds
 * decides who stays.
 */
#include "midi/kit.h"

#include <algorithm>

#include "chip/drums.h"

namespace fmquill {

namespace {

// General MIDI's percussion map: keys 35-81.
constexpr int kFirstGmKey = 35;
constexpr int kLastGmKey = 81;

double pitch_of(const DrumSound& s) { return drum_pitch_hz(s.chip.data(), s.drum); }

// The keys General MIDI can be told.
std::vector<std::uint8_t> gm_keys(const FullSong& song) {
  const std::vector<DrumSound>& sounds = song.drum_sounds;
  std::vector<std::uint8_t> keys(sounds.size());
  int seen[kDrums] = {};
  std::vector<std::size_t> toms;
  for (std::size_t i = 0; i < sounds.size(); ++i) {
    const Drum d = sounds[i].drum;
    if (d == kTom) {
      toms.push_back(i);
      continue;
    }
    const DrumNotes n = gm_drum_notes(d);
    // A third snare has index 2, held to 1, so it shares key 40 with the second.
    keys[i] = n.notes[std::min(seen[d]++, n.count - 1)];
  }
  // Stable, so toms of equal pitch keep their order in drum_sounds.
  std::stable_sort(toms.begin(), toms.end(), [&](std::size_t a, std::size_t b) {
    return pitch_of(sounds[a]) < pitch_of(sounds[b]);
  });
  const DrumNotes tom_notes = gm_drum_notes(kTom);
  const int n = static_cast<int>(toms.size());
  const int count = tom_notes.count;
  for (int r = 0; r < n; ++r) {
    // Two toms start at index 2 and get 45 and 47. Eight toms get indices 0, 0, 1, 2, 3, 3, 4, 5,
    // so neighbours in pitch share a key.
    const int at = n <= count ? (count - n) / 2 + r : r * count / n;
    keys[toms[static_cast<std::size_t>(r)]] = tom_notes.notes[at];
  }
  return keys;
}

}  // namespace

std::vector<std::uint8_t> kit_keys(const FullSong& song, bool own_bank) {
  std::vector<std::uint8_t> keys = gm_keys(song);
  if (!own_bank) return keys;
  std::vector<bool> taken(kNoteValues, false);
  std::vector<std::size_t> homeless;
  // Every first claim is settled before a spare key is handed out; otherwise a moved sound could
  // take a key that a later sound holds by right.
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
