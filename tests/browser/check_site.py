#!/usr/bin/env python3
"""Opens the example HTML site in headless Chromium and checks it as a visitor would see it.

Lays out the sample board with kapboard, runs kap on it, then loads every written page with
Chromium's --dump-dom (the DOM after the pages' own scripts ran) and checks that
  - every page loads without a script error and carries its title,
  - every link between pages, the breadcrumb links built by script included, resolves to a
    written page, and every page can be reached from allfiles.html,
  - no markup comes from board data: the DOM holds only elements the templates write, and a
    catalogue description holding <script> shows as text.

Usage: check_site.py KAP KAPBOARD EXAMPLES_DIR
Exit code 0 when the site is sound, 1 when it is not, 77 (skipped) when Chromium is missing.
Set KAP_CHROMIUM to use another browser binary, KAP_KEEP_SITE=1 to keep the site afterwards.
"""

import concurrent.futures
import html.parser
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import urllib.parse
from pathlib import Path

SKIP = 77

# Flags that keep Chromium from reaching out or touching anything outside its own profile.
CHROMIUM_FLAGS = [
    "--headless",
    "--no-sandbox",
    "--disable-gpu",
    "--disable-quic",
    "--no-first-run",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
    "--enable-logging=stderr",
    "--v=0",
]
PAGE_TIMEOUT = 90

# Elements a browser adds to any page, and the line break the writer puts between the lines
# of a description.
IMPLICIT_TAGS = {"html", "head", "body", "tbody", "br"}


class PageDom(html.parser.HTMLParser):
    """What the checks need from one dumped DOM."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.tags = set()
        self.links = []
        self.scripts = 0
        self.title = ""
        self.headings = []
        self.cells = []
        self._in = []
        self._cell = None

    def handle_starttag(self, tag, attrs):
        self.tags.add(tag)
        if tag == "a":
            href = dict(attrs).get("href")
            if href is not None:
                self.links.append(href)
        elif tag == "script":
            self.scripts += 1
        elif tag == "td":
            self._cell = []
        if tag in ("title", "h1"):
            self._in.append(tag)
            if tag == "h1":
                self.headings.append("")

    def handle_endtag(self, tag):
        if tag == "td" and self._cell is not None:
            self.cells.append("".join(self._cell))
            self._cell = None
        if self._in and self._in[-1] == tag:
            self._in.pop()

    def handle_data(self, data):
        if self._cell is not None:
            self._cell.append(data)
        if self._in:
            if self._in[-1] == "title":
                self.title += data
            else:
                self.headings[-1] += data


def find_chromium():
    wanted = os.environ.get("KAP_CHROMIUM")
    if wanted:
        return shutil.which(wanted)
    for name in ("chromium", "chromium-browser"):
        found = shutil.which(name)
        if found:
            return found
    return None


def read_config(path):
    """Sections of a KAP.CFG as {SECTION: [(key, value)]}, upper-case names, comments dropped."""
    sections = {}
    current = None
    for raw in path.read_bytes().decode("latin-1").splitlines():
        line = raw.strip()
        if not line or line.startswith(";"):
            continue
        if line.startswith("[") and "]" in line:
            current = sections.setdefault(line[1 : line.index("]")].upper(), [])
            continue
        if current is not None and "=" in line:
            key, value = line.split("=", 1)
            current.append((key.strip().upper(), value.strip()))
    return sections


def config_value(sections, section, key, default=""):
    for k, v in sections.get(section, []):
        if k == key.upper():
            return v.strip("'")
    return default


def template_tags(sections):
    """Element names the two page templates write, and the most script elements one page has."""
    tags = set(IMPLICIT_TAGS)
    scripts = 0
    for name in ("HTMLFILEAREA", "HTMLAREA"):
        text = "\n".join(v for _, v in sections.get(name, []))
        tags.update(t.lower() for t in re.findall(r"<([A-Za-z][A-Za-z0-9]*)", text))
        scripts = max(scripts, len(re.findall(r"<script\b", text, re.IGNORECASE)))
    return tags, scripts


def hostile_texts(board_script):
    """The <script>...</script> snippets that catalogue descriptions of the sample board hold."""
    text = board_script.read_text(encoding="latin-1")
    return sorted(set(re.findall(r"<script>.*?</script>", text, re.IGNORECASE)))


def build_site(kap, kapboard, examples, work):
    board = work / "board"
    subprocess.run([kapboard, str(examples / "sample-board.txt"), str(board)], check=True,
                   stdout=subprocess.DEVNULL)
    subprocess.run([kap], cwd=board, check=True, stdout=subprocess.DEVNULL)
    return board


def dump_dom(chromium, page, profiles):
    """Loads one page in a fresh profile; returns (dom, console lines holding script errors)."""
    profile = Path(tempfile.mkdtemp(prefix="profile-", dir=profiles))
    cmd = [chromium, *CHROMIUM_FLAGS, f"--user-data-dir={profile}", "--dump-dom",
           page.as_uri()]
    proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            stdin=subprocess.DEVNULL, start_new_session=True)
    try:
        out, err = proc.communicate(timeout=PAGE_TIMEOUT)
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGKILL)
        proc.communicate()
        return None, [f"Chromium did not finish within {PAGE_TIMEOUT} s"]
    finally:
        shutil.rmtree(profile, ignore_errors=True)
    errors = [line for line in err.decode("utf-8", "replace").splitlines()
              if "CONSOLE" in line and "Uncaught" in line]
    if proc.returncode != 0:
        errors.append(f"Chromium exited with {proc.returncode}")
    return out.decode("utf-8", "replace"), errors


def page_target(page, href, html_dir):
    """The file a link leads to when it stays inside the HTML folder, else None."""
    url = urllib.parse.urlsplit(href)
    if url.scheme or url.netloc or not url.path:
        return None
    target = (page.parent / urllib.parse.unquote(url.path)).resolve()
    return target if target.is_relative_to(html_dir) else None


def breadcrumb_pages(page):
    """The division pages a page's breadcrumbs name: COMM.FIDO.NODE -> COMM, COMM.FIDO."""
    parts = page.stem.split(".")
    return {".".join(parts[:i]) + ".html" for i in range(1, len(parts))}


def check_site(chromium, board, examples, work):
    failures = []
    sections = read_config(board / "KAP.CFG")
    html_dir = (board / config_value(sections, "PATHS", "HtmlFilesDir", ".")).resolve()
    board_name = config_value(sections, "GLOBAL", "BbsName")
    allowed_tags, max_scripts = template_tags(sections)
    hostile = hostile_texts(examples / "sample-board.txt")
    if not hostile:
        return ["the sample board holds no description with <script> to check the escaping with"]

    pages = sorted(html_dir.glob("*.html"))
    top = html_dir / "allfiles.html"
    if top not in pages or len(pages) < 2:
        return [f"expected allfiles.html and area pages in {html_dir}, found {len(pages)} pages"]

    profiles = work / "profiles"
    profiles.mkdir()
    with concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
        dumps = dict(zip(pages, pool.map(lambda p: dump_dom(chromium, p, profiles), pages)))

    links = {}
    page_links = 0
    shown_hostile = set()
    for page, (dom, errors) in dumps.items():
        name = page.name
        failures += [f"{name}: {e}" for e in errors]
        if dom is None:
            continue
        parsed = PageDom()
        parsed.feed(dom)
        parsed.close()

        if not parsed.headings or not parsed.title.endswith(f" - {board_name}"):
            failures.append(f"{name}: did not load as a page of {board_name!r} "
                            f"(title {parsed.title!r})")
        stray = parsed.tags - allowed_tags
        if stray:
            failures.append(f"{name}: elements that no template writes: {sorted(stray)}")
        if parsed.scripts > max_scripts:
            failures.append(f"{name}: {parsed.scripts} script elements, "
                            f"the templates write {max_scripts}")

        targets = set()
        for href in parsed.links:
            target = page_target(page, href, html_dir)
            if target is None:
                continue  # a download link into the board's file areas
            page_links += 1
            if not target.is_file():
                failures.append(f"{name}: link {href!r} leads to no written page")
            targets.add(target.name)
        missing_crumbs = {c for c in breadcrumb_pages(page) if (html_dir / c).is_file()} - targets
        if missing_crumbs:
            failures.append(f"{name}: no breadcrumb link to {sorted(missing_crumbs)}")
        links[name] = targets
        shown_hostile.update(h for h in hostile if any(h in cell for cell in parsed.cells))

    for text in sorted(set(hostile) - shown_hostile):
        failures.append(f"the description {text!r} is shown as text on no page")

    reached, todo = set(), [top.name]
    while todo:
        current = todo.pop()
        if current not in reached:
            reached.add(current)
            todo.extend(links.get(current, ()))
    unreached = sorted({p.name for p in pages} - reached)
    if unreached:
        failures.append(f"pages that no link from allfiles.html reaches: {unreached}")

    print(f"{len(pages)} pages loaded, {page_links} links between pages checked, "
          f"{len(shown_hostile)} of {len(hostile)} descriptions holding <script> shown as text")
    return failures


def main(argv):
    if len(argv) != 4:
        print("usage: check_site.py KAP KAPBOARD EXAMPLES_DIR", file=sys.stderr)
        return 2
    kap, kapboard, examples = os.path.abspath(argv[1]), os.path.abspath(argv[2]), Path(argv[3])
    chromium = find_chromium()
    if chromium is None:
        print("Chromium is not installed: browser check skipped")
        return SKIP

    work = Path(tempfile.mkdtemp(prefix="kap-site-"))
    failures = []
    try:
        board = build_site(kap, kapboard, examples.resolve(), work)
        failures = check_site(chromium, board, examples.resolve(), work)
    except (subprocess.CalledProcessError, OSError) as error:
        failures.append(f"could not build the sample site: {error}")
    finally:
        keep = bool(os.environ.get("KAP_KEEP_SITE")) or bool(failures)
        if keep:
            print(f"site kept in {work}")
        else:
            shutil.rmtree(work, ignore_errors=True)

    for failure in failures:
        print(f"FAIL: {failure}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
