/*
 * Turns the bytes of a SoundFont file into plain structures in two independent ways, both resting
 * on the same walk over RIFF chunks. The walk yields offsets and sizes into the caller's string,
 * and a small little-endian reader picks the fields out at those offsets. One entry point resolves
 * the index chains, from preset or instrument to bags to generators, and drops the terminal
 * records; the other copies the tables as they lie. Both set ok as their last step, so a result
 * must be checked for it before use. Two helpers then work on the results: one finds the drum kit,
 * the other measures a tone's pitch.
 */
#include "sf2_reading.h"

#include <cstring>

namespace fmquill::testing {

namespace {

// Refers to the file's bytes without copying them, so the string must outlive it. Offsets are not
// checked here: the caller keeps them in range.
struct Reader {
  const std::string& b;
  std::uint32_t u16(std::size_t at) const {
    // Each char goes through uint8_t first, since a signed char of 0x80 or more would otherwise
    // spread its sign over the high bits. Bytes 34 12 give 0x1234.
    return static_cast<std::uint8_t>(b[at]) |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at + 1])) << 8;
  }
  std::uint32_t u32(std::size_t at) const { return u16(at) | u16(at + 2) << 16; }
  int s16(std::size_t at) const { return static_cast<std::int16_t>(u16(at)); }
  std::string name(std::size_t at) const {
    const std::string n = b.substr(at, 20);
    // A name that fills all 20 bytes has no zero, and find's npos then keeps the whole field.
    return n.substr(0, n.find('\0'));
  }
};

// The chunks of a list body, by id: offset of the data and its size.
std::map<std::string, std::pair<std::size_t, std::size_t>> chunks(const Reader& r, std::size_t from,
                                                                  std::size_t to) {
  std::map<std::string, std::pair<std::size_t, std::size_t>> out;
  for (std::size_t at = from; at + 8 <= to;) {
    const std::string id = r.b.substr(at, 4);
    const std::size_t size = r.u32(at + 4);
    // A chunk that claims to run past the list ends the walk; those found before it are still
    // returned.
    if (at + 8 + size > to) break;
    if (id == "LIST") {
      // A list is filed under its type, the four bytes after its size, which the size counts. A
      // LIST at 12 of size 100 has its data at 24, 96 bytes long.
      out[r.b.substr(at + 8, 4)] = {at + 12, size - 4};
    } else {
      out[id] = {at + 8, size};
    }
    // Chunks start on even offsets: one of size 5 takes 8 + 5 + 1 = 14 bytes.
    at += 8 + size + (size & 1);
  }
  return out;
}

using Chunks = std::map<std::string, std::pair<std::size_t, std::size_t>>;

// The chunks of the sample data (sdta) and the hydra (pdta) lists, or
// false where the file is no RIFF sfbk file holding them.
bool sf2_lists(const Reader& r, Chunks& sdta, Chunks& pdta) {
  const std::string& bytes = r.b;
  // The length test comes first because the others read up to byte 11. The RIFF size leaves out
  // its own 8-byte header, and a file with bytes after it is refused.
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "sfbk") != 0 ||
      r.u32(4) + 8 != bytes.size()) {
    return false;
  }
  const auto lists = chunks(r, 12, bytes.size());
  if (!lists.count("sdta") || !lists.count("pdta")) return false;
  sdta = chunks(r, lists.at("sdta").first, lists.at("sdta").first + lists.at("sdta").second);
  pdta = chunks(r, lists.at("pdta").first, lists.at("pdta").first + lists.at("pdta").second);
  return sdta.count("smpl") != 0;
}

}  // namespace

Sf2File read_sf2(const std::string& bytes) {
  Sf2File f;
  const Reader r{bytes};
  Chunks sdta, pdta;
  if (!sf2_lists(r, sdta, pdta)) return f;
  for (const char* id : {"phdr", "pbag", "pgen", "inst", "ibag", "igen", "shdr"}) {
    if (!pdta.count(id)) return f;
  }
  const std::size_t smpl = sdta.at("smpl").first;

  // Samples (the last record is the terminal one).
  const auto [shdr, shdr_size] = pdta.at("shdr");
  // Adding 1 to i, rather than taking 1 from the count, keeps an empty table from wrapping round.
  // 138 bytes hold three records and give two samples.
  for (std::size_t i = 0; i + 1 < shdr_size / 46; ++i) {
    const std::size_t at = shdr + 46 * i;
    Sf2Sample s{r.name(at),
                r.u32(at + 20),
                r.u32(at + 24),
                r.u32(at + 28),
                r.u32(at + 32),
                r.u32(at + 36),
                static_cast<std::uint8_t>(bytes[at + 40]),
                static_cast<std::int8_t>(bytes[at + 41]),
                {}};
    // Start and end count 16-bit points, hence the doubling. The loop points stay counted from the
    // start of smpl, not of pcm.
    for (std::uint32_t k = s.start; k < s.end && smpl + 2 * k + 1 < bytes.size(); ++k) {
      s.pcm.push_back(static_cast<std::int16_t>(r.u16(smpl + 2 * k)));
    }
    f.samples.push_back(std::move(s));
  }

  // Instruments: each record's bags run to the next record's first bag.
  const auto [inst, inst_size] = pdta.at("inst");
  const std::size_t ibag = pdta.at("ibag").first, igen = pdta.at("igen").first;
  // Modulators are optional here; 0 can mark their absence because chunk data never starts at the
  // file's first byte.
  const std::size_t imod = pdta.count("imod") != 0 ? pdta.at("imod").first : 0;
  const std::size_t instruments = inst_size / 22;
  for (std::size_t i = 0; i + 1 < instruments; ++i) {
    Sf2Instrument ins{r.name(inst + 22 * i), {}};
    const std::uint32_t bag_from = r.u16(inst + 22 * i + 20),
                        bag_to = r.u16(inst + 22 * (i + 1) + 20);
    for (std::uint32_t bag = bag_from; bag < bag_to; ++bag) {
      Sf2Zone z;
      // A bag stores just its first generator, so the next bag's value closes the range; the
      // terminal bag does this for the last zone.
      const std::uint32_t gen_from = r.u16(ibag + 4 * bag), gen_to = r.u16(ibag + 4 * (bag + 1));
      for (std::uint32_t g = gen_from; g < gen_to; ++g) {
        const int op = static_cast<int>(r.u16(igen + 4 * g));
        if (op == 43) {
          z.lo = static_cast<std::uint8_t>(bytes[igen + 4 * g + 2]);
          z.hi = static_cast<std::uint8_t>(bytes[igen + 4 * g + 3]);
        }
        // Operator 43 is a key range, two unsigned bytes, so its word is not read as signed: bytes
        // 24 3C give lo 36, hi 60 and 15396 in gens. A repeated operator keeps its last amount.
        z.gens[op] = op == 43 ? static_cast<int>(r.u16(igen + 4 * g + 2)) : r.s16(igen + 4 * g + 2);
      }
      const std::uint32_t mod_from = r.u16(ibag + 4 * bag + 2),
                          mod_to = r.u16(ibag + 4 * (bag + 1) + 2);
      for (std::uint32_t m = mod_from; imod != 0 && m < mod_to; ++m) {
        const std::size_t at = imod + 10 * m;
        z.mods.push_back(Sf2Modulator{static_cast<int>(r.u16(at)), static_cast<int>(r.u16(at + 2)),
                                      r.s16(at + 4), static_cast<int>(r.u16(at + 6)),
                                      static_cast<int>(r.u16(at + 8))});
      }
      // Every zone is kept as it stands, with nothing merged between zones; one without generator
      // 53 reports sample -1.
      ins.zones.push_back(z);
    }
    f.instruments.push_back(ins);
  }

  const auto [phdr, phdr_size] = pdta.at("phdr");
  const std::size_t pbag = pdta.at("pbag").first, pgen = pdta.at("pgen").first;
  const std::size_t presets = phdr_size / 38;
  for (std::size_t i = 0; i + 1 < presets; ++i) {
    const std::size_t at = phdr + 38 * i;
    Sf2Preset p{r.name(at), static_cast<int>(r.u16(at + 20)), static_cast<int>(r.u16(at + 22)), -1};
    const std::uint32_t bag = r.u16(at + 24), next = r.u16(at + 38 + 24);
    for (std::uint32_t k = bag; k < next; ++k) {
      for (std::uint32_t g = r.u16(pbag + 4 * k); g < r.u16(pbag + 4 * (k + 1)); ++g) {
        // The last generator 41 found in the preset's zones wins, and -1 stays if there is none.
        if (r.u16(pgen + 4 * g) == 41) p.instrument = static_cast<int>(r.u16(pgen + 4 * g + 2));
      }
    }
    f.presets.push_back(p);
  }
  f.ok = true;
  return f;
}

Sf2Records read_sf2_records(const std::string& bytes) {
  Sf2Records f;
  const Reader r{bytes};
  Chunks sdta, pdta;
  if (!sf2_lists(r, sdta, pdta)) return f;
  // Stricter than read_sf2, this also demands pmod and imod.
  for (const char* id : {"phdr", "pbag", "pmod", "pgen", "inst", "ibag", "imod", "igen", "shdr"}) {
    if (!pdta.count(id)) return f;
    f.sizes[id] = pdta.at(id).second;
  }
  // Each chunk's whole records, from its data's offset.
  const auto each = [&](const char* id, std::size_t record, auto&& take) {
    // Leftover bytes too few for a record are passed over: 10 bytes of 4-byte records give two.
    const auto [at, size] = pdta.at(id);
    for (std::size_t i = 0; i + record <= size; i += record) take(at + i);
  };
  const auto [smpl, smpl_size] = sdta.at("smpl");
  for (std::size_t i = 0; i + 2 <= smpl_size; i += 2) {
    f.points.push_back(static_cast<std::int16_t>(r.u16(smpl + i)));
  }
  each("shdr", 46, [&](std::size_t at) { f.samples.push_back({r.u32(at + 20), r.u32(at + 24)}); });
  each("phdr", 38, [&](std::size_t at) { f.preset_bags.push_back(r.u16(at + 24)); });
  each("inst", 22, [&](std::size_t at) { f.instrument_bags.push_back(r.u16(at + 20)); });
  each("pbag", 4, [&](std::size_t at) { f.pbag.push_back({r.u16(at), r.u16(at + 2)}); });
  each("ibag", 4, [&](std::size_t at) { f.ibag.push_back({r.u16(at), r.u16(at + 2)}); });
  each("pgen", 4, [&](std::size_t at) { f.pgen.push_back({r.u16(at), r.u16(at + 2)}); });
  each("igen", 4, [&](std::size_t at) { f.igen.push_back({r.u16(at), r.u16(at + 2)}); });
  each("pmod", 10, [&](std::size_t at) { f.pmod.push_back(bytes.substr(at, 10)); });
  each("imod", 10, [&](std::size_t at) { f.imod.push_back(bytes.substr(at, 10)); });
  f.ok = true;
  return f;
}

// The first match in file order wins. The pointer leads into f, so it holds while f lives and its
// instruments are not changed.
const Sf2Instrument* kit_instrument(const Sf2File& f) {
  for (const Sf2Preset& p : f.presets) {
    if (p.bank == 128 && p.instrument >= 0 &&
        static_cast<std::size_t>(p.instrument) < f.instruments.size()) {
      return &f.instruments[static_cast<std::size_t>(p.instrument)];
    }
  }
  return nullptr;
}

// n upward crossings span n - 1 periods: crossings at 100, 200 and 300 at rate 44100 give 2 *
// 44100 / 200 = 441 Hz.
double tone_hz(const std::vector<std::int16_t>& pcm, std::size_t from, int rate) {
  std::size_t first = 0, last = 0, crossings = 0;
  for (std::size_t i = from + 1; i < pcm.size(); ++i) {
    if (pcm[i - 1] < 0 && pcm[i] >= 0) {
      if (crossings == 0) first = i;
      last = i;
      ++crossings;
    }
  }
  // One crossing would make last equal first and divide by zero, so silence or too short a tone
  // gives 0.
  if (crossings < 2) return 0;
  return static_cast<double>(crossings - 1) * rate / static_cast<double>(last - first);
}

}  // namespace fmquill::testing
