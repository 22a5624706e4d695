#!/usr/bin/env python3
"""Types into the search page of the sample site in headless Chromium, from the folder and over
HTTP, and follows a result.

Lays out the sample board with kapboard and runs kap on it (as check_site.py does), with the
example templates and with the built-in pages. Each site's search.html is opened twice: as a
file (file://, where a browser refuses to fetch local files, so the data must come as a script)
and through nginx on loopback. Chromium is driven over its DevTools protocol (on a pipe, so
nothing listens on a port), and the query is typed key by key. The checks:
  - the page loads without a script error and counts every file of the JSON listing,
  - each query shows exactly the files of the JSON listing whose name and description hold
    every word of it (area, name, size, date, description), a query in capitals too,
  - a description holding <script> shows as text and runs nothing,
  - the address keeps the query, and a page opened with it (search.html#words) shows its rows,
  - clicking a result's name opens the file itself (its bytes shown as text), and its area's
    link leads to the area page.

Usage: check_search.py KAP KAPBOARD EXAMPLES_DIR
       check_search.py --measure HTML_DIR [QUERY...]
The second form measures, on a site written already (the benchmark board's), the time from a
keystroke to the updated results, as README shows it.
Exit code 0 when every check passes, 1 when one fails, 77 (skipped) when Chromium or nginx is
missing. KAP_CHROMIUM names another browser binary, KAP_NGINX another nginx.
"""

import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.parse
from pathlib import Path

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_site  # noqa: E402  the sample site, nginx and Chromium's flags

SKIP = check_site.SKIP
TIMEOUT = 60
# Queries for the sample board: one word, two words (both must match), capitals, a word of a
# description only, a letter of code page 437 (0x82, é), markup, and one that matches nothing.
NO_MATCH = "nothing-matches-this"
QUERIES = ["zip", "fido list", "PKZIP", "archiver", "café", "<script>", NO_MATCH]
# The result that is followed: a text file, which Chromium shows instead of downloading.
FOLLOW_QUERY = "cdindex"
FOLLOW_FILE = "cd/local/cdindex.txt"
FOLLOW_TEXT = "Index of the local CD-ROM collection\n"


class Chromium:
    """Headless Chromium with one page, driven over the DevTools protocol on a pipe
    (--remote-debugging-pipe: commands on its descriptor 3, answers and events on 4)."""

    def __init__(self, binary, profile):
        commands_read, self._commands = os.pipe()
        self._answers, answers_write = os.pipe()

        def descriptors():
            os.dup2(commands_read, 3)
            os.dup2(answers_write, 4)

        self.process = subprocess.Popen(
            [binary, *check_site.CHROMIUM_FLAGS, "--remote-debugging-pipe",
             f"--user-data-dir={profile}", "about:blank"],
            preexec_fn=descriptors, pass_fds=(3, 4), stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        os.close(commands_read)
        os.close(answers_write)
        self._buffer = b""
        self._next_id = 0
        self.errors = []
        target = self.call("Target.createTarget", {"url": "about:blank"})["targetId"]
        self.session = self.call("Target.attachToTarget",
                                 {"targetId": target, "flatten": True})["sessionId"]
        for domain in ("Page.enable", "Runtime.enable"):
            self.call(domain, session=True)

    def call(self, method, params=None, session=False):
        self._next_id += 1
        message = {"id": self._next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = self.session
        os.write(self._commands, json.dumps(message).encode() + b"\0")
        deadline = time.time() + TIMEOUT
        while True:
            while b"\0" in self._buffer:
                raw, self._buffer = self._buffer.split(b"\0", 1)
                answer = json.loads(raw)
                self._note_event(answer)
                if answer.get("id") == self._next_id:
                    if "error" in answer:
                        raise RuntimeError(f"{method}: {answer['error']}")
                    return answer.get("result", {})
            if time.time() > deadline:
                raise TimeoutError(f"Chromium did not answer {method} within {TIMEOUT} s")
            chunk = os.read(self._answers, 1 << 20)
            if not chunk:
                raise OSError("Chromium closed its DevTools pipe")
            self._buffer += chunk

    def _note_event(self, message):
        if message.get("method") == "Runtime.exceptionThrown":
            details = message["params"]["exceptionDetails"]
            self.errors.append(details.get("exception", {}).get("description")
                               or details.get("text", "script error"))

    def evaluate(self, expression, wait=False):
        result = self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                                "awaitPromise": wait}, session=True)
        if "exceptionDetails" in result:
            raise RuntimeError(f"{expression}: {result['exceptionDetails'].get('text')}")
        return result["result"].get("value")

    def wait_for(self, expression, what):
        deadline = time.time() + TIMEOUT
        while time.time() < deadline:
            try:
                if self.evaluate(expression):
                    return
            except RuntimeError:
                pass  # between two documents
            time.sleep(0.05)
        raise TimeoutError(f"{what} did not happen within {TIMEOUT} s")

    def open(self, url):
        self.call("Page.navigate", {"url": url}, session=True)
        self.wait_for(f"location.href === {json.dumps(url)} && document.readyState === "
                      "'complete' && !!document.getElementById('n') && "
                      "document.getElementById('n').textContent !== ''", f"loading {url}")

    def next_frame(self):
        """Waits until the page has drawn what the last event changed: the next frame begins
        once the event's work is done, and the task after its rendering ends the wait."""
        self.evaluate("new Promise(done => requestAnimationFrame(() => setTimeout(done, 0)))",
                      wait=True)

    def type(self, text):
        """Types `text` key by key; the seconds from each key to the next drawn frame."""
        times = []
        for char in text:
            start = time.perf_counter()
            self.call("Input.dispatchKeyEvent",
                      {"type": "keyDown", "key": char, "text": char, "unmodifiedText": char},
                      session=True)
            self.call("Input.dispatchKeyEvent", {"type": "keyUp", "key": char}, session=True)
            self.next_frame()
            times.append(time.perf_counter() - start)
        return times

    def clear(self):
        self.evaluate("(() => { const q = document.getElementById('q'); q.value = ''; "
                      "q.dispatchEvent(new Event('input')); q.focus(); })()")

    def close(self):
        try:
            self.call("Browser.close")
        except (OSError, RuntimeError, TimeoutError):
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        os.close(self._commands)
        os.close(self._answers)


# The rows of the results as [file, size, date, description, area, file link, area link].
ROWS = """JSON.stringify([...document.querySelectorAll('#r tr')].map(tr => {
  const cells = [...tr.cells].map(td => td.textContent);
  const links = [...tr.querySelectorAll('a')].map(a => a.href);
  return cells.concat(links);
}))"""


def expected_rows(listing, query):
    """The files of the JSON listing whose name and description hold every word of `query`."""
    words = query.lower().split()
    rows = []
    for area in listing["areas"]:
        for entry in area["entries"]:
            if entry["type"] != "file":
                continue
            text = (entry["name"] + " " + "\n".join(entry["description"])).lower()
            if all(word in text for word in words):
                # A file not on disk shows its name and a mark, and has no link.
                shown = entry["name"] + (" missing" if entry["disk"] is None else "")
                rows.append((area["name"], shown, "\n".join(entry["description"])))
    return rows


def write_followed_file(board):
    """Gives the file that is followed a text of its size and keeps its time: the board
    builder fills files with zero bytes, which a browser downloads instead of showing."""
    path = board / FOLLOW_FILE
    status = path.stat()
    text = (FOLLOW_TEXT * (status.st_size // len(FOLLOW_TEXT) + 1))[: status.st_size]
    path.write_text(text, encoding="ascii")
    os.utime(path, ns=(status.st_atime_ns, status.st_mtime_ns))


def check_page(browser, url, listing, board, label):
    failures = []
    files = sum(1 for area in listing["areas"] for e in area["entries"] if e["type"] == "file")
    browser.errors.clear()
    browser.open(url)
    title = browser.evaluate("document.title")
    counted = browser.evaluate("document.getElementById('n').textContent")
    if counted != f"{files} files":
        failures.append(f"the page counts {counted!r}, the listing has {files} files")
    for query in QUERIES:
        browser.clear()
        browser.type(query)
        rows = json.loads(browser.evaluate(ROWS))
        shown = [(row[4], row[0], row[3]) for row in rows]
        for row in rows:
            # [file, size, date, description, area, file link (none when missing), area link]
            if row[0].endswith(" missing") and len(row) > 6:
                failures.append(f"query {query!r}: the file not on disk {row[0]!r} has a link")
        wanted = expected_rows(listing, query)
        if not wanted and query != NO_MATCH:
            failures.append(f"query {query!r} matches nothing in the listing: the sample "
                            "board changed")
        if sorted(shown) != sorted(wanted):
            failures.append(f"query {query!r} shows {shown}, the listing has {wanted}")
        hash_query = urllib.parse.unquote(browser.evaluate("location.hash")[1:])
        if hash_query != query:
            failures.append(f"query {query!r}: the address keeps {hash_query!r}")
    if browser.evaluate("document.title") != title:
        failures.append(f"a description changed the title to {browser.evaluate('document.title')!r}")
    if browser.evaluate("document.querySelectorAll('script').length") != 2:
        failures.append("a description added a script element")

    # Opened with a query in its address, the page shows that query's rows.
    browser.call("Page.navigate", {"url": "about:blank"}, session=True)
    browser.wait_for("location.href === 'about:blank'", "leaving the page")
    browser.open(url + "#" + urllib.parse.quote("fido list"))
    if len(json.loads(browser.evaluate(ROWS))) != len(expected_rows(listing, "fido list")):
        failures.append("the page opened with #fido%20list does not show its rows")

    # Follow a result: the file itself is shown.
    browser.open(url)
    browser.type(FOLLOW_QUERY)
    rows = json.loads(browser.evaluate(ROWS))
    if len(rows) != 1:
        failures.append(f"query {FOLLOW_QUERY!r} shows {len(rows)} rows, not one")
    else:
        file_link, area_link = rows[0][5], rows[0][6]
        area_page = urllib.parse.unquote(urllib.parse.urlsplit(area_link).path.rsplit("/", 1)[1])
        if not (board / "html" / area_page).is_file():
            failures.append(f"the area link {area_link} leads to no page")
        browser.evaluate("document.querySelector('#r a').click()")
        browser.wait_for(f"location.href === {json.dumps(file_link)} && "
                         "document.readyState === 'complete'", f"opening {file_link}")
        shown = browser.evaluate("document.body.innerText")
        if shown.strip() != (board / FOLLOW_FILE).read_text(encoding="ascii").strip():
            failures.append(f"{file_link} shows {shown[:60]!r}, not the file")
    failures += [f"script error: {e}" for e in browser.errors]
    print(f"{label}: {len(QUERIES)} queries typed, the results match the listing; "
          f"a result followed" + ("" if failures else " to its file"))
    return [f"{label}: {f}" for f in failures]


# A member of a real ZIP that the search finds by its name, and one of 200 characters without a
# blank, which must wrap rather than widen the page.
MEMBER = "EXAMPLE.C"
LONG_MEMBER = "A" * 196 + ".TXT"


def check_archives(browser, board, kap, label):
    """With archive contents on: the search shows the member a query found, and the pages fit
    a phone's 360 px and a desktop's 1280 px without scrolling sideways."""
    if shutil.which("zip") is None:
        print(f"{label}: zip is not installed: the member search is not checked")
        return []
    failures = []
    src = board / "archive-src"
    src.mkdir()
    (src / MEMBER).write_text("int main(void) { return 0; }\n", encoding="ascii")
    (src / LONG_MEMBER).write_text("x", encoding="ascii")
    target = board / "files/uploads/upload1.zip"
    target.unlink()
    subprocess.run(["zip", "-q", "-X", str(target), MEMBER, LONG_MEMBER], cwd=src, check=True)
    shutil.rmtree(src)
    config = board / "KAP.CFG"
    config.write_bytes(config.read_bytes().replace(b"; ArchiveContents = YES",
                                                   b"ArchiveContents = YES"))
    subprocess.run([kap], cwd=board, check=True, stdout=subprocess.DEVNULL,
                   env=dict(os.environ, SOURCE_DATE_EPOCH=check_site.RUN_TIME, TZ="UTC"))

    url = (board / "html/search.html").as_uri()
    browser.open(url + "#" + urllib.parse.quote(MEMBER.lower()))
    rows = json.loads(browser.evaluate(ROWS))
    marks = browser.evaluate("[...document.querySelectorAll('#r mark')].map(m => m.textContent)")
    if [row[0] for row in rows] != [f"UPLOAD1.ZIPin it: {MEMBER}"]:
        failures.append(f"the member search for {MEMBER} shows {rows}")
    if marks != [MEMBER]:
        failures.append(f"the member search for {MEMBER} marks {marks}, not {MEMBER}")

    for width in (360, 1280):
        browser.call("Emulation.setDeviceMetricsOverride",
                     {"width": width, "height": 760, "deviceScaleFactor": 1,
                      "mobile": width < 600}, session=True)
        for page in ("UPLOADS.html", "allfiles.html", "search.html"):
            page_url = (board / "html" / page).as_uri()
            browser.call("Page.navigate", {"url": page_url}, session=True)
            browser.wait_for(f"location.href === {json.dumps(page_url)} && "
                             "document.readyState === 'complete'", f"loading {page}")
            if page == "UPLOADS.html":
                browser.evaluate("document.querySelectorAll('details').forEach(d => d.open = true)")
            # Neither the page nor a table in its scrolling box is wider than the screen.
            wide = browser.evaluate("document.documentElement.scrollWidth")
            seen = browser.evaluate("window.innerWidth")
            boxed = browser.evaluate("Math.max(0, ...[...document.querySelectorAll('.t')]"
                                     ".map(e => e.scrollWidth - e.clientWidth))")
            if wide > seen or boxed > 0:
                failures.append(f"{page} at {width} px is {wide} px wide, its table {boxed} px "
                                "more than its box: it scrolls sideways")
    browser.call("Emulation.clearDeviceMetricsOverride", session=True)
    failures += [f"script error: {e}" for e in browser.errors]
    print(f"{label}: the member search marks {MEMBER}; the pages fit 360 and 1280 px")
    return [f"{label}: {f}" for f in failures]


def check(kap, kapboard, examples, chromium, nginx_binary):
    work = Path(tempfile.mkdtemp(prefix="kap-search-"))
    os.chmod(work, 0o755)  # nginx runs as whoever runs the check and must walk to the sites
    failures = []
    try:
        for label, built_in in (("example site", False), ("built-in pages", True)):
            folder = work / label.replace(" ", "-")
            board = check_site.build_site(kap, kapboard, examples, folder, built_in)
            listing = json.loads((board / "html" / "allfiles.json").read_text(encoding="utf-8"))
            write_followed_file(board)
            nginx = check_site.Nginx(nginx_binary, board, folder / "nginx")
            browser = Chromium(chromium, folder / "profile")
            try:
                failures += check_page(browser, (board / "html/search.html").as_uri(), listing,
                                       board, f"{label} from the folder")
                failures += check_page(browser, nginx.url("html/search.html"), listing, board,
                                       f"{label} over HTTP")
                if built_in:
                    failures += check_archives(browser, board, kap, f"{label} with archives")
            finally:
                browser.close()
                nginx.stop()
    except (subprocess.CalledProcessError, OSError, RuntimeError, TimeoutError) as error:
        failures.append(f"could not build, serve or drive the sample site: {error}")
    finally:
        if failures:
            print(f"sites kept in {work}")
        else:
            shutil.rmtree(work, ignore_errors=True)
    for failure in failures:
        print(f"FAIL: {failure}")
    return 1 if failures else 0


def measure(chromium, html_dir, queries):
    """Types each query into the search page of `html_dir` and prints the times."""
    work = Path(tempfile.mkdtemp(prefix="kap-search-measure-"))
    browser = Chromium(chromium, work / "profile")
    try:
        page = (Path(html_dir).resolve() / "search.html").as_uri()
        start = time.perf_counter()
        browser.open(page)
        load = time.perf_counter() - start
        files = browser.evaluate("(window.KAP_FILES || []).length")
        keys, in_page = [], []
        for query in queries:
            browser.clear()
            for char in query:
                keys += browser.type(char)
                in_page.append(browser.evaluate("window.kapSearchMs"))
        if browser.errors:
            print(f"script errors: {browser.errors}")
            return 1
        data = (Path(html_dir) / "search-data.js").stat().st_size
        print(f"search page: {files} files, data {data / 1e6:.1f} MB, opened in {load * 1000:.0f} ms")
        print(f"keystroke to updated results ({len(keys)} keys): median "
              f"{statistics.median(keys) * 1000:.1f} ms, slowest {max(keys) * 1000:.1f} ms; "
              f"filtering and drawing the rows in the page: median "
              f"{statistics.median(in_page):.1f} ms, slowest {max(in_page):.1f} ms")
        return 0
    finally:
        browser.close()
        shutil.rmtree(work, ignore_errors=True)


def main(argv):
    chromium = check_site.find_program("KAP_CHROMIUM", ("chromium", "chromium-browser"))
    if len(argv) >= 3 and argv[1] == "--measure":
        if chromium is None:
            print("Chromium is not installed: nothing measured")
            return SKIP
        return measure(chromium, argv[2], argv[3:] or ["disk utility", "zip"])
    if len(argv) != 4:
        print("usage: check_search.py KAP KAPBOARD EXAMPLES_DIR\n"
              "       check_search.py --measure HTML_DIR [QUERY...]", file=sys.stderr)
        return 2
    if chromium is None:
        print("Chromium is not installed: search check skipped")
        return SKIP
    nginx = check_site.find_program("KAP_NGINX", ("nginx",), ("/usr/sbin", "/usr/local/sbin"))
    if nginx is None:
        print("nginx is not installed: search check skipped")
        return SKIP
    return check(os.path.abspath(argv[1]), os.path.abspath(argv[2]), Path(argv[3]).resolve(),
                 chromium, nginx)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
