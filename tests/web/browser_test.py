#!/usr/bin/env python3
"""The page in a real browser, in both of its packagings: the served site
(over HTTP from a local server) and the one-file page opened from disk
(a file:// URL, as a user opens a downloaded file). For each, headless
Chromium, driven by Selenium, chooses files through the page's own file
and folder inputs and drops files and a folder on it, waits for the
result lines, reads back every downloaded file and holds it to what the
native binary wrote; listens
(the chip's WAV and the MIDI file's through the bank, measured by the
fidelity test's meter against FluidSynth's figures for the same pair);
checks the piano roll is drawn and its legend names the file's tracks
in the roll's colours; saves the zip through the browser's own
download; checks that bad input ends in a line with the page still
working, that a worker that cannot start ends its rows with a line, and
that nothing overflows a phone-width window; and takes the screenshot of
doc/browser.md (a song converted and a MIDI file written back).

Every request the browser makes goes through a local proxy that logs it
and refuses all but the test server's own: a worker's requests are not in
the browser's performance log, but none gets past the proxy unseen. The
served page may ask for its files while it loads; the one-file page may
ask for nothing at all, beyond what a blank page asks for.

  browser_test.py --site DIR --page HTML --songs DIR --native DIR --work DIR
                  --fmquill BIN --fidelity-wavs BIN --fidelity-report BIN
                  --screenshot PNG

native/MODE/STEM.{out,mid,sf2} are the native binary's line and files for
songs/STEM.RIX in each mode (plain, full, sf2). back/in holds MIDI files
(some with the bank of their name beside them) and back/native/NAME/ the
native binary's line (out) and song for each, run beside it.
"""
import argparse
import base64
import functools
import http.client
import http.server
import json
import os
import shutil
import subprocess
import sys
import threading
import time
import urllib.parse
import zipfile

from selenium import webdriver
from selenium.common.exceptions import TimeoutException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import Select, WebDriverWait

FAILURES = []
PASSES = 0


def check(ok, what):
    global PASSES
    if ok:
        PASSES += 1
        print(f"ok   {what}")
    else:
        FAILURES.append(what)
        print(f"FAIL {what}")


class QuietServer(http.server.ThreadingHTTPServer):
    """A browser that drops a connection (a refused request's, a page
    closed) is no fault of the server's."""

    def handle_error(self, request, client_address):
        if not isinstance(sys.exc_info()[1], ConnectionError):
            super().handle_error(request, client_address)


class SiteHandler(http.server.SimpleHTTPRequestHandler):
    refused = set()  # paths answered 404, to break the page on purpose

    def do_GET(self):
        if urllib.parse.urlsplit(self.path).path in self.refused:
            self.send_error(404)
        else:
            super().do_GET()

    def log_message(self, *args):
        pass


def serve(site):
    handler = functools.partial(SiteHandler, directory=site)
    server = QuietServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


class Proxy:
    """An HTTP proxy that logs every request and passes on only those for
    the test server; everything else (CONNECT included) is refused."""

    def __init__(self, allowed):
        self.allowed = allowed  # "127.0.0.1:PORT" of the test server
        self.log = []
        proxy = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def refuse(self):
                proxy.log.append(f"{self.command} {self.path}")
                self.send_error(403)

            do_CONNECT = do_POST = do_PUT = do_HEAD = refuse

            def do_GET(self):
                proxy.log.append(f"{self.command} {self.path}")
                url = urllib.parse.urlsplit(self.path)
                if url.netloc != proxy.allowed:
                    self.send_error(403)
                    return
                conn = http.client.HTTPConnection(url.netloc)
                conn.request("GET", url.path + (f"?{url.query}" if url.query else ""))
                reply = conn.getresponse()
                body = reply.read()
                self.send_response(reply.status)
                for k, v in reply.getheaders():
                    if k.lower() not in ("connection", "transfer-encoding", "content-length"):
                        self.send_header(k, v)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)
                conn.close()

        self.server = QuietServer(("127.0.0.1", 0), Handler)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.address = f"127.0.0.1:{self.server.server_address[1]}"

    def take(self):
        """The requests logged since the last call."""
        seen, self.log = self.log, []
        return seen

    def beyond(self, blank):
        """The requests logged since the last call to hosts that the
        browser does not ask on its own, with a blank page open (blank:
        what it asked then)."""
        own = {host(r) for r in blank}
        return [r for r in self.take() if host(r) not in own]


def host(request):
    """The host and port of a logged request."""
    target = request.split(" ", 1)[1]
    return target if request.startswith("CONNECT ") else urllib.parse.urlsplit(target).netloc


def browser(work, proxy, width=1280):
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
    for flag in ("--headless=new", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", f"--window-size={width},1100", "--autoplay-policy=no-user-gesture-required",
                 f"--proxy-server=http://{proxy.address}", "--proxy-bypass-list=<-loopback>",
                 # Less of Chromium's own traffic, so that what is left of it
                 # is what a blank page shows.
                 "--disable-default-apps", "--disable-extensions", "--disable-component-extensions-with-background-pages",
                 "--disable-client-side-phishing-detection", "--disable-domain-reliability", "--no-default-browser-check",
                 "--no-pings", "--disable-features=OptimizationHints,OptimizationHintsFetching,OptimizationGuideModelDownloading,"
                 "OptimizationTargetPrediction,NetworkTimeServiceQuerying,Translate,MediaRouter,DialMediaRouteProvider,"
                 "AutofillServerCommunication,SafeBrowsing"):
        options.add_argument(flag)
    # Chromium will not start as root with its sandbox on; users are not root.
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    options.add_argument(f"--user-data-dir={work}/profile")
    os.makedirs(f"{work}/downloads", exist_ok=True)
    options.add_experimental_option("prefs", {"download.default_directory": f"{work}/downloads",
                                              "download.prompt_for_download": False})
    options.set_capability("goog:loggingPrefs", {"performance": "ALL"})
    service = Service(shutil.which("chromedriver") or "/usr/bin/chromedriver")
    driver = webdriver.Chrome(service=service, options=options)
    driver.set_script_timeout(120)
    return driver


def requests_seen(driver):
    """URLs the page asked for since the last call (not its worker's)."""
    urls = []
    for entry in driver.get_log("performance"):
        message = json.loads(entry["message"])["message"]
        if message["method"] == "Network.requestWillBeSent":
            urls.append(message["params"]["request"]["url"])
    return urls


def load(driver, url):
    driver.get(url)
    WebDriverWait(driver, 30).until(lambda d: d.execute_script("return document.readyState") == "complete")
    time.sleep(1.0)  # the worker loads its scripts


def choose(driver, paths, mode, input_id="files"):
    Select(driver.find_element(By.ID, "mode")).select_by_value(mode)
    before = len(driver.find_elements(By.CSS_SELECTOR, "#results .result"))
    driver.find_element(By.ID, input_id).send_keys("\n".join(paths))
    return before


def wait_done(driver, count, timeout=600):
    WebDriverWait(driver, timeout).until(
        lambda d: len(d.find_elements(By.CSS_SELECTOR, '#results .result[data-state="done"]')) >= count
        and not d.find_elements(By.CSS_SELECTOR, '#results .result[data-state="pending"]'))


def fetched(driver, href):
    """The bytes behind a download link, read back in the page."""
    data = driver.execute_async_script(
        """const done = arguments[arguments.length - 1];
        fetch(arguments[0]).then(r => r.arrayBuffer()).then(b => {
          let s = ''; const u = new Uint8Array(b);
          for (let i = 0; i < u.length; i += 0x8000) s += String.fromCharCode.apply(null, u.subarray(i, i + 0x8000));
          done(btoa(s));
        });""", href)
    return base64.b64decode(data)


def rows(driver, start):
    return driver.find_elements(By.CSS_SELECTOR, "#results .result")[start:]


def row_of(driver, name):
    return [r for r in rows(driver, 0) if r.get_attribute("data-name") == name][-1]


def listen(driver, args, row, name, label, song=None):
    """Listens to the song of row: both WAVs, not silent, measured by the
    fidelity meter within 0.01 of FluidSynth's figures for the same pair
    (those of song, where the row's is a MIDI file written back). Returns
    the chip WAV's path."""
    started = time.time()
    row.find_element(By.CSS_SELECTOR, ".line").click()
    WebDriverWait(driver, 300).until(lambda d: row.find_elements(By.CSS_SELECTOR, "a.midi-wav"))
    print(f"     {label}: listening to {name} took {time.time() - started:.1f} s in the page")
    paths = []
    for cls in ("chip-wav", "midi-wav"):
        data = fetched(driver, row.find_element(By.CSS_SELECTOR, f"a.{cls}").get_attribute("href"))
        paths.append(os.path.join(args.work, f"{label}-{stem(name)}-{cls}.wav"))
        with open(paths[-1], "wb") as f:
            f.write(data)
        check(len(data) > 44 + 44100 and any(data[44:]), f"{label} {name}: its {cls} is not silent")
    page = subprocess.run([args.fidelity_wavs, *paths], capture_output=True, text=True, check=True).stdout.split()
    cli = subprocess.run([args.fidelity_report, os.path.join(args.songs, song or name)],
                         capture_output=True, text=True, check=True).stdout.split()
    page_figures = [float(page[i]) for i in (1, 3, 5)]
    cli_figures = [float(cli[i]) for i in (2, 4, 6)]
    print(f"     {label}: {name} in the page: semitone {page_figures[0]}, chroma {page_figures[1]},"
          f" loudness {page_figures[2]}; FluidSynth: {cli_figures}")
    for what, a, b in zip(("semitone", "chroma", "loudness"), page_figures, cli_figures):
        check(abs(a - b) <= 0.01, f"{label} {name}: the page's {what} {a} within 0.01 of FluidSynth's {b}")
    return paths[0]


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def stem(name):
    return name[:-4] if name.endswith((".RIX", ".rix")) else name


def mkf_index(offsets):
    """An archive's index: little-endian 32-bit offsets."""
    return b"".join(o.to_bytes(4, "little") for o in offsets)


def mkf_archive(songs):
    """An archive as the games pack one: the songs' offsets and then the
    file's end, before the songs."""
    offsets, at = [], 4 * (len(songs) + 1)
    for song in songs:
        offsets.append(at)
        at += len(song)
    return mkf_index(offsets + [at]) + b"".join(songs)


def native_line(args, name, cwd):
    """The native binary's line for name in cwd, as a user runs it."""
    return subprocess.run([args.fmquill, name], cwd=cwd, capture_output=True).stdout.decode()


def midicsv_tracks(path):
    """The tracks of a MIDI file that the page's legend names, as midicsv
    reads them: each track's Title_t and the channel of its first channel
    event, for the tracks that have both, in the file's order."""
    tracks = {}
    for line in subprocess.run(["midicsv", path], capture_output=True, check=True).stdout.decode("latin-1").splitlines():
        f = line.split(", ")
        if len(f) < 4:
            continue
        t = tracks.setdefault(int(f[0]), {"name": "", "channel": -1, "notes": set()})
        if f[2] == "Title_t" and t["name"] == "":
            t["name"] = line[line.index('"') + 1:line.rindex('"')]
        if f[2].endswith("_c") and t["channel"] < 0:
            t["channel"] = int(f[3])
        if f[2] == "Note_on_c" and int(f[5]) > 0:
            t["notes"].add((int(f[1]), int(f[4])))
    return [t for _, t in sorted(tracks.items()) if t["name"] and t["channel"] >= 0]


def test_page(args, label, url, site_server=None):
    """Every check on the page at url; label names it in the lines."""
    work = os.path.join(args.work, label)
    os.makedirs(work, exist_ok=True)
    proxy = Proxy(f"127.0.0.1:{site_server.server_address[1]}" if site_server else "")
    driver = browser(work, proxy)
    try:
        # What the browser asks for on its own, with nothing open.
        driver.get("about:blank")
        time.sleep(2.0)
        blank = proxy.take()
        print(f"     {label}: a blank page asks for {blank}")
        load(driver, url)
        loaded = [u for u in requests_seen(driver) if u.startswith(("http:", "https:", "file:", "ws:", "wss:"))]
        asked = proxy.beyond(blank)
        if site_server:
            check(all(r.startswith(f"GET http://{proxy.allowed}/") for r in asked),
                  f"{label}: while it loads, the page asks its own server only {asked}")
        else:
            check(loaded == [url], f"{label}: the page loads itself alone {loaded}")
            check(asked == [], f"{label}: loading asks for nothing {asked}")
            # The worker's scripts as the page holds them, to the byte the
            # served site's files of the same names.
            held = driver.execute_script("""return [...document.querySelectorAll('script[data-worker-script]')]
                .map(s => [s.dataset.workerScript, s.textContent]);""")
            for name, text in held:
                served = [p for p in (os.path.join(args.site, name), os.path.join(args.site, "vendor", name))
                          if os.path.exists(p)]
                check(len(served) == 1 and text.encode() == read(served[0]), f"{label}: the page holds {name} as the site's file")
            check(len(held) == 4, f"{label}: the page holds the worker's four scripts {[n for n, _ in held]}")
        version = driver.find_element(By.ID, "version").text
        check(version == args.version, f"{label}: the page shows the version {version!r}")
        notices = driver.execute_script("return document.getElementById('notices').textContent")
        check(all(s in notices for s in ("AdPlug", "libbinio", "FluidSynth", "js-synthesizer", "JSZip", "Freedoom",
                                         "LGPL-2.1-or-later", "BSD-3-Clause", "MIT or GPL-3.0",
                                         "GNU LESSER GENERAL PUBLIC LICENSE")),
              f"{label}: the page carries its licences and the notices of what it bundles")
        songs = sorted(os.listdir(args.songs))

        # Every song in every mode: the line and every file as the binary's.
        timings = {}
        for mode in ("plain", "full", "sf2"):
            start = choose(driver, [os.path.join(args.songs, s) for s in songs], mode)
            wait_done(driver, start + len(songs))
            for row, name in zip(rows(driver, start), songs):
                base = os.path.join(args.native, mode, stem(name))
                line = row.find_element(By.CSS_SELECTOR, ".line").text
                check(line + "\n" == read(base + ".out").decode(), f"{label} {mode} {name}: the line {line.strip()!r}")
                for cls, suffix in (("mid", ".mid"), ("sf2", ".sf2")):
                    links = row.find_elements(By.CSS_SELECTOR, f"a.{cls}[download]")
                    if os.path.exists(base + suffix):
                        check(len(links) == 1 and fetched(driver, links[0].get_attribute("href")) == read(base + suffix),
                              f"{label} {mode} {name}: {stem(name)}{suffix} as the binary writes it")
                    else:
                        check(len(links) == 0, f"{label} {mode} {name}: no {suffix}, as the binary writes none")
                if name == "RI051.RIX":
                    timings[mode] = row.get_attribute("data-ms")
        if timings:
            print(f"     {label}: converting RI051 in the page (its worker): {timings} ms")
        fetched_urls = [u for u in requests_seen(driver) if not u.startswith(("blob:", "data:"))]
        check(fetched_urls == [], f"{label}: no request from the page once it has loaded {fetched_urls[:3]}")
        asked = proxy.beyond(blank)
        check(asked == [], f"{label}: no request from the page or its worker once it has loaded {asked[:3]}")

        # Listening to RI051 with its bank, on a page of its own: both WAVs,
        # measured, and the screenshot of doc/browser.md.
        real = [s for s in ("03B.RIX", "RI051.RIX") if s in songs]
        if "RI051.RIX" in real:
            load(driver, url)
            requests_seen(driver)
            proxy.take()  # the reload's own
            start = choose(driver, [os.path.join(args.songs, s) for s in real], "sf2")
            wait_done(driver, start + len(real))
            row = row_of(driver, "RI051.RIX")
            native = []
            for _ in range(3):
                began = time.perf_counter()
                subprocess.run([args.fmquill, "-s", os.path.join(args.songs, "RI051.RIX"), os.path.join(work, "t.mid")],
                               capture_output=True, check=True)
                native.append(1000 * (time.perf_counter() - began))
            print(f"     {label}: converting RI051 with its bank: {row.get_attribute('data-ms')} ms in the page"
                  f" (its worker), {min(native):.1f} ms by the native binary (the whole process, best of 3)")
            # 03B first, RI051 last: the page shows the song listened to last.
            for name in real:
                listen(driver, args, row_of(driver, name), name, label)
            lit = driver.execute_script(
                """const c = document.getElementById('roll'); const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
                let n = 0; for (let i = 0; i < d.length; i += 4) if (d[i] > 40 || d[i + 1] > 40 || d[i + 2] > 40) ++n; return n;""")
            check(lit > 2000, f"{label}: the piano roll is drawn ({lit} lit pixels)")
            # The legend under it: RI051's tracks, named and on the channels
            # midicsv reads in its file, each in a colour the roll draws.
            legend = driver.execute_script(
                """const c = document.getElementById('roll'); const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
                const drawn = new Set(); for (let i = 0; i < d.length; i += 4) drawn.add(`rgb(${d[i]}, ${d[i + 1]}, ${d[i + 2]})`);
                const list = document.getElementById('legend');
                return { shown: !list.hidden && list.offsetHeight > 0, label: list.getAttribute('aria-label'),
                  items: [...list.children].map((li) => ({ name: li.textContent, channel: Number(li.dataset.channel),
                    drawn: drawn.has(getComputedStyle(li.querySelector('.swatch')).backgroundColor) })) };""")
            wanted = midicsv_tracks(os.path.join(args.native, "sf2", "RI051.mid"))
            check(legend["shown"] and legend["label"] == "音軌" and len(wanted) > 0
                  and [{"name": i["name"], "channel": i["channel"]} for i in legend["items"]]
                  == [{"name": t["name"], "channel": t["channel"]} for t in wanted],
                  f"{label}: the legend names RI051's {len(wanted)} tracks as its file does, on their channels")
            # A track that plays a note of its own, one no other plays at
            # its tick and key (a doubled part's notes lie under its
            # double's), shows in the roll in its legend's colour.
            own = [i for i, t in zip(legend["items"], wanted)
                   if t["notes"] - set().union(*(u["notes"] for u in wanted if u is not t))]
            undrawn = [i["name"] for i in own if not i["drawn"]]
            check(len(own) > len(wanted) // 2 and undrawn == [],
                  f"{label}: the {len(own)} tracks with notes of their own show in the roll in their legend's colours {undrawn}")
            # Play the chip, switch to the MIDI file at the same place, seek
            # by a click on the roll, pause.
            slider = lambda: int(driver.find_element(By.ID, "position").get_attribute("value"))
            roll = driver.find_element(By.ID, "roll")
            driver.find_element(By.ID, "play-chip").click()
            time.sleep(1.5)
            before = slider()
            driver.find_element(By.ID, "play-midi").click()
            time.sleep(0.3)
            check(before > 0 and slider() >= before,
                  f"{label}: the switch to the MIDI file keeps the position ({before} -> {slider()})")
            webdriver.ActionChains(driver).move_to_element_with_offset(roll, roll.size["width"] // 4, 0).click().perform()
            time.sleep(0.3)
            check(700 <= slider() <= 800, f"{label}: a click on the roll seeks there ({slider()} of 1000)")
            driver.find_element(By.ID, "pause").click()
            paused = slider()
            time.sleep(0.5)
            check(slider() == paused, f"{label}: pause holds the position")
        else:
            print(f"     {label}: no ../shared/testdata: listening to RI051 skipped")

        # Bad input: each gets its line, and the page goes on.
        bad = os.path.join(work, "bad")
        cases = {
            "not-a-song.RIX": b"this is not a RIX song",
            "empty.RIX": b"",
            "huge.RIX": b"\xaa\x55" + bytes(50 * 1024 * 1024),
            "大富翁主題.RIX": read(os.path.join(args.songs, songs[0])),
            "TWICE.RIX": read(os.path.join(args.songs, songs[0])),
            "TWICE.rix": read(os.path.join(args.songs, songs[-1])),
        }
        for name, data in cases.items():
            write(os.path.join(bad, name), data)
        names = sorted(cases)
        start = choose(driver, [os.path.join(bad, n) for n in names], "plain")
        wait_done(driver, start + len(names))
        got = {r.get_attribute("data-name"): r.find_element(By.CSS_SELECTOR, ".line").text for r in rows(driver, start)}
        check(got.get("not-a-song.RIX") == "  [失敗 rc=2]  not-a-song.RIX", f"{label}: a file that is not a song fails to load")
        check(got.get("empty.RIX") == "  [失敗 rc=2]  empty.RIX", f"{label}: an empty file fails to load")
        check(got.get("huge.RIX") == "  [空]  huge.RIX", f"{label}: a 50 MB file converts to nothing, and the page lives")
        check(got.get("大富翁主題.RIX", "").startswith("  [OK]  大富翁主題.RIX"), f"{label}: a name in Chinese")
        check(got.get("TWICE.RIX", "").startswith("  [OK]") and got.get("TWICE.rix", "").startswith("  [OK]"),
              f"{label}: two names differing by the case of the suffix both convert")

        # An archive of songs, as the games pack them (an empty entry in the
        # middle, one that is no song, the index closed by the file's end),
        # and one with an offset past its end: a row for each line the
        # binary prints for it, in its order, and each entry's files as the
        # binary writes them; an entry plays from its own bytes.
        archives = os.path.join(work, "archives")
        first = read(os.path.join(args.songs, songs[0]))
        middle = read(os.path.join(args.songs, "RI051.RIX" if real else songs[-1]))
        write(os.path.join(archives, "MUSIC.MKF"), mkf_archive([first, b"", middle, b"not a song", first]))
        write(os.path.join(archives, "BROKEN.mkf"), mkf_index([12, 12 + len(first), 99999]) + first)
        native_archives = os.path.join(work, "archives-native")
        os.makedirs(native_archives, exist_ok=True)
        expected = []
        for name in ("BROKEN.mkf", "MUSIC.MKF"):
            shutil.copy(os.path.join(archives, name), native_archives)
            expected += subprocess.run([args.fmquill, "-s", name], cwd=native_archives,
                                       capture_output=True).stdout.decode().splitlines()
        start = choose(driver, [os.path.join(archives, n) for n in ("BROKEN.mkf", "MUSIC.MKF")], "sf2")
        wait_done(driver, start + len(expected))
        archive_rows = rows(driver, start)
        got = [r.find_element(By.CSS_SELECTOR, ".line").text for r in archive_rows]
        check(got == expected, f"{label}: an archive's rows are the binary's lines {got}")
        for row, line in zip(archive_rows, expected):
            if not line.startswith("  [OK]"):
                check(row.find_elements(By.CSS_SELECTOR, "a[download]") == [], f"{label}: no files for {line.strip()!r}")
                continue
            mid = line.split("->  ")[1].split(" + ")[0]
            for cls, path in (("mid", mid), ("sf2", mid[:-4] + ".sf2")):
                links = row.find_elements(By.CSS_SELECTOR, f"a.{cls}[download]")
                check(len(links) == 1 and links[0].get_attribute("download") == os.path.basename(path)
                      and fetched(driver, links[0].get_attribute("href")) == read(os.path.join(native_archives, path)),
                      f"{label}: {path} of the archive as the binary writes it")
        entry = [r for r, l in zip(archive_rows, expected) if l.startswith("  [OK]  MUSIC.MKF #2")]
        check(len(entry) == 1, f"{label}: the archive's entry 2 has its row")
        if entry:
            entry[0].find_element(By.CSS_SELECTOR, ".line").click()
            WebDriverWait(driver, 300).until(lambda d: entry[0].find_elements(By.CSS_SELECTOR, "a.chip-wav"))
            check(driver.find_element(By.ID, "listen-title").text == "MUSIC.MKF #2",
                  f"{label}: listening names the entry")
            wav = fetched(driver, entry[0].find_element(By.CSS_SELECTOR, "a.chip-wav").get_attribute("href"))
            alone = os.path.join(args.work, f"{label}-RI051-chip-wav.wav")
            if real and os.path.exists(alone):
                check(wav == read(alone), f"{label}: the entry's chip WAV is RI051's own, played alone")
            else:
                check(len(wav) > 44 and any(wav[44:]), f"{label}: the entry's chip WAV is not silent")

        back_songs = test_back(driver, args, label, work, real)

        # The zip, saved as a user saves it: every MIDI file converted on
        # this page, and of FOO.RIX and FOO.rix the later one's FOO.mid,
        # byte for byte; every song written back.
        downloads = os.path.join(work, "downloads")
        driver.find_element(By.ID, "download-all").click()
        saved = os.path.join(downloads, "fmquill.zip")
        WebDriverWait(driver, 60).until(lambda d: os.path.exists(saved) and not any(
            f.endswith(".crdownload") for f in os.listdir(downloads)))
        with zipfile.ZipFile(saved) as z:
            later = read(os.path.join(args.native, "plain", stem(songs[-1]) + ".mid"))
            check(z.read("TWICE.mid") == later, f"{label}: of FOO.RIX and FOO.rix, the later one's FOO.mid is the one kept")
            wanted = {"TWICE.mid", "大富翁主題.mid"} | ({"RI051.mid", "RI051.sf2"} if real else set())
            check(wanted <= set(z.namelist()), f"{label}: the zip holds every file converted on the page")
            if real:
                check(z.read("RI051.sf2") == read(os.path.join(args.native, "sf2", "RI051.sf2")),
                      f"{label}: the zip's RI051.sf2 as the binary writes it")
            for path in ("MUSIC-mid/MUSIC-000.mid", "MUSIC-mid/MUSIC-002.sf2", "MUSIC-mid/MUSIC-004.mid",
                         "BROKEN-mid/BROKEN-000.sf2"):
                check(path in z.namelist() and z.read(path) == read(os.path.join(native_archives, path)),
                      f"{label}: the zip's {path} as the binary writes it, in the archive's folder")
            check(back_songs and all(n in z.namelist() and z.read(n) == data for n, data in back_songs.items()),
                  f"{label}: the zip holds the {len(back_songs)} songs written back, as the binary writes them")

        test_drops(driver, args, label, work, songs)

        # A file gone between being chosen and being read: the core's line
        # for a file that cannot be read, as the binary prints it. The songs
        # ahead of it keep the queue busy while it goes.
        gone_dir = os.path.join(work, "gone")
        ahead = [os.path.join(gone_dir, f"ahead{i}.RIX") for i in range(12)]
        for p in ahead:
            write(p, read(os.path.join(args.songs, "RI051.RIX" if real else songs[-1])))
        gone = os.path.join(gone_dir, "gone.RIX")
        write(gone, cases["TWICE.RIX"])
        start = choose(driver, ahead + [gone], "sf2")
        os.remove(gone)
        wait_done(driver, start + len(ahead) + 1)
        line = row_of(driver, "gone.RIX").find_element(By.CSS_SELECTOR, ".line").text
        check(line + "\n" == native_line(args, "gone.RIX", gone_dir),
              f"{label}: a file gone before it is read gets the binary's line for it {line!r}")

        # A folder: its own RIX entries as folder mode takes them, in its
        # order; not its sub-folders', not other names.
        folder = os.path.join(work, "folder", "歌")
        song = read(os.path.join(args.songs, songs[0]))
        for name in ("b.rix", "A.RIX", "c.Rix", "d.RIX.txt", ".RIX", "x.rixx", "sub/E.RIX", "Z.RIX"):
            write(os.path.join(folder, name), song)
        out = os.path.join(work, "folder", "out")
        subprocess.run([args.fmquill, folder, out], capture_output=True)
        native_names = sorted(os.listdir(out))
        start = choose(driver, [folder], "plain", input_id="folder")
        WebDriverWait(driver, 60).until(lambda d: len(rows(d, start)) > 0)
        wait_done(driver, start + 1)
        picked = [r.get_attribute("data-name") for r in rows(driver, start)]
        check([stem(n) + ".mid" for n in picked] == native_names,
              f"{label}: a folder gives the entries folder mode converts, in its order {picked}")

        # Five hundred files at once.
        many = os.path.join(work, "many")
        paths = []
        for i in range(500):
            paths.append(os.path.join(many, f"song{i:03d}.RIX"))
            write(paths[-1], song)
        started = time.time()
        start = choose(driver, paths, "plain")
        wait_done(driver, start + 500, timeout=900)
        print(f"     {label}: 500 files in {time.time() - started:.1f} s")
        lines = [r.find_element(By.CSS_SELECTOR, ".line").text for r in rows(driver, start)]
        check(len(lines) == 500 and all(l.startswith("  [OK]  song") for l in lines), f"{label}: 500 files at once, a line each")

        # A phone-width window: nothing wider than the window, every link
        # within reach.
        driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                               {"width": 390, "height": 844, "deviceScaleFactor": 1, "mobile": True})
        time.sleep(0.3)
        wide = driver.execute_script(
            """const w = document.documentElement.clientWidth;
            const out = [...document.querySelectorAll('body *')].filter(e => {
              const r = e.getBoundingClientRect(); return r.width > 0 && (r.left < -0.5 || r.right > w + 0.5); });
            return { w, scroll: document.documentElement.scrollWidth,
                     out: out.slice(0, 3).map(e => e.tagName + '#' + e.id + '.' + e.className) };""")
        check(wide["w"] == 390 and wide["scroll"] <= wide["w"] and wide["out"] == [],
              f"{label}: at 390 px nothing overflows sideways {wide}")
        if args.screenshot and not site_server:
            driver.execute_script("window.scrollTo(0, 0)")
            driver.save_screenshot(args.screenshot.replace(".png", "-phone.png"))
        driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})

        asked = proxy.beyond(blank)
        check(asked == [], f"{label}: still no request from the page or its worker {asked[:3]}")
        if args.screenshot and site_server and "RI051.RIX" in real:
            take_screenshot(driver, args, url)
    finally:
        driver.quit()
        proxy.server.shutdown()


def drop_files(driver, paths):
    """Drops the files at paths on the page's drop zone, as a user drags
    them there from a file manager; returns the count of rows before."""
    before = len(driver.find_elements(By.CSS_SELECTOR, "#results .result"))
    zone = driver.find_element(By.ID, "drop")
    x, y = driver.execute_script("""arguments[0].scrollIntoView(); const r = arguments[0].getBoundingClientRect();
        return [r.x + r.width / 2, r.y + r.height / 2];""", zone)
    data = {"items": [], "files": paths, "dragOperationsMask": 1}
    for kind in ("dragEnter", "dragOver", "drop"):
        driver.execute_cdp_cmd("Input.dispatchDragEvent", {"type": kind, "x": x, "y": y, "data": data})
    return before


def take_screenshot(driver, args, url):
    """The screenshot of doc/browser.md, on a page of its own: RI051
    converted with its bank, and RI051.mid written back with it, the song
    written back listened to on the chip (its roll) and paused at three
    quarters of it."""
    load(driver, url)
    start = choose(driver, [os.path.join(args.songs, "RI051.RIX")], "sf2")
    wait_done(driver, start + 1)
    back_in = os.path.join(args.back, "in")
    start = choose(driver, [os.path.join(back_in, n) for n in ("RI051.mid", "RI051.sf2")], "sf2")
    wait_done(driver, start + 1)
    row = row_of(driver, "RI051.mid")
    row.find_element(By.CSS_SELECTOR, ".line").click()
    WebDriverWait(driver, 300).until(lambda d: row.find_elements(By.CSS_SELECTOR, "a.midi-wav")
                                     and d.find_element(By.ID, "listen-title").text == "RI051.mid")
    roll = driver.find_element(By.ID, "roll")
    driver.find_element(By.ID, "play-chip").click()
    time.sleep(0.5)
    webdriver.ActionChains(driver).move_to_element_with_offset(roll, roll.size["width"] // 4, 0).click().perform()
    time.sleep(0.3)
    driver.find_element(By.ID, "pause").click()
    driver.execute_script("window.scrollTo(0, 0)")
    driver.save_screenshot(args.screenshot)
    check(os.path.getsize(args.screenshot) > 10000,
          "a screenshot of the page with RI051 converted and RI051.mid written back, its roll")


def drop_made(driver, files):
    """Drops on the page's drop zone a DataTransfer made in the page that
    holds a File of each (name, bytes) of files, as a drop made by a
    script, or by another page, gives them: its files list, and its items
    with the entries the browser gives such files (Chromium none).
    Returns the count of rows before and whether the items had entries."""
    before = len(driver.find_elements(By.CSS_SELECTOR, "#results .result"))
    entries = driver.execute_script(
        """const dt = new DataTransfer();
        for (const [name, b64] of arguments[0]) {
          dt.items.add(new File([Uint8Array.from(atob(b64), (c) => c.charCodeAt(0))], name));
        }
        const entries = [...dt.items].map((item) => !!(item.webkitGetAsEntry && item.webkitGetAsEntry()));
        const zone = document.getElementById('drop');
        for (const type of ['dragenter', 'dragover', 'drop']) {
          zone.dispatchEvent(new DragEvent(type, { dataTransfer: dt, bubbles: true, cancelable: true }));
        }
        return entries;""", [[n, base64.b64encode(d).decode()] for n, d in files])
    return before, all(entries)


def expected_row(args, mode, path):
    """What the binary gives for the file at path, chosen in mode: its
    line and the files it writes, by link class; None for a bank beside
    its MIDI file (no row)."""
    name = os.path.basename(path)
    if name.endswith(".sf2"):
        return None
    if name.lower().endswith((".mid", ".midi")):
        native = os.path.join(args.back, "native", name)
        files = {"rix": read(os.path.join(native, f)) for f in os.listdir(native) if f.endswith(".RIX")}
        return name, read(os.path.join(native, "out")).decode(), files
    base = os.path.join(args.native, mode, stem(name))
    files = {cls: read(base + suffix) for cls, suffix in (("mid", ".mid"), ("sf2", ".sf2")) if os.path.exists(base + suffix)}
    return name, read(base + ".out").decode(), files


def check_rows(driver, what, start, expected):
    """The rows from start: one for each of expected's (name, line,
    files), in the page's order (by name), each with the line and exactly
    those files to download, byte for byte."""
    expected = sorted((e for e in expected if e), key=lambda e: e[0])
    try:
        wait_done(driver, start + len(expected), timeout=120)
    except TimeoutException:
        pass  # the rows there are held to what was expected below
    got = rows(driver, start)
    check([r.get_attribute("data-name") for r in got] == [e[0] for e in expected],
          f"{what}: a row for each file, none for a bank beside its MIDI file {[r.get_attribute('data-name') for r in got]}")
    for row, (name, line, files) in zip(got, expected):
        shown = row.find_element(By.CSS_SELECTOR, ".line").text
        # (The first row of a page is listened to at once: its WAVs are
        # not among what was written.)
        links = {a.get_attribute("class"): a for a in row.find_elements(By.CSS_SELECTOR, "a.mid, a.sf2, a.rix")}
        check(shown + "\n" == line and sorted(links) == sorted(files)
              and all(fetched(driver, links[cls].get_attribute("href")) == data for cls, data in files.items()),
              f"{what} {name}: the binary's line {shown.strip()!r} and files {sorted(files)}")


def test_drops(driver, args, label, work, songs):
    """Files dropped on the page, as a file manager drops them: a RIX
    song, a .mid with its .sf2, a .MIDI with its bank and a .mid alone,
    each with the binary's line and files, the banks in no row of their
    own; once as a drop made in the page (a DataTransfer of File objects:
    in Chromium a files list without entries), once as Chromium's own
    drop from outside (the DevTools protocol's, with entries: on a page
    opened from disk they cannot be read, the File can); and a folder
    dropped, which gives its own RIX songs in folder mode's order."""
    back_in = os.path.join(args.back, "in")
    paths = [os.path.join(args.songs, "twinkle.RIX")] + [
        os.path.join(back_in, n) for n in ("twinkle.mid", "twinkle.sf2", "小星星.MIDI", "小星星.sf2", "twinkle-gm.mid")]
    expected = [expected_row(args, "sf2", p) for p in paths]
    Select(driver.find_element(By.ID, "mode")).select_by_value("sf2")

    start, entries = drop_made(driver, [(os.path.basename(p), read(p)) for p in paths])
    print(f"     {label}: a DataTransfer made in the page gives its files {'with' if entries else 'without'} entries")
    check_rows(driver, f"{label} dropped from the page", start, expected)

    start = drop_files(driver, paths)
    check_rows(driver, f"{label} dropped from outside", start, expected)

    # A folder: its own RIX songs, not its MIDI file, sub-folder or others.
    folder = os.path.join(work, "dropped", "拖來的")
    other = next(s for s in songs if s not in ("twinkle.RIX", "past-the-tick-cap.RIX"))
    for name in (other, "twinkle.RIX", "sub/twinkle.RIX"):
        write(os.path.join(folder, name), read(os.path.join(args.songs, os.path.basename(name))))
    write(os.path.join(folder, "twinkle.mid"), read(os.path.join(back_in, "twinkle.mid")))
    write(os.path.join(folder, "notes.txt"), b"not a song")
    Select(driver.find_element(By.ID, "mode")).select_by_value("plain")
    start = drop_files(driver, [folder])
    check_rows(driver, f"{label} a folder dropped", start,
               [expected_row(args, "plain", os.path.join(folder, n)) for n in (other, "twinkle.RIX")])


def test_back(driver, args, label, work, real):
    """The way back: MIDI files chosen with the banks beside them, each
    bank with the MIDI file of its name and in no row of its own; each
    MIDI file's line and song as the native binary's beside it, no song
    where it wrote none. RI051 written back plays on the chip as RI051
    itself, beside its MIDI file through its bank; a MIDI file without a
    bank plays on the chip alone. Returns the songs offered, by name."""
    back_in = os.path.join(args.back, "in")
    names = sorted(os.listdir(back_in))
    midis = [n for n in names if not n.endswith(".sf2")]
    start = choose(driver, [os.path.join(back_in, n) for n in names], "sf2")
    wait_done(driver, start + len(midis))
    got = rows(driver, start)
    check([r.get_attribute("data-name") for r in got] == midis,
          f"{label} back: a row for each MIDI file, none for the banks beside them")
    offered = {}
    for row, name in zip(got, midis):
        native = os.path.join(args.back, "native", name)
        line = row.find_element(By.CSS_SELECTOR, ".line").text
        check(line + "\n" == read(os.path.join(native, "out")).decode(), f"{label} back {name}: the line {line.strip()!r}")
        written = [f for f in os.listdir(native) if f.endswith(".RIX")]
        links = row.find_elements(By.CSS_SELECTOR, "a[download]")
        if written:
            data = fetched(driver, links[0].get_attribute("href")) if len(links) == 1 else b""
            check(len(links) == 1 and links[0].get_attribute("class") == "rix"
                  and links[0].get_attribute("download") == written[0]
                  and data == read(os.path.join(native, written[0])),
                  f"{label} back {name}: {written[0]} as the binary writes it")
            offered[written[0]] = data
        else:
            check(links == [], f"{label} back {name}: no song, as the binary writes none")
    check(len(offered) >= 10, f"{label} back: {len(offered)} songs written back")

    by_name = dict(zip(midis, got))
    if real:
        print(f"     {label}: writing RI051.mid back with its bank: {by_name['RI051.mid'].get_attribute('data-ms')} ms"
              f" in the page (its worker), RI051-gm.mid: {by_name['RI051-gm.mid'].get_attribute('data-ms')} ms")
        forward = os.path.join(args.work, f"{label}-RI051-chip-wav.wav")
        chip = listen(driver, args, by_name["RI051.mid"], "RI051.mid", label, song="RI051.RIX")
        check(driver.find_element(By.ID, "listen-title").text == "RI051.mid", f"{label} back: listening names the MIDI file")
        figures = subprocess.run([args.fidelity_wavs, forward, chip], capture_output=True, text=True,
                                 check=True).stdout.split()
        chip_figures = [float(figures[i]) for i in (1, 3, 5)]
        check(all(f >= 0.99 for f in chip_figures),
              f"{label} back: RI051 written back plays on the chip as RI051 itself {chip_figures}")
        lit = driver.execute_script(
            """const c = document.getElementById('roll'); const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
            let n = 0; for (let i = 0; i < d.length; i += 4) if (d[i] > 40 || d[i + 1] > 40 || d[i + 2] > 40) ++n; return n;""")
        check(lit > 2000, f"{label} back: the piano roll of the song written back is drawn ({lit} lit pixels)")
    alone = by_name["twinkle-gm.mid"]
    alone.find_element(By.CSS_SELECTOR, ".line").click()
    WebDriverWait(driver, 300).until(lambda d: alone.find_elements(By.CSS_SELECTOR, "a.chip-wav"))
    note = "這個 MIDI 檔旁邊沒有 fmquill 寫的音色庫，所以這裡只播寫出的 RIX 在晶片上的聲音。"
    WebDriverWait(driver, 60).until(lambda d: d.find_element(By.ID, "listen-note").text == note)
    wav = fetched(driver, alone.find_element(By.CSS_SELECTOR, "a.chip-wav").get_attribute("href"))
    check(len(wav) > 44 + 44100 and any(wav[44:]) and not alone.find_elements(By.CSS_SELECTOR, "a.midi-wav")
          and not driver.find_element(By.ID, "play-midi").is_enabled()
          and alone.find_element(By.CSS_SELECTOR, "a.chip-wav").get_attribute("download") == "twinkle-gm-chip.wav",
          f"{label} back: a MIDI file without a bank plays on the chip alone")
    return offered


def test_worker_lost(args, site_server):
    """A worker that cannot start: every row ends with a line saying so,
    none stays waiting."""
    work = os.path.join(args.work, "lost")
    proxy = Proxy(f"127.0.0.1:{site_server.server_address[1]}")
    driver = browser(work, proxy)
    SiteHandler.refused.add("/vendor/js-synthesizer.min.js")
    try:
        load(driver, f"http://{proxy.allowed}/")
        songs = sorted(os.listdir(args.songs))[:2]
        start = choose(driver, [os.path.join(args.songs, s) for s in songs], "plain")
        wait_done(driver, start + len(songs), timeout=60)
        lines = [r.find_element(By.CSS_SELECTOR, ".line").text for r in rows(driver, start)]
        check(len(lines) == 2 and all(l.startswith(f"  [失敗]  {s}（") for l, s in zip(lines, songs)),
              f"a worker that cannot start ends every row with a failure line {lines}")
    finally:
        SiteHandler.refused.clear()
        driver.quit()
        proxy.server.shutdown()


def main():
    ap = argparse.ArgumentParser()
    for name in ("site", "page", "songs", "native", "work", "fmquill", "fidelity-wavs", "fidelity-report",
                 "screenshot", "version", "back"):
        ap.add_argument(f"--{name}", required=True)
    args = ap.parse_args()
    server = serve(args.site)
    try:
        test_page(args, "served", f"http://127.0.0.1:{server.server_address[1]}/", server)
        test_page(args, "one-file", "file://" + urllib.parse.quote(os.path.realpath(args.page)))
        test_worker_lost(args, server)
    finally:
        server.shutdown()
    print(f"{PASSES} passed, {len(FAILURES)} failed")
    return 0 if not FAILURES else 1


if __name__ == "__main__":
    sys.exit(main())
