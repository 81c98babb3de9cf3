// A written song checked before anyone gets it: the bytes played through
// AdPlug's RIX player, and what the chip did compared, tick by tick, with
// what the song's data means. Both sides are sampled by the full sampler
// (capture/full_capture.h): the player's chip, and a chip that a model of
// the data's meaning writes to (rix-format's rules of timing, pitch,
// bends, volumes, records and drums, from the data alone). Their key
// presses and releases, with pitch registers, carrier level and patch,
// the changes under held keys and the drums' hits must agree.
#ifndef FMQUILL_RIX_CHECK_H
#define FMQUILL_RIX_CHECK_H

#include <cstdint>

#include "capture/key_events.h"
#include "capture/play.h"
#include "rix/song_writer.h"

namespace fmquill {

struct RixCheck {
  // A song write_rix_song refuses means nothing to compare with: its
  // fault, and nothing played.
  RixFault fault = RixFault::kNone;
  int rc = kConverted;  // kNoPlayer or kLoadFailed: the player did not play the bytes at all
  bool same = true;     // the chip did what the data means, to the end
  // The first difference: its tick, and the event of each side there, if
  // that side has one (an event the other lacks, or the two unlike). With
  // neither, the songs differ only in length.
  std::int32_t tick = 0;
  bool has_meant = false;
  bool has_played = false;
  KeyEvent meant{};
  KeyEvent played{};
  std::uint32_t meant_ticks = 0;   // the song's length as the data means it
  std::uint32_t played_ticks = 0;  // as the player played it
};

// Plays written (write_rix_song's bytes of song) and compares.
RixCheck check_rix_song(const RixSongData& song, SongBytes written);

// Whether two events tell the same (the patch compared only where told).
bool same_key_event(const KeyEvent& a, const KeyEvent& b);

}  // namespace fmquill

#endif  // FMQUILL_RIX_CHECK_H
