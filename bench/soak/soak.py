#!/usr/bin/env python3
"""Soak run: the example game for a million steps, its memory sampled.

The example game (examples/hello) is copied with three changes: the end
room starts the title room again instead of ending the game (so the game
runs lap after lap: title, play, end), and a persistent watcher object in
the title room prints "soak STEP INSTANCES ROOM" every 10,000 steps (the
steps its step event saw: a step cut short by a room change runs no step
event, three or so a lap, so the last line comes a little before the run's
last step). The
copy is packed with zandrel and run headless and unthrottled with a replayed
input script of keys, mouse moves, clicks and the wheel. At each watcher
line the process's resident size (VmRSS of /proc/PID/status) is read; the
table and the growth after warm-up (the first 100,000 steps) are printed.
The run fails (status 1) when the resident size after warm-up grows beyond
1% of its figure at the end of warm-up.

    bench/soak/soak.py [--zandrel build/zandrel] [--steps 1000000]
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
EVERY = 10000
WARM_UP = 100000


def code_event(kind, number, path):
    return {
        "type": kind, "number": number,
        "actions": [{
            "libid": 1, "id": 603, "kind": 7, "exetype": 2, "useapplyto": True,
            "argumentcount": 1, "argtypes": [1], "arguments": [{"file": path}],
        }],
    }


def make_project(dest):
    shutil.copytree(os.path.join(ROOT, "examples", "hello"), dest)
    os.makedirs(os.path.join(dest, "objects", "obj_soak"))
    shutil.copy(os.path.join(HERE, "soak_create.gml"), os.path.join(dest, "objects", "obj_soak", "create0.gml"))
    shutil.copy(os.path.join(HERE, "soak_step.gml"), os.path.join(dest, "objects", "obj_soak", "step0.gml"))
    shutil.copy(os.path.join(HERE, "end_alarm.gml"), os.path.join(dest, "objects", "obj_end", "alarm0.gml"))
    with open(os.path.join(dest, "game.json")) as f:
        game = json.load(f)
    res = game["resources"]
    res["objects"].append({
        "name": "obj_soak", "sprite": -1, "depth": 0, "persistent": True,
        "events": [code_event("create", 0, "objects/obj_soak/create0.gml"),
                   code_event("step", 0, "objects/obj_soak/step0.gml")],
    })
    first = res["rooms"][game["room_order"][0]]
    first["instances"].append({"x": 0, "y": 0, "object": len(res["objects"]) - 1, "id": 199999})
    with open(os.path.join(dest, "game.json"), "w") as f:
        json.dump(game, f, indent=2)


def write_input(path, steps):
    # A pattern of 600 steps: steering both ways, a key that leaves the
    # title, text typed, the mouse moved and clicked, the wheel turned.
    with open(path, "w") as f:
        for base in range(1, steps + 1, 600):
            lines = [
                (0, "key down left"), (40, "key up left"), (60, "key down right"), (110, "key up right"),
                (150, "tap space"), (170, "text soak\\n"), (200, "button down left"), (203, "button up left"),
                (260, "button down right"), (262, "button up right"), (300, "wheel up"), (320, "wheel down"),
                (400, "key down shift"), (405, "tap A"), (410, "key up shift"),
            ]
            for i in range(0, 600, 50):
                lines.append((i + 25, "mouse %d %d" % ((base + i * 7) % 320, (i * 3) % 240)))
            for at, what in sorted(lines):
                if base + at <= steps:
                    f.write("%d %s\n" % (base + at, what))


def rss_kb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--zandrel", default=os.path.join(ROOT, "build", "zandrel"))
    ap.add_argument("--steps", type=int, default=1000000)
    args = ap.parse_args()
    work = tempfile.mkdtemp(prefix="zr_soak_")
    try:
        project = os.path.join(work, "project")
        make_project(project)
        game = os.path.join(work, "soak")
        subprocess.run([args.zandrel, "pack", project, "-o", game], check=True)
        script = os.path.join(work, "input.txt")
        write_input(script, args.steps)
        env = dict(os.environ)
        env["ZANDREL_OPTIONS"] = "--headless --unthrottled --steps %d --input '%s'" % (args.steps, script)
        start = time.monotonic()
        proc = subprocess.Popen([game], cwd=work, env=env, stdout=subprocess.PIPE, text=True, bufsize=1)
        rows = []
        for line in proc.stdout:
            parts = line.split()
            if len(parts) >= 4 and parts[0] == "soak":
                rss = rss_kb(proc.pid)
                rows.append((int(parts[1]), rss, int(parts[2]), parts[3], time.monotonic() - start))
                print("%9d steps  %8d kB  %4d instances  %-8s %7.1f s" % rows[-1], flush=True)
        status = proc.wait()
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if status != 0 or not rows:
        print("the game failed (status %d)" % status)
        return 2
    warm = [r for r in rows if r[0] >= WARM_UP]
    if not warm:
        print("too few steps for the warm-up of %d" % WARM_UP)
        return 2
    base = warm[0][1]
    top = max(r[1] for r in warm)
    last = warm[-1][1]
    growth = 100.0 * (last - base) / base
    peak = 100.0 * (top - base) / base
    print("resident size after warm-up: %d kB at %d steps, %d kB at %d steps (%+.2f%%), largest %d kB (%+.2f%%)"
          % (base, warm[0][0], last, warm[-1][0], growth, top, peak))
    print("steps per second: %.0f" % (rows[-1][0] / rows[-1][4]))
    flat = peak <= 1.0
    print("flat" if flat else "GROWS")
    return 0 if flat else 1


if __name__ == "__main__":
    sys.exit(main())
