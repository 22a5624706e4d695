#!/usr/bin/env python3
"""Serves the sample site and the board's files over HTTP and checks it in headless Chromium.

Lays out the sample board with kapboard and runs kap on it twice: once with the example
templates of examples/KAP.CFG and once with the built-in pages (the template sections taken
out). Each site is served with its board by nginx on loopback, case-sensitive like a Linux web
host, and every written page is loaded in Chromium (--dump-dom: the DOM as the browser built
it). The checks:
  - every page loads without a script error and carries its title,
  - every link of every page answers 200: the links between pages, the breadcrumbs, and the
    download link of every file that was found on disk (upper-case catalogue names over
    lower-case files, a '#', a byte above 127, a blank in a folder name); a file listed but not
    on disk (its size shows as <unknown>) has nothing to serve,
  - every page but allfiles.html links back to it, and every page is reached from it,
  - no markup comes from board data: the DOM holds only elements the templates write, and a
    catalogue description holding <script> shows as text.

Usage: check_site.py KAP KAPBOARD EXAMPLES_DIR
Exit code 0 when both sites are sound, 1 when one is not, 77 (skipped) when Chromium or nginx
is missing. KAP_CHROMIUM names another browser binary, KAP_NGINX another nginx, KAP_KEEP_SITE=1
keeps the sites, and KAP_SCREENSHOTS=DIR writes screenshots of both sites at 360 px and at
desktop width into DIR (as README shows them).
"""

import concurrent.futures
import html.parser
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.parse
import urllib.request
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
    "--hide-scrollbars",
    "--enable-logging=stderr",
    "--v=0",
]
PAGE_TIMEOUT = 90
RUN_TIME = "952265220"  # 05.03.2000 14:07 UTC: the board's file ages count back from it

# Elements a browser adds to any page, and the line break the writer puts between the lines
# of a description.
IMPLICIT_TAGS = {"html", "head", "body", "tbody", "br"}

# The screenshots README shows: (file name, page, width, height).
SCREENSHOTS = [
    ("area-page.png", "GAMES.ADVENT.html", 1200, 760),
    ("index-page.png", "allfiles.html", 1200, 760),
    ("area-page-phone.png", "GAMES.ADVENT.html", 360, 760),
]


class PageDom(html.parser.HTMLParser):
    """What the checks need from one dumped DOM: links, table rows, title and headings."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.tags = set()
        self.links = []
        self.rows = []  # per table row: (cell texts, links in the row)
        self.scripts = 0
        self.title = ""
        self.headings = []
        self._in = []
        self._row = None
        self._cell = None

    def handle_starttag(self, tag, attrs):
        self.tags.add(tag)
        if tag == "a":
            href = dict(attrs).get("href")
            if href is not None:
                self.links.append(href)
                if self._row is not None:
                    self._row[1].append(href)
        elif tag == "script":
            self.scripts += 1
        elif tag == "tr":
            self._row = ([], [])
        elif tag == "td":
            self._cell = []
        if tag in ("title", "h1"):
            self._in.append(tag)
            if tag == "h1":
                self.headings.append("")

    def handle_endtag(self, tag):
        if tag == "td" and self._cell is not None:
            if self._row is not None:
                self._row[0].append("".join(self._cell).strip())
            self._cell = None
        elif tag == "tr" and self._row is not None:
            self.rows.append(self._row)
            self._row = None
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


def find_program(env, names, extra_dirs=()):
    wanted = os.environ.get(env)
    if wanted:
        return shutil.which(wanted)
    for name in names:
        found = shutil.which(name)
        if found:
            return found
        for folder in extra_dirs:
            candidate = os.path.join(folder, name)
            if os.access(candidate, os.X_OK):
                return candidate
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


BUILT_IN_TAGS = {"html", "head", "body", "meta", "title", "style", "nav", "a", "h1", "p", "div",
                 "table", "tbody", "tr", "th", "td", "i", "pre", "footer", "br"}
TEMPLATE_SECTIONS = ("HTMLFILEAREA", "HTMLAREA", "HTMLSEARCH")
# What the search page has whatever its template: the search field, the table of results (its
# rows made by its script) and its two scripts (the data and the search).
SEARCH_PAGE = "search.html"
SEARCH_PART_TAGS = {"form", "p", "input", "span", "noscript", "a", "div", "table", "thead",
                    "tbody", "tr", "th", "td", "script", "mark"}
SEARCH_PART_SCRIPTS = 2
# The markup of the values KAP builds: the feed's link in a head, the marks of a missing file
# and of a division's row, the links to pages and files.
VALUE_TAGS = {"link", "span", "a", "p"}


def template_tags(sections):
    """Element names the page templates write, and the most script elements one page has;
    the built-in pages' where the configuration has no template of a page."""
    tags = set(IMPLICIT_TAGS) | SEARCH_PART_TAGS | VALUE_TAGS
    scripts = 0
    for name in TEMPLATE_SECTIONS:
        if name not in sections:
            tags |= BUILT_IN_TAGS
            continue
        text = "\n".join(v for _, v in sections.get(name, []))
        tags.update(t.lower() for t in re.findall(r"<([A-Za-z][A-Za-z0-9]*)", text))
        scripts = max(scripts, len(re.findall(r"<script\b", text, re.IGNORECASE)))
    return tags, scripts


def hostile_texts(board_script):
    """The <script>...</script> snippets that catalogue descriptions of the sample board hold."""
    text = board_script.read_text(encoding="latin-1")
    return sorted(set(re.findall(r"<script>.*?</script>", text, re.IGNORECASE)))


def without_page_templates(config):
    """KAP.CFG text without its page templates: the built-in pages."""
    out, skipping = [], False
    for line in config.splitlines(keepends=True):
        stripped = line.strip()
        if stripped.startswith("["):
            skipping = stripped[1:].split("]")[0].upper() in TEMPLATE_SECTIONS
        if not skipping:
            out.append(line)
    return "".join(out)


def build_site(kap, kapboard, examples, folder, built_in):
    board = folder / "board"
    subprocess.run([kapboard, str(examples / "sample-board.txt"), str(board), "--now", RUN_TIME],
                   check=True, stdout=subprocess.DEVNULL)
    if built_in:
        # The built-in site also serves the all-files list and its ZIP copy.
        config = board / "KAP.CFG"
        text = without_page_templates(config.read_bytes().decode("latin-1"))
        text = text.replace("AllFiles = ALLFILES.TXT", "AllFiles = html/ALLFILES.TXT")
        text = text.replace("; AllFilesZip = ALLFILES.ZIP", "AllFilesZip = html/ALLFILES.ZIP")
        config.write_bytes(text.encode("latin-1"))
    subprocess.run([kap], cwd=board, check=True, stdout=subprocess.DEVNULL,
                   env=dict(os.environ, SOURCE_DATE_EPOCH=RUN_TIME, TZ="UTC"))
    return board


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def readme_locations(readme):
    """The `location` lines of README's nginx server block: the sites are served as it says."""
    text = Path(readme).read_text(encoding="utf-8")
    block = re.search(r"```nginx\n(.*?)```", text, re.S)
    if block is None:
        raise OSError(f"{readme} holds no nginx server block")
    return [line.strip() for line in block.group(1).splitlines()
            if line.strip().startswith("location")]


class Nginx:
    """nginx serving `root` on loopback, in the foreground of a process of its own, with the
    `location` lines of README's server block."""

    def __init__(self, binary, root, work, locations=()):
        self.port = free_port()
        work.mkdir(parents=True, exist_ok=True)
        conf = work / "nginx.conf"
        conf.write_text(f"""
daemon off;
master_process off;
worker_processes 1;
error_log {work}/error.log;
pid {work}/nginx.pid;
events {{ worker_connections 64; }}
http {{
    access_log off;
    client_body_temp_path {work}/body;
    proxy_temp_path {work}/proxy;
    fastcgi_temp_path {work}/fastcgi;
    uwsgi_temp_path {work}/uwsgi;
    scgi_temp_path {work}/scgi;
    types {{ text/html html; image/gif gif; text/plain txt; }}
    default_type application/octet-stream;
    server {{
        listen 127.0.0.1:{self.port};
        root {root};
        {chr(10).join(locations)}
    }}
}}
""")
        self.process = subprocess.Popen([binary, "-p", str(work), "-c", str(conf)],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                        start_new_session=True)
        deadline = time.time() + 10
        while time.time() < deadline:
            if self.process.poll() is not None:
                raise OSError("nginx did not start: " +
                              self.process.stderr.read().decode("utf-8", "replace"))
            try:
                with socket.create_connection(("127.0.0.1", self.port), timeout=1):
                    return
            except OSError:
                time.sleep(0.1)
        raise OSError("nginx did not answer on port %d" % self.port)

    def url(self, path):
        return f"http://127.0.0.1:{self.port}/{path}"

    def stop(self):
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGTERM)
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, signal.SIGKILL)
                self.process.wait()


def status_of(url):
    try:
        with urllib.request.urlopen(url, timeout=30) as response:
            return response.status
    except urllib.error.HTTPError as error:
        return error.code


def chromium_run(chromium, profiles, args, url):
    profile = Path(tempfile.mkdtemp(prefix="profile-", dir=profiles))
    cmd = [chromium, *CHROMIUM_FLAGS, f"--user-data-dir={profile}", *args, url]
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
    return out, errors


def dump_dom(chromium, url, profiles):
    """Loads one page in a fresh profile; returns (dom, console lines holding script errors)."""
    out, errors = chromium_run(chromium, profiles, ["--dump-dom"], url)
    return (None if out is None else out.decode("utf-8", "replace")), errors


def check_site(chromium, nginx, board, examples, work, label):
    failures = []
    sections = read_config(board / "KAP.CFG")
    html_dir = (board / config_value(sections, "PATHS", "HtmlFilesDir", ".")).resolve()
    html_path = html_dir.relative_to(board.resolve()).as_posix()
    board_name = config_value(sections, "GLOBAL", "BbsName")
    allowed_tags, max_scripts = template_tags(sections)
    hostile = hostile_texts(examples / "sample-board.txt")
    if not hostile:
        return ["the sample board holds no description with <script> to check the escaping with"]

    # The outputs in the HTML folder, which the top page links by their names.
    outputs_inside = set()
    for key in ("AllFiles", "AllFilesZip", "NewFiles", "NewFilesZip", "NewFeed", "JsonFiles"):
        value = config_value(sections, "PATHS", key).replace("\\", "/")
        if value and (board / value).resolve().parent == html_dir:
            outputs_inside.add(Path(value).name)
    if "allfiles.json" not in outputs_inside or "newfiles.xml" not in outputs_inside:
        return [f"{label}: the feed and the JSON listing are expected in the HTML folder"]

    pages = sorted(html_dir.glob("*.html"))
    top = "allfiles.html"
    if not (html_dir / top).is_file() or len(pages) < 2:
        return [f"expected allfiles.html and area pages in {html_dir}, found {len(pages)} pages"]

    profiles = work / "profiles"
    profiles.mkdir(exist_ok=True)
    page_url = {p.name: nginx.url(f"{html_path}/{p.name}") for p in pages}
    with concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
        dumps = dict(zip(pages, pool.map(
            lambda p: dump_dom(chromium, page_url[p.name], profiles), pages)))

    links = {}
    statuses = {}
    page_links = downloads = missing_files = 0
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
        allowed_scripts = max_scripts + (SEARCH_PART_SCRIPTS if name == SEARCH_PAGE else 0)
        if parsed.scripts > allowed_scripts:
            failures.append(f"{name}: {parsed.scripts} script elements, "
                            f"the page has {allowed_scripts}")

        # A row whose size shows as <unknown> lists a file that is not on disk: it has no link.
        for cells, hrefs in parsed.rows:
            if "<unknown>" in cells:
                missing_files += 1
                if hrefs:
                    failures.append(f"{name}: the file not on disk links {sorted(hrefs)}")
        if name == top:
            for output in sorted(outputs_inside - set(parsed.links)):
                failures.append(f"{top}: no link to {output}, which lies in the HTML folder")
        targets = set()
        for href in parsed.links:
            url = urllib.parse.urljoin(page_url[name], href)
            if url not in statuses:
                statuses[url] = status_of(url)
            path = urllib.parse.urlsplit(url).path
            is_page = path.startswith(f"/{html_path}/") and path.endswith(".html") and \
                "/" not in path[len(html_path) + 2:]
            if is_page:
                page_links += 1
                targets.add(urllib.parse.unquote(path.rsplit("/", 1)[1]))
                if statuses[url] != 200:
                    failures.append(f"{name}: link {href!r} answers {statuses[url]}")
            else:
                downloads += 1
                if statuses[url] != 200:
                    failures.append(f"{name}: download link {href!r} answers {statuses[url]}")
        if name != top and top not in targets:
            failures.append(f"{name}: no breadcrumb link back to {top}")
        links[name] = targets
        shown_hostile.update(h for h in hostile
                             if any(h in cell for cells, _ in parsed.rows for cell in cells))

    for text in sorted(set(hostile) - shown_hostile):
        failures.append(f"the description {text!r} is shown as text on no page")

    reached, todo = set(), [top]
    while todo:
        current = todo.pop()
        if current not in reached:
            reached.add(current)
            todo.extend(links.get(current, ()))
    unreached = sorted({p.name for p in pages} - reached)
    if unreached:
        failures.append(f"pages that no link from allfiles.html reaches: {unreached}")
    if downloads == 0:
        failures.append("no download link was checked")
    # KAP's own files are not served.
    own = sorted(p for p in html_dir.iterdir() if p.name.startswith(".kap"))
    if not own:
        failures.append(f"no file of KAP's own in {html_dir} to check the server block with")
    for path in own:
        status = status_of(nginx.url(f"{html_path}/{path.name}"))
        if status == 200:
            failures.append(f"{path.name} is served (200) through README's server block")

    print(f"{label}: {len(pages)} pages loaded over HTTP, {page_links} links between pages and "
          f"{downloads} download links answer, {missing_files} files not on disk, "
          f"{len(shown_hostile)} of {len(hostile)} descriptions holding <script> shown as text")
    return [f"{label}: {f}" for f in failures]


def screenshots(chromium, nginx, board, work, folder, prefix):
    folder.mkdir(parents=True, exist_ok=True)
    profiles = work / "profiles"
    profiles.mkdir(exist_ok=True)
    for name, page, width, height in SCREENSHOTS:
        target = folder / (prefix + name)
        _, errors = chromium_run(chromium, profiles,
                                 [f"--screenshot={target}", f"--window-size={width},{height}"],
                                 nginx.url(f"html/{page}"))
        for error in errors:
            print(f"screenshot {target.name}: {error}")


def main(argv):
    if len(argv) != 4:
        print("usage: check_site.py KAP KAPBOARD EXAMPLES_DIR", file=sys.stderr)
        return 2
    kap, kapboard, examples = os.path.abspath(argv[1]), os.path.abspath(argv[2]), Path(argv[3])
    chromium = find_program("KAP_CHROMIUM", ("chromium", "chromium-browser"))
    if chromium is None:
        print("Chromium is not installed: browser check skipped")
        return SKIP
    nginx_binary = find_program("KAP_NGINX", ("nginx",), ("/usr/sbin", "/usr/local/sbin"))
    if nginx_binary is None:
        print("nginx is not installed: browser check skipped")
        return SKIP

    work = Path(tempfile.mkdtemp(prefix="kap-site-"))
    # nginx runs as whoever runs the check and must walk to the sites.
    os.chmod(work, 0o755)
    shots = os.environ.get("KAP_SCREENSHOTS")
    failures = []
    try:
        for label, built_in in (("example site", False), ("built-in pages", True)):
            folder = work / label.replace(" ", "-")
            board = build_site(kap, kapboard, examples.resolve(), folder, built_in)
            nginx = Nginx(nginx_binary, board, folder / "nginx",
                          readme_locations(examples.resolve().parent / "README.md"))
            try:
                failures += check_site(chromium, nginx, board, examples.resolve(), folder, label)
                if shots:
                    screenshots(chromium, nginx, board, folder, Path(shots),
                                "built-in-" if built_in else "")
            finally:
                nginx.stop()
    except (subprocess.CalledProcessError, OSError) as error:
        failures.append(f"could not build or serve the sample site: {error}")
    finally:
        keep = bool(os.environ.get("KAP_KEEP_SITE")) or bool(failures)
        if keep:
            print(f"sites kept in {work}")
        else:
            shutil.rmtree(work, ignore_errors=True)

    for failure in failures:
        print(f"FAIL: {failure}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
