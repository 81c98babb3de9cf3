// The one-file page in Firefox, opened from disk as a user opens the file
// downloaded: Firefox is driven over WebDriver BiDi, which it speaks
// itself (Debian has no geckodriver), from node's WebSocket. Every song
// in all three modes gives the native binary's line and files byte for
// byte; RI051 plays as the chip and through its bank, both WAVs measured
// by the fidelity meter within 0.01 of FluidSynth's figures; and through
// a local proxy that logs and refuses everything, the page and its worker
// ask for nothing beyond what a blank page asks for (Firefox's own, to
// the hosts it asks with nothing open). The MIDI files of BACK/in, chosen
// with the banks beside them, give the lines and songs the native binary
// printed and wrote beside each (BACK/native/NAME/), dropped on the page
// as well, and one written back with its bank plays on the chip and
// through the bank.
//
//   node --experimental-websocket tests/web/firefox_test.mjs PAGE SONGS NATIVE WORK FIDELITY_WAVS FIDELITY_REPORT BACK
import { execFileSync, spawn } from 'child_process';
import fs from 'fs';
import http from 'http';
import path from 'path';
import { pathToFileURL } from 'url';

const [page, songsDir, nativeDir, work, fidelityWavs, fidelityReport, backDir] = process.argv.slice(2);
let passed = 0;
let failed = 0;
function check(ok, what) {
  if (ok) ++passed;
  else ++failed;
  console.log(`${ok ? 'ok  ' : 'FAIL'} firefox: ${what}`);
}
const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms));

// --- The proxy: logs every request, answers each with a refusal -------------------
const asked = [];
const proxy = http.createServer((req, res) => {
  asked.push(`${req.method} ${req.url}`);
  res.writeHead(403).end();
});
proxy.on('connect', (req, socket) => {
  asked.push(`CONNECT ${req.url}`);
  socket.end('HTTP/1.1 403 Forbidden\r\n\r\n');
});
await new Promise((ok) => proxy.listen(0, '127.0.0.1', ok));
const takeAsked = () => asked.splice(0);
// The host and port a logged request is for.
const hostOf = (request) => {
  const [method, target] = request.split(' ');
  return method === 'CONNECT' ? target : new URL(target).host;
};

// --- Firefox -----------------------------------------------------------------------
const profile = path.join(work, 'profile');
fs.mkdirSync(profile, { recursive: true });
const port = proxy.address().port;
const prefs = {
  'network.proxy.type': 1,
  'network.proxy.http': '127.0.0.1',
  'network.proxy.http_port': port,
  'network.proxy.ssl': '127.0.0.1',
  'network.proxy.ssl_port': port,
  'network.proxy.no_proxies_on': '',
  'network.proxy.allow_hijacking_localhost': true,
  'media.autoplay.default': 0,
};
fs.writeFileSync(path.join(profile, 'user.js'),
  Object.entries(prefs).map(([k, v]) => `user_pref(${JSON.stringify(k)}, ${JSON.stringify(v)});\n`).join(''));
const firefox = spawn('firefox-esr', ['--headless', '--no-remote', '--profile', profile, '--remote-debugging-port', '0',
  'about:blank'], { stdio: ['ignore', 'ignore', 'pipe'] });
const address = await new Promise((ok, fail) => {
  let text = '';
  firefox.stderr.on('data', (d) => {
    text += d;
    const m = /WebDriver BiDi listening on (ws:\/\/\S+)/.exec(text);
    if (m) ok(m[1]);
  });
  firefox.on('exit', () => fail(new Error(`firefox ended: ${text}`)));
});

const ws = new WebSocket(`${address}/session`);
await new Promise((ok, fail) => {
  ws.onopen = ok;
  ws.onerror = fail;
});
let nextId = 0;
const pending = new Map();
ws.onmessage = (e) => {
  const msg = JSON.parse(e.data);
  if (msg.id === undefined || !pending.has(msg.id)) return;
  const { ok, fail } = pending.get(msg.id);
  pending.delete(msg.id);
  if (msg.type === 'error') fail(new Error(`${msg.error}: ${msg.message}`));
  else ok(msg.result);
};
const send = (method, params) => new Promise((ok, fail) => {
  const id = ++nextId;
  pending.set(id, { ok, fail });
  ws.send(JSON.stringify({ id, method, params }));
});

let context;
// The value of a script run in the page, awaited; strings and numbers.
async function run(expression) {
  const r = await send('script.evaluate', { expression, target: { context }, awaitPromise: true });
  if (r.type === 'exception') throw new Error(`in the page: ${r.exceptionDetails.text}`);
  return r.result.value;
}
async function until(expression, seconds) {
  for (let waited = 0; ; waited += 0.2) {
    if (await run(expression)) return;
    if (waited > seconds) throw new Error(`waited ${seconds} s for ${expression}`);
    await sleep(200);
  }
}
// The bytes behind a link's href, read back in the page.
async function bytesAt(href) {
  const b64 = await run(`fetch(${JSON.stringify(href)}).then(r => r.arrayBuffer()).then(b => {
    let s = ''; const u = new Uint8Array(b);
    for (let i = 0; i < u.length; i += 0x8000) s += String.fromCharCode.apply(null, u.subarray(i, i + 0x8000));
    return btoa(s); })`);
  return Buffer.from(b64, 'base64');
}
const rowsJson = `JSON.stringify([...document.querySelectorAll('#results .result')].map(r => ({
  name: r.dataset.name, state: r.dataset.state, line: r.querySelector('.line').textContent,
  links: Object.fromEntries([...r.querySelectorAll('a[download]')].map(a => [a.className, a.href])) })))`;
const rows = async () => JSON.parse(await run(rowsJson));

// rowsMade: how many rows the files give (a bank beside its MIDI file
// gives none).
async function choose(files, mode, rowsMade = files.length) {
  await run(`document.getElementById('mode').value = ${JSON.stringify(mode)}`);
  const before = (await rows()).length;
  const input = await send('script.evaluate', {
    expression: "document.getElementById('files')", target: { context }, awaitPromise: false });
  await send('input.setFiles', { context, element: { sharedId: input.result.sharedId }, files });
  await until(`document.querySelectorAll('#results .result').length >= ${before + rowsMade}
    && !document.querySelector('#results .result[data-state="pending"]')`, 600);
  return (await rows()).slice(before);
}

const stem = (name) => name.replace(/\.(RIX|rix)$/, '');
try {
  await send('session.new', { capabilities: {} });
  context = (await send('browsingContext.getTree', {})).contexts[0].context;
  await sleep(1000);
  const blankAsked = takeAsked();
  const blank = new Set(blankAsked.map(hostOf));
  console.log(`     firefox: a blank page asks for ${JSON.stringify(blankAsked)}`);
  const url = pathToFileURL(path.resolve(page)).href;
  await send('browsingContext.navigate', { context, url, wait: 'complete' });
  await sleep(1000); // the worker loads its scripts

  const songs = fs.readdirSync(songsDir).sort();
  const timings = {};
  for (const mode of ['plain', 'full', 'sf2']) {
    const got = await choose(songs.map((s) => path.join(songsDir, s)), mode);
    for (const [i, name] of songs.entries()) {
      const base = path.join(nativeDir, mode, stem(name));
      const row = got[i];
      check(row.name === name && `${row.line}\n` === fs.readFileSync(`${base}.out`, 'utf8'),
        `${mode} ${name}: the line ${JSON.stringify(row.line.trim())}`);
      for (const [cls, suffix] of [['mid', '.mid'], ['sf2', '.sf2']]) {
        if (fs.existsSync(base + suffix)) {
          check(cls in row.links && Buffer.compare(await bytesAt(row.links[cls]), fs.readFileSync(base + suffix)) === 0,
            `${mode} ${name}: ${stem(name)}${suffix} as the binary writes it`);
        } else {
          check(!(cls in row.links), `${mode} ${name}: no ${suffix}, as the binary writes none`);
        }
      }
    }
    if (songs.includes('RI051.RIX')) {
      timings[mode] = await run(`[...document.querySelectorAll('#results .result[data-name="RI051.RIX"]')].pop().dataset.ms`);
    }
  }
  console.log(`     firefox: converting RI051 in the page (its worker): ${JSON.stringify(timings)} ms`);

  if (songs.includes('RI051.RIX')) {
    // The last RI051 row is the one in sf2 mode: both renderings, measured.
    const started = Date.now();
    await run(`[...document.querySelectorAll('#results .result[data-name="RI051.RIX"]')].pop().querySelector('.line').click()`);
    await until(`[...document.querySelectorAll('#results .result[data-name="RI051.RIX"]')].pop().querySelector('a.midi-wav')`, 300);
    console.log(`     firefox: listening to RI051 took ${((Date.now() - started) / 1000).toFixed(1)} s in the page`);
    const last = (await rows()).filter((r) => r.name === 'RI051.RIX').pop();
    const wavs = [];
    for (const cls of ['chip-wav', 'midi-wav']) {
      const data = await bytesAt(last.links[cls]);
      wavs.push(path.join(work, `RI051-${cls}.wav`));
      fs.writeFileSync(wavs.at(-1), data);
      check(data.length > 44 + 44100 && data.subarray(44).some((b) => b !== 0), `RI051: its ${cls} is not silent`);
    }
    const pageFigures = execFileSync(fidelityWavs, wavs, { encoding: 'utf8' }).split(/\s+/);
    const cliFigures = execFileSync(fidelityReport, [path.join(songsDir, 'RI051.RIX')], { encoding: 'utf8' }).split(/\s+/);
    const ours = [1, 3, 5].map((i) => Number(pageFigures[i]));
    const theirs = [2, 4, 6].map((i) => Number(cliFigures[i]));
    console.log(`     firefox: RI051 in the page: ${ours}; FluidSynth: ${theirs}`);
    ['semitone', 'chroma', 'loudness'].forEach((what, i) => {
      check(Math.abs(ours[i] - theirs[i]) <= 0.01, `RI051: the page's ${what} ${ours[i]} within 0.01 of FluidSynth's ${theirs[i]}`);
    });
  } else {
    console.log('     firefox: no ../shared/testdata: listening to RI051 skipped');
  }
  // The way back.
  const backIn = path.join(backDir, 'in');
  const backNames = fs.readdirSync(backIn).sort();
  const midis = backNames.filter((n) => !n.endsWith('.sf2'));
  const backRows = await choose(backNames.map((n) => path.join(backIn, n)), 'sf2', midis.length);
  check(JSON.stringify(backRows.map((r) => r.name)) === JSON.stringify(midis),
    'back: a row for each MIDI file, none for the banks beside them');
  let offered = 0;
  for (const [i, name] of midis.entries()) {
    const native = path.join(backDir, 'native', name);
    const row = backRows[i];
    check(`${row.line}\n` === fs.readFileSync(path.join(native, 'out'), 'utf8'), `back ${name}: the line ${JSON.stringify(row.line.trim())}`);
    const written = fs.readdirSync(native).filter((f) => f.endsWith('.RIX'));
    if (written.length > 0) {
      ++offered;
      check(Object.keys(row.links).join() === 'rix'
        && Buffer.compare(await bytesAt(row.links.rix), fs.readFileSync(path.join(native, written[0]))) === 0,
        `back ${name}: ${written[0]} as the binary writes it`);
    } else {
      check(Object.keys(row.links).length === 0, `back ${name}: no song, as the binary writes none`);
    }
  }
  check(offered >= 10, `back: ${offered} songs written back`);
  // Dropped on the page: a DataTransfer made in the page, of File objects
  // (Firefox gives them entries too), as a drop made by a script gives
  // them: a RIX song, a .mid with its .sf2, a .MIDI with its bank and a
  // .mid alone, each with the binary's line and files, no row for a
  // bank. Firefox takes no drop from outside over WebDriver BiDi.
  {
    const dropped = [path.join(songsDir, 'twinkle.RIX'),
      ...['twinkle.mid', 'twinkle.sf2', '小星星.MIDI', '小星星.sf2', 'twinkle-gm.mid'].map((n) => path.join(backIn, n))];
    const expected = dropped.map((p) => path.basename(p)).filter((n) => !n.endsWith('.sf2')).sort().map((name) => {
      if (/\.midi?$/i.test(name)) {
        const native = path.join(backDir, 'native', name);
        const files = Object.fromEntries(fs.readdirSync(native).filter((f) => f.endsWith('.RIX'))
          .map((f) => ['rix', fs.readFileSync(path.join(native, f))]));
        return { name, line: fs.readFileSync(path.join(native, 'out'), 'utf8'), files };
      }
      const base = path.join(nativeDir, 'sf2', stem(name));
      const files = Object.fromEntries([['mid', '.mid'], ['sf2', '.sf2']].filter(([, s]) => fs.existsSync(base + s))
        .map(([cls, s]) => [cls, fs.readFileSync(base + s)]));
      return { name, line: fs.readFileSync(`${base}.out`, 'utf8'), files };
    });
    await run("document.getElementById('mode').value = 'sf2'");
    const before = (await rows()).length;
    const files = JSON.stringify(dropped.map((p) => [path.basename(p), fs.readFileSync(p).toString('base64')]));
    const entries = await run(`(() => {
      const dt = new DataTransfer();
      for (const [name, b64] of ${files}) dt.items.add(new File([Uint8Array.from(atob(b64), (c) => c.charCodeAt(0))], name));
      const entries = [...dt.items].every((item) => !!(item.webkitGetAsEntry && item.webkitGetAsEntry()));
      const zone = document.getElementById('drop');
      for (const type of ['dragenter', 'dragover', 'drop']) {
        zone.dispatchEvent(new DragEvent(type, { dataTransfer: dt, bubbles: true, cancelable: true }));
      }
      return entries; })()`);
    console.log(`     firefox: a DataTransfer made in the page gives its files ${entries ? 'with' : 'without'} entries`);
    await until(`document.querySelectorAll('#results .result').length >= ${before + expected.length}
      && !document.querySelector('#results .result[data-state="pending"]')`, 120).catch(() => {});
    const got = (await rows()).slice(before);
    check(JSON.stringify(got.map((r) => r.name)) === JSON.stringify(expected.map((e) => e.name)),
      `dropped: a row for each file, none for a bank beside its MIDI file ${JSON.stringify(got.map((r) => r.name))}`);
    for (const [i, { name, line, files: wanted }] of expected.entries()) {
      const row = got[i];
      let same = row !== undefined && `${row.line}\n` === line;
      const written = row ? Object.keys(row.links).filter((cls) => ['mid', 'sf2', 'rix'].includes(cls)).sort() : [];
      same &&= JSON.stringify(written) === JSON.stringify(Object.keys(wanted).sort());
      for (const cls of written) same &&= Buffer.compare(await bytesAt(row.links[cls]), wanted[cls]) === 0;
      check(same, `dropped ${name}: the binary's line ${JSON.stringify(line.trim())} and files ${Object.keys(wanted)}`);
    }
  }

  // Written back with its bank: the song on the chip, the MIDI file
  // through the bank.
  const twinkle = `[...document.querySelectorAll('#results .result[data-name="twinkle.mid"]')].pop()`;
  await run(`${twinkle}.querySelector('.line').click()`);
  await until(`${twinkle}.querySelector('a.midi-wav')`, 300);
  const played = (await rows()).filter((r) => r.name === 'twinkle.mid').pop();
  for (const cls of ['chip-wav', 'midi-wav']) {
    const data = await bytesAt(played.links[cls]);
    check(data.length > 44 + 44100 && data.subarray(44).some((b) => b !== 0), `back twinkle.mid: its ${cls} is not silent`);
  }

  const more = takeAsked().filter((r) => !blank.has(hostOf(r)));
  check(more.length === 0, `the page and its worker ask for nothing ${JSON.stringify(more.slice(0, 3))}`);
} catch (err) {
  check(false, `the run ended early: ${err.stack || err}`);
} finally {
  ws.close();
  const ended = new Promise((ok) => firefox.on('exit', ok));
  firefox.kill();
  await ended;
  proxy.close();
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 && passed > 0 ? 0 : 1);
