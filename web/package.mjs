// Packages the page twice from the same sources: the served site, a
// folder of files (site/), and the one-file page (fmquill.html), which
// opened from disk needs no server and fetches nothing. scripts/web.sh
// runs it once the core is built and the npm packages are installed:
//
//   node web/package.mjs --out build-web --core CORE.js --npm NODE_MODULES
//        --fluidsynth libfluidsynth-X.js --version X.Y.Z
import { createRequire } from 'module';
import fs from 'fs';
import path from 'path';
import { fileURLToPath } from 'url';

const web = path.dirname(fileURLToPath(import.meta.url));
const args = {};
for (let i = 2; i + 1 < process.argv.length; i += 2) args[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];
for (const name of ['out', 'core', 'npm', 'fluidsynth', 'version']) {
  if (!args[name]) throw new Error(`package.mjs: --${name} is missing`);
}
const modules = path.resolve(args.npm);
const esbuild = createRequire(path.join(modules, 'noop.js'))('esbuild');
const vendor = {
  fluidsynth: path.join(modules, 'js-synthesizer/externals', args.fluidsynth),
  synthesizer: path.join(modules, 'js-synthesizer/dist/js-synthesizer.min.js'),
  jszip: path.join(modules, 'jszip/dist/jszip.min.js'),
};
// Beside FluidSynth in the served site, as js-synthesizer ships it.
const fluidsynthLicence = path.join(modules, 'js-synthesizer/externals/LICENSE.fluidsynth.txt');
const versionOf = (pkg) => JSON.parse(fs.readFileSync(path.join(modules, pkg, 'package.json'), 'utf8')).version;

// The text of a file, which must be UTF-8: the page is.
const utf8 = new TextDecoder('utf-8', { fatal: true });
const text = (file) => utf8.decode(fs.readFileSync(file));

// The page's modules joined into one classic script each, for the page
// and for its worker (a worker's importScripts() runs classic scripts).
async function bundle(entry) {
  const out = await esbuild.build({
    entryPoints: [path.join(web, entry)],
    bundle: true,
    format: 'iife',
    target: 'es2020',
    charset: 'utf8',
    write: false,
    define: { FLUIDSYNTH_SCRIPT: JSON.stringify(`vendor/${args.fluidsynth}`) },
  });
  return out.outputFiles[0].text;
}

const escapeHtml = (s) => s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');

// What the page carries and under which licences, with their texts.
const notices = [
  text(path.join(web, 'notices.txt'))
    .replace(/@VERSION@/g, args.version)
    .replace(/@JS_SYNTHESIZER@/g, versionOf('js-synthesizer'))
    .replace(/@JSZIP@/g, versionOf('jszip'))
    .replace(/@FLUIDSYNTH@/g, args.fluidsynth)
    .replace(/@FLUIDSYNTH_VERSION@/g, args.fluidsynth.replace(/^libfluidsynth-(.*)\.js$/, '$1')),
  '=== GNU Lesser General Public License 2.1 (fmquill, AdPlug, libbinio, FluidSynth) ===',
  text('/usr/share/common-licenses/LGPL-2.1'),
  '=== js-synthesizer: BSD-3-Clause ===',
  text(path.join(modules, 'js-synthesizer/LICENSE')),
  '=== JSZip: MIT or GPL-3.0 ===',
  text(path.join(modules, 'jszip/LICENSE.markdown')),
].join('\n\n');

// Replaces the one place of what in page by by.
function once(page, what, by) {
  const at = page.indexOf(what);
  if (at < 0 || page.indexOf(what, at + 1) >= 0) throw new Error(`package.mjs: ${what} is not once in index.html`);
  return page.slice(0, at) + by + page.slice(at + what.length);
}

const template = once(
  once(text(path.join(web, 'index.html')), '@VERSION@', escapeHtml(args.version)),
  '@NOTICES@',
  escapeHtml(notices),
);
const app = await bundle('app.js');
const worker = await bundle('worker.js');
const css = text(path.join(web, 'style.css'));

// --- The served site ----------------------------------------------------------
const site = path.join(args.out, 'site');
fs.rmSync(site, { recursive: true, force: true });
fs.mkdirSync(path.join(site, 'vendor'), { recursive: true });
fs.writeFileSync(path.join(site, 'index.html'), template);
fs.writeFileSync(path.join(site, 'app.js'), app);
fs.writeFileSync(path.join(site, 'worker.js'), worker);
fs.writeFileSync(path.join(site, 'style.css'), css);
fs.copyFileSync(args.core, path.join(site, 'fmquill-core.js'));
for (const file of [...Object.values(vendor), fluidsynthLicence]) fs.copyFileSync(file, path.join(site, 'vendor', path.basename(file)));

// --- The one-file page ----------------------------------------------------------
// A text inside a script element ends at its first "</script"; "<!--"
// can change where the parser looks for that end; the parser turns NUL
// into U+FFFD. None may be in what is inlined, as it stands.
function inlined(name, body) {
  const bad = [/<\/script/i, /<!--/, /\0/].find((re) => re.test(body));
  if (bad) throw new Error(`package.mjs: ${name} holds ${bad} and cannot be inlined as it is`);
  return body;
}
// The worker's scripts in the order they run, as text for its boot
// (web/client.js): the core, FluidSynth, js-synthesizer, the worker.
const workerScripts = [
  ['fmquill-core.js', text(args.core)],
  [args.fluidsynth, text(vendor.fluidsynth)],
  ['js-synthesizer.min.js', text(vendor.synthesizer)],
  ['worker.js', worker],
].map(([name, body]) => `<script type="text/plain" data-worker-script="${name}">${inlined(name, body)}</script>\n`);

let page = once(template, '<link rel="stylesheet" href="style.css">', `<style>\n${inlined('style.css', css)}</style>`);
page = once(page, '<script src="vendor/jszip.min.js"></script>',
  `<script>${inlined('jszip.min.js', text(vendor.jszip))}</script>`);
page = once(page, '<script src="app.js"></script>', `${workerScripts.join('')}<script>\n${inlined('app.js', app)}</script>`);
page = once(page, '<!doctype html>\n', `<!doctype html>\n<!-- fmquill ${escapeHtml(args.version)} (LGPL-2.1-or-later), the whole page in one file: it carries`
  + ' AdPlug and libbinio (LGPL-2.1-or-later), FluidSynth (LGPL-2.1-or-later), js-synthesizer (BSD-3-Clause) and JSZip'
  + ' (MIT or GPL-3.0); their notices and licences are in the page, under 授權與所含的程式. -->\n');
const onefile = path.join(args.out, 'fmquill.html');
fs.writeFileSync(onefile, page);

const size = (p) => fs.statSync(p).size;
const siteBytes = fs.readdirSync(site, { recursive: true }).map((f) => path.join(site, f))
  .filter((p) => fs.statSync(p).isFile()).reduce((n, p) => n + size(p), 0);
console.log(`package.mjs: ${site}/ (${siteBytes} bytes), ${onefile} (${size(onefile)} bytes)`);
