// The page's worker: fmquill's core (compiled to WebAssembly) converts one
// song at a time, renders the chip's own audio, and FluidSynth (through
// js-synthesizer) plays a MIDI file with its bank, all off the page's
// thread so that it stays responsive.
/* global createFmquillCore, JSSynth */
'use strict';

self.importScripts('fmquill-core.js', 'vendor/libfluidsynth-2.4.6.js', 'vendor/js-synthesizer.min.js');

const kModes = { plain: 0, full: 1, sf2: 2 };
const kRate = 44100;
// The chip is rendered for this long at most: a song may play for hours.
const kMaxListenSeconds = 600;

const core = createFmquillCore();
const synthReady = JSSynth.waitForReady();

// Copies bytes into the module's memory; the caller frees the pointer.
function toHeap(m, bytes) {
  const p = m._malloc(Math.max(1, bytes.length));
  m.HEAPU8.set(bytes, p);
  return p;
}

function cString(m, s) {
  const bytes = new TextEncoder().encode(s + '\0');
  return toHeap(m, bytes);
}

// Bytes of the module's memory, copied out so that they outlive the job.
function fromHeap(m, ptr, size) {
  return m.HEAPU8.slice(ptr, ptr + size);
}

async function convert(msg) {
  const m = await core;
  const song = new Uint8Array(msg.bytes);
  const data = toHeap(m, song);
  const name = cString(m, msg.name);
  const job = m._fmq_convert(data, song.length, kModes[msg.mode], name);
  m._free(data);
  m._free(name);
  const out = {
    type: 'converted',
    id: msg.id,
    rc: m._fmq_rc(job),
    notes: m._fmq_notes(job),
    ticks: m._fmq_ticks(job),
    line: m.UTF8ToString(m._fmq_line(job)),
    midiName: m.UTF8ToString(m._fmq_midi_name(job)),
    bankName: m.UTF8ToString(m._fmq_bank_name(job)),
    midi: fromHeap(m, m._fmq_midi(job), m._fmq_midi_size(job)),
    bank: fromHeap(m, m._fmq_bank(job), m._fmq_bank_size(job)),
    roll: new Int32Array(m.HEAP32.buffer.slice(m._fmq_roll(job), m._fmq_roll(job) + 4 * m._fmq_roll_size(job))),
  };
  m._fmq_free(job);
  self.postMessage(out, [out.midi.buffer, out.bank.buffer, out.roll.buffer]);
}

// The MIDI file played by FluidSynth with the bank, reverb and chorus
// off as the command line's fidelity figures are measured, to the end of
// the file; 16-bit stereo.
async function renderMidi(midi, bank, maxSeconds) {
  await synthReady;
  const synth = new JSSynth.Synthesizer();
  synth.init(kRate, { reverbActive: false, chorusActive: false });
  try {
    await synth.loadSFont(bank.buffer.slice(bank.byteOffset, bank.byteOffset + bank.length));
    await synth.addSMFDataToPlayer(midi.buffer.slice(midi.byteOffset, midi.byteOffset + midi.length));
    await synth.playPlayer();
    const block = 4096;
    const chunks = [];
    let frames = 0;
    while (synth.isPlayerPlaying() && frames < maxSeconds * kRate) {
      const left = new Float32Array(block);
      const right = new Float32Array(block);
      synth.render([left, right]);
      chunks.push([left, right]);
      frames += block;
    }
    const pcm = new Int16Array(2 * frames);
    let at = 0;
    for (const [left, right] of chunks) {
      for (let i = 0; i < block; ++i) {
        pcm[at++] = Math.max(-32768, Math.min(32767, Math.round(left[i] * 32767)));
        pcm[at++] = Math.max(-32768, Math.min(32767, Math.round(right[i] * 32767)));
      }
    }
    return { pcm, frames };
  } finally {
    synth.close();
  }
}

async function listen(msg) {
  const m = await core;
  const song = new Uint8Array(msg.bytes);
  const data = toHeap(m, song);
  const chip = m._fmq_chip_wav(data, song.length, kMaxListenSeconds);
  m._free(data);
  const chipWav = fromHeap(m, m._fmq_wav(chip), m._fmq_wav_size(chip));
  m._fmq_free(chip);
  let midiWav = new Uint8Array(0);
  if (msg.bank && msg.bank.length > 0) {
    const { pcm, frames } = await renderMidi(msg.midi, msg.bank, kMaxListenSeconds);
    const p = m._malloc(Math.max(2, pcm.byteLength));
    m.HEAP16.set(pcm, p >> 1);
    const wav = m._fmq_stereo_wav(p, frames, kRate);
    m._free(p);
    midiWav = fromHeap(m, m._fmq_wav(wav), m._fmq_wav_size(wav));
    m._fmq_free(wav);
  }
  self.postMessage({ type: 'audio', id: msg.id, chipWav, midiWav }, [chipWav.buffer, midiWav.buffer]);
}

// One message at a time, in order: a queue of promises.
let queue = Promise.resolve();
self.onmessage = (e) => {
  const msg = e.data;
  queue = queue.then(() => (msg.type === 'convert' ? convert(msg) : listen(msg))).catch((err) => {
    self.postMessage({ type: 'error', id: msg.id, what: msg.type, message: String(err) });
  });
};
