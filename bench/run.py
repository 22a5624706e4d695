#!/usr/bin/env python3
"""The board benchmark of `make bench`: kap against the floor, on boards of growing size.

The floor is the least a run can cost: one status call per file of the area folders
(find -printf of size, time and name) plus reading every catalogue (cat), both to /dev/null.
For each board kap runs with HTML on and off, alternating with the floor, several times after
one warm run each; the table gives the medians of the wall times, their ratio kap/floor, the
same ratio of the CPU times (user + system; steadier than the wall time on a busy machine),
kap's peak resident memory (getrusage of the child, through benchtime) and the growth of kap's
time from one board size to the next. Against the floor kap writes the lists and the pages of
the example configuration without the feed, the JSON listing and the search page
(KAP-NOEXPORTS.CFG, and KAP-NOHTML.CFG without the pages), which the floor has nothing to
match; on the 100k board the example configuration with those three (KAP.CFG) takes turns
with KAP-NOEXPORTS.CFG to tell their cost, and the search page is typed into in headless
Chromium (tests/browser/check_search.py --measure). The Walnut board has one KAP.CFG of its
own, without them.

kap reads the areas on one thread per processor unless its configuration says otherwise; on
the 100k board, on a board of 20 areas of 5,000 files and on a board of 1,000,000 files the
same runs are measured once more with Threads = 1, 2 and the default (KAP-T1.CFG, KAP-T2.CFG,
KAP-T0.CFG, made from the configuration kap runs against the floor), taking turns with the
floor, with the speed-up against one thread and the peak memory.

On the 100k and 1m boards and the Walnut board the run confined by the kernel (Confine = YES,
KAP-CONFINED.CFG) takes turns with the same run unconfined (KAP-UNCONFINED.CFG), each round
running the unconfined one twice: the range of unconfined/unconfined is the scatter.

Boards are laid out by benchboard (deterministic from its arguments) in BUILD/bench-boards
and kept while their arguments and the generator stay the same. The Walnut Creek CP/M board
is added when its folder (../shared/realfiles/walnut-cpm-tree) exists.

Standard library only.
"""

import argparse
import hashlib
import os
import shutil
import statistics
import subprocess
import sys
import time

NOW = 1700000000  # the run time of every kap run (SOURCE_DATE_EPOCH) and of the boards
SEED = 1

# The sources that decide the bytes of a generated board.
GENERATOR_SOURCES = ["bench/benchboard.cpp", "tests/TBoardBuilder.cpp", "tests/TAreaDbBuilder.cpp",
                     "tests/TAccessBuilder.cpp"]

# name, areas, files per area
BOARDS = [
    ("20k", 400, 50),
    ("100k", 400, 250),
    ("400k", 400, 1000),
    ("1 area 100k", 1, 100000),
    ("20 areas 100k", 20, 5000),
    ("1m", 400, 2500),
    ("5m", 400, 12500),
    # Shaped like the Walnut Creek CP/M board: 600 areas of 5 to 100 files, in divisions.
    ("walnut-shape", 600, (5, 100)),
    # Laid out only when asked for (--only 10m): about 4.6 GB of folders and 10,000,000
    # inodes, areas as large as those of the 1m board, to show that memory follows the largest
    # area, not the board.
    ("10m", 4000, 2500),
]
ON_REQUEST = {"10m"}
# The boards on which the number of reader threads is measured (Threads = 1, 2 and the
# default, one per processor), and the thread counts.
THREAD_BOARDS = ["walnut-shape", "100k", "20 areas 100k", "1m", "5m", "10m"]
THREAD_SETTINGS = [("1", "Threads = 1"), ("2", "Threads = 2"), ("0", "default")]
# The boards on which the confined run is measured against the unconfined one.
CONFINEMENT_BOARDS = ["100k", "1m", "walnut"]


def log(text):
    print(text, file=sys.stderr, flush=True)


def stamp_of(args, sources):
    """What a board depends on: the generator's arguments and the sources that lay it out."""
    digest = hashlib.sha256()
    for source in sources:
        with open(source, "rb") as f:
            digest.update(f.read())
    return " ".join(args) + " | " + digest.hexdigest() + "\n"


def fresh(folder, stamp):
    try:
        with open(os.path.join(folder, ".bench-stamp")) as f:
            return f.read() == stamp
    except OSError:
        return False


def write_stamp(folder, stamp):
    with open(os.path.join(folder, ".bench-stamp"), "w") as f:
        f.write(stamp)


def generated_board(build, source, boards_dir, key, areas, files, example_cfg):
    tool = os.path.join(build, "bench", "benchboard")
    folder = os.path.join(boards_dir, key.replace(" ", "-"))
    low, high = files if isinstance(files, tuple) else (0, files)
    args = ["--areas", str(areas), "--files", str(high), "--seed", str(SEED),
            "--now", str(NOW), "--config", example_cfg]
    if low:
        args += ["--files-min", str(low)]
    stamp = stamp_of(args, [os.path.join(source, p) for p in GENERATOR_SOURCES] + [example_cfg])
    if not fresh(folder, stamp):
        log("laying out board %s (%d areas of %s files) ..." % (key, areas, files))
        shutil.rmtree(folder, ignore_errors=True)
        subprocess.run([tool, folder] + args, check=True)
        write_stamp(folder, stamp)
    return folder


# Inputs made to find what grows out of proportion (benchboard --shape), with HTML on.
SHAPES = [
    ("blank", 1, "one catalogue of 10 MB of empty lines"),
    ("longline", 1, "one description line of 100 MB"),
    ("plain", 160000, "160,000 areas"),
    ("divisions", 160000, "160,000 areas of one division each"),
    ("nodefinitions", 100000, "100,000 areas"),
    ("definitions", 100000, "100,000 areas, 10,000 [AreaDefinition] entries, 1,000 classes"),
    ("shortlines", 1, "one catalogue of 16 MiB of short lines, feed, JSON listing, search page"),
]
# Shapes measured once more without the feed, the JSON listing and the search page.
SHAPES_WITHOUT_EXPORTS = {"shortlines": "one catalogue of 16 MiB of short lines, without them"}


# The archive board: 2,000 small ZIPs in 20 areas (a third with a FILE_ID.DIZ), a few LHA and
# 7-Zip archives where lha and 7z are there; measured with the archive keys on against the same
# runs without them, a first run (no cache) and the steady state (a warm cache).
ARCHIVE_BOARD = ("archives", 20, 100)
ARCHIVE_VERSION = "1"  # bumped when the archives laid out change


def archive_board(build, source, boards_dir):
    """The board of ARCHIVE_BOARD: a generated board whose files become real archives."""
    import random
    import zipfile
    key, areas, files = ARCHIVE_BOARD
    tool = os.path.join(build, "bench", "benchboard")
    folder = os.path.join(boards_dir, key)
    example_cfg = os.path.join(source, "examples", "KAP.CFG")
    args = ["--areas", str(areas), "--files", str(files), "--seed", str(SEED), "--now", str(NOW),
            "--config", example_cfg, "archives " + ARCHIVE_VERSION]
    stamp = stamp_of(args, [os.path.join(source, p) for p in GENERATOR_SOURCES] + [example_cfg])
    if fresh(folder, stamp):
        return folder
    log("laying out board %s (%d x %d archives) ..." % (key, areas, files))
    shutil.rmtree(folder, ignore_errors=True)
    subprocess.run([tool, folder] + args[:-1], check=True)
    rng = random.Random(SEED)
    made = 0
    special = {"lha": shutil.which("lha"), "7z": shutil.which("7z")}
    for root, dirs, names in os.walk(os.path.join(folder, "files")):
        dirs.sort()
        for name in sorted(names):
            if name.upper() == "FILES.BBS":
                continue
            path = os.path.join(root, name)
            status = os.stat(path)
            os.remove(path)
            members = ["README.TXT", "PROGRAM.EXE", "DATA%d.DAT" % rng.randrange(100)]
            contents = {m: bytes(rng.randrange(256) for _ in range(rng.randrange(200, 2000)))
                        for m in members}
            if made % 3 == 0:
                contents["FILE_ID.DIZ"] = ("Archive %d of the bench board\r\n"
                                           "A second line of its description\r\n" % made).encode()
            tool_name = "lha" if made % 200 == 7 else "7z" if made % 200 == 13 else None
            if tool_name and special[tool_name]:
                work = path + ".src"
                os.makedirs(work)
                for member, data in contents.items():
                    with open(os.path.join(work, member), "wb") as f:
                        f.write(data)
                command = (["lha", "-aq", path] if tool_name == "lha" else
                           ["7z", "a", "-bd", "-t7z", path]) + sorted(contents)
                subprocess.run(command, cwd=work, check=True, stdout=subprocess.DEVNULL)
                shutil.rmtree(work)
                if tool_name == "7z" and os.path.exists(path + ".7z"):
                    os.rename(path + ".7z", path)
            else:
                with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
                    for member, data in contents.items():
                        archive.writestr(zipfile.ZipInfo(member, (1999, 12, 31, 10, 0, 0)), data)
            os.utime(path, ns=(status.st_atime_ns, status.st_mtime_ns))
            made += 1
    base = "KAP-NOEXPORTS.CFG"
    derived_config(folder, base, "KAP-NOARCH.CFG", "ArchiveContents", "NO")
    arch = derived_config(folder, base, "KAP-ARCH0.CFG", "ArchiveContents", "YES")
    derived_config(folder, arch, "KAP-ARCH.CFG", "DizDescriptions", "YES")
    for threads in ("1", "0"):
        derived_config(folder, "KAP-ARCH.CFG", "KAP-ARCH-T%s.CFG" % threads, "Threads", threads)
        derived_config(folder, "KAP-NOARCH.CFG", "KAP-NOARCH-T%s.CFG" % threads, "Threads",
                       threads)
    write_stamp(folder, stamp)
    return folder


def measure_archives(board, runs):
    """Per thread setting: the first run (the archive cache removed before it) and the steady
    state (a warm cache), each against the same run without the archive keys, taking turns."""
    run = board.run_config
    cache = os.path.join(board.folder, board.html_folder, ".kap-archives")

    def forget():
        if os.path.exists(cache):
            os.remove(cache)
    result = {}
    for threads in ("1", "0"):
        on, off = "KAP-ARCH-T%s.CFG" % threads, "KAP-NOARCH-T%s.CFG" % threads
        result[(threads, "first")] = with_and_without(lambda: run(on), lambda: run(off), runs,
                                                      forget)
        result[(threads, "steady")] = with_and_without(lambda: run(on), lambda: run(off), runs)
    return result


def archives_table(result):
    lines = ["| board | threads | run | with (s) | without (s) | with/without | CPU with/without |",
             "|---|---|---|---:|---:|---:|---:|"]
    for threads in ("1", "0"):
        label = "Threads = 1" if threads == "1" else "default (%d)" % min(
            len(os.sched_getaffinity(0)), 16)
        for run, text in (("first", "first (no cache)"), ("steady", "steady (warm cache)")):
            on, off, ratio, cpu = result[(threads, run)]
            lines.append("| archives | %s | %s | %.3f | %.3f | %.2f | %.2f |" % (
                label, text, on, off, ratio, cpu))
    return "\n".join(lines)


def shape_board(build, source, boards_dir, key, areas):
    tool = os.path.join(build, "bench", "benchboard")
    folder = os.path.join(boards_dir, "shape-" + key)
    args = ["--shape", key, "--areas", str(areas), "--now", str(NOW)]
    stamp = stamp_of(args, [os.path.join(source, p) for p in GENERATOR_SOURCES])
    if not fresh(folder, stamp):
        log("laying out the shape %s ..." % key)
        shutil.rmtree(folder, ignore_errors=True)
        subprocess.run([tool, folder] + args, check=True)
        write_stamp(folder, stamp)
    return folder


def measure_shapes(build, source, boards_dir, runs, only=None):
    """kap with HTML on for every shape: the median wall time and the peak memory of `runs`
    runs after a warm one (each run a minute after the last)."""
    kap = os.path.join(build, "kap")
    benchtime = os.path.join(build, "bench", "benchtime")
    result = {}
    for key, areas, _ in SHAPES:
        if only and key not in only:
            continue
        folder = shape_board(build, source, boards_dir, key, areas)
        variants = [(key, [kap])]
        if key in SHAPES_WITHOUT_EXPORTS:
            variants.append((key + " without exports", [kap, "/CKAP-NOEXPORTS.CFG"]))
        for name, command in variants:
            log("measuring the shape %s ..." % name)
            walls, peak = [], 0
            for round in range(runs + 1):
                env = dict(os.environ, SOURCE_DATE_EPOCH=str(NOW + 60 * round), TZ="UTC")
                wall, _, rss, code = timed(benchtime, command, folder, env)
                if code != 0:
                    raise SystemExit("kap failed (exit code %d) on the shape %s" % (code, name))
                if round > 0:
                    walls.append(wall)
                peak = max(peak, rss)
            result[name] = (statistics.median(walls), peak)
    return result


def shape_table(shapes):
    lines = ["| input | kap (s) | peak RSS (MiB) |", "|---|---:|---:|"]
    for key, _, label in SHAPES:
        if key not in shapes:
            continue
        wall, rss = shapes[key]
        lines.append("| %s | %.3f | %.1f |" % (label, wall, rss / 1024.0))
        if key in SHAPES_WITHOUT_EXPORTS:
            wall, rss = shapes[key + " without exports"]
            lines.append("| %s | %.3f | %.1f |" % (SHAPES_WITHOUT_EXPORTS[key], wall,
                                                  rss / 1024.0))
    return "\n".join(lines)


def walnut_board(boards_dir, walnut):
    script = os.path.join(walnut, "mkwalnut.py")
    folder = os.path.join(boards_dir, "walnut")
    stamp = stamp_of([script], [script, os.path.join(walnut, "tree.tar.xz")])
    if not fresh(folder, stamp):
        log("laying out the Walnut Creek CP/M board ...")
        shutil.rmtree(folder, ignore_errors=True)
        subprocess.run([sys.executable, script, folder], check=True,
                       stdout=subprocess.DEVNULL)
        write_stamp(folder, stamp)
    return folder


def derived_config(folder, base, name, key, value, section="Global"):
    """`name`: the configuration `base` of the board with `key = value` in its `section`
    (instead of any line of that key); written only when it differs. Returns `name`."""
    with open(os.path.join(folder, base), "rb") as f:
        lines = f.read().split(b"\r\n")
    out = []
    for line in lines:
        if line.startswith(key.encode()):
            continue
        out.append(line)
        if line.strip() == ("[%s]" % section).encode():
            out.append(("%s = %s" % (key, value)).encode())
    data = b"\r\n".join(out)
    target = os.path.join(folder, name)
    try:
        with open(target, "rb") as f:
            if f.read() == data:
                return name
    except OSError:
        pass
    with open(target, "wb") as f:
        f.write(data)
    return name


def ensure_nohtml_config(folder):
    """KAP-NOHTML.CFG: KAP.CFG with GenerateHtml = NO in its [Global] section."""
    derived_config(folder, "KAP.CFG", "KAP-NOHTML.CFG", "GenerateHtml", "NO")


def ensure_threads_config(folder, base, threads):
    """KAP-T<threads>.CFG: the configuration `base` with Threads = <threads>."""
    return derived_config(folder, base, "KAP-T%s.CFG" % threads, "Threads", threads)


def catalogues_of(folder):
    """Every catalogue of the board (FILES.BBS in any case), relative to the board."""
    found = []
    for root, dirs, files in os.walk(folder):
        dirs.sort()
        for name in sorted(files):
            if name.upper() == "FILES.BBS":
                found.append(os.path.relpath(os.path.join(root, name), folder))
    return found


def timed(benchtime, argv, cwd, env):
    """Wall time and CPU time in seconds, peak resident memory in KiB and exit code of one
    run, its output discarded; measured by benchtime (see there why not from here)."""
    out = subprocess.run([benchtime] + argv, cwd=cwd, env=env, check=True,
                         stdout=subprocess.PIPE).stdout.split()
    return float(out[0]), float(out[1]), int(out[2]), int(out[3])


class Board:
    # `html_config` is what kap runs with HTML on against the floor, its pages in `html_folder`.
    def __init__(self, key, folder, build, html_config="KAP.CFG", html_folder="html"):
        self.key = key
        self.folder = folder
        self.html_config = html_config
        self.html_folder = html_folder
        self.kap = os.path.join(build, "kap")
        self.benchtime = os.path.join(build, "bench", "benchtime")
        self.catalogues = catalogues_of(folder)
        self.dirs = sorted({os.path.dirname(c) or "." for c in self.catalogues})
        self.env = dict(os.environ, SOURCE_DATE_EPOCH=str(NOW), TZ="UTC")
        self.files = 0

    def run_kap(self, html, epoch=NOW):
        argv = [self.kap, "/C" + (self.html_config if html else "KAP-NOHTML.CFG")]
        env = dict(self.env, SOURCE_DATE_EPOCH=str(epoch))
        wall, cpu, rss, code = timed(self.benchtime, argv, self.folder, env)
        if code != 0:
            raise SystemExit("kap failed (exit code %d) on board %s" % (code, self.key))
        return wall, cpu, rss

    def run_config(self, config):
        """kap with the configuration `config`: its wall and CPU seconds."""
        wall, cpu, _, code = timed(self.benchtime, [self.kap, "/C" + config], self.folder,
                                   self.env)
        if code != 0:
            raise SystemExit("kap failed (exit code %d) with %s" % (code, config))
        return wall, cpu

    def run_floor(self):
        find = ["find"] + self.dirs + ["-maxdepth", "1", "-type", "f", "-printf",
                                       "%s %T@ %p\n"]
        cat = ["cat"] + self.catalogues
        w1, c1, _, e1 = timed(self.benchtime, find, self.folder, self.env)
        w2, c2, _, e2 = timed(self.benchtime, cat, self.folder, self.env)
        if e1 != 0 or e2 != 0:
            raise SystemExit("the floor failed on board %s" % self.key)
        return w1 + w2, c1 + c2

    def count_files(self):
        """The number of listed files, as kap counts them."""
        out = subprocess.run([self.kap, "/CKAP-NOHTML.CFG"], cwd=self.folder, env=self.env,
                             capture_output=True, check=True).stdout.decode("latin-1")
        for line in out.splitlines():
            if "Number of Files" in line:
                self.files = int(line.split(":")[1])


def measure_threads(board, runs):
    """kap with HTML on for each thread setting, taking turns with the floor after a warm run of
    each; per setting the median time, the median ratio to the floor run right after it, the
    median CPU ratio and the peak memory."""
    configs = {key: ensure_threads_config(board.folder, board.html_config, key)
               for key, _ in THREAD_SETTINGS}

    def run(key):
        argv = [board.kap, "/C" + configs[key]]
        wall, cpu, rss, code = timed(board.benchtime, argv, board.folder, board.env)
        if code != 0:
            raise SystemExit("kap failed (exit code %d) on board %s with %s" %
                             (code, board.key, configs[key]))
        return wall, cpu, rss

    for key, _ in THREAD_SETTINGS:
        run(key)
    board.run_floor()
    samples = {key: [] for key, _ in THREAD_SETTINGS}
    for _ in range(runs):
        for key, _ in THREAD_SETTINGS:
            wall, cpu, rss = run(key)
            floor_wall, floor_cpu = board.run_floor()
            samples[key].append((wall, cpu, rss, wall / floor_wall, cpu / floor_cpu))
    result = {}
    for key, values in samples.items():
        result[key] = (statistics.median(v[0] for v in values),
                       statistics.median(v[3] for v in values),
                       statistics.median(v[4] for v in values),
                       max(v[2] for v in values))
    return result


def threads_table(results):
    lines = ["| board | files | threads | kap (s) | kap/floor | CPU kap/floor | speed-up "
             "| peak RSS (MiB) |",
             "|---|---:|---|---:|---:|---:|---:|---:|"]
    for key in THREAD_BOARDS:
        if key not in results:
            continue
        r = results[key]
        one = r["threads"]["1"][0]
        for setting, label in THREAD_SETTINGS:
            wall, ratio, cpu, rss = r["threads"][setting]
            if setting == "0":
                label = "default (%d)" % min(len(os.sched_getaffinity(0)), 16)
            lines.append("| %s | %s | %s | %.3f | %.2f | %.2f | %.2fx | %.1f |" % (
                key, "{:,}".format(r["files"]), label, wall, ratio, cpu, one / wall,
                rss / 1024.0))
    return "\n".join(lines)


def measure(board, runs):
    """kap (HTML on and off) and the floor, alternating, after a warm run of each. Times are
    medians; a ratio is the median of the ratios of each kap run to the floor run right after
    it, so that a load that comes and goes on the machine touches both sides alike."""
    board.run_kap(True)
    board.run_kap(False)
    board.run_floor()
    samples = {"html": [], "nohtml": [], "floor": []}
    ratios = {"html": [], "nohtml": [], "cpu_html": [], "cpu_nohtml": []}
    rss = {"html": 0, "nohtml": 0}
    for _ in range(runs):
        for mode in ("html", "nohtml"):
            wall, cpu, peak = board.run_kap(mode == "html")
            floor_wall, floor_cpu = board.run_floor()
            samples[mode].append((wall, cpu))
            samples["floor"].append((floor_wall, floor_cpu))
            ratios[mode].append(wall / floor_wall)
            ratios["cpu_" + mode].append(cpu / floor_cpu)
            rss[mode] = max(rss[mode], peak)
    result = {"rss_html": rss["html"], "rss_nohtml": rss["nohtml"]}
    for mode, values in samples.items():
        result[mode] = statistics.median(v[0] for v in values)
    for key, values in ratios.items():
        result["ratio_" + key] = statistics.median(values)
    return result


# How much of the HTML tree a nightly run rewrites. Every run has a run time of its own, a
# minute after the last one, so every footer changes: pages that changed only there are kept.
SCENARIOS = [
    ("unchanged", "a second run on an unchanged board"),
    ("tenth", "10% of the areas changed"),
    ("all", "into an empty HTML folder"),
]


class Scenario:
    """Prepares the board before each kap run of a scenario and restores it afterwards."""

    def __init__(self, board, key):
        self.board = board
        self.key = key
        self.changed = board.catalogues[::10] if key == "tenth" else []
        self.saved = {}
        for catalogue in self.changed:
            with open(os.path.join(board.folder, catalogue), "rb") as f:
                self.saved[catalogue] = f.read()
        self.round = 0

    def before_run(self):
        self.round += 1
        for catalogue in self.changed:
            with open(os.path.join(self.board.folder, catalogue), "wb") as f:
                f.write(self.saved[catalogue] + b"; round %d\r\n" % self.round)
        if self.key == "all":
            html = os.path.join(self.board.folder, self.board.html_folder)
            for name in os.listdir(html):
                if name.endswith((".html", ".js")) or name == ".kap-pages":
                    os.remove(os.path.join(html, name))

    def restore(self):
        for catalogue, data in self.saved.items():
            with open(os.path.join(self.board.folder, catalogue), "wb") as f:
                f.write(data)


def measure_scenarios(board, runs):
    """kap with HTML on in each scenario, alternating with the floor; medians as in measure."""
    result = {}
    epoch = NOW
    for key, _ in SCENARIOS:
        scenario = Scenario(board, key)
        try:
            scenario.before_run()
            epoch += 60
            board.run_kap(True, epoch)  # warm, and the record of the pages is in place
            walls, ratios, cpu_ratios = [], [], []
            for _ in range(runs):
                scenario.before_run()
                epoch += 60
                wall, cpu, _ = board.run_kap(True, epoch)
                floor_wall, floor_cpu = board.run_floor()
                walls.append(wall)
                ratios.append(wall / floor_wall)
                cpu_ratios.append(cpu / floor_cpu)
        finally:
            scenario.restore()
        result[key] = (statistics.median(walls), statistics.median(ratios),
                       statistics.median(cpu_ratios))
    return result


# How far apart the runs with and without the exports lie: a night, so that the files that
# stop being new change their pages, or a minute, on an unchanged board.
EXPORT_STEPS = [
    ("night", 86400, "each run a day after the last"),
    ("minute", 60, "each run a minute after the last, unchanged board"),
]


def with_and_without(run_with, run_without, runs, between=lambda: None):
    """Two ways of running kap taking turns after a warm run of each, `between` called before
    each measured pair; the medians of the times and of the ratios of each pair of runs."""
    run_with()
    run_without()
    on, off, ratios, cpu_ratios = [], [], [], []
    for _ in range(runs):
        between()
        wall_on, cpu_on = run_with()
        wall_off, cpu_off = run_without()
        on.append(wall_on)
        off.append(wall_off)
        ratios.append(wall_on / wall_off)
        cpu_ratios.append(cpu_on / cpu_off)
    return (statistics.median(on), statistics.median(off), statistics.median(ratios),
            statistics.median(cpu_ratios))


def measure_exports(board, runs, step):
    """kap with and without the feed, the JSON listing and the search page (KAP.CFG against
    KAP-NOEXPORTS.CFG, whose pages lie in a folder of their own), each pair of runs `step`
    seconds after the last."""
    epoch = [NOW]

    def run(config):
        env = dict(board.env, SOURCE_DATE_EPOCH=str(epoch[0]))
        wall, cpu, _, code = timed(board.benchtime, [board.kap, "/C" + config], board.folder,
                                   env)
        if code != 0:
            raise SystemExit("kap failed (exit code %d) with %s" % (code, config))
        return wall, cpu

    def later():
        epoch[0] += step
    return with_and_without(lambda: run("KAP.CFG"), lambda: run("KAP-NOEXPORTS.CFG"), runs,
                            later)


def measure_zips(board, runs):
    """kap with the ZIP copies of both lists (KAP-ZIPS.CFG) against the same run without
    them, taking turns."""
    zips = derived_config(board.folder, board.html_config, "KAP-ZIPS.CFG", "AllFilesZip",
                          "ALLFILES.ZIP", "Paths")
    zips = derived_config(board.folder, zips, "KAP-ZIPS.CFG", "NewFilesZip", "NEWFILES.ZIP",
                          "Paths")
    return with_and_without(lambda: board.run_config(zips),
                            lambda: board.run_config(board.html_config), runs)


def with_without_table(board_key, result, with_label):
    """The table of one with_and_without result; `with_label` heads the column of the runs
    with."""
    on, off, ratio, cpu = result
    return "\n".join([
        "| board | %s (s) | without (s) | with/without | CPU with/without |" % with_label,
        "|---|---:|---:|---:|---:|",
        "| %s | %.3f | %.3f | %.2f | %.2f |" % (board_key, on, off, ratio, cpu)])


def exports_table(board_key, results):
    lines = ["| board | runs | with (s) | without (s) | with/without | CPU with/without |",
             "|---|---|---:|---:|---:|---:|"]
    for key, _, label in EXPORT_STEPS:
        on, off, ratio, cpu = results[key]
        lines.append("| %s | %s | %.3f | %.3f | %.2f | %.2f |" % (board_key, label, on, off,
                                                                  ratio, cpu))
    return "\n".join(lines)


def measure_check(board, runs):
    """kap with and without the check report (/X), every area of the board (/SSysop), HTML
    on."""
    def run(extra):
        wall, cpu, _, code = timed(board.benchtime, [board.kap, "/SSysop"] + extra, board.folder,
                                   board.env)
        if code != 0:
            raise SystemExit("kap failed (exit code %d) with %s" % (code, extra))
        return wall, cpu
    report = ["/X" + os.path.join(board.folder, "check.txt")]
    return with_and_without(lambda: run(report), lambda: run([]), runs)


def measure_confinement(board, runs):
    """kap confined (Confine = YES) and unconfined (Confine = NO), HTML on, taking turns after
    a warm run of each; each round runs the unconfined one twice, so that the spread of
    unconfined/unconfined gives the scatter of the machine against which confined/unconfined is
    read."""
    confined = derived_config(board.folder, board.html_config, "KAP-CONFINED.CFG", "Confine",
                              "YES")
    unconfined = derived_config(board.folder, board.html_config, "KAP-UNCONFINED.CFG",
                                "Confine", "NO")

    run = board.run_config
    run(confined)
    run(unconfined)
    on, off, ratios, same = [], [], [], []
    for _ in range(runs):
        wall_on, _ = run(confined)
        wall_off, _ = run(unconfined)
        wall_again, _ = run(unconfined)
        on.append(wall_on)
        off.append(wall_off)
        ratios.append(wall_on / statistics.mean([wall_off, wall_again]))
        same.append(wall_again / wall_off)
    return (statistics.median(on), statistics.median(off), statistics.median(ratios),
            min(same), max(same))


def confinement_table(results):
    lines = ["| board | confined (s) | unconfined (s) | confined/unconfined | scatter "
             "(unconfined/unconfined) |", "|---|---:|---:|---:|---|"]
    for key, (on, off, ratio, low, high) in results.items():
        lines.append("| %s | %.3f | %.3f | %.2f | %.2f to %.2f |" % (key, on, off, ratio, low,
                                                                     high))
    return "\n".join(lines)


def measure_search(source, board):
    """The search page of the board in headless Chromium (tests/browser/check_search.py
    --measure): its lines of output, or why there are none."""
    script = os.path.join(source, "tests", "browser", "check_search.py")
    done = subprocess.run([sys.executable, script, "--measure",
                           os.path.join(board.folder, "html")], capture_output=True, text=True)
    if done.returncode == 77:
        return "Chromium is not installed: the search page was not measured"
    if done.returncode != 0:
        return "the search page could not be measured: " + (done.stdout + done.stderr).strip()
    return done.stdout.strip()


def scenario_table(board_key, result):
    lines = [
        "| board | pages rewritten | kap (s) | kap/floor | CPU kap/floor |",
        "|---|---|---:|---:|---:|",
    ]
    for key, label in SCENARIOS:
        wall, ratio, cpu = result[key]
        lines.append("| %s | %s | %.3f | %.2f | %.2f |" % (board_key, label, wall, ratio, cpu))
    return "\n".join(lines)


def table(results, order):
    lines = [
        "| board | files | HTML | kap (s) | floor (s) | kap/floor | CPU kap/floor "
        "| peak RSS (MiB) | kap growth | floor growth |",
        "|---|---:|---|---:|---:|---:|---:|---:|---:|---:|",
    ]
    previous = None
    for key in order:
        r = results[key]
        growth = {}
        if previous is not None and key in ("100k", "400k"):
            growth = {m: r[m] / results[previous][m] for m in ("html", "nohtml", "floor")}
        for mode, label in (("html", "on"), ("nohtml", "off")):
            g = "%.2fx" % growth[mode] if growth else ""
            f = "%.2fx" % growth["floor"] if growth else ""
            lines.append("| %s | %s | %s | %.3f | %.3f | %.2f | %.2f | %.1f | %s | %s |" % (
                key, "{:,}".format(r["files"]), label, r[mode], r["floor"],
                r["ratio_" + mode], r["ratio_cpu_" + mode], r["rss_" + mode] / 1024.0, g, f))
        if key in ("20k", "100k", "400k"):
            previous = key
    return "\n".join(lines)


def verdicts(results, scenarios=None, shapes=None, exports=None, check_report=None,
             archives=None, zips=None):
    out = []

    def check(text, value, limit, unit=""):
        out.append("%-58s %8.2f%s (target <= %s%s): %s" % (
            text, value, unit, limit, unit, "met" if value <= limit else "MISSED"))

    if "100k" in results:
        r = results["100k"]
        check("kap/floor, 100,000 files, HTML on", r["ratio_html"], 1.5)
        check("kap/floor, 100,000 files, HTML off", r["ratio_nohtml"], 1.25)
    if "100k" in results and "400k" in results:
        for mode, label in (("html", "on"), ("nohtml", "off")):
            check("time growth 100,000 -> 400,000 files, HTML " + label,
                  results["400k"][mode] / results["100k"][mode], 4.4, "x")
    if "20k" in results and "400k" in results:
        for mode, label in (("html", "on"), ("nohtml", "off")):
            check("peak RSS 400,000 / 20,000 files, HTML " + label,
                  results["400k"]["rss_" + mode] / results["20k"]["rss_" + mode], 1.2, "x")
    if "1 area 100k" in results:
        r = results["1 area 100k"]
        check("peak RSS, one area of 100,000 files (MiB)",
              max(r["rss_html"], r["rss_nohtml"]) / 1024.0, 64)
    for key in THREAD_BOARDS:
        if key in results and "threads" in results[key]:
            t = results[key]["threads"]
            check("kap/floor, %s, HTML on, default threads" % key, t["0"][1],
                  0.75 if key == "walnut-shape" else 0.6)
            check("peak RSS, %s, default threads / one thread" % key, t["0"][3] / t["1"][3], 1.5,
                  "x")
    if "walnut-shape" in results:
        check("kap/floor, walnut-shape, HTML off, default threads",
              results["walnut-shape"]["ratio_nohtml"], 0.65)
    if "1m" in results and "10m" in results:
        check("peak RSS 10,000,000 / 1,000,000 files, HTML on",
              results["10m"]["rss_html"] / results["1m"]["rss_html"], 2, "x")
    if zips:
        check("100,000 files, ZIP copies / without", zips[2], 1.1, "x")
    if scenarios:
        for key, label, limit in (("unchanged", "unchanged board", 1.15),
                                  ("tenth", "10% of the areas changed", 1.3),
                                  ("all", "every page written", 1.8)):
            check("kap/floor, 100,000 files, HTML on, " + label, scenarios[key][1], limit)
    if exports:
        check("100,000 files, feed + JSON + search page / without, nightly", exports["night"][2],
              1.15, "x")
    if check_report:
        check("Walnut board, check report / without", check_report[2], 1.10, "x")
    if archives:
        check("2,000 archives, first run / without, default threads",
              archives[("0", "first")][2], 1.3, "x")
        check("2,000 archives, steady state / without, default threads",
              archives[("0", "steady")][2], 1.05, "x")
    if shapes:
        have = lambda *keys: all(key in shapes for key in keys)
        if have("blank"):
            check("peak RSS, 10 MB catalogue of empty lines (MiB)", shapes["blank"][1] / 1024.0,
                  256)
        if have("longline"):
            check("peak RSS, 100 MB description line, HTML on (MiB)",
                  shapes["longline"][1] / 1024.0, 800)
        if have("divisions", "plain"):
            check("160,000 areas: one division each / plain", shapes["divisions"][0] /
                  shapes["plain"][0], 2, "x")
        if have("definitions", "nodefinitions"):
            check("100,000 areas: with definitions and classes / without",
                  shapes["definitions"][0] / shapes["nodefinitions"][0], 2, "x")
        if have("shortlines", "shortlines without exports"):
            check("peak RSS, 16 MiB of short lines: feed + JSON + search page / without",
                  shapes["shortlines"][1] / shapes["shortlines without exports"][1], 1.5, "x")
    return "\n".join(out)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--build", required=True, help="the Release build folder")
    ap.add_argument("--source", default=os.path.dirname(os.path.dirname(
        os.path.abspath(__file__))), help="the repository")
    ap.add_argument("--walnut", help="folder of the Walnut Creek CP/M tree (mkwalnut.py)")
    ap.add_argument("--runs", type=int, default=7, help="measured runs per board and mode")
    ap.add_argument("--only", action="append", help="measure only these boards")
    ap.add_argument("--shape-runs", type=int, default=3, help="measured runs per shape")
    ap.add_argument("--no-shapes", action="store_true", help="leave the shapes out")
    ap.add_argument("--shape", action="append", help="measure only these shapes")
    args = ap.parse_args()

    build = os.path.abspath(args.build)
    boards_dir = os.path.join(build, "bench-boards")
    os.makedirs(boards_dir, exist_ok=True)
    example_cfg = os.path.join(args.source, "examples", "KAP.CFG")

    boards = []
    for key, areas, files in BOARDS:
        if (args.only and key not in args.only) or (not args.only and key in ON_REQUEST):
            continue
        boards.append(Board(key, generated_board(build, args.source, boards_dir, key, areas, files,
                                                 example_cfg), build,
                            "KAP-NOEXPORTS.CFG", "html-bare"))
    if args.walnut and os.path.isfile(os.path.join(args.walnut, "mkwalnut.py")) and (
            not args.only or "walnut" in args.only):
        folder = walnut_board(boards_dir, os.path.abspath(args.walnut))
        ensure_nohtml_config(folder)
        boards.append(Board("walnut", folder, build))

    results = {}
    scenarios = None
    exports = None
    search = None
    zips = None
    check_report = None
    confinement = {}
    for board in boards:
        log("measuring board %s ..." % board.key)
        board.count_files()
        results[board.key] = measure(board, args.runs)
        results[board.key]["files"] = board.files
        if board.key in THREAD_BOARDS:
            log("measuring the reader threads on board %s ..." % board.key)
            results[board.key]["threads"] = measure_threads(board, args.runs)
        if board.key == "100k":
            log("measuring the rewritten pages on board %s ..." % board.key)
            scenarios = measure_scenarios(board, args.runs)
            log("measuring the feed, the JSON listing and the search page on board %s ..."
                % board.key)
            exports = {key: measure_exports(board, args.runs, step)
                       for key, step, _ in EXPORT_STEPS}
            log("measuring the search page of board %s in Chromium ..." % board.key)
            search = measure_search(args.source, board)
            log("measuring the ZIP copies of the lists on board %s ..." % board.key)
            zips = measure_zips(board, args.runs)
        if board.key == "walnut":
            log("measuring the check report on board %s ..." % board.key)
            check_report = measure_check(board, args.runs)
        if board.key in CONFINEMENT_BOARDS:
            log("measuring the confined run on board %s ..." % board.key)
            confinement[board.key] = measure_confinement(board, args.runs)

    archives = None
    if not args.only or "archives" in args.only:
        board = Board("archives", archive_board(build, args.source, boards_dir), build,
                      "KAP-NOEXPORTS.CFG", "html-bare")
        log("measuring the archives on board %s ..." % board.key)
        archives = measure_archives(board, args.runs)

    shapes = None
    if not args.no_shapes and (not args.only or "shapes" in args.only):
        shapes = measure_shapes(build, args.source, boards_dir, args.shape_runs, args.shape)

    order = [b.key for b in boards]
    print()
    print("kap against the floor (find -printf + cat of the catalogues), median of %d runs,"
          " warm caches" % args.runs)
    print()
    print(table(results, order))
    print()
    if any("threads" in r for r in results.values()):
        print("The areas read on one thread, on two and on one per processor (HTML on), against "
              "the floor;")
        print("the speed-up is against one thread:")
        print()
        print(threads_table(results))
        print()
    if scenarios:
        print("The pages a nightly run rewrites (HTML on, a run time of its own for every run):")
        print()
        print(scenario_table("100k", scenarios))
        print()
    if exports:
        print("The feed, the JSON listing and the search page (HTML on):")
        print()
        print(exports_table("100k", exports))
        print()
    if zips:
        print("The ZIP copies of the lists (HTML on, default threads):")
        print()
        print(with_without_table("100k", zips, "with ZIP copies"))
        print()
    if search:
        print("The search page of the 100k board in headless Chromium, opened from the folder:")
        print()
        print(search)
        print()
    if check_report:
        print("The check report of the catalogues (HTML on, every area):")
        print()
        print(with_without_table("walnut", check_report, "with report"))
        print()
    if confinement:
        print("The run confined by Landlock and seccomp against the same run unconfined (HTML "
              "on):")
        print()
        print(confinement_table(confinement))
        print()
    if archives:
        print("Looking into archives (ArchiveContents and DizDescriptions, HTML on) against the "
              "same runs without:")
        print()
        print(archives_table(archives))
        print()
    if shapes:
        print("Inputs made to grow out of proportion (HTML on, median of %d runs):" %
              args.shape_runs)
        print()
        print(shape_table(shapes))
        print()
    print(verdicts(results, scenarios, shapes, exports, check_report, archives, zips))


if __name__ == "__main__":
    main()
