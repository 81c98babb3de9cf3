// The SoundFont 2 file: samples, instruments of key-range zones, and
// presets, serialized as the format lays them out.
#ifndef FMQUILL_SF2_SOUNDFONT_H
#define FMQUILL_SF2_SOUNDFONT_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace fmquill {

// Timecents of the envelope's longest and shortest stages we write.
constexpr double kLongestTimecents = 8000;
constexpr double kShortestTimecents = -12000;
// The release FluidSynth gives a voice that its exclusive class cuts:
// 0.89 s per 96 dB.
constexpr int kClassCutTimecents = -200;
// Full attenuation of a sustain level, in centibels (of 96 dB).
constexpr int kSustainSilent = 1000;

// Seconds as timecents, rounded and held within the stages we write.
std::int16_t timecents(double seconds);
// The same for a figure in timecents already.
std::int16_t clamp_timecents(double tc);
// A sustain level db below full as the SoundFont's centibels, which
// FluidSynth reads as thousandths of full scale, full scale being 96 dB.
std::int16_t sustain_centibels(double db);

// One sample, mono 16-bit at kSampleRate, with the volume envelope its
// zone plays it with; the sample itself holds the attack.
struct Sample {
  std::vector<std::int16_t> pcm;
  bool looped = false;
  std::uint32_t loop_start = 0, loop_end = 0;
  int root = 60;
  // Cents the sample's pitch is to be raised to sound its root's equal-
  // tempered pitch (the sample header's pitch correction).
  std::int8_t pitch_correction = 0;
  std::int16_t hold = static_cast<std::int16_t>(kShortestTimecents);
  std::int16_t decay = static_cast<std::int16_t>(kShortestTimecents);
  std::int16_t sustain = 0;  // centibels below full
  std::int16_t release = static_cast<std::int16_t>(kShortestTimecents);
  // Timecents a modulator adds to the decay for the synthesizers that
  // read modulators, where decay holds TiMidity++'s reading of it, which
  // reads none (0: no such modulator).
  std::int16_t decay_correction = 0;
};

// A key range of an instrument and the sample it plays.
struct Zone {
  int lo, hi;
  std::size_t sample;
  int exclusive_class;
};

struct Instrument {
  std::string name;
  std::vector<Zone> zones;
};

struct Preset {
  std::string name;
  int program, bank;
  std::size_t instrument;
};

// A sample of a bank, shared with whatever else holds it (a run's keep of
// the sounds it rendered, for every song that asks for them again), at the
// root its zone plays it at: a kit plays a drum's sample at a key of its
// own.
struct SharedSample {
  std::shared_ptr<const Sample> sample;
  int root;
};

// v raised by gain, to the nearest and halves away from zero.
inline std::int16_t amplified(std::int16_t v, double gain) {
  const double x = v * gain;
  return static_cast<std::int16_t>(x < 0 ? x - 0.5 : x + 0.5);
}

// The whole file. Every zone cancels the default modulator that closes
// the filter for soft notes, and adds its sample's decay correction; a
// zone of an exclusive class is cut as the chip cuts a sound struck again,
// at once. A comment (ICMT; at most kMaxCommentBytes less its closing
// zero) goes into the INFO list where one is given.
// The longest comment the format allows, its closing zero included.
constexpr std::size_t kMaxCommentBytes = 65536;
std::vector<std::uint8_t> soundfont_file(const std::vector<Sample>& samples,
                                         const std::vector<Instrument>& instruments,
                                         const std::vector<Preset>& presets,
                                         const std::string& comment = {});
// The same file of shared samples, every value raised by gain (never
// below 1; amplified) as it is written: a bank's samples need no copy of
// their own.
std::vector<std::uint8_t> soundfont_file(const std::vector<SharedSample>& samples, double gain,
                                         const std::vector<Instrument>& instruments,
                                         const std::vector<Preset>& presets,
                                         const std::string& comment = {});

}  // namespace fmquill

#endif  // FMQUILL_SF2_SOUNDFONT_H
