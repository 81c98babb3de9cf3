// The tests' own reading of a SoundFont 2 file, independent of the
// writer: its presets, the zones of its instruments with their
// generators, and its samples with their sound.
#ifndef FMQUILL_TESTS_SF2_READING_H
#define FMQUILL_TESTS_SF2_READING_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace fmquill::testing {

struct Sf2Sample {
  std::string name;
  std::uint32_t start, end, loop_start, loop_end, rate;
  int original_key;
  int pitch_correction;           // cents, signed
  std::vector<std::int16_t> pcm;  // start to end
};

// A modulator of a zone: from its source (the format's packed source
// word: index, continuous-controller bit, direction, polarity, curve) to
// a generator, by a signed amount.
struct Sf2Modulator {
  int source, dest, amount, amount_source, transform;
};

struct Sf2Zone {
  int lo = 0, hi = 127;
  std::map<int, int> gens;  // generator number -> amount (signed 16-bit)
  std::vector<Sf2Modulator> mods;
  int gen(int g, int none) const {
    const auto it = gens.find(g);
    return it == gens.end() ? none : it->second;
  }
  // The modulators to generator g.
  std::vector<Sf2Modulator> mods_to(int g) const {
    std::vector<Sf2Modulator> out;
    for (const Sf2Modulator& m : mods) {
      if (m.dest == g) out.push_back(m);
    }
    return out;
  }
  int sample() const { return gen(53, -1); }
  int root() const { return gen(58, -1); }
  int exclusive_class() const { return gen(57, 0); }
  bool looped() const { return gen(54, 0) == 1; }
};

struct Sf2Instrument {
  std::string name;
  std::vector<Sf2Zone> zones;
};

struct Sf2Preset {
  std::string name;
  int program, bank;
  int instrument;  // the instrument its (single) zone plays, or -1
};

struct Sf2File {
  bool ok = false;  // false: not a RIFF sfbk file the reader could walk
  std::vector<Sf2Preset> presets;
  std::vector<Sf2Instrument> instruments;
  std::vector<Sf2Sample> samples;
};

Sf2File read_sf2(const std::string& bytes);

// The file's sample data and the records of its hydra (pdta) as they
// lie, terminal records included, for holding its layout to the
// format's rules.
struct Sf2Records {
  bool ok = false;  // false: not a RIFF sfbk file with every chunk the format asks for
  struct Header {
    std::uint32_t start, end;
  };
  struct Bag {
    std::uint32_t gen, mod;  // the zone's first generator and modulator
  };
  struct Gen {
    std::uint32_t op, amount;
  };
  std::vector<std::int16_t> points;  // smpl, every sample data point
  std::vector<Header> samples;       // shdr
  // The first bag of each preset (phdr) and instrument (inst).
  std::vector<std::uint32_t> preset_bags, instrument_bags;
  std::vector<Bag> pbag, ibag;
  std::vector<Gen> pgen, igen;
  std::vector<std::string> pmod, imod;  // each modulator record's 10 bytes
  // Each hydra chunk's size in bytes, by its id.
  std::map<std::string, std::size_t> sizes;
};

Sf2Records read_sf2_records(const std::string& bytes);

// The drum kit's instrument: the one that bank 128's preset plays, or
// nullptr when there is none.
const Sf2Instrument* kit_instrument(const Sf2File& f);

// The frequency of pcm's steady part (from `from` on), from its upward
// zero crossings; for a plain tone.
double tone_hz(const std::vector<std::int16_t>& pcm, std::size_t from, int rate);

}  // namespace fmquill::testing

#endif  // FMQUILL_TESTS_SF2_READING_H
