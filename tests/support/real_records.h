// The instrument records of a real song, and a composed song that plays
// them: melodic songs whose sounds are the real songs' own and whose
// notes are known.
#ifndef FMQUILL_TESTS_REAL_RECORDS_H
#define FMQUILL_TESTS_REAL_RECORDS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "rix_song.h"
#include "support.h"

namespace fmquill::testing {

// The instrument records of the song at path, in table order.
inline std::vector<Instrument> records_of(const std::string& song) {
  const std::string bytes = read_file(song);
  const auto byte = [&](std::size_t at) {
    return at < bytes.size() ? static_cast<std::uint8_t>(bytes[at]) : 0;
  };
  const std::size_t table = byte(8) | byte(9) << 8;
  const std::size_t music = byte(12) | byte(13) << 8;
  std::vector<Instrument> records;
  for (std::size_t at = table; at + 64 <= music; at += 64) {
    Instrument ins;
    for (int w = 0; w < 28; ++w) {
      const std::size_t word = at + 2u * static_cast<unsigned>(w);
      ins.set(w, byte(word) | byte(word + 1) << 8);
    }
    records.push_back(ins);
  }
  return records;
}

// A melodic song of records, each playing in turn a held note and a run
// of short ones in the middle of the range, on channels 0-2.
inline RixSong playing(const std::vector<Instrument>& records) {
  const int count = static_cast<int>(records.size());
  RixSong s(count);
  for (int n = 0; n < count; ++n) s.define(n, records[static_cast<std::size_t>(n)]);
  for (int n = 0; n < count; ++n) {
    const int c = n % 3;
    s.instrument(c, n).on(c, 57).wait(40).off(c).wait(5);
    for (int i = 0; i < 6; ++i) s.on(c, 60 + 2 * i).wait(5).off(c).wait(2);
  }
  return s.wait(40).end();
}

// The first count instrument records of a real song, played so; a song
// of fewer records plays empty ones after them.
inline RixSong with_instruments_of(const std::string& song, int count) {
  std::vector<Instrument> records = records_of(song);
  records.resize(static_cast<std::size_t>(count));
  return playing(records);
}

}  // namespace fmquill::testing

#endif  // FMQUILL_TESTS_REAL_RECORDS_H
