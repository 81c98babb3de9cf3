// The page: picks songs, hands them one after another to the worker,
// shows each result line with its downloads, and plays the chip and the
// MIDI file side by side over a piano roll. Everything it shows or offers
// comes from fmquill's core in the worker.
/* global JSZip */
'use strict';

const $ = (id) => document.getElementById(id);
const worker = new Worker('worker.js');

// Every song chosen, in the order of its row: { id, file, row, result, audio }.
const songs = [];
let pending = 0;
let done = 0;
let selected = null;

// --- Choosing -------------------------------------------------------------------

// A RIX name, as the command line's folder mode picks entries.
const isRixName = (name) => name.length > 4 && (name.endsWith('.RIX') || name.endsWith('.rix'));

// Byte order of the names' UTF-8, as folder mode sorts; for names
// without astral characters the same as comparing UTF-16 code units.
const byName = (a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0);

function add(files) {
  files.sort(byName);
  const mode = $('mode').value;
  for (const file of files) {
    const song = { id: songs.length, file, mode, result: null, audio: null };
    song.row = document.createElement('div');
    song.row.className = 'result';
    song.row.dataset.name = file.name;
    song.row.dataset.state = 'pending';
    const line = document.createElement('span');
    line.className = 'line';
    line.textContent = `  [……]  ${file.name}`;
    song.row.append(line);
    song.row.addEventListener('click', (e) => {
      if (e.target.tagName !== 'A' && song.result && song.result.rc === 0) select(song);
    });
    $('results').append(song.row);
    songs.push(song);
    waiting.push(song);
    ++pending;
  }
  progress();
  pump();
}

// Songs go to the worker one at a time, in order: only one song's bytes
// are read and in flight at once, however many were chosen, and a
// request to listen waits for one conversion at most.
const waiting = [];
let converting = null;

function pump() {
  if (converting !== null || waiting.length === 0) return;
  const song = waiting.shift();
  converting = song;
  song.file.arrayBuffer().then(
    (bytes) => {
      song.posted = performance.now();
      worker.postMessage({ type: 'convert', id: song.id, name: song.file.name, bytes, mode: song.mode }, [bytes]);
    },
    () => finish(song, { rc: 2, line: `  [失敗 rc=2]  ${song.file.name}\n` }),
  );
}

$('files').addEventListener('change', (e) => {
  add([...e.target.files]);
  e.target.value = '';
});
// A folder gives its RIX entries only, not those of its sub-folders, as
// the command line's folder mode.
$('folder').addEventListener('change', (e) => {
  add([...e.target.files].filter((f) => isRixName(f.name) && f.webkitRelativePath.split('/').length === 2));
  e.target.value = '';
});

const drop = $('drop');
drop.addEventListener('dragover', (e) => {
  e.preventDefault();
  drop.classList.add('over');
});
drop.addEventListener('dragleave', () => drop.classList.remove('over'));
drop.addEventListener('drop', async (e) => {
  e.preventDefault();
  drop.classList.remove('over');
  const files = [];
  const entries = [...e.dataTransfer.items].map((item) => item.webkitGetAsEntry && item.webkitGetAsEntry());
  for (const entry of entries) {
    if (!entry) continue;
    if (entry.isFile) {
      files.push(await new Promise((ok, fail) => entry.file(ok, fail)));
    } else if (entry.isDirectory) {
      const reader = entry.createReader();
      for (;;) {
        const batch = await new Promise((ok, fail) => reader.readEntries(ok, fail));
        if (batch.length === 0) break;
        for (const f of batch) {
          if (f.isFile && isRixName(f.name)) files.push(await new Promise((ok, fail) => f.file(ok, fail)));
        }
      }
    }
  }
  add(files);
});

function progress() {
  $('progress').textContent = pending > 0 ? `轉換中 ${done} / ${done + pending}` : done > 0 ? `完成 ${done} 個` : '';
  $('download-all').disabled = !songs.some((s) => s.result && s.result.rc === 0);
}

// --- Results ----------------------------------------------------------------------

// A download link for bytes; returns their Blob, which the page keeps
// in place of the bytes, so that a batch of many banks need not stay in
// the page's own memory.
function link(row, cls, name, bytes, type) {
  const blob = new Blob([bytes], { type });
  const a = document.createElement('a');
  a.className = cls;
  a.download = name;
  a.href = URL.createObjectURL(blob);
  a.textContent = name;
  row.append(a);
  return blob;
}

function finish(song, result) {
  song.result = result;
  const row = song.row;
  row.querySelector('.line').textContent = result.line.replace(/\n$/, '');
  if (result.rc === 0) {
    result.hasBank = result.bank.length > 0;
    result.midi = link(row, 'mid', result.midiName, result.midi, 'audio/midi');
    result.bank = result.hasBank ? link(row, 'sf2', result.bankName, result.bank, 'audio/x-soundfont') : null;
  }
  // How long the worker took, from the song's bytes to its files.
  if (song.posted !== undefined) row.dataset.ms = (performance.now() - song.posted).toFixed(1);
  row.dataset.state = 'done';
  --pending;
  ++done;
  progress();
  if (result.rc === 0 && selected === null) select(song);
  if (converting === song) {
    converting = null;
    pump();
  }
}

worker.onmessage = (e) => {
  const msg = e.data;
  const song = songs[msg.id];
  if (msg.type === 'converted') {
    finish(song, msg);
  } else if (msg.type === 'audio') {
    heard(song, msg);
  } else if (msg.what === 'convert') {
    finish(song, { rc: 2, line: `  [失敗 rc=2]  ${song.file.name}\n` });
  } else {
    $('listen-note').textContent = `無法算出聲音：${msg.message}`;
  }
};

// Every MIDI file and bank written, in one zip; of two songs that give
// the same names (FOO.RIX and FOO.rix), the later one, as in folder mode.
function buildZip() {
  const zip = new JSZip();
  for (const song of songs) {
    const r = song.result;
    if (!r || r.rc !== 0) continue;
    zip.file(r.midiName, r.midi);
    if (r.hasBank) zip.file(r.bankName, r.bank);
  }
  return zip.generateAsync({ type: 'blob' });
}

$('download-all').addEventListener('click', async () => {
  const blob = await buildZip();
  const a = document.createElement('a');
  a.href = URL.createObjectURL(blob);
  a.download = 'fmquill.zip';
  a.click();
});

// --- Listening --------------------------------------------------------------------

let context = null;
let source = null;   // the AudioBufferSourceNode playing, if any
let playing = null;  // 'chip' or 'midi'
let startedAt = 0;   // context time at which position 0 would have played
let position = 0;    // seconds, while paused

// Only the song selected keeps its audio decoded; the others keep their
// WAV files as Blobs, read again if they are selected again.
function select(song) {
  if (selected) {
    selected.row.classList.remove('selected');
    if (selected !== song && selected.audio) {
      selected.audio.wav = null;
      selected.audio.buffers = {};
    }
  }
  stop();
  selected = song;
  position = 0;
  song.row.classList.add('selected');
  $('listen').hidden = false;
  $('listen-title').textContent = song.file.name;
  const withBank = song.result.hasBank;
  $('play-midi').disabled = true;
  $('play-chip').disabled = true;
  $('listen-note').textContent = withBank
    ? '正在算出晶片與 MIDI 的聲音……'
    : '正在算出晶片的聲音……（這個模式的 MIDI 檔是給 General MIDI 合成器用的，沒有音色庫，所以這裡只播晶片原音。）';
  drawRoll();
  if (song.audio && song.audio.wav) {
    ready(song);
  } else if (song.audio) {
    const a = song.audio;
    Promise.all([a.chip.arrayBuffer(), a.midi ? a.midi.arrayBuffer() : new ArrayBuffer(0)]).then(([chip, midi]) => {
      a.wav = { chip: new Uint8Array(chip), midi: new Uint8Array(midi) };
      if (song === selected) ready(song);
    });
  } else {
    const r = song.result;
    Promise.all([song.file.arrayBuffer(), r.midi.arrayBuffer(), r.hasBank ? r.bank.arrayBuffer() : new ArrayBuffer(0)])
      .then(([bytes, midi, bank]) =>
        worker.postMessage(
          { type: 'listen', id: song.id, bytes, midi: new Uint8Array(midi), bank: new Uint8Array(bank) },
          [bytes, midi, bank],
        ));
  }
}

function heard(song, msg) {
  const stem = song.result.midiName.replace(/\.mid$/, '');
  song.audio = {
    chip: link(song.row, 'chip-wav', `${stem}-chip.wav`, msg.chipWav, 'audio/wav'),
    midi: msg.midiWav.length > 0 ? link(song.row, 'midi-wav', `${stem}-midi.wav`, msg.midiWav, 'audio/wav') : null,
    seconds: Math.max(0, (msg.chipWav.byteLength - 44) / 2 / 44100),
    wav: song === selected ? { chip: msg.chipWav, midi: msg.midiWav } : null,
    buffers: {},
  };
  if (song === selected) ready(song);
}

function ready(song) {
  $('play-chip').disabled = false;
  $('play-midi').disabled = song.audio.midi === null;
  const seconds = Math.min(600, song.result.ticks / 70);
  $('listen-note').textContent =
    song.audio.midi !== null
      ? `晶片原音與 MIDI＋音色庫可以隨時切換，位置不變。${seconds >= 600 ? '（只算前 10 分鐘）' : ''}`
      : '這個模式的 MIDI 檔是給 General MIDI 合成器用的，沒有音色庫，所以這裡只播晶片原音。';
  tick();
}

// The 16-bit PCM WAV bytes of the core as an AudioBuffer.
function buffer(song, which) {
  if (song.audio.buffers[which]) return song.audio.buffers[which];
  const wav = song.audio.wav[which];
  const view = new DataView(wav.buffer, wav.byteOffset, wav.byteLength);
  const channels = view.getUint16(22, true);
  const rate = view.getUint32(24, true);
  const frames = (wav.byteLength - 44) / 2 / channels;
  const b = context.createBuffer(channels, Math.max(1, frames), rate);
  for (let c = 0; c < channels; ++c) {
    const out = b.getChannelData(c);
    for (let i = 0; i < frames; ++i) out[i] = view.getInt16(44 + 2 * (i * channels + c), true) / 32768;
  }
  song.audio.buffers[which] = b;
  return b;
}

function duration() {
  if (!selected || !selected.audio) return Math.max(1, selected ? selected.result.ticks / 70 : 1);
  return Math.max(1, selected.audio.seconds);
}

function now() {
  return playing ? context.currentTime - startedAt : position;
}

function stop() {
  if (source) {
    position = now();
    source.onended = null;
    source.stop();
    source.disconnect();
    source = null;
  }
  playing = null;
  $('play-chip').classList.remove('active');
  $('play-midi').classList.remove('active');
}

// Plays which from the current position; a switch keeps the position.
function play(which) {
  if (!selected || !selected.audio || !selected.audio.wav) return;
  context = context || new AudioContext({ sampleRate: 44100 });
  const at = Math.min(now(), duration());
  stop();
  position = at;
  source = context.createBufferSource();
  source.buffer = buffer(selected, which);
  source.connect(context.destination);
  source.onended = () => {
    stop();
    position = 0;
  };
  source.start(0, Math.min(position, source.buffer.duration));
  startedAt = context.currentTime - position;
  playing = which;
  $(`play-${which}`).classList.add('active');
}

$('play-chip').addEventListener('click', () => play('chip'));
$('play-midi').addEventListener('click', () => play('midi'));
$('pause').addEventListener('click', stop);
$('position').addEventListener('input', (e) => seek((e.target.value / 1000) * duration()));

function seek(seconds) {
  const which = playing;
  stop();
  position = Math.max(0, Math.min(seconds, duration()));
  if (which) play(which);
  tick();
}

function clock(s) {
  const m = Math.floor(s / 60);
  return `${m}:${String(Math.floor(s % 60)).padStart(2, '0')}`;
}

function tick() {
  const t = now();
  $('clock').textContent = `${clock(t)} / ${clock(duration())}`;
  if (document.activeElement !== $('position')) $('position').value = String(Math.round((1000 * t) / duration()));
  drawRoll();
}

(function frame() {
  if (playing) tick();
  requestAnimationFrame(frame);
})();

// --- The piano roll ----------------------------------------------------------------

const kChannelColours = ['#e6194b', '#3cb44b', '#ffe119', '#4363d8', '#f58231', '#911eb4', '#46f0f0',
  '#f032e6', '#bcf60c', '#fabebe', '#008080', '#e6beff', '#9a6324', '#fffac8', '#800000', '#aaffc3'];
const kDrumRow = 40; // pixels at the bottom for the percussion channel

function drawRoll() {
  const canvas = $('roll');
  const g = canvas.getContext('2d');
  g.fillStyle = '#111';
  g.fillRect(0, 0, canvas.width, canvas.height);
  if (!selected || !selected.result) return;
  const roll = selected.result.roll;
  const total = duration() * 70;  // ticks
  let lo = 127, hi = 0;
  for (let i = 0; i < roll.length; i += 5) {
    if (roll[i] === 9) continue;
    lo = Math.min(lo, roll[i + 1]);
    hi = Math.max(hi, roll[i + 1]);
  }
  if (lo > hi) [lo, hi] = [60, 72];
  const melodicHeight = canvas.height - kDrumRow - 4;
  const rowHeight = melodicHeight / (hi - lo + 1);
  const x = (ticks) => (ticks / total) * canvas.width;
  g.fillStyle = '#222';
  g.fillRect(0, canvas.height - kDrumRow, canvas.width, kDrumRow);
  for (let i = 0; i < roll.length; i += 5) {
    const [channel, note, on, off] = [roll[i], roll[i + 1], roll[i + 2], roll[i + 3]];
    const end = off < 0 ? selected.result.ticks : off;
    g.fillStyle = kChannelColours[channel % 16];
    if (channel === 9) {
      const y = canvas.height - kDrumRow + ((note % 8) * kDrumRow) / 8;
      g.fillRect(x(on), y, Math.max(2, x(end) - x(on)), kDrumRow / 8);
    } else {
      const y = melodicHeight - (note - lo + 1) * rowHeight;
      g.fillRect(x(on), y, Math.max(1, x(end) - x(on)), Math.max(1, rowHeight - 1));
    }
  }
  g.fillStyle = '#fff';
  g.fillRect(x(now() * 70), 0, 2, canvas.height);
}

$('roll').addEventListener('click', (e) => {
  const r = e.target.getBoundingClientRect();
  seek(((e.clientX - r.left) / r.width) * duration());
});
