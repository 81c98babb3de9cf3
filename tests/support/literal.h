// The conversion done the plain way, step by step as it is described and
// with no shortcut: every channel sampled after every tick, a note closed
// by searching the list for it, the events sorted by comparison, each
// channel's pitches sorted for the median. The program takes shortcuts
// through all of these; the tests hold it to the same bytes as this, and
// the benchmark measures what the shortcuts save.
#ifndef FMQUILL_TESTS_LITERAL_H
#define FMQUILL_TESTS_LITERAL_H

#include <adplug/rix.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "capture/play.h"
#include "chip/opl_tap.h"
#include "chip/pitch.h"
#include "midi/midi_writer.h"

namespace fmquill::literal {

// Plays the song and samples it; returns a result code of capture_song.
inline int capture(const std::string& path, Capture& out) {
  OPLTap tap;
  const std::unique_ptr<CPlayer> player(CrixPlayer::factory(&tap));
  if (!player) return kNoPlayer;
  if (!player->load(path, CProvider_Filesystem())) return kLoadFailed;

  int key_on[kChannels] = {};
  int last_note[kChannels];
  std::fill(last_note, last_note + kChannels, -1);
  std::vector<NoteEv>& notes = out.notes;
  const auto close = [&notes](int c, std::int32_t t) {
    for (NoteEv& n : notes) {
      if (n.channel == c && n.off_tick == -1) {
        n.off_tick = t;
        return;
      }
    }
  };
  std::uint32_t ticks = 0;
  while (ticks < kMaxTicks && player->update()) {
    const auto t = static_cast<std::int32_t>(ticks);
    for (int c = 0; c < kChannels; ++c) {
      if (key_down(tap.b0(c))) {
        const int n = midi_note(tap.a0(c), tap.b0(c));
        if (key_on[c] == 0 || n != last_note[c]) {
          if (key_on[c] != 0) close(c, t);
          notes.push_back({c, n, t, -1});
          last_note[c] = n;
          key_on[c] = 1;
        }
      } else if (key_on[c] != 0) {
        close(c, t);
        key_on[c] = 0;
      }
    }
    ++ticks;
  }
  for (NoteEv& n : notes) {
    if (n.off_tick == -1) n.off_tick = static_cast<std::int32_t>(ticks);
  }
  out.ticks = ticks;
  return kConverted;
}

inline void put_vlq(std::vector<std::uint8_t>& out, std::uint32_t v) {
  std::vector<std::uint8_t> groups;
  do {
    groups.insert(groups.begin(), static_cast<std::uint8_t>(v & 0x7F));
    v >>= 7;
  } while (v != 0);
  for (std::size_t i = 0; i + 1 < groups.size(); ++i) groups[i] |= 0x80;
  out.insert(out.end(), groups.begin(), groups.end());
}

// The whole file. Events that share tick and kind keep the order of the
// notes (a stable sort), which is the order the program writes them in;
// any order would be valid MIDI.
inline std::vector<std::uint8_t> midi_bytes(const std::vector<NoteEv>& notes) {
  std::vector<MidiEv> events;
  events.reserve(2 * notes.size());
  for (const NoteEv& n : notes) {
    events.push_back({n.on_tick, 0, n.channel, n.note});
    events.push_back({n.off_tick, 1, n.channel, n.note});
  }
  std::stable_sort(events.begin(), events.end(), [](const MidiEv& a, const MidiEv& b) {
    return a.tick < b.tick || (a.tick == b.tick && a.kind < b.kind);
  });

  std::vector<std::int32_t> pitches[kChannels];
  for (const NoteEv& n : notes) pitches[n.channel].push_back(n.note);

  std::vector<std::uint8_t> track = {0x00, 0xFF, 0x51, 0x03, 0x14, 0xED, 0x25};
  for (int c = 0; c < kChannels; ++c) {
    if (pitches[c].empty()) continue;
    std::vector<std::int32_t> sorted = pitches[c];
    std::sort(sorted.begin(), sorted.end());
    const std::int32_t m = sorted[sorted.size() / 2];
    const std::uint8_t program = m <= 36 ? 32 : m <= 48 ? 35 : 31;
    track.insert(track.end(), {0x00, static_cast<std::uint8_t>(0xC0 + c), program});
  }
  std::int32_t previous = 0;
  for (const MidiEv& e : events) {
    put_vlq(track, static_cast<std::uint32_t>(e.tick - previous));
    const bool on = e.kind == 0;
    track.insert(track.end(),
                 {static_cast<std::uint8_t>((on ? 0x90 : 0x80) + e.channel),
                  static_cast<std::uint8_t>(e.note), static_cast<std::uint8_t>(on ? 0x6E : 0x00)});
    previous = e.tick;
  }
  track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});

  std::vector<std::uint8_t> file = {'M', 'T', 'h', 'd', 0,    0,   0,   6,   0,
                                    0,   0,   1,   0,   0x60, 'M', 'T', 'r', 'k'};
  const auto n = static_cast<std::uint32_t>(track.size());
  file.insert(file.end(), {static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
                           static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)});
  file.insert(file.end(), track.begin(), track.end());
  return file;
}

}  // namespace fmquill::literal

#endif  // FMQUILL_TESTS_LITERAL_H
