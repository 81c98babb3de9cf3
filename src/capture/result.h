// What a conversion can come to, and how long a song may play.
#ifndef FMQUILL_CAPTURE_RESULT_H
#define FMQUILL_CAPTURE_RESULT_H

#include <cstdint>

namespace fmquill {

// Conversion result codes.
constexpr int kConverted = 0;     // the files were made (and, for a path, written)
constexpr int kNoPlayer = 1;      // AdPlug's factory made no RIX player
constexpr int kLoadFailed = 2;    // the player could not load the song
constexpr int kNoNotes = 3;       // no channel was keyed; no file made
constexpr int kOutputFailed = 4;  // a file could not be written, or no bank can hold the song

// The RIX player runs at 70 ticks per second; a song is cut off after
// kMaxTicks (about eight hours), so that no input plays forever.
constexpr int kTicksPerSecond = 70;
constexpr std::uint32_t kMaxTicks = 2'000'000;

}  // namespace fmquill

#endif  // FMQUILL_CAPTURE_RESULT_H
