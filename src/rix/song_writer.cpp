#include "rix/song_writer.h"

#include <algorithm>

#include "chip/pitch.h"

namespace fmquill {

namespace {

constexpr int kCtrlInstrument = 0x90;
constexpr int kCtrlBend = 0xA0;
constexpr int kCtrlVolume = 0xB0;
constexpr int kCtrlKey = 0xC0;
constexpr int kCtrlEnd = 0x80;
// In rhythm mode the drums take the numbers past channel 5: 0x96 + d
// loads, 0xB6 + d sets the level of and 0xC6 + d keys drum d.
constexpr int kFirstDrumVoice = kBassDrumChannel;

void put16(std::vector<std::uint8_t>& out, std::size_t at, std::size_t v) {
  out[at] = static_cast<std::uint8_t>(v & 0xFF);
  out[at + 1] = static_cast<std::uint8_t>(v >> 8 & 0xFF);
}

void pair(std::vector<std::uint8_t>& out, std::int64_t param, int ctrl) {
  out.push_back(static_cast<std::uint8_t>(param));
  out.push_back(static_cast<std::uint8_t>(ctrl));
}

bool is_drum_event(RixEvent::Kind k) {
  return k == RixEvent::kDrumInstrument || k == RixEvent::kDrumHit || k == RixEvent::kDrumUp ||
         k == RixEvent::kDrumVolume;
}

// Why event e cannot stand in song, or kNone.
RixFault event_fault(const RixSongData& song, const RixEvent& e) {
  if (e.kind == RixEvent::kDelay) return e.value < 0 ? RixFault::kBadDelay : RixFault::kNone;
  if (is_drum_event(e.kind)) {
    if (!song.rhythm) return RixFault::kDrumWithoutRhythm;
    if (e.voice >= kDrums) return RixFault::kBadChannel;
  } else if (e.voice >= (song.rhythm ? kFirstRhythmChannel : kChannels) &&
             !(song.rhythm && e.kind == RixEvent::kBend && e.voice == kBassDrumChannel)) {
    // In rhythm mode the player still bends channel 6, the bass drum's.
    return RixFault::kBadChannel;
  }
  switch (e.kind) {
    case RixEvent::kInstrument:
    case RixEvent::kDrumInstrument:
      return e.value < 0 || static_cast<std::size_t>(e.value) >= song.instruments.size()
                 ? RixFault::kNoSuchInstrument
                 : RixFault::kNone;
    case RixEvent::kNoteOn:
    case RixEvent::kDrumHit:
      return e.value < kLowestNoteParam || e.value > kHighestNoteParam ? RixFault::kBadNote
                                                                       : RixFault::kNone;
    case RixEvent::kBend:
      return e.value < 0 || e.value > 0xFF ? RixFault::kBadBend : RixFault::kNone;
    case RixEvent::kVolume:
    case RixEvent::kDrumVolume:
      return e.value < 0 || e.value > kFullVolume ? RixFault::kBadVolume : RixFault::kNone;
    default:
      return RixFault::kNone;
  }
}

void put_event(std::vector<std::uint8_t>& out, const RixEvent& e) {
  const int drum_voice = kFirstDrumVoice + e.voice;
  switch (e.kind) {
    case RixEvent::kInstrument:
      return pair(out, e.value, kCtrlInstrument + e.voice);
    case RixEvent::kNoteOn:
      return pair(out, e.value, kCtrlKey + e.voice);
    case RixEvent::kKeyUp:
      return pair(out, 0, kCtrlKey + e.voice);
    case RixEvent::kBend:
      return pair(out, e.value, kCtrlBend + e.voice);
    case RixEvent::kVolume:
      return pair(out, e.value, kCtrlVolume + e.voice);
    case RixEvent::kDrumInstrument:
      return pair(out, e.value, kCtrlInstrument + drum_voice);
    case RixEvent::kDrumHit:
      return pair(out, e.value, kCtrlKey + drum_voice);
    case RixEvent::kDrumUp:
      return pair(out, 0, kCtrlKey + drum_voice);
    case RixEvent::kDrumVolume:
      return pair(out, e.value, kCtrlVolume + drum_voice);
    case RixEvent::kDelay:
      // High byte first as ctrl: at most 0x7F, never a command.
      for (std::int64_t left = e.value; left > 0; left -= kMaxDelayPair) {
        const std::int64_t step = left < kMaxDelayPair ? left : kMaxDelayPair;
        pair(out, step & 0xFF, static_cast<int>(step >> 8));
      }
      return;
  }
}

// The player's F-Numbers, as it computes them when it starts: 25 rows
// of twelve semitones, a row a fine step (1/25 semitone) above the one
// before, each semitone 1.06 times the last in whole numbers.
struct FineTable {
  static constexpr int kSteps = 25;
  FineTable() {
    for (std::uint32_t step = 0; step < kSteps; ++step) {
      std::uint32_t res = (step * 24 + 10000) * 52088 / 250000 * 0x24000 / 0x1B503;
      f[step * 12] = static_cast<std::uint16_t>((static_cast<std::uint16_t>(res) + 4) >> 3);
      for (int t = 1; t < 12; ++t) {
        res = static_cast<std::uint32_t>(res * 1.06);
        f[step * 12 + t] = static_cast<std::uint16_t>((static_cast<std::uint16_t>(res) + 4) >> 3);
      }
    }
  }
  std::uint16_t f[kSteps * 12];
};

}  // namespace

PitchRegs rix_pitch(int note, int bend, bool key) {
  static const FineTable table;
  // The event's param times 64, at most 0x3FFF, centred on 0x2000.
  const int fine = (std::min(bend << 6, 0x3FFF) - 0x2000) * FineTable::kSteps / 0x2000;
  int semitone = 0;
  int step = fine;
  if (fine < 0) {
    semitone = -1;
    step = -fine % FineTable::kSteps != 0 ? FineTable::kSteps + fine : 1;
  }
  const int i = std::clamp(note + semitone, 0, kHighestPlayerNote);
  return pitch_regs(table.f[i % 12 + step * 12], i / 12, key);
}

std::int64_t RixSongData::end_units() const {
  for (; counted_ < events.size(); ++counted_) {
    const RixEvent& e = events[counted_];
    if (e.kind == RixEvent::kDelay && e.value > 0) end_units_ += e.value;
  }
  return end_units_;
}

bool RixSongData::add_at(std::int64_t units, const RixEvent& e) {
  const std::int64_t now = end_units();
  if (units < now) return false;
  if (units > now) events.push_back(rix_delay(units - now));
  events.push_back(e);
  return true;
}

RixFault rix_song_fault(const RixSongData& song, std::size_t* event) {
  if (song.instruments.size() > kMaxInstruments) return RixFault::kTooManyInstruments;
  for (std::size_t i = 0; i < song.events.size(); ++i) {
    const RixFault f = event_fault(song, song.events[i]);
    if (f != RixFault::kNone) {
      if (event != nullptr) *event = i;
      return f;
    }
  }
  return RixFault::kNone;
}

RixWritten write_rix_song(const RixSongData& song) {
  RixWritten w;
  w.fault = rix_song_fault(song, &w.event);
  if (w.fault != RixFault::kNone) return w;
  // The table starts right after the header and, at 256 records, ends at
  // 16,398 bytes: both offsets fit their 16 bits.
  const std::size_t ins_block = kRixHeaderBytes;
  const std::size_t mus_block = ins_block + kRecordBytes * song.instruments.size();
  static_assert(kRixHeaderBytes + kRecordBytes * kMaxInstruments <= 0xFFFF);
  std::vector<std::uint8_t>& out = w.bytes;
  out.assign(kRixHeaderBytes, 0);
  out[0] = 0xAA;
  out[1] = 0x55;
  out[2] = song.rhythm ? 1 : 0;
  put16(out, 8, ins_block);
  put16(out, 12, mus_block);
  for (const InstrumentRecord& r : song.instruments) out.insert(out.end(), r.begin(), r.end());
  for (const RixEvent& e : song.events) put_event(out, e);
  pair(out, 0, kCtrlEnd);
  return w;
}

}  // namespace fmquill
