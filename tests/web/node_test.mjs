// The WebAssembly core under node: every song of a folder converted in
// all three modes must give, byte for byte, the files the native binary
// wrote for it (native/MODE/STEM.mid and .sf2) and its result line; a
// file that cannot be read, the line the binary prints for a missing
// file (native/MODE/missing.out, for native/missing-name); and names are
// taken as RIX files as folder mode takes them.
//
//   node tests/web/node_test.mjs CORE.js SONGS NATIVE
import { createRequire } from 'module';
import fs from 'fs';
import path from 'path';

const [coreJs, songsDir, nativeDir] = process.argv.slice(2);
const require = createRequire(import.meta.url);
const m = await require(path.resolve(coreJs))();

function heap(bytes) {
  const p = m._malloc(Math.max(1, bytes.length));
  m.HEAPU8.set(bytes, p);
  return p;
}
const same = (a, b) => a.length === b.length && Buffer.compare(Buffer.from(a), Buffer.from(b)) === 0;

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

console.log(`${checked - failed} passed, ${failed} failed`);
process.exit(failed === 0 && checked > 0 ? 0 : 1);
