#include "sf2/soundfont.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "chip/envelope.h"
#include "chip/registers.h"
#include "io/bytes.h"

namespace fmquill {

namespace {

// SoundFont asks for 46 zero samples after every sample.
constexpr int kSampleGap = 46;
constexpr std::size_t kNameBytes = 20;
// Records whose terminal ones close their lists: a sample header (its
// name, then its points, rate, key, correction, link and type) and a
// modulator.
constexpr std::size_t kSampleHeaderBytes = 46;
constexpr std::size_t kModulatorBytes = 10;

// SoundFont 2.01 generators, by the numbers the format gives them.
enum Gen : std::uint16_t {
  kGenEnd = 0,
  kGenInitialFilterFc = 8,
  kGenModEnvToFilterFc = 11,
  kGenReleaseModEnv = 30,
  kGenHoldVolEnv = 35,
  kGenDecayVolEnv = 36,
  kGenSustainVolEnv = 37,
  kGenReleaseVolEnv = 38,
  kGenInstrument = 41,
  kGenKeyRange = 43,
  kGenSampleId = 53,
  kGenSampleModes = 54,
  kGenExclusiveClass = 57,
  kGenOverridingRootKey = 58,
};
constexpr unsigned kLoopContinuously = 1;
constexpr unsigned kMonoSample = 1;

// The modulator source of the default velocity-to-filter modulator: note-on
// velocity, negative, unipolar, linear; and its amount source, velocity as
// a switch, as the default has it.
constexpr unsigned kVelocityNegative = 0x0102;
constexpr unsigned kVelocitySwitch = 0x0C02;
// Channel pressure, negative, unipolar, linear: 1 for as long as no
// channel pressure is sent, and our MIDI files send none.
constexpr unsigned kNoPressure = 0x010D;

// A zone of an exclusive class is cut when its class sounds again:
// FluidSynth then sets the voice's releases to kClassCutTimecents and
// releases it, where the chip cuts at once (AdPlug's emulator
// starts an operator keyed again from full attenuation, so what rang
// before is gone). FluidSynth keeps a voice's modulators through the cut
// and plays the release as the generator plus them, so a constant one
// taking kCutSpeedup off makes the cut its fastest, 1 ms, and a generator
// that much longer keeps every other release as it was.
constexpr int kCutSpeedup = kClassCutTimecents - static_cast<int>(kShortestTimecents);
// Where a sample loops, TiMidity++ plays its volume envelope's generators
// (and none of its modulators), so there the release stays as it is and the
// cut closes the filter instead: open (initialFilterFc at the standard's
// lowest, 20 Hz, raised by the modulation envelope's full 12000 cents to
// its highest) while the modulation envelope is up, which it is from the
// first millisecond and through a note-off's release (8000 timecents, as
// the volume's longest), closed within a millisecond of a cut. TiMidity++
// plays no modulation envelope unless asked to, and reads the filter then
// as initialFilterFc raised by the envelope's amount: open.
constexpr int kClosedFilterCents = 1500;
constexpr int kModEnvToOpenFilter = 12000;

using Bytes = std::vector<std::uint8_t>;

void put_zeros(Bytes& b, std::size_t n) { b.resize(b.size() + n, 0); }
// Four characters of a chunk or list id.
void put_id(Bytes& b, const char* id) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(id[i]));
}
void put_name(Bytes& b, const std::string& name) {
  char n[kNameBytes] = {};
  std::memcpy(n, name.data(), std::min(name.size(), kNameBytes - 1));
  for (char c : n) b.push_back(static_cast<std::uint8_t>(c));
}
void put_chunk(Bytes& out, const char* id, const Bytes& body) {
  put_id(out, id);
  put32(out, static_cast<std::uint32_t>(body.size()));
  const std::size_t at = out.size();
  out.resize(at + body.size() + body.size() % 2, 0);
  std::copy(body.begin(), body.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
}
Bytes list(const char* type, const Bytes& chunks) {
  Bytes body;
  body.reserve(4 + chunks.size());
  put_id(body, type);
  body.insert(body.end(), chunks.begin(), chunks.end());
  return body;
}

struct Gens {
  Bytes bytes;
  std::size_t count = 0;
  void add(unsigned gen, unsigned amount) {
    put16(bytes, gen);
    put16(bytes, amount & 0xFFFF);
    ++count;
  }
};

// The bytes of the samples' data (smpl): each sample's, followed by the
// zeros the format asks for.
std::size_t sample_bytes(const std::vector<SharedSample>& samples) {
  std::size_t bytes = 0;
  for (const SharedSample& s : samples) bytes += 2 * (s.sample->pcm.size() + kSampleGap);
  return bytes;
}

// The little-endian bytes of v[0, n) times whole at out.
void put_times(const std::int16_t* v, std::size_t n, int whole, std::uint8_t* out) {
  // Blocks of a fixed count, each made in a buffer of its own and copied
  // out whole, which the compiler makes a few vector instructions: the
  // output may not overlap v, as bytes in general may.
  constexpr std::size_t kBlock = 16;
  std::size_t i = 0;
  for (; i + kBlock <= n; i += kBlock) {
    std::uint8_t b[2 * kBlock];
    for (std::size_t k = 0; k < kBlock; ++k) {
      const auto u = static_cast<std::uint16_t>(v[i + k] * whole);
      b[2 * k] = static_cast<std::uint8_t>(u);
      b[2 * k + 1] = static_cast<std::uint8_t>(u >> 8);
    }
    std::memcpy(out + 2 * i, b, sizeof b);
  }
  for (; i < n; ++i) {
    const auto u = static_cast<std::uint16_t>(v[i] * whole);
    out[2 * i] = static_cast<std::uint8_t>(u);
    out[2 * i + 1] = static_cast<std::uint8_t>(u >> 8);
  }
}

// The samples' data (smpl) into the sample_bytes at out, each value raised
// by gain: a bank is mostly these bytes, written once.
void write_sample_data(const std::vector<SharedSample>& samples, double gain, std::uint8_t* out) {
  const int whole = static_cast<int>(gain);
  const bool exact = whole == gain;  // the usual case, five times over
  for (const SharedSample& shared : samples) {
    const std::vector<std::int16_t>& pcm = shared.sample->pcm;
    if (exact) {
      put_times(pcm.data(), pcm.size(), whole, out);
      out += 2 * pcm.size();
    } else {
      for (const std::int16_t v : pcm) {
        const auto u = static_cast<std::uint16_t>(amplified(v, gain));
        *out++ = static_cast<std::uint8_t>(u);
        *out++ = static_cast<std::uint8_t>(u >> 8);
      }
    }
    std::fill_n(out, 2 * kSampleGap, 0);
    out += 2 * kSampleGap;
  }
}

// The samples' headers (shdr), where write_sample_data lays them, closed by its
// terminal record.
Bytes sample_headers(const std::vector<SharedSample>& samples) {
  Bytes shdr;
  shdr.reserve((samples.size() + 1) * kSampleHeaderBytes);
  std::uint32_t start = 0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const Sample& s = *samples[i].sample;
    const auto end = static_cast<std::uint32_t>(s.pcm.size());
    put_name(shdr, "s" + std::to_string(i));
    put32(shdr, start);
    put32(shdr, start + end);
    put32(shdr, start + (s.looped ? s.loop_start : 0));
    put32(shdr, start + (s.looped ? s.loop_end : end));
    put32(shdr, kSampleRate);
    shdr.push_back(static_cast<std::uint8_t>(samples[i].root));
    shdr.push_back(static_cast<std::uint8_t>(s.pitch_correction));
    put16(shdr, 0);  // sample link
    put16(shdr, kMonoSample);
    start += end + kSampleGap;
  }
  put_name(shdr, "EOS");
  put_zeros(shdr, kSampleHeaderBytes - kNameBytes);
  return shdr;
}

// The instruments' chunks: their names and first zones (inst), each
// zone's generators and modulators (ibag, igen, imod), each list closed
// by its terminal record.
struct InstrumentChunks {
  Bytes inst, ibag, imod;
  Gens igen;
};
InstrumentChunks instrument_chunks(const std::vector<SharedSample>& samples,
                                   const std::vector<Instrument>& instruments) {
  InstrumentChunks out;
  Gens& igen = out.igen;
  std::size_t bags = 0, mods = 0;
  for (const Instrument& ins : instruments) {
    put_name(out.inst, ins.name);
    put16(out.inst, static_cast<unsigned>(bags));
    for (const Zone& z : ins.zones) {
      const Sample& s = *samples[z.sample].sample;
      put16(out.ibag, static_cast<unsigned>(igen.count));
      put16(out.ibag, static_cast<unsigned>(mods));
      ++bags;
      put16(out.imod, kVelocityNegative);
      put16(out.imod, kGenInitialFilterFc);
      put16(out.imod, 0);  // amount 0: the modulator does nothing
      put16(out.imod, kVelocitySwitch);
      put16(out.imod, 0);  // linear transform
      ++mods;
      const auto constant_modulator = [&](unsigned gen, int amount) {
        put16(out.imod, kNoPressure);
        put16(out.imod, gen);
        put16(out.imod, static_cast<std::uint16_t>(amount));
        put16(out.imod, 0);  // no amount source
        put16(out.imod, 0);  // linear transform
        ++mods;
      };
      if (s.decay_correction != 0) constant_modulator(kGenDecayVolEnv, s.decay_correction);
      const bool cut = z.exclusive_class != 0;
      const bool volume_cut = cut && !s.looped;
      const bool filter_cut = cut && s.looped;
      if (volume_cut) constant_modulator(kGenReleaseVolEnv, -kCutSpeedup);
      if (filter_cut) constant_modulator(kGenReleaseModEnv, -kCutSpeedup);
      igen.add(kGenKeyRange, static_cast<unsigned>(z.lo | z.hi << 8));
      igen.add(kGenHoldVolEnv, static_cast<std::uint16_t>(s.hold));
      igen.add(kGenDecayVolEnv, static_cast<std::uint16_t>(s.decay));
      igen.add(kGenSustainVolEnv, static_cast<std::uint16_t>(s.sustain));
      igen.add(kGenReleaseVolEnv,
               static_cast<std::uint16_t>(s.release + (volume_cut ? kCutSpeedup : 0)));
      if (filter_cut) {
        igen.add(kGenInitialFilterFc, kClosedFilterCents);
        igen.add(kGenModEnvToFilterFc, kModEnvToOpenFilter);
        igen.add(kGenReleaseModEnv,
                 static_cast<std::uint16_t>(static_cast<int>(kLongestTimecents) + kCutSpeedup));
      }
      igen.add(kGenExclusiveClass, static_cast<unsigned>(z.exclusive_class));
      igen.add(kGenOverridingRootKey, static_cast<unsigned>(samples[z.sample].root));
      igen.add(kGenSampleModes, s.looped ? kLoopContinuously : 0);
      igen.add(kGenSampleId, static_cast<unsigned>(z.sample));
    }
  }
  put_name(out.inst, "EOI");
  put16(out.inst, static_cast<unsigned>(bags));
  put16(out.ibag, static_cast<unsigned>(igen.count));
  put16(out.ibag, static_cast<unsigned>(mods));
  put_zeros(out.imod, kModulatorBytes);
  igen.add(kGenEnd, 0);
  return out;
}

// The presets' chunks: their names, programs, banks and zones (phdr,
// pbag), each zone's one generator, its instrument (pgen), and no
// modulators (pmod).
struct PresetChunks {
  Bytes phdr, pbag, pmod;
  Gens pgen;
};
PresetChunks preset_chunks(const std::vector<Preset>& presets) {
  PresetChunks out;
  std::size_t pbags = 0;
  for (const Preset& p : presets) {
    put_name(out.phdr, p.name);
    put16(out.phdr, static_cast<unsigned>(p.program));
    put16(out.phdr, static_cast<unsigned>(p.bank));
    put16(out.phdr, static_cast<unsigned>(pbags));
    put_zeros(out.phdr, 12);  // library, genre, morphology
    put16(out.pbag, static_cast<unsigned>(out.pgen.count));
    put16(out.pbag, 0);
    ++pbags;
    out.pgen.add(kGenInstrument, static_cast<unsigned>(p.instrument));
  }
  put_name(out.phdr, "EOP");
  put16(out.phdr, 0);
  put16(out.phdr, 0);
  put16(out.phdr, static_cast<unsigned>(pbags));
  put_zeros(out.phdr, 12);
  put16(out.pbag, static_cast<unsigned>(out.pgen.count));
  put16(out.pbag, 0);
  out.pmod.assign(kModulatorBytes, 0);
  out.pgen.add(kGenEnd, 0);
  return out;
}

// The INFO list's chunks: the format's version, the sound engine, the
// bank's name, and the comment where there is one (zero-terminated, to an
// even length).
Bytes info_chunks(const std::string& comment) {
  Bytes info, ifil, isng, inam;
  put16(ifil, 2);  // version 2.01
  put16(ifil, 1);
  put_chunk(info, "ifil", ifil);
  const std::string engine = "EMU8000";
  isng.assign(engine.begin(), engine.end());
  isng.resize(8, 0);
  put_chunk(info, "isng", isng);
  const std::string name = "fmquill FM patches";
  inam.assign(name.begin(), name.end());
  inam.resize(kNameBytes, 0);
  put_chunk(info, "INAM", inam);
  if (!comment.empty()) {
    Bytes icmt(comment.begin(), comment.end());
    icmt.resize((icmt.size() + 2) / 2 * 2, 0);
    put_chunk(info, "ICMT", icmt);
  }
  return info;
}

}  // namespace

std::int16_t clamp_timecents(double tc) {
  return static_cast<std::int16_t>(
      std::lround(std::clamp(tc, kShortestTimecents, kLongestTimecents)));
}

std::int16_t timecents(double seconds) { return clamp_timecents(1200.0 * std::log2(seconds)); }

std::int16_t sustain_centibels(double db) {
  // FluidSynth's full scale of kSustainSilent centibels is kEnvelopeRangeDb,
  // not the format's 100 dB: a decibel there is 10 / 0.96 centibels.
  constexpr double kCentibelsPerDb = 10;
  constexpr double kFullScale = kEnvelopeRangeDb * kCentibelsPerDb / kSustainSilent;  // 0.96
  return static_cast<std::int16_t>(
      std::lround(std::min<double>(kSustainSilent, db * kCentibelsPerDb / kFullScale)));
}

std::vector<std::uint8_t> soundfont_file(const std::vector<Sample>& samples,
                                         const std::vector<Instrument>& instruments,
                                         const std::vector<Preset>& presets,
                                         const std::string& comment) {
  std::vector<SharedSample> shared;
  shared.reserve(samples.size());
  for (const Sample& s : samples) {
    // Not owned: the caller's samples outlive the file's writing.
    shared.push_back(
        SharedSample{std::shared_ptr<const Sample>(std::shared_ptr<const Sample>(), &s), s.root});
  }
  return soundfont_file(shared, 1, instruments, presets, comment);
}

std::vector<std::uint8_t> soundfont_file(const std::vector<SharedSample>& samples, double gain,
                                         const std::vector<Instrument>& instruments,
                                         const std::vector<Preset>& presets,
                                         const std::string& comment) {
  const InstrumentChunks ins = instrument_chunks(samples, instruments);
  const PresetChunks pre = preset_chunks(presets);
  Bytes pdta;
  put_chunk(pdta, "phdr", pre.phdr);
  put_chunk(pdta, "pbag", pre.pbag);
  put_chunk(pdta, "pmod", pre.pmod);
  put_chunk(pdta, "pgen", pre.pgen.bytes);
  put_chunk(pdta, "inst", ins.inst);
  put_chunk(pdta, "ibag", ins.ibag);
  put_chunk(pdta, "imod", ins.imod);
  put_chunk(pdta, "igen", ins.igen.bytes);
  put_chunk(pdta, "shdr", sample_headers(samples));
  const Bytes info = list("INFO", info_chunks(comment));
  const Bytes pdta_list = list("pdta", pdta);

  // The file laid out in one buffer, sized once: RIFF sfbk, then the
  // lists INFO, sdta (its one chunk, smpl, the samples' data) and pdta.
  const std::size_t smpl = sample_bytes(samples);  // even
  const std::size_t sdta = 4 + 8 + smpl;
  const auto chunk = [](std::size_t body) { return 8 + body + body % 2; };
  const std::size_t riff = 4 + chunk(info.size()) + chunk(sdta) + chunk(pdta_list.size());
  Bytes file;
  file.reserve(chunk(riff));
  put_id(file, "RIFF");
  put32(file, static_cast<std::uint32_t>(riff));
  put_id(file, "sfbk");
  put_chunk(file, "LIST", info);
  put_id(file, "LIST");
  put32(file, static_cast<std::uint32_t>(sdta));
  put_id(file, "sdta");
  put_id(file, "smpl");
  put32(file, static_cast<std::uint32_t>(smpl));
  const std::size_t at = file.size();
  file.resize(at + smpl);
  write_sample_data(samples, gain, file.data() + at);
  put_chunk(file, "LIST", pdta_list);
  if (riff % 2 != 0) file.push_back(0);
  return file;
}

}  // namespace fmquill
