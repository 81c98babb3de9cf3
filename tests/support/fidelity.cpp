/*
 * Renders a song with the chip emulator, FluidSynth or TiMidity++ and scores how alike two
 * renderings are. The renderers give mono floats that keep the 16-bit scale; the two outside
 * programs write a WAV into a temporary folder, which is parsed back. A failed rendering comes out
 * as an empty vector, which compare scores as zero over zero frames. compare first measures the
 * chip's loudness to choose the frames that count, then takes both spectra and levels for those
 * frames and averages or correlates them.
 */
#include "fidelity.h"

#include <fftw3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#include "scales.h"
#include "support.h"

namespace fmquill::testing {

namespace {

constexpr int kHop = 2205;
constexpr int kWindow = 8192;
constexpr int kLowest = 24;  // C1
constexpr int kBins = 84;    // to B7

// A little-endian 16-bit PCM WAV file's samples, channels mixed.
std::vector<float> wav_samples(const std::string& bytes) {
  const auto u16 = [&](std::size_t at) {
    return static_cast<unsigned>(static_cast<std::uint8_t>(bytes[at])) |
           static_cast<unsigned>(static_cast<std::uint8_t>(bytes[at + 1])) << 8;
  };
  // Neither reader checks bounds, so callers must make sure that the two or four bytes exist.
  const auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
  std::vector<float> out;
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0) return out;
  unsigned channels = 0, bits = 0;
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    const std::string id = bytes.substr(at, 4);
    // The loop condition keeps this subtraction from wrapping. A chunk that claims more bytes than
    // the file holds is cut to what is there.
    const std::size_t size = std::min<std::size_t>(u32(at + 4), bytes.size() - at - 8);
    // Offsets count from the chunk's header, 8 bytes before its body. This chunk has to come
    // before "data": until it is read, channels is 0 and a data chunk is passed over.
    if (id == "fmt " && size >= 16) {
      channels = u16(at + 10);
      bits = u16(at + 22);
    } else if (id == "data" && channels > 0 && bits == 16) {
      // Integer division drops an incomplete last frame: 10 bytes of stereo make 2 frames.
      const std::size_t frames = size / 2 / channels;
      out.resize(frames);
      for (std::size_t f = 0; f < frames; ++f) {
        float sum = 0;
        for (unsigned c = 0; c < channels; ++c) {
          // The cast restores the sign: bytes FF FF read as 65535 and become -1.
          sum += static_cast<std::int16_t>(u16(at + 8 + 2 * (f * channels + c)));
        }
        out[f] = sum / static_cast<float>(channels);
      }
      return out;
    }
    // RIFF pads odd chunks to an even length, so a body of 5 bytes moves on by 14.
    at += 8 + size + (size & 1);
  }
  return out;
}

// Power per semitone of one Hann-windowed frame.
class SemitoneSpectrum {
 public:
  SemitoneSpectrum()
      : in_(fftwf_alloc_real(kWindow)),
        out_(fftwf_alloc_complex(kWindow / 2 + 1)),
        plan_(fftwf_plan_dft_r2c_1d(kWindow, in_, out_, FFTW_ESTIMATE)) {
    // Dividing by kWindow rather than kWindow - 1 gives the periodic Hann window: 0 at sample 0, 1
    // at sample 4096.
    for (int i = 0; i < kWindow; ++i) {
      hann_[static_cast<std::size_t>(i)] =
          static_cast<float>(0.5 - 0.5 * std::cos(2 * M_PI * i / kWindow));
    }
    // FFT bin k goes to the semitone whose half-semitone band holds it.
    for (int k = 0; k <= kWindow / 2; ++k) {
      const double hz = static_cast<double>(k) * kAudioRate / kWindow;
      // Bin 0 has no pitch; -1 puts it below kLowest, so it is dropped and no logarithm of zero is
      // asked for.
      const double midi = k == 0 ? -1 : note_of_hz(hz);
      const long s = std::lround(midi) - kLowest;
      // Bins lie about 5.4 Hz apart, wider than the lowest semitones: bin 6 (32.3 Hz) falls on C1
      // and bin 7 (37.7 Hz) on D1, so C#1 gets no bin and its power stays 0.
      bin_of_[static_cast<std::size_t>(k)] = s >= 0 && s < kBins ? static_cast<int>(s) : -1;
    }
  }
  ~SemitoneSpectrum() {
    fftwf_destroy_plan(plan_);
    fftwf_free(in_);
    fftwf_free(out_);
  }
  // The plan and buffers are owned raw; a copy would free them twice.
  SemitoneSpectrum(const SemitoneSpectrum&) = delete;
  SemitoneSpectrum& operator=(const SemitoneSpectrum&) = delete;

  // Reads kWindow samples from frame. The buffers are reused between calls, so one object must not
  // serve two threads at once.
  std::array<double, kBins> operator()(const float* frame) {
    for (int i = 0; i < kWindow; ++i) in_[i] = frame[i] * hann_[static_cast<std::size_t>(i)];
    fftwf_execute(plan_);
    std::array<double, kBins> power{};
    for (int k = 0; k <= kWindow / 2; ++k) {
      const int s = bin_of_[static_cast<std::size_t>(k)];
      if (s >= 0) {
        power[static_cast<std::size_t>(s)] += static_cast<double>(out_[k][0]) * out_[k][0] +
                                              static_cast<double>(out_[k][1]) * out_[k][1];
      }
    }
    return power;
  }

 private:
  // Members are initialised in this order, and the plan is made from both buffers, so they must
  // stay declared before it.
  float* in_;
  fftwf_complex* out_;
  fftwf_plan plan_;
  std::array<float, kWindow> hann_{};
  std::array<int, kWindow / 2 + 1> bin_of_{};
};

// The cosine between the vectors of square roots, whose squared lengths are simply the sums of a
// and b. It runs from 0 to 1 and ignores overall gain: b = 4a still gives 1, while {1, 0} against
// {1, 1} gives 0.71. Silence on either side gives 0.
template <std::size_t N>
double cosine_of_roots(const std::array<double, N>& a, const std::array<double, N>& b) {
  double ab = 0, aa = 0, bb = 0;
  for (std::size_t i = 0; i < N; ++i) {
    ab += std::sqrt(a[i] * b[i]);
    aa += a[i];
    bb += b[i];
  }
  return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0.0;
}

// Needs n above 0 and from + n within x.
double rms(const std::vector<float>& x, std::size_t from, std::size_t n) {
  double sum = 0;
  for (std::size_t i = from; i < from + n; ++i) sum += static_cast<double>(x[i]) * x[i];
  return std::sqrt(sum / static_cast<double>(n));
}

// The floor keeps silence finite, at -60 dB.
double decibels(double level) { return 20 * std::log10(std::max(level, 1e-3)); }

}  // namespace

std::vector<float> chip_audio(const std::string& song_path) {
  const SongFile song = file_bytes(song_path);
  std::vector<std::int16_t> pcm;
  if (render_song(song, 600 * 70, pcm) != kConverted) return {};
  return std::vector<float>(pcm.begin(), pcm.end());
}

std::vector<float> wav_audio(const std::string& path) { return wav_samples(read_file(path)); }

std::vector<float> fluidsynth_audio(const std::string& midi_path, const std::string& bank_path) {
  TempDir dir;
  const std::string wav = dir / "synth.wav";
  const RunResult r = run("/usr/bin/fluidsynth", {"-ni", "-R", "0", "-C", "0", "-r", "44100", "-F",
                                                  wav, bank_path, midi_path});
  if (r.status != 0) return {};
  return wav_samples(read_file(wav));
}

const char* gm_set_name(GmSet set) {
  switch (set) {
    case GmSet::kConfigured:
      return "as configured";
    case GmSet::kNone:
      return "no General MIDI set";
    case GmSet::kFluidR3:
      return "FluidR3";
    default:
      return "TimGM6mb";
  }
}

namespace {

constexpr char kTimidity[] = "/usr/bin/timidity";
constexpr char kConfigFolder[] = "/etc/timidity";

// The configuration file that Debian's timidity.cfg sources for set,
// empty for none.
std::string set_config(GmSet set) {
  switch (set) {
    case GmSet::kFluidR3:
      return "fluidr3_gm.cfg";
    case GmSet::kTimGM6mb:
      return "timgm6mb.cfg";
    default:
      return "";
  }
}

// TiMidity++ with args, reading the configuration of set: in a mount
// namespace of its own, a folder holding a timidity.cfg that sources
// set's file, and a copy of that file, stands in for /etc/timidity.
RunResult run_timidity(GmSet set, const std::vector<std::string>& args) {
  if (set == GmSet::kConfigured) return run(kTimidity, args);
  TempDir etc;
  const std::string cfg = set_config(set);
  std::string main =
      "# the General MIDI set of a fidelity run: " + std::string(gm_set_name(set)) + "\n";
  if (!cfg.empty()) {
    const std::string text = read_file(std::string(kConfigFolder) + "/" + cfg);
    if (text.empty()) return RunResult{};
    // The bind mount hides the installed folder, so the set's file must be copied; the source line
    // below names the usual path, which then leads to the copy.
    write_file(etc / cfg, text);
    main += "source " + std::string(kConfigFolder) + "/" + cfg + "\n";
  }
  write_file(etc / "timidity.cfg", main);
  // The folder bound over /etc/timidity, then TiMidity++ in the shell's
  // place: the paths go in as arguments, never into the script.
  const char* const script = "mount --bind \"$1\" \"$2\" && shift 2 && exec \"$@\"";
  // "sh" becomes $0, the temporary folder $1 and /etc/timidity $2; after the shift, TiMidity++ and
  // its arguments remain for exec. If the mount fails, the && chain stops before TiMidity++
  // starts. Mapping to root inside the user namespace is what permits the mount.
  std::vector<std::string> argv = {
      "--user", "--map-root-user", "--mount",     "/bin/sh", "-c", script,
      "sh",     etc.path(),        kConfigFolder, kTimidity};
  argv.insert(argv.end(), args.begin(), args.end());
  return run("/usr/bin/unshare", argv);
}

}  // namespace

bool can_play_with(GmSet set) {
  if (set == GmSet::kConfigured) return true;
  // Probed once per process, with kNone because that set needs no installed configuration file.
  static const bool namespaces = run_timidity(GmSet::kNone, {"-v"}).status == 0;
  return namespaces &&
         (set == GmSet::kNone || exists(std::string(kConfigFolder) + "/" + set_config(set)));
}

std::vector<float> timidity_audio(const std::string& midi_path, const std::string& bank_path,
                                  GmSet set) {
  TempDir dir;
  const std::string wav = dir / "synth.wav";
  const RunResult r = run_timidity(set, {"-EFreverb=0", "-EFchorus=0", "-s", "44100", "-x",
                                         "soundfont " + bank_path, "-Ow", "-o", wav, midi_path});
  if (r.status != 0) return {};
  return wav_samples(read_file(wav));
}

Fidelity compare(const std::vector<float>& chip, const std::vector<float>& synth, int semitones) {
  const std::size_t length = std::min(chip.size(), synth.size());
  Fidelity f;
  // Also keeps the unsigned subtraction below from wrapping.
  if (length < kWindow) return f;
  const std::size_t frames = (length - kWindow) / kHop + 1;
  // Centres the hop in the window: samples 2994 to 5198 of 8192.
  const std::size_t hop_at = kWindow / 2 - kHop / 2;
  std::vector<double> chip_rms(frames);
  double loudest = 0;
  for (std::size_t i = 0; i < frames; ++i) {
    chip_rms[i] = rms(chip, i * kHop + hop_at, kHop);
    loudest = std::max(loudest, chip_rms[i]);
  }
  SemitoneSpectrum spectrum;
  std::vector<double> chip_db, synth_db;
  double semitone = 0, chroma = 0;
  for (std::size_t i = 0; i < frames; ++i) {
    // A hundredth of the amplitude is 40 dB down. The first test drops frames when the whole chip
    // rendering is silent and loudest is 0. A silent synth frame still counts, and scores 0.
    if (chip_rms[i] <= 0 || chip_rms[i] < loudest / 100) continue;
    const std::size_t at = i * kHop;
    const auto a = spectrum(chip.data() + at);
    auto b = spectrum(synth.data() + at);
    if (semitones != 0) {
      auto moved = b;
      for (std::size_t s = 0; s < kBins; ++s) {
        // With semitones = 2, the synth's D is counted as C. What moves past either end is lost,
        // and the gap is filled with 0.
        const long from = static_cast<long>(s) + semitones;
        moved[s] = from >= 0 && from < long{kBins} ? b[static_cast<std::size_t>(from)] : 0;
      }
      b = moved;
    }
    std::array<double, 12> ca{}, cb{};
    for (std::size_t s = 0; s < kBins; ++s) {
      // kLowest is a multiple of 12, so index 0 is pitch class C.
      ca[s % 12] += a[s];
      cb[s % 12] += b[s];
    }
    semitone += cosine_of_roots(a, b);
    chroma += cosine_of_roots(ca, cb);
    chip_db.push_back(decibels(chip_rms[i]));
    synth_db.push_back(decibels(rms(synth, at + hop_at, kHop)));
  }
  const std::size_t n = chip_db.size();
  f.frames = static_cast<int>(n);
  if (n == 0) return f;
  f.semitone = semitone / static_cast<double>(n);
  f.chroma = chroma / static_cast<double>(n);
  double ma = 0, mb = 0;
  for (std::size_t i = 0; i < n; ++i) {
    ma += chip_db[i];
    mb += synth_db[i];
  }
  ma /= static_cast<double>(n);
  mb /= static_cast<double>(n);
  double sab = 0, saa = 0, sbb = 0;
  for (std::size_t i = 0; i < n; ++i) {
    sab += (chip_db[i] - ma) * (synth_db[i] - mb);
    saa += (chip_db[i] - ma) * (chip_db[i] - ma);
    sbb += (synth_db[i] - mb) * (synth_db[i] - mb);
  }
  // Subtracting the means makes a constant gain drop out: 60, 70 dB against 50, 60 dB gives 1. A
  // level that does not vary, as with a single frame, gives 0.
  f.loudness = saa > 0 && sbb > 0 ? sab / std::sqrt(saa * sbb) : 0.0;
  return f;
}

}  // namespace fmquill::testing
