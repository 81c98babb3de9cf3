// The WAV files of listening, the one place that knows their layout: the
// worker writes the chip's rendering and FluidSynth's as such files, the
// page offers them for download and plays them back. 16-bit PCM,
// interleaved, little-endian, behind the canonical 44-byte header (RIFF,
// a "fmt " chunk of 16 bytes, then "data").

const kHeaderBytes = 44;
const kFmtBytes = 16;
const kPcm = 1;
const kBytesPerSample = 2;

// A WAV file of samples (an Int16Array, channels interleaved) at rate.
export function wavFile(samples, channels, rate) {
  const data = kBytesPerSample * samples.length;
  const wav = new Uint8Array(kHeaderBytes + data);
  const view = new DataView(wav.buffer);
  const id = (at, text) => {
    for (let i = 0; i < 4; ++i) view.setUint8(at + i, text.charCodeAt(i));
  };
  id(0, 'RIFF');
  view.setUint32(4, kHeaderBytes - 8 + data, true); // all that follows this size
  id(8, 'WAVE');
  id(12, 'fmt ');
  view.setUint32(16, kFmtBytes, true);
  view.setUint16(20, kPcm, true);
  view.setUint16(22, channels, true);
  view.setUint32(24, rate, true);
  view.setUint32(28, rate * channels * kBytesPerSample, true); // bytes a second
  view.setUint16(32, channels * kBytesPerSample, true); // bytes a frame
  view.setUint16(34, 8 * kBytesPerSample, true); // bits a sample
  id(36, 'data');
  view.setUint32(40, data, true);
  for (let i = 0; i < samples.length; ++i) view.setInt16(kHeaderBytes + kBytesPerSample * i, samples[i], true);
  return wav;
}

// How many seconds a WAV file of wavFile's plays; 0 for no file at all
// (nothing was rendered).
export function wavSeconds(wav) {
  if (wav.byteLength < kHeaderBytes) return 0;
  const view = new DataView(wav.buffer, wav.byteOffset, wav.byteLength);
  const frameBytes = view.getUint16(32, true);
  return (wav.byteLength - kHeaderBytes) / frameBytes / view.getUint32(24, true);
}

// A WAV file of wavFile's as an AudioBuffer of context.
export function decodeWav(context, wav) {
  const view = new DataView(wav.buffer, wav.byteOffset, wav.byteLength);
  const channels = view.getUint16(22, true);
  const rate = view.getUint32(24, true);
  const frames = (wav.byteLength - kHeaderBytes) / kBytesPerSample / channels;
  const b = context.createBuffer(channels, Math.max(1, frames), rate);
  for (let c = 0; c < channels; ++c) {
    const out = b.getChannelData(c);
    for (let i = 0; i < frames; ++i) {
      out[i] = view.getInt16(kHeaderBytes + kBytesPerSample * (i * channels + c), true) / 32768;
    }
  }
  return b;
}
