/*
 * Compares a written song's bytes, as played, with what the song's data means, and reports the
 * first point where they part. The bytes go through capture_full_song into one Recording; the data
 * goes through Model, which turns events into register writes on its own chip, sampled by
 * FullCapture into a second Recording. Model runs one update() per tick, and each update's writes
 * must be sampled before the next. A song with a fault, or bytes that won't play, ends the check
 * before Model is built.
 */
#include "rix/check.h"

#include <algorithm>
#include <climits>
#include <utility>
#include <vector>

#include "capture/full_capture.h"
#include "chip/opl_tap.h"
#include "chip/registers.h"

namespace fmquill {

namespace {

// Every event of a song as the sampler told it.
class Recording {
 public:
  void take(std::int32_t t, const KeyEvent& e) { events.emplace_back(t, e); }
  void end_tick(std::int32_t) {}
  std::vector<std::pair<std::int32_t, KeyEvent>> events;
};

// What the data means, written to a chip as the player's rules say: each
// event's registers, and the timing of delays.
class Model {
 public:
  Model(const RixSongData& song, WatchingTap& chip) : song_(song), chip_(chip) {
    for (int& v : volume_) v = kFullVolume;
    put(kRegWaveEnable, kWavesEnabled);
    if (song.rhythm) {
      // The player starts channels 7 and 8 at these notes, key up.
      note_[kTomCymbalChannel] = 0x18;
      // Only the note is remembered here; the channel's pitch registers are written by the first
      // pitch() on it, such as a bend that arrives before any tom.
      note_[kHiHatSnareChannel] = 0x1F;
    }
  }

  // One update: false at the song's end, which is not a tick.
  bool update() {
    // The overshoot of one delay carries into the next, so rounding never builds up. With 14 units
    // a tick, a delay of 20 leaves 6, then -8, in two ticks; a following 10 makes 2, good for one
    // tick more: 30 units in three ticks.
    for (;;) {
      if (sustain_ > 0) {
        sustain_ -= static_cast<int>(kUnitsPerTick);
        return true;
      }
      const std::int64_t delay = next_delay();
      if (delay == 0) return false;
      sustain_ += static_cast<int>(delay);
    }
  }

 private:
  // Plays events up to the next delay pair and returns it, or 0 at the end.
  std::int64_t next_delay() {
    // A long delay is handed out pair by pair before the next event plays.
    if (delay_left_ > 0) return take_pair();
    while (next_ < song_.events.size()) {
      const RixEvent& e = song_.events[next_++];
      if (e.kind == RixEvent::kDelay) {
        delay_left_ = e.value;
        // A delay of zero is passed over, since a returned 0 would be taken for the song's end.
        if (delay_left_ > 0) return take_pair();
      } else {
        play(e);
      }
    }
    return 0;
  }
  std::int64_t take_pair() {
    const std::int64_t step = std::min(delay_left_, kMaxDelayPair);
    delay_left_ -= step;
    return step;
  }

  void play(const RixEvent& e) {
    const int c = e.voice;
    const int v = static_cast<int>(e.value);
    switch (e.kind) {
      case RixEvent::kInstrument:
        load(modulator_slot(c), v, 0);
        load(carrier_slot(c), v, kOperatorWords);
        return;
      case RixEvent::kDrumInstrument:
        if (c == kBassDrum) {
          load(modulator_slot(kBassDrumChannel), v, 0);
          load(carrier_slot(kBassDrumChannel), v, kOperatorWords);
        } else {
          // Drums other than the bass drum have one operator, so only the record's first half is
          // used.
          load(drum_slot(static_cast<Drum>(c)), v, 0);
        }
        return;
      case RixEvent::kVolume:
        return set_volume(carrier_slot(c), v);
      case RixEvent::kDrumVolume:
        return set_volume(drum_slot(static_cast<Drum>(c)), v);
      case RixEvent::kBend:
        bend_[c] = v;
        // The key state is passed on as it stands, so a held note bends without being struck
        // again.
        return pitch(c, note_[c], key_[c]);
      case RixEvent::kKeyUp:
        return pitch(c, note_[c], false);
      case RixEvent::kNoteOn:
        // The key goes up at the old pitch first, so a note still held is released and struck
        // anew.
        pitch(c, note_[c], false);
        return pitch(c, v - kLowestNoteParam, true);
      case RixEvent::kDrumUp:
        return drum_key(static_cast<Drum>(c), false);
      case RixEvent::kDrumHit:
        drum_key(static_cast<Drum>(c), false);
        if (c == kBassDrum) pitch(kBassDrumChannel, v - kLowestNoteParam, false);
        if (c == kTom) {
          pitch(kTomCymbalChannel, v - kLowestNoteParam, false);
          // The second channel stays seven semitones above the tom's, the same gap as between the
          // starting notes 0x18 and 0x1F. Both keep their key up, as the drum bits in BD do the
          // striking.
          pitch(kHiHatSnareChannel, v - kLowestNoteParam + 7, false);
        }
        return drum_key(static_cast<Drum>(c), true);
      case RixEvent::kDelay:
        return;
    }
  }

  int word(int record, int w) const {
    const InstrumentRecord& r = song_.instruments[static_cast<std::size_t>(record)];
    // Low byte first: bytes 0x34, 0x12 make 0x1234.
    return r[static_cast<std::size_t>(2 * w)] | r[static_cast<std::size_t>(2 * w + 1)] << 8;
  }

  // A record's half (first word 0 or 13) onto an operator, in the
  // player's order of writes; a modulator's words also set its
  // channel's C0.
  void load(int slot, int record, int first) {
    Operator& op = ops_[slot];
    // The player keeps only each word's low byte: a word of 0x0100 sets
    // no one-bit field.
    for (int w = 0; w < kOperatorWords; ++w) op.words[w] = word(record, first + w) & 0xFF;
    const int wave_select = word(record, first == 0 ? kWordModWave : kWordCarWave);
    write_bd();
    put(0x08, 0);
    // Needs the new words in place; the slot's volume outlives the patch change and scales the new
    // level.
    write_level(slot);
    const int channel = channel_of_modulator(slot);
    if (channel >= 0) {
      // The connection bit is inverted: feedback 3 with connection word 0 writes 3 * 2 | 1 = 7.
      put(kRegC0 + channel, op.words[kWordFeedback] * 2 | (op.words[kWordConnection] == 0 ? 1 : 0));
    }
    // Decay is masked so it can't spill into attack; attack's excess bits fall off in put().
    // Attack 0x1F and decay 0x12 give 0xF2.
    put(kRegAttackDecay + slot, (op.words[kWordDecay] & 0x0F) | op.words[kWordAttack] << 4);
    put(kRegSustainRelease + slot, (op.words[kWordRelease] & 0x0F) | op.words[kWordSustain] << 4);
    put(kRegCharacter + slot,
        (op.words[kWordAm] != 0 ? kAm : 0) | (op.words[kWordVibrato] != 0 ? kVibrato : 0) |
            (op.words[kWordEgType] != 0 ? kEgType : 0) | (op.words[kWordKsr] != 0 ? kKsr : 0) |
            (op.words[kWordMult] & kMultiplierBits));
    put(kRegWave + slot, wave_select & kWaveBits);
  }
  static int channel_of_modulator(int slot) {
    for (int c = 0; c < kChannels; ++c) {
      if (modulator_slot(c) == slot) return c;
    }
    return -1;
  }

  void set_volume(int slot, int volume) {
    volume_[slot] = std::min(volume, kFullVolume);
    write_level(slot);
  }
  void write_level(int slot) {
    const Operator& op = ops_[slot];
    const int level = rix_scaled_level(op.words[kWordLevel] & kTotalLevelBits, volume_[slot]);
    put(kRegLevel + slot, (level | op.words[kWordKsl] << 6) & 0xFF);
  }

  void pitch(int c, int note, bool key) {
    // Kept so that a later bend or key-up can rewrite the registers at the same note.
    note_[c] = static_cast<std::uint8_t>(note);
    key_[c] = key;
    const PitchRegs r = rix_pitch(note_[c], bend_[c], key);
    put(kRegA0 + c, r.a0);
    put(kRegB0 + c, r.b0);
  }

  void drum_key(Drum d, bool down) {
    drums_ = down ? drums_ | drum_bit(d) : drums_ & ~drum_bit(d);
    write_bd();
  }
  void write_bd() { put(kRegBD, (song_.rhythm ? kRhythmMode : 0) | static_cast<int>(drums_)); }

  // As the player writes: the low eight bits of register and value
  // (a record's words may be any 16-bit numbers).
  void put(int reg, int val) { chip_.write(reg & 0xFF, val & 0xFF); }

  struct Operator {
    int words[kOperatorWords] = {};
  };

  const RixSongData& song_;
  WatchingTap& chip_;
  std::size_t next_ = 0;
  std::int64_t delay_left_ = 0;
  int sustain_ = 0;
  Operator ops_[kLastSlot + 1];
  // Indexed by operator slot, not by voice, as are ops_.
  int volume_[kLastSlot + 1];
  std::uint8_t note_[kChannels] = {};
  bool key_[kChannels] = {};
  int bend_[kChannels] = {kBendCentreParam, kBendCentreParam, kBendCentreParam,
                          kBendCentreParam, kBendCentreParam, kBendCentreParam,
                          kBendCentreParam, kBendCentreParam, kBendCentreParam};
  unsigned drums_ = 0;
};

// The data's meaning sampled as the player's chip is.
std::uint32_t record_meant(const RixSongData& song, Recording& recording) {
  WatchingTap chip;
  Model model(song, chip);
  FullCapture<Recording> capture(recording);
  std::uint32_t t = 0;
  // Stops at the cap even if events remain, so t is the number of ticks played.
  while (t < kMaxTicks && model.update()) {
    // A tick without writes is still sampled while the capture has something pending from an
    // earlier one.
    if (chip.touched_anything() || capture.has_pending()) {
      capture.sample(chip.regs(), chip.take_touched(), static_cast<std::int32_t>(t));
    }
    ++t;
  }
  capture.finish(static_cast<std::int32_t>(t));
  return t;
}

}  // namespace

bool same_key_event(const KeyEvent& a, const KeyEvent& b) {
  // Once the new_patch flags are known to be equal, testing one side's is enough.
  return a.kind == b.kind && a.voice == b.voice && a.released == b.released &&
         a.new_patch == b.new_patch && a.level == b.level && a.pitch == b.pitch &&
         a.sound == b.sound && (!a.new_patch || a.patch == b.patch);
}

RixCheck check_rix_song(const RixSongData& song, SongBytes written) {
  RixCheck check;
  // Must come first: Model indexes records and channels by the events' values without checking
  // them.
  check.fault = rix_song_fault(song);
  if (check.fault != RixFault::kNone) {
    check.same = false;
    return check;
  }
  Recording played;
  ChipSong chip;
  check.rc = capture_full_song(written, played, chip);
  if (check.rc != kConverted) {
    check.same = false;
    return check;
  }
  check.played_ticks = chip.ticks;
  Recording meant;
  check.meant_ticks = record_meant(song, meant);
  const auto& m = meant.events;
  const auto& p = played.events;
  std::size_t i = 0;
  while (i < m.size() && i < p.size() && m[i].first == p[i].first &&
         same_key_event(m[i].second, p[i].second)) {
    ++i;
  }
  if (i == m.size() && i == p.size()) {
    // Equal events can still end in unequal silence, so the lengths decide; tick is then the
    // shorter length.
    check.same = check.meant_ticks == check.played_ticks;
    check.tick = static_cast<std::int32_t>(std::min(check.meant_ticks, check.played_ticks));
    return check;
  }
  check.same = false;
  // A list that has run out counts as infinitely late, so the other side's next event is the
  // difference.
  const std::int32_t tm = i < m.size() ? m[i].first : INT32_MAX;
  const std::int32_t tp = i < p.size() ? p[i].first : INT32_MAX;
  check.tick = std::min(tm, tp);
  // With the meant event at tick 40 and the played one at 42, only the meant one is reported, at
  // 40; on the same tick both are.
  if (tm == check.tick) {
    check.has_meant = true;
    check.meant = m[i].second;
  }
  if (tp == check.tick) {
    check.has_played = true;
    check.played = p[i].second;
  }
  return check;
}

}  // namespace fmquill
