// The WebAssembly core under node: every song of a folder converted in
// all three modes must give, byte for byte, the files the native binary
// wrote for it (native/MODE/STEM.mid and .sf2) and its result line.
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
console.log(`${checked - failed} passed, ${failed} failed`);
process.exit(failed === 0 && checked > 0 ? 0 : 1);
