#include "midi/full_writer.h"

#include <algorithm>

#include "midi/gm.h"
#include "midi/smf.h"
#include "midi/tempo.h"

namespace fmquill {

namespace {

using smf::kControlChange;
using smf::kProgramChange;
using smf::put3;

// Status bytes (before the channel is added) by FullEv::Kind; programs
// are written apart, with their bank.
constexpr std::uint8_t kStatus[] = {smf::kNoteOff, kProgramChange, kControlChange, smf::kPitchBend,
                                    smf::kNoteOn};

// RPN 0 (pitch bend sensitivity) = kBendRangeSemitones semitones and 0
// cents, then the null RPN, so that a stray Data Entry changes nothing.
constexpr std::uint8_t kBendRange[][2] = {
    {kControlRpn, 0},           {kControlRpnFine, 0},    {kControlDataEntry, kBendRangeSemitones},
    {kControlDataEntryFine, 0}, {kControlRpn, kNullRpn}, {kControlRpnFine, kNullRpn}};
constexpr std::size_t kBendRangeBytes = sizeof kBendRange / sizeof kBendRange[0] * 4;

// The kit's program change: a delta of 0 and two bytes.
constexpr std::size_t kKitSelectBytes = 3;

// The largest message an event becomes: a program change after its Bank
// Select (three bytes, then a delta of 0 and two bytes).
constexpr std::size_t kMaxEventBytes = 3 + 1 + 2;

// A meta event's bytes at most, its delta and head included.
constexpr std::size_t kMaxMetaBytes = 4 + 3 + sizeof MetaEv::data;

// The meta events not yet written, in order.
struct Metas {
  const MetaEv* next;
  const MetaEv* end;
};

// Writes the meta events of metas up to MIDI tick tick, each at its delta
// from previous; returns where they end.
std::uint8_t* put_metas_to(std::uint8_t* at, Metas& metas, std::uint32_t tick,
                           std::uint32_t& previous) {
  for (; metas.next != metas.end && metas.next->tick <= tick; ++metas.next) {
    at = smf::put_delta(at, metas.next->tick - previous);
    previous = metas.next->tick;
    at = smf::put_meta(at, metas.next->type, metas.next->data, metas.next->length);
  }
  return at;
}

// Every event of song at its MIDI tick: kMapped, through the plan's tempo
// map, the meta events before the channel events of their tick; or at
// its player tick, where the map keeps ticks as they are. The two apart,
// so that a song without a beat pays nothing for the map.
template <bool kMapped>
std::uint8_t* put_events(std::uint8_t* at, const FullSong& song, const Plan& plan, Metas& metas,
                         std::uint32_t& previous) {
  std::int32_t chip_tick = -1;
  std::uint32_t tick = 0;
  for (const FullEv& ev : song.events) {
    if constexpr (kMapped) {
      if (ev.tick != chip_tick) {
        chip_tick = ev.tick;
        tick = plan.tempo.midi_tick(ev.tick);
        at = put_metas_to(at, metas, tick, previous);
      }
    } else {
      tick = static_cast<std::uint32_t>(ev.tick);
    }
    at = smf::put_delta(at, tick - previous);
    previous = tick;
    if (ev.kind != FullEv::kProgram) {
      const bool drum = ev.channel == kDrumChannel;  // a note: its sound's key
      const std::uint8_t a = drum ? plan.drum_keys[static_cast<std::size_t>(ev.arg)] : ev.a;
      at = put3(at, kStatus[ev.kind] + ev.channel, a, ev.b);
      continue;
    }
    const PatchPreset& p = plan.presets[static_cast<std::size_t>(ev.arg)];
    if (plan.own_bank) {
      at = put3(at, kControlChange + ev.channel, kControlBankSelect, p.bank);
      *at++ = 0;
    }
    at[0] = static_cast<std::uint8_t>(kProgramChange + ev.channel);
    at[1] = p.program;
    at += 2;
  }
  return at;
}

}  // namespace

std::vector<std::uint8_t> build_full_midi_file(const FullSong& song, const Plan& plan) {
  const TempoMap& tempo = plan.tempo;
  // The track lasts the song, its closing silence too (where the game
  // starts the song again), not only to its last event.
  const std::int32_t last_event = song.events.empty() ? 0 : song.events.back().tick;
  const std::int32_t last_tick = std::max(last_event, static_cast<std::int32_t>(song.ticks));
  const std::uint32_t last = tempo.midi_tick(last_tick);
  const std::vector<MetaEv> meta_events = tempo.meta_events(last_tick);
  // A delta d takes at most 1 + d / 128 bytes, and the deltas add up to
  // the last tick.
  std::vector<std::uint8_t> out(smf::kHeaderBytes + meta_events.size() * kMaxMetaBytes +
                                kKitSelectBytes + kChannels * kBendRangeBytes +
                                song.events.size() * (1 + kMaxEventBytes) + last / 128 + 1 +
                                smf::kEndBytes);
  std::uint8_t* at = smf::put_header(out.data(), tempo.division());
  Metas metas{meta_events.data(), meta_events.data() + meta_events.size()};
  std::uint32_t previous = 0;
  at = put_metas_to(at, metas, 0, previous);  // the tempo (and meter) the file starts in

  if (plan.kit_program >= 0) {
    *at++ = 0;
    *at++ = static_cast<std::uint8_t>(kProgramChange + kDrumChannel);
    *at++ = static_cast<std::uint8_t>(plan.kit_program);
  }

  for (int c = 0; c < kChannels; ++c) {
    if ((song.melodic_channels >> c & 1) == 0) continue;
    for (const auto& cc : kBendRange) {
      *at++ = 0;
      at = put3(at, kControlChange + c, cc[0], cc[1]);
    }
  }

  at = tempo.moves_ticks() ? put_events<true>(at, song, plan, metas, previous)
                           : put_events<false>(at, song, plan, metas, previous);
  if (tempo.moves_ticks()) at = put_metas_to(at, metas, last, previous);
  smf::finish(out, at, last - previous);
  return out;
}

}  // namespace fmquill
