// The WebAssembly core under node: every song of a folder converted in
// all three modes must give, byte for byte, the files the native binary
// wrote for it (native/MODE/STEM.mid and .sf2) and its result line; a
// file that cannot be read, the line the binary prints for a missing
// file (native/MODE/missing.out, for native/missing-name); and names are
// taken as RIX files as folder mode takes them.
//
// An archive of all the songs (.MKF), with empty entries and one that is
// no song, and a broken one, must give entry by entry the lines and files
// the native binary FMQUILL prints and writes for them in each mode.
//
// The way back: every MIDI file of BACK/in, with the bank of its name
// beside it there, must give the line and the RIX song the native binary
// printed and wrote beside it (BACK/native/NAME/out and the song), or no
// song where it wrote none; a MIDI file that cannot be read, its line.
//
//   node tests/web/node_test.mjs CORE.js SONGS NATIVE FMQUILL BACK
import { execFileSync } from 'child_process';
import { createRequire } from 'module';
import fs from 'fs';
import os from 'os';
import path from 'path';

import { rollTracks } from '../../web/roll.js';

const [coreJs, songsDir, nativeDir, fmquill, backDir] = process.argv.slice(2);
const require = createRequire(import.meta.url);
const m = await require(path.resolve(coreJs))();

function heap(bytes) {
  const p = m._malloc(Math.max(1, bytes.length));
  m.HEAPU8.set(bytes, p);
  return p;
}
const same = (a, b) => a.length === b.length && Buffer.compare(Buffer.from(a), Buffer.from(b)) === 0;
// A format 1 file's header and the tracks after its first, the conductor.
const afterConductor = (midi) => {
  const length = ((midi[18] << 24) | (midi[19] << 16) | (midi[20] << 8) | midi[21]) >>> 0;
  return new Uint8Array([...midi.subarray(0, 14), ...midi.subarray(22 + length)]);
};

let checked = 0;
let failed = 0;
const modes = [['plain', 0], ['full', 1], ['sf2', 2]];
for (const name of fs.readdirSync(songsDir).sort()) {
  const song = fs.readFileSync(path.join(songsDir, name));
  for (const [mode, code] of modes) {
    const data = heap(song);
    const cname = heap(new TextEncoder().encode(name + '\0'));
    const started = Date.now();
    const job = m._fmq_convert(data, song.length, code, cname);
    const ms = Date.now() - started;
    m._free(data);
    m._free(cname);
    const line = m.UTF8ToString(m._fmq_line(job));
    const midi = m.HEAPU8.slice(m._fmq_midi(job), m._fmq_midi(job) + m._fmq_midi_size(job));
    const bank = m.HEAPU8.slice(m._fmq_bank(job), m._fmq_bank(job) + m._fmq_bank_size(job));
    m._fmq_free(job);
    const stem = path.join(nativeDir, mode, name.replace(/\.(RIX|rix)$/, ''));
    const problems = [];
    const nativeLine = fs.readFileSync(`${stem}.out`, 'utf8');
    if (line !== nativeLine) problems.push(`line ${JSON.stringify(line)} against ${JSON.stringify(nativeLine)}`);
    const nativeMidi = fs.existsSync(`${stem}.mid`) ? fs.readFileSync(`${stem}.mid`) : new Uint8Array(0);
    const nativeBank = fs.existsSync(`${stem}.sf2`) ? fs.readFileSync(`${stem}.sf2`) : new Uint8Array(0);
    if (!same(midi, nativeMidi)) problems.push(`MIDI file of ${midi.length} bytes differs from the native ${nativeMidi.length}`);
    if (!same(bank, nativeBank)) problems.push(`bank of ${bank.length} bytes differs from the native ${nativeBank.length}`);
    ++checked;
    if (problems.length > 0) {
      ++failed;
      console.log(`FAIL ${name} ${mode}: ${problems.join('; ')}`);
    } else {
      console.log(`ok   ${name} ${mode} (${ms} ms)`);
    }
  }
}
function report(ok, what) {
  ++checked;
  if (!ok) ++failed;
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
}

const withName = (name, f) => {
  const p = heap(new TextEncoder().encode(name + '\0'));
  try {
    return f(p);
  } finally {
    m._free(p);
  }
};

const missing = fs.readFileSync(path.join(nativeDir, 'missing-name'), 'utf8');
for (const [mode, code] of modes) {
  const job = withName(missing, (p) => m._fmq_unreadable(p, code));
  const line = m.UTF8ToString(m._fmq_line(job));
  const names = [m.UTF8ToString(m._fmq_midi_name(job)), m.UTF8ToString(m._fmq_bank_name(job))];
  const empty = m._fmq_midi_size(job) === 0 && m._fmq_bank_size(job) === 0 && m._fmq_roll_size(job) === 0;
  m._fmq_free(job);
  const nativeLine = fs.readFileSync(path.join(nativeDir, mode, 'missing.out'), 'utf8');
  report(line === nativeLine && empty && names[0] === missing.replace(/\.RIX$/, '.mid'),
    `${mode}: a file that cannot be read gets ${JSON.stringify(line)}, no files (${names})`);
}

// Longer than four bytes and ending in exactly .RIX or .rix; the name's
// bytes are UTF-8, as the page hands them over.
const rixNames = [
  ['A.RIX', true], ['b.rix', true], ['大富翁.RIX', true], ['x.RIX.rix', true],
  ['.RIX', false], ['.rix', false], ['c.Rix', false], ['d.RIX.txt', false], ['RIX', false], ['e.rixx', false],
];
for (const [name, rix] of rixNames) {
  report(withName(name, (p) => m._fmq_has_rix_suffix(p)) === (rix ? 1 : 0), `${name} is ${rix ? '' : 'not '}a RIX name`);
}

// Names the command line takes for archives: ".mkf" in any case.
for (const [name, mkf] of [['MUS.MKF', true], ['mus.mkf', true], ['音樂.Mkf', true], ['.MKF', false], ['a.RIX', false], ['a.MKF.txt', false]]) {
  report(withName(name, (p) => m._fmq_has_mkf_suffix(p)) === (mkf ? 1 : 0), `${name} is ${mkf ? '' : 'not '}an archive's name`);
}

// An archive's index of little-endian offsets, then its body.
function mkf(offsets, body) {
  const index = Buffer.alloc(4 * offsets.length);
  offsets.forEach((o, i) => index.writeUInt32LE(o, 4 * i));
  return Buffer.concat([index, body]);
}
const songs = fs.readdirSync(songsDir).sort().filter((n) => !n.startsWith('past-the-tick-cap'));
const entries = [];
songs.forEach((n, i) => {
  entries.push(fs.readFileSync(path.join(songsDir, n)));
  if (i === 1) entries.push(Buffer.alloc(0), Buffer.from('not a song'), Buffer.alloc(0));
});
const starts = [];
let at = 4 * (entries.length + 1);
for (const e of entries) {
  starts.push(at);
  at += e.length;
}
const first = entries[0];
const archives = {
  'MUS.MKF': mkf([...starts, at], Buffer.concat(entries)),
  'broken.mkf': mkf([12, 12 + first.length, 99999999], first),
  'short.MKF': Buffer.from([8, 0]),
};

// What the page's worker does with an archive, through the same calls.
function convertArchive(bytes, code, name) {
  const data = heap(bytes);
  const batch = withName(name, (p) => m._fmq_convert_archive(data, bytes.length, code, p));
  const out = [];
  for (let i = 0; i < m._fmq_batch_size(batch); ++i) {
    const job = m._fmq_batch_take(batch, i);
    out.push({
      line: m.UTF8ToString(m._fmq_line(job)),
      midiName: m.UTF8ToString(m._fmq_midi_name(job)),
      bankName: m.UTF8ToString(m._fmq_bank_name(job)),
      midi: m.HEAPU8.slice(m._fmq_midi(job), m._fmq_midi(job) + m._fmq_midi_size(job)),
      bank: m.HEAPU8.slice(m._fmq_bank(job), m._fmq_bank(job) + m._fmq_bank_size(job)),
      start: m._fmq_start(job),
      end: m._fmq_end(job),
    });
    m._fmq_free(job);
  }
  m._fmq_free_batch(batch);
  m._free(data);
  return out;
}

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'fmquill-archives-'));
try {
  for (const [mode, code] of modes) {
    for (const [name, bytes] of Object.entries(archives)) {
      const dir = path.join(scratch, mode);
      fs.mkdirSync(dir, { recursive: true });
      fs.writeFileSync(path.join(dir, name), bytes);
      const option = { plain: [], full: ['-f'], sf2: ['-s'] }[mode];
      let nativeOut;
      try {
        nativeOut = execFileSync(fmquill, [...option, name], { cwd: dir }).toString();
      } catch (err) {
        nativeOut = err.stdout.toString(); // a failed entry's status
      }
      const results = convertArchive(bytes, code, name);
      report(results.map((r) => r.line).join('') === nativeOut, `${mode} ${name}: the lines as archive mode prints them`);
      let files = 0;
      let played = 0;
      for (const r of results) {
        if (r.midi.length === 0) continue;
        const nativeMidi = fs.readFileSync(path.join(dir, r.midiName));
        const nativeBank = mode === 'sf2' ? fs.readFileSync(path.join(dir, r.bankName)) : new Uint8Array(0);
        if (same(r.midi, nativeMidi) && same(r.bank, nativeBank)) ++files;
        // Where the entry's song lies: its bytes alone convert to the same
        // (a full file's conductor names the file it comes from: the
        // tracks after it).
        const alone = bytes.subarray(r.start, r.end);
        const p = heap(alone);
        const job = withName('alone.RIX', (n) => m._fmq_convert(p, alone.length, code, n));
        const aloneMidi = m.HEAPU8.slice(m._fmq_midi(job), m._fmq_midi(job) + m._fmq_midi_size(job));
        if (mode === 'plain' ? same(aloneMidi, r.midi) : same(afterConductor(aloneMidi), afterConductor(r.midi))) ++played;
        m._fmq_free(job);
        m._free(p);
      }
      const made = fs.readdirSync(dir, { recursive: true }).filter((f) => /\.(mid|sf2)$/.test(f)).length;
      const wanted = results.filter((r) => r.midi.length > 0).length * (mode === 'sf2' ? 2 : 1);
      const converted = results.filter((r) => r.midi.length > 0).length;
      report(files === converted && played === converted && made === wanted,
        `${mode} ${name}: ${files} entries' files as the binary writes them, each its own bytes' files`);
      fs.rmSync(dir, { recursive: true });
    }
  }
} finally {
  fs.rmSync(scratch, { recursive: true, force: true });
}

// The way back, through the calls the page's worker makes: the names
// paired as the worker pairs them, the song composed from the file's and
// its bank's bytes.
const backIn = path.join(backDir, 'in');
const backNames = fs.readdirSync(backIn).sort();
const bankFor = (name) => withName(name, (p) => m.UTF8ToString(m._fmq_bank_name_for(p)));
let composedSongs = 0;
for (const name of backNames) {
  const isMidi = withName(name, (p) => m._fmq_has_midi_suffix(p)) === 1;
  report(isMidi === !name.endsWith('.sf2'), `${name} is ${isMidi ? '' : 'not '}a MIDI file's name`);
  if (!isMidi) continue;
  const bankName = bankFor(name);
  const bank = backNames.includes(bankName) ? fs.readFileSync(path.join(backIn, bankName)) : null;
  const midi = fs.readFileSync(path.join(backIn, name));
  const data = heap(midi);
  const b = bank ? heap(bank) : 0;
  const job = withName(name, (p) => m._fmq_compose(data, midi.length, b, bank ? bank.length : -1, p));
  m._free(data);
  if (b) m._free(b);
  const line = m.UTF8ToString(m._fmq_line(job));
  const rixName = m.UTF8ToString(m._fmq_rix_name(job));
  const rix = m.HEAPU8.slice(m._fmq_rix(job), m._fmq_rix(job) + m._fmq_rix_size(job));
  const rc = m._fmq_rc(job);
  const ticks = m._fmq_ticks(job);
  const rollSize = m._fmq_roll_size(job);
  const ownBank = m._fmq_own_bank(job) === 1;
  m._fmq_free(job);
  const dir = path.join(backDir, 'native', name);
  const nativeLine = fs.readFileSync(path.join(dir, 'out'), 'utf8');
  const written = path.join(dir, rixName);
  const nativeRix = fs.existsSync(written) ? fs.readFileSync(written) : new Uint8Array(0);
  if (rc === 0) ++composedSongs;
  report(line === nativeLine && same(rix, nativeRix) && (rc === 0) === (rix.length > 0)
    && (rc !== 0 || (ticks > 0 && rollSize > 0)) && ownBank === (bank !== null && rc === 0),
    `back ${name}${bank ? ` with ${bankName}` : ''}: ${JSON.stringify(line.trim())}, ${rixName} of ${rix.length} bytes as the binary writes it`
    + ` (rc ${rc}, ${ticks} ticks, ${rollSize / 5} notes in the roll)`);
}
report(composedSongs >= 10, `the way back wrote ${composedSongs} songs`);
// A MIDI file that cannot be read: the way back's line for one.
{
  const gone = '不見了.mid';
  const job = withName(gone, (p) => m._fmq_unreadable(p, 0));
  const line = m.UTF8ToString(m._fmq_line(job));
  const none = m._fmq_rix_size(job) === 0 && m._fmq_midi_size(job) === 0;
  m._fmq_free(job);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'fmquill-gone-'));
  let nativeOut;
  try {
    execFileSync(fmquill, [gone], { cwd: dir });
  } catch (err) {
    nativeOut = err.stdout.toString();
  }
  fs.rmSync(dir, { recursive: true });
  report(line === nativeOut && none, `back: a MIDI file that cannot be read gets ${JSON.stringify(line)}`);
}

// The roll's legend: the tracks it names, read by the page from each
// song's file in each mode, are those midicsv reads there (each track's
// Title_t, and the channel of its first channel event, for the tracks
// that have both: none of the plain file's, nor the conductor), in the
// file's order; and any part of a file's start gives a start of them.
const midicsvTracks = (file) => {
  const tracks = new Map();
  for (const line of execFileSync('midicsv', [file]).toString('latin1').split('\n')) {
    const f = line.split(', ');
    if (f.length < 4) continue;
    const t = tracks.get(f[0]) || tracks.set(f[0], { name: '', channel: -1 }).get(f[0]);
    if (f[2] === 'Title_t' && t.name === '') t.name = line.slice(line.indexOf('"') + 1, line.lastIndexOf('"'));
    if (f[2].endsWith('_c') && t.channel < 0) t.channel = Number(f[3]);
  }
  return [...tracks.values()].filter((t) => t.name !== '' && t.channel >= 0);
};
for (const name of fs.readdirSync(songsDir).sort()) {
  for (const [mode] of modes) {
    const file = path.join(nativeDir, mode, `${name.replace(/\.(RIX|rix)$/, '')}.mid`);
    if (!fs.existsSync(file)) continue;
    const midi = new Uint8Array(fs.readFileSync(file));
    const tracks = rollTracks(midi);
    const wanted = midicsvTracks(file);
    let starts = true;
    for (let cut = 0; cut < midi.length && starts; cut += Math.max(1, Math.floor(midi.length / 500))) {
      const some = rollTracks(midi.subarray(0, cut));
      starts = JSON.stringify(some) === JSON.stringify(tracks.slice(0, some.length));
    }
    report(JSON.stringify(tracks) === JSON.stringify(wanted) && starts && (mode !== 'plain' || tracks.length === 0),
      `${mode} ${name}: the legend's ${tracks.length} tracks as midicsv reads them, of any start of the file a start`);
  }
}

console.log(`${checked - failed} passed, ${failed} failed`);
process.exit(failed === 0 && checked > 0 ? 0 : 1);
