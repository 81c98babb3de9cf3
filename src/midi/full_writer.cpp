#include "full_writer.h"

#include <algorithm>

#include "full_capture.h"
#include "midi_writer.h"

namespace fmquill {

namespace {

constexpr std::uint8_t kNoteOff = 0x80;
constexpr std::uint8_t kNoteOn = 0x90;
constexpr std::uint8_t kControlChange = 0xB0;
constexpr std::uint8_t kProgramChange = 0xC0;
constexpr std::uint8_t kPitchBend = 0xE0;

constexpr int kMaxBank = 127;

// Status bytes (before the channel is added) by FullEv::Kind; programs
// are written apart, with their bank.
constexpr std::uint8_t kStatus[] = {kNoteOff, kProgramChange, kControlChange, kPitchBend, kNoteOn};

// RPN 0 (pitch bend sensitivity) = kBendRangeSemitones semitones and 0
// cents, then the null RPN, so that a stray Data Entry changes nothing.
constexpr std::uint8_t kBendRange[][2] = {{101, 0}, {100, 0},   {6, kBendRangeSemitones},
                                          {38, 0},  {101, 127}, {100, 127}};
constexpr std::size_t kBendRangeBytes = sizeof kBendRange / sizeof kBendRange[0] * 4;

// The largest message an event becomes: a program change after its Bank
// Select (three bytes, then a delta of 0 and two bytes).
constexpr std::size_t kMaxEventBytes = 3 + 1 + 2;

std::uint8_t* put3(std::uint8_t* at, int status, int a, int b) {
  at[0] = static_cast<std::uint8_t>(status);
  at[1] = static_cast<std::uint8_t>(a);
  at[2] = static_cast<std::uint8_t>(b);
  return at + 3;
}

}  // namespace

std::vector<PatchPreset> patch_presets(const FullSong& song) {
  std::vector<PatchPreset> presets;
  presets.reserve(song.patches.size());
  int rank[128] = {};
  for (const Patch& p : song.patches) {
    // The median note number, each note counted once; for an even count
    // the upper middle value, as for a channel of the plain file.
    const std::uint32_t middle = p.notes / 2;
    std::uint32_t below = 0;
    int median = 0;
    while (median < 127 && below + p.histogram[median] <= middle) below += p.histogram[median++];
    const std::uint8_t program = program_for_median(median);
    const int bank = std::min(1 + rank[program]++, kMaxBank);
    presets.push_back(PatchPreset{static_cast<std::uint8_t>(bank), program});
  }
  return presets;
}

std::vector<std::uint8_t> build_full_midi_file(const FullSong& song, bool bank_select) {
  const std::vector<PatchPreset> presets = patch_presets(song);
  const std::uint32_t last_tick = song.events.empty() ? 0 : song.events.back().tick;
  // A delta d takes at most 1 + d / 128 bytes, and the deltas add up to
  // the last tick.
  std::vector<std::uint8_t> out(track::kPreludeBytes + kChannels * kBendRangeBytes +
                                song.events.size() * (1 + kMaxEventBytes) + last_tick / 128 + 1 +
                                track::kEndBytes);
  std::uint8_t* at = track::put_prelude(out.data());

  for (int c = 0; c < kChannels; ++c) {
    if ((song.melodic_channels >> c & 1) == 0) continue;
    for (const auto& cc : kBendRange) {
      *at++ = 0;
      at = put3(at, kControlChange + c, cc[0], cc[1]);
    }
  }

  std::int32_t previous = 0;
  for (const FullEv& ev : song.events) {
    at = track::put_delta(at, static_cast<std::uint32_t>(ev.tick - previous));
    previous = ev.tick;
    if (ev.kind != FullEv::kProgram) {
      at = put3(at, kStatus[ev.kind] + ev.channel, ev.a, ev.b);
      continue;
    }
    const PatchPreset& p = presets[static_cast<std::size_t>(ev.patch)];
    if (bank_select) {
      at = put3(at, kControlChange + ev.channel, kControlBankSelect, p.bank);
      *at++ = 0;
    }
    at[0] = static_cast<std::uint8_t>(kProgramChange + ev.channel);
    at[1] = p.program;
    at += 2;
  }
  track::finish(out, at);
  return out;
}

bool write_full_midi_file(const std::string& path, const FullSong& song, bool bank_select) {
  return track::write_file(path, build_full_midi_file(song, bank_select));
}

}  // namespace fmquill
