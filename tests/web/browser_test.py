#!/usr/bin/env python3
"""The page in a real browser: headless Chromium, driven by Selenium,
chooses files through the page's own file input, waits for the result
lines, reads back every downloaded file and holds it to what the native
binary wrote; listens (the chip's WAV and the MIDI file's through the bank,
measured by the fidelity test's meter against FluidSynth's figures for the
same pair); checks the piano roll is drawn, that nothing is fetched once
the page has loaded, and that bad input ends in a line with the page still
working; and takes the screenshot of doc/browser.md.

  browser_test.py --site DIR --songs DIR --native DIR --work DIR --fmquill BIN
                  --fidelity-wavs BIN --fidelity-report BIN --screenshot PNG

native/MODE/STEM.{out,mid,sf2} are the native binary's line and files for
songs/STEM.RIX in each mode (plain, full, sf2).
"""
import argparse
import base64
import functools
import http.server
import json
import os
import shutil
import subprocess
import sys
import threading
import time

from selenium import webdriver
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


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def serve(site):
    handler = functools.partial(QuietHandler, directory=site)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def browser(downloads):
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
    for flag in ("--headless=new", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--window-size=1280,1100", "--autoplay-policy=no-user-gesture-required"):
        options.add_argument(flag)
    # Chromium will not start as root with its sandbox on; users are not root.
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    options.add_argument(f"--user-data-dir={downloads}/profile")
    options.set_capability("goog:loggingPrefs", {"performance": "ALL"})
    service = Service(shutil.which("chromedriver") or "/usr/bin/chromedriver")
    return webdriver.Chrome(service=service, options=options)


def requests_seen(driver):
    """URLs the page and its worker asked for since the last call."""
    urls = []
    for entry in driver.get_log("performance"):
        message = json.loads(entry["message"])["message"]
        if message["method"] == "Network.requestWillBeSent":
            urls.append(message["params"]["request"]["url"])
    return urls


def choose(driver, paths, mode):
    Select(driver.find_element(By.ID, "mode")).select_by_value(mode)
    before = len(driver.find_elements(By.CSS_SELECTOR, "#results .result"))
    driver.find_element(By.ID, "files").send_keys("\n".join(paths))
    return before


def wait_done(driver, count, timeout=600):
    WebDriverWait(driver, timeout).until(
        lambda d: len(d.find_elements(By.CSS_SELECTOR, '#results .result[data-state="done"]')) >= count)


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


def listen(driver, args, row, name):
    """Listens to the song of row: both WAVs, not silent, measured by the
    fidelity meter within 0.01 of FluidSynth's figures for the same pair."""
    started = time.time()
    row.find_element(By.CSS_SELECTOR, ".line").click()
    WebDriverWait(driver, 300).until(lambda d: row.find_elements(By.CSS_SELECTOR, "a.midi-wav"))
    print(f"     listening to {name} took {time.time() - started:.1f} s in the page")
    paths = []
    for cls in ("chip-wav", "midi-wav"):
        data = fetched(driver, row.find_element(By.CSS_SELECTOR, f"a.{cls}").get_attribute("href"))
        paths.append(os.path.join(args.work, f"{stem(name)}-{cls}.wav"))
        with open(paths[-1], "wb") as f:
            f.write(data)
        check(len(data) > 44 + 44100 and any(data[44:]), f"{name}: its {cls} is not silent")
    page = subprocess.run([args.fidelity_wavs, *paths], capture_output=True, text=True, check=True).stdout.split()
    cli = subprocess.run([args.fidelity_report, os.path.join(args.songs, name)],
                         capture_output=True, text=True, check=True).stdout.split()
    page_figures = [float(page[i]) for i in (1, 3, 5)]
    cli_figures = [float(cli[i]) for i in (2, 4, 6)]
    print(f"     {name} in the page: semitone {page_figures[0]}, chroma {page_figures[1]}, loudness {page_figures[2]};"
          f" FluidSynth: {cli_figures}")
    for what, a, b in zip(("semitone", "chroma", "loudness"), page_figures, cli_figures):
        check(abs(a - b) <= 0.01, f"{name}: the page's {what} {a} within 0.01 of FluidSynth's {b}")


def read(path):
    with open(path, "rb") as f:
        return f.read()


def stem(name):
    return name[:-4] if name.endswith((".RIX", ".rix")) else name


def main():
    ap = argparse.ArgumentParser()
    for name in ("site", "songs", "native", "work", "fmquill", "fidelity-wavs", "fidelity-report", "screenshot"):
        ap.add_argument(f"--{name}", required=True)
    args = ap.parse_args()
    server = serve(args.site)
    url = f"http://127.0.0.1:{server.server_address[1]}/"
    os.makedirs(args.work, exist_ok=True)
    driver = browser(args.work)
    driver.set_script_timeout(120)
    try:
        driver.get(url)
        WebDriverWait(driver, 30).until(lambda d: d.execute_script("return document.readyState") == "complete")
        time.sleep(1.0)  # the worker loads its scripts
        requests_seen(driver)
        songs = sorted(os.listdir(args.songs))

        # Every song in every mode: the line and every file as the binary's.
        for mode in ("plain", "full", "sf2"):
            start = choose(driver, [os.path.join(args.songs, s) for s in songs], mode)
            wait_done(driver, start + len(songs))
            for row, name in zip(rows(driver, start), songs):
                base = os.path.join(args.native, mode, stem(name))
                line = row.find_element(By.CSS_SELECTOR, ".line").text
                check(line + "\n" == read(base + ".out").decode(), f"{mode} {name}: the line {line.strip()!r}")
                for cls, suffix in (("mid", ".mid"), ("sf2", ".sf2")):
                    links = row.find_elements(By.CSS_SELECTOR, f"a.{cls}[download]")
                    if os.path.exists(base + suffix):
                        check(len(links) == 1 and fetched(driver, links[0].get_attribute("href")) == read(base + suffix),
                              f"{mode} {name}: {stem(name)}{suffix} as the binary writes it")
                    else:
                        check(len(links) == 0, f"{mode} {name}: no {suffix}, as the binary writes none")
        fetched_urls = [u for u in requests_seen(driver) if not u.startswith(("blob:", "data:"))]
        check(fetched_urls == [], f"no network request once the page has loaded {fetched_urls[:3]}")

        # Listening to RI051 with its bank, on a page of its own: both WAVs,
        # measured, and the screenshot of doc/browser.md.
        real = [s for s in ("03B.RIX", "RI051.RIX") if s in songs]
        if "RI051.RIX" in real:
            driver.get(url)
            WebDriverWait(driver, 30).until(lambda d: d.execute_script("return document.readyState") == "complete")
            time.sleep(1.0)
            requests_seen(driver)  # the reload's own
            start = choose(driver, [os.path.join(args.songs, s) for s in real], "sf2")
            wait_done(driver, start + len(real))
            row = [r for r in rows(driver, 0) if r.get_attribute("data-name") == "RI051.RIX"][0]
            native = []
            for _ in range(3):
                began = time.perf_counter()
                subprocess.run([args.fmquill, "-s", os.path.join(args.songs, "RI051.RIX"), os.path.join(args.work, "t.mid")],
                               capture_output=True, check=True)
                native.append(1000 * (time.perf_counter() - began))
            print(f"     converting RI051 with its bank: {row.get_attribute('data-ms')} ms in the page (its worker),"
                  f" {min(native):.1f} ms by the native binary (the whole process, best of 3)")
            # 03B first, RI051 last: the page shows the song listened to last.
            for name in real:
                listen(driver, args, [r for r in rows(driver, 0) if r.get_attribute("data-name") == name][0], name)
            lit = driver.execute_script(
                """const c = document.getElementById('roll'); const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
                let n = 0; for (let i = 0; i < d.length; i += 4) if (d[i] > 40 || d[i + 1] > 40 || d[i + 2] > 40) ++n; return n;""")
            check(lit > 2000, f"the piano roll is drawn ({lit} lit pixels)")
            # Play the chip, switch to the MIDI file at the same place, seek
            # by a click on the roll, pause.
            slider = lambda: int(driver.find_element(By.ID, "position").get_attribute("value"))
            roll = driver.find_element(By.ID, "roll")
            driver.find_element(By.ID, "play-chip").click()
            time.sleep(1.5)
            before = slider()
            driver.find_element(By.ID, "play-midi").click()
            time.sleep(0.3)
            check(before > 0 and slider() >= before, f"the switch to the MIDI file keeps the position ({before} -> {slider()})")
            webdriver.ActionChains(driver).move_to_element_with_offset(roll, roll.size["width"] // 4, 0).click().perform()
            time.sleep(0.3)
            check(700 <= slider() <= 800, f"a click on the roll seeks there ({slider()} of 1000)")
            driver.find_element(By.ID, "pause").click()
            paused = slider()
            time.sleep(0.5)
            check(slider() == paused, "pause holds the position")
            driver.execute_script("window.scrollTo(0, 0)")
            driver.save_screenshot(args.screenshot)
            check(os.path.getsize(args.screenshot) > 10000, "a screenshot of the page with RI051 and its roll")

        else:
            print("     no ../shared/testdata: listening to RI051 skipped")

        # Bad input: each gets its line, and the page goes on.
        bad = os.path.join(args.work, "bad")
        os.makedirs(bad, exist_ok=True)
        cases = {
            "not-a-song.RIX": b"this is not a RIX song",
            "empty.RIX": b"",
            "huge.RIX": b"\xaa\x55" + bytes(50 * 1024 * 1024),
            "大富翁主題.RIX": read(os.path.join(args.songs, songs[0])),
            "TWICE.RIX": read(os.path.join(args.songs, songs[0])),
            "TWICE.rix": read(os.path.join(args.songs, songs[-1])),
        }
        for name, data in cases.items():
            with open(os.path.join(bad, name), "wb") as f:
                f.write(data)
        names = sorted(cases)
        start = choose(driver, [os.path.join(bad, n) for n in names], "plain")
        wait_done(driver, start + len(names))
        got = {r.get_attribute("data-name"): r.find_element(By.CSS_SELECTOR, ".line").text for r in rows(driver, start)}
        check(got.get("not-a-song.RIX") == "  [失敗 rc=2]  not-a-song.RIX", "a file that is not a song fails to load")
        check(got.get("empty.RIX") == "  [失敗 rc=2]  empty.RIX", "an empty file fails to load")
        check(got.get("huge.RIX") == "  [空]  huge.RIX", "a 50 MB file converts to nothing, and the page lives")
        check(got.get("大富翁主題.RIX", "").startswith("  [OK]  大富翁主題.RIX"), "a name in Chinese")
        check(got.get("TWICE.RIX", "").startswith("  [OK]") and got.get("TWICE.rix", "").startswith("  [OK]"),
              "two names differing by the case of the suffix both convert")
        zipped = driver.execute_async_script(
            """const done = arguments[arguments.length - 1];
            buildZip().then(blob => JSZip.loadAsync(blob)).then(zip => zip.file('TWICE.mid').async('uint8array'))
              .then(b => done(b.length));""")
        later = os.path.join(args.native, "plain", stem(songs[-1]) + ".mid")
        check(zipped == os.path.getsize(later), "of FOO.RIX and FOO.rix, the later one's FOO.mid is the one kept")

        # Five hundred files at once.
        many = os.path.join(args.work, "many")
        os.makedirs(many, exist_ok=True)
        small = read(os.path.join(args.songs, songs[0]))
        paths = []
        for i in range(500):
            p = os.path.join(many, f"song{i:03d}.RIX")
            with open(p, "wb") as f:
                f.write(small)
            paths.append(p)
        started = time.time()
        start = choose(driver, paths, "plain")
        wait_done(driver, start + 500, timeout=900)
        print(f"     500 files in {time.time() - started:.1f} s")
        lines = [r.find_element(By.CSS_SELECTOR, ".line").text for r in rows(driver, start)]
        check(len(lines) == 500 and all(l.startswith("  [OK]  song") for l in lines), "500 files at once, a line each")
        fetched_urls = [u for u in requests_seen(driver) if not u.startswith(("blob:", "data:"))]
        check(fetched_urls == [], f"still no network request {fetched_urls[:3]}")
    finally:
        driver.quit()
        server.shutdown()
    print(f"{PASSES} passed, {len(FAILURES)} failed")
    return 0 if not FAILURES else 1


if __name__ == "__main__":
    sys.exit(main())
