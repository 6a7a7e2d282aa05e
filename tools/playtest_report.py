#!/usr/bin/env python3
"""Draws the playtest report: the plots (PNG) and report.html from report.json.

    python3 tools/playtest_report.py REPORT_JSON OUT_DIR

isleforge --report DIR runs this itself after writing DIR/report.json. The
plots: the mission timeline, the inventory over time, the player's path on a
top view of the walkable map, and the histogram of frame times.
"""
import html
import json
import sys
from pathlib import Path

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
from matplotlib.colors import ListedColormap  # noqa: E402


def mission_timeline(report, out):
    missions = report["missions"]
    fig, ax = plt.subplots(figsize=(8, 0.45 * max(len(missions), 3) + 1.2))
    start = 0.0
    for i, m in enumerate(missions):
        done = m["completed_at"]
        end = done if done is not None else report["simulated_seconds"]
        ax.barh(i, (end - start) / 60.0, left=start / 60.0, color="#4c9a5a" if done is not None else "#c44e4e")
        ax.text(end / 60.0, i, "  " + m["title"] + ("" if done is not None else " (not done)"), va="center", fontsize=8)
        if done is not None:
            start = done
    ax.set_yticks([])
    ax.invert_yaxis()
    ax.set_xlabel("simulated minutes")
    ax.set_title("Mission timeline")
    ax.set_xlim(0, max(report["simulated_seconds"] / 60.0 * 1.35, 0.1))
    fig.tight_layout()
    fig.savefig(out, dpi=100)
    plt.close(fig)


def inventory(report, out):
    samples = report["samples"]
    items = sorted({k for s in samples for k in s["held"]})
    fig, ax = plt.subplots(figsize=(8, 4))
    t = [s["t"] / 60.0 for s in samples]
    for item in items:
        ax.step(t, [s["held"].get(item, 0) for s in samples], where="post", label=item)
    for m in report["missions"]:
        if m["completed_at"]:
            ax.axvline(m["completed_at"] / 60.0, color="#999999", lw=0.6, ls=":")
    ax.set_xlabel("simulated minutes")
    ax.set_ylabel("held")
    ax.set_title("Inventory over time (dotted: a mission completed)")
    if items:
        ax.legend(fontsize=8, ncol=2)
    fig.tight_layout()
    fig.savefig(out, dpi=100)
    plt.close(fig)


def path_map(report, out):
    fig, ax = plt.subplots(figsize=(6, 8))
    m = report.get("map")
    if m and m["rows"]:
        codes = {"_": 0, "g": 1, "w": 2, "b": 3}
        grid = [[codes[c] for c in row] for row in m["rows"]]
        ox, oz = m["origin"]
        cell = m["cell"]
        extent = (ox, ox + cell * len(grid[0]), oz, oz + cell * len(grid))
        cmap = ListedColormap(["#20242c", "#8fbf6a", "#4a86c5", "#6b5a4a"])
        ax.imshow(grid, origin="lower", extent=extent, cmap=cmap, vmin=0, vmax=3, interpolation="nearest")
    xs = [s["x"] for s in report["samples"]]
    zs = [s["z"] for s in report["samples"]]
    ax.plot(xs, zs, color="#ffdd33", lw=1.2, label="path")
    if xs:
        ax.plot(xs[0], zs[0], "o", color="white", label="start")
        ax.plot(xs[-1], zs[-1], "s", color="#ff5533", label="end")
    for e in report.get("events", []):
        if e["kind"] == "stuck":
            ax.plot(e["x"], e["z"], "x", color="red", ms=7)
    # The camera looks toward -z: draw north (-z) up, as on screen.
    ax.invert_yaxis()
    ax.set_xlabel("x (m)")
    ax.set_ylabel("z (m)")
    ax.set_title("The player's path (x: stuck)")
    ax.legend(fontsize=8, loc="lower right")
    fig.tight_layout()
    fig.savefig(out, dpi=100)
    plt.close(fig)


def frame_histogram(report, out):
    ms = report["frames"].get("wall_ms", [])
    fig, ax = plt.subplots(figsize=(8, 3.5))
    if ms:
        ax.hist(ms, bins=60, color="#5a7fb0", log=True)
    ax.set_xlabel("wall time per frame (ms)")
    ax.set_ylabel("frames")
    ax.set_title("Frame times")
    fig.tight_layout()
    fig.savefig(out, dpi=100)
    plt.close(fig)


def write_html(report, out_dir, plots):
    f = report["frames"]
    rows = "".join(
        "<tr><td>{}</td><td>{}</td></tr>".format(
            html.escape(m["title"]),
            "{:.1f} s".format(m["completed_at"]) if m["completed_at"] is not None else "<b>not done</b>")
        for m in report["missions"])
    events = "".join(
        "<li>{:.1f} s {}: {}</li>".format(e["t"], html.escape(e["kind"]), html.escape(e["text"]))
        for e in report.get("events", []) if e["kind"] != "goal")
    gathered = ", ".join("{} {}".format(html.escape(k), v) for k, v in report["gathered"].items()) or "nothing"
    spent = ", ".join("{} {}".format(html.escape(k), v) for k, v in report["spent"].items()) or "nothing"
    figures = "".join('<p><img src="{}" alt="{}"></p>'.format(p, html.escape(t)) for p, t in plots)
    page = """<!doctype html><html><head><meta charset="utf-8"><title>Playtest report</title>
<style>body{{font-family:sans-serif;max-width:900px;margin:auto}}td{{padding:2px 10px}}</style></head><body>
<h1>Playtest report</h1>
<p>{done} of {total} missions in {sim:.1f} simulated seconds; {deaths} deaths; {stuck} stuck events.</p>
<p>{frames} frames, {mean:.3f} ms wall per frame on average, {p99:.3f} ms at the 99th percentile.</p>
<p>Gathered: {gathered}. Spent: {spent}.</p>
<table><tr><th>mission</th><th>completed</th></tr>{rows}</table>
<h2>Events</h2><ul>{events}</ul>
{figures}
</body></html>
""".format(done=report["missions_completed"], total=report["missions_total"], sim=report["simulated_seconds"],
           deaths=report["deaths"], stuck=report["stuck_events"], frames=f.get("count", 0),
           mean=f.get("wall_ms_mean", 0.0), p99=f.get("wall_ms_p99", 0.0), gathered=gathered, spent=spent,
           rows=rows, events=events or "<li>none</li>", figures=figures)
    (out_dir / "report.html").write_text(page, encoding="utf-8")


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    src, out_dir = Path(argv[1]), Path(argv[2])
    try:
        report = json.loads(src.read_text(encoding="utf-8"))
    except (OSError, ValueError) as e:
        print("playtest_report: cannot read {}: {}".format(src, e), file=sys.stderr)
        return 1
    out_dir.mkdir(parents=True, exist_ok=True)
    plots = [("missions.png", "Mission timeline", mission_timeline), ("inventory.png", "Inventory over time", inventory),
             ("path.png", "The player's path", path_map), ("frame_times.png", "Frame times", frame_histogram)]
    for name, _, draw in plots:
        draw(report, out_dir / name)
    write_html(report, out_dir, [(n, t) for n, t, _ in plots])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
