// The page's worker: fmquill's core, compiled to WebAssembly, converts
// one file (a song, an archive of songs, or a MIDI file back to a song)
// at a time, names RIX files, pairs MIDI files with their banks and
// renders the chip's own audio;
// FluidSynth plays a MIDI file with its bank (render.js). All of it off
// the page's thread, so that the page stays responsive. The messages are
// those of protocol.js, answered one at a time in order.
/* global createFmquillCore, FLUIDSYNTH_SCRIPT */
import { kConverted, kMaxListenSeconds, kModes, kSampleRate } from './constants.js';
import { Reply, Request } from './protocol.js';
import { renderMidi } from './render.js';
import { wavFile } from './wav.js';

// The served site's worker loads the core and FluidSynth beside it; the
// one-file page's boot has already run them from its own Blob URLs.
if (typeof createFmquillCore !== 'function') {
  self.importScripts('fmquill-core.js', FLUIDSYNTH_SCRIPT, 'vendor/js-synthesizer.min.js');
}

// The module's instance; a new one after a failure, as the core may have
// aborted midway and left its memory as it was.
let core = createFmquillCore();

// Copies bytes into the module's memory; the caller frees the pointer.
function toHeap(m, bytes) {
  const p = m._malloc(Math.max(1, bytes.length));
  if (p === 0) throw new Error('記憶體不足');
  m.HEAPU8.set(bytes, p);
  return p;
}

// Calls f with s as a C string in the module's memory.
function withString(m, s, f) {
  const p = toHeap(m, new TextEncoder().encode(`${s}\0`));
  try {
    return f(p);
  } finally {
    m._free(p);
  }
}

// Bytes of the module's memory, copied out so that they outlive the job.
function fromHeap(m, ptr, size) {
  return m.HEAPU8.slice(ptr, ptr + size);
}

// What the core made of a job, copied out; the job is freed.
function resultOf(m, job) {
  try {
    const roll = m._fmq_roll(job);
    return {
      start: m._fmq_start(job),
      end: m._fmq_end(job),
      rc: m._fmq_rc(job),
      notes: m._fmq_notes(job),
      ticks: m._fmq_ticks(job),
      line: m.UTF8ToString(m._fmq_line(job)),
      name: m.UTF8ToString(m._fmq_name(job)),
      midiName: m.UTF8ToString(m._fmq_midi_name(job)),
      bankName: m.UTF8ToString(m._fmq_bank_name(job)),
      midi: fromHeap(m, m._fmq_midi(job), m._fmq_midi_size(job)),
      rixName: m.UTF8ToString(m._fmq_rix_name(job)),
      rix: fromHeap(m, m._fmq_rix(job), m._fmq_rix_size(job)),
      ownBank: m._fmq_own_bank(job) === 1,
      bank: fromHeap(m, m._fmq_bank(job), m._fmq_bank_size(job)),
      roll: new Int32Array(m.HEAP32.buffer.slice(roll, roll + 4 * m._fmq_roll_size(job))),
    };
  } finally {
    m._fmq_free(job);
  }
}

// An archive of songs, as archive mode converts it: a result for each
// entry that is not empty, each with where its song lies in the archive
// (start, end), then the summary; or one result, the line of an index
// that names no entries.
function archiveResults(m, data, size, mode, name) {
  const batch = m._fmq_convert_archive(data, size, mode, name);
  try {
    const results = [];
    for (let i = 0; i < m._fmq_batch_size(batch); ++i) results.push(resultOf(m, m._fmq_batch_take(batch, i)));
    return results;
  } finally {
    m._fmq_free_batch(batch);
  }
}

// A MIDI file's song, as the command line writes it back beside the
// file, with the bank beside it (bank: its bytes, or null).
function composed(m, data, size, bank, name) {
  if (bank === null) return resultOf(m, m._fmq_compose(data, size, 0, -1, name));
  const b = toHeap(m, bank);
  try {
    return resultOf(m, m._fmq_compose(data, size, b, bank.length, name));
  } finally {
    m._free(b);
  }
}

async function convert(msg) {
  const m = await core;
  const mode = kModes[msg.mode];
  const results = withString(m, msg.name, (name) => {
    if (msg.bytes === null) return [resultOf(m, m._fmq_unreadable(name, mode))];
    const song = new Uint8Array(msg.bytes);
    const data = toHeap(m, song);
    try {
      if (m._fmq_has_midi_suffix(name) === 1) {
        return [composed(m, data, song.length, msg.bank ? new Uint8Array(msg.bank) : null, name)];
      }
      if (m._fmq_has_mkf_suffix(name) === 1) return archiveResults(m, data, song.length, mode, name);
      return [resultOf(m, m._fmq_convert(data, song.length, mode, name))];
    } finally {
      m._free(data);
    }
  });
  const reply = { type: Reply.converted, id: msg.id, results };
  self.postMessage(
    reply,
    results.flatMap((r) => [r.midi.buffer, r.bank.buffer, r.rix.buffer, r.roll.buffer]),
  );
}

// For each name, the index among names of the bank the command line
// reads beside it, where it is a MIDI file and its bank is there; -1
// otherwise.
async function pair(msg) {
  const m = await core;
  const at = new Map(msg.names.map((n, i) => [n, i]));
  const banks = msg.names.map((n) => withString(m, n, (name) => {
    if (m._fmq_has_midi_suffix(name) !== 1) return -1;
    const bank = at.get(m.UTF8ToString(m._fmq_bank_name_for(name)));
    return bank === undefined ? -1 : bank;
  }));
  self.postMessage({ type: Reply.paired, id: msg.id, banks });
}

async function pick(msg) {
  const m = await core;
  const keep = msg.names.map((n) => withString(m, n, (name) => m._fmq_has_rix_suffix(name) === 1));
  self.postMessage({ type: Reply.picked, id: msg.id, keep });
}

// The chip's rendering of the song as a WAV file; none when the song did
// not play.
function chipWavOf(m, song) {
  const data = toHeap(m, song);
  let job = 0;
  try {
    job = m._fmq_chip_pcm(data, song.length, kMaxListenSeconds);
    if (m._fmq_rc(job) !== kConverted) return new Uint8Array(0);
    const pcm = m._fmq_pcm(job);
    return wavFile(new Int16Array(m.HEAP16.buffer, pcm, m._fmq_pcm_size(job)), 1, kSampleRate);
  } finally {
    if (job !== 0) m._fmq_free(job);
    m._free(data);
  }
}

async function listen(msg) {
  const m = await core;
  const chipWav = chipWavOf(m, new Uint8Array(msg.song));
  let midiWav = new Uint8Array(0);
  if (msg.bank.byteLength > 0) {
    const { pcm } = await renderMidi(new Uint8Array(msg.midi), new Uint8Array(msg.bank), kMaxListenSeconds);
    midiWav = wavFile(pcm, 2, kSampleRate);
  }
  self.postMessage({ type: Reply.audio, id: msg.id, chipWav, midiWav }, [chipWav.buffer, midiWav.buffer]);
}

const handlers = { [Request.convert]: convert, [Request.pick]: pick, [Request.pair]: pair, [Request.listen]: listen };

// One request at a time, in order: a chain of promises. A request that
// fails is answered so, and the next one gets a fresh core.
let chain = Promise.resolve();
self.onmessage = (e) => {
  const msg = e.data;
  chain = chain
    .then(() => {
      const handler = handlers[msg.type];
      if (!handler) throw new Error(`不明的要求 ${msg.type}`);
      return handler(msg);
    })
    .catch((err) => {
      core = createFmquillCore();
      self.postMessage({ type: Reply.failed, id: msg.id, message: String(err && err.message ? err.message : err) });
    });
};
