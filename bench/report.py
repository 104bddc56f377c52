#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Prints the comparison table from vela_bench's JSON output.

Reads the rows named cmp/<codec>/<direction>/<framing> (see
bench/bench_compare.h): each runs the library and its anchors in
alternating passes and reports, per repetition, every implementation's
median CPU time per sample (ns:<impl>) and the library's median throughput
ratio to each anchor within the same rounds (ratio:<impl>). Per codec,
direction and framing it prints the throughput of the library and of its
fastest anchor, the median ratio over the repetitions and its spread (the
middle half of the repetitions' ratios).

  usage: report.py RESULTS.json [--markdown | --summary]

--markdown prints the same tables in Markdown; --summary prints one
Markdown row per codec and direction (both framings side by side), the
form of the table in docs/performance.md.

Bars (BARS below: the first pattern that matches codec/direction/framing
gives the row's bar): the library's own codecs at ratio >= 1.5 against the
fastest anchor, G.722.1 at >= 5.0 against the ITU-T reference, the adapters
within 2 % of their engine (>= 0.98), the codec manager's decode beside
many open streams >= 0.95; limit rows (a coder beside memcpy of the same
output bytes) have no bar and say how close the fastest path comes to
memory speed. Besides, for the waveform coders, 160-sample payloads (or one
block per call) within 20 % of the large-buffer speed. A row is "ok" when
its median ratio meets the bar, BELOW only when its whole spread lies below
the bar, and "~" (within the noise) in between. The last line names every
row below or within the noise of its bar.
"""

import json
import platform
import re
import statistics
import sys

# Row -> bar: (pattern on "codec/direction/framing", bar), first match wins;
# None means the row is shown without a bar. A new kind of row adds its line
# here.
BARS = [
    (r"limit_.*", None),
    (r"acm.*", 0.95),
    (r"g7221_.*", 5.0),
    (r"(gsm0610|g729a|amr_nb|aac)/.*", 0.98),
    (r".*", 1.5),
]


def bar_for(codec, direction, framing):
    name = f"{codec}/{direction}/{framing}"
    for pattern, bar in BARS:
        if re.fullmatch(pattern, name):
            return bar
    return None

# The order of the table; codecs not listed follow in the order they ran.
ORDER = ["g711_alaw", "g711_ulaw", "g726_16", "g726_24", "g726_32", "g726_40", "g726_32le",
         "ima_adpcm_mono", "ima_adpcm_stereo", "ms_adpcm_mono", "ms_adpcm_stereo", "etrovision",
         "icantek", "limit_g711_ulaw", "limit_pcm", "g7221_7k_24", "g7221_7k_32", "g7221_14k_24", "g7221_14k_32",
         "gsm0610", "g729a", "amr_nb", "aac"]
FRAMINGS = ["160", "block", "frame", "large"]
WAVEFORM = ("g711", "g726", "ima_adpcm")

# G.722.1 has no anchor that installs from the distribution: its bar is the
# ITU-T fixed-point reference built with -O2, in times realtime on this
# machine class (14 kHz and 7 kHz at 32 kbit/s).
QUOTED = {
    ("g7221_14k_32", "encode"): 160.0,
    ("g7221_14k_32", "decode"): 130.0,
    ("g7221_7k_32", "encode"): 320.0,
    ("g7221_7k_32", "decode"): 260.0,
}
QUOTED_NAME = "ITU ref. -O2 (quoted)"

# G.722.1 at 16 and 24 kbit/s, the codec manager row and the adapters'
# spread. The 16 and 24 kbit/s quotes are the 32 kbit/s ones scaled by how
# much faster the same fixed-point algorithm (this library's engine before
# its vectorisation, interleaved, median of 9) codes those rates: 7 kHz
# decode 1.01, encode 1.05 (24) and 1.13 (16); 14 kHz decode 1.06, encode
# 1.06 (24) and 1.13 (16), rounded up. acm_streams is one stream's decode
# beside 512 other open ACM decoders over the same beside one. An adapter's
# spread must reach 1.0: noisy, but not steadily slower than its engine.
QUOTED.update({
    ("g7221_7k_24", "encode"): 335.0,
    ("g7221_7k_24", "decode"): 265.0,
    ("g7221_7k_16", "encode"): 360.0,
    ("g7221_14k_24", "encode"): 170.0,
    ("g7221_14k_24", "decode"): 140.0,
    ("g7221_14k_16", "encode"): 180.0,
})
ORDER += ["g7221_7k_16", "g7221_14k_16", "acm_streams"]
SPREAD_REACHES = {codec: 1.0 for codec in ("gsm0610", "g729a", "amr_nb", "aac")}


def load(path):
    """runs[(codec, direction, framing, impl)] = {"times": [ns/sample per
    repetition], "ratios": [library/impl ratio per repetition], ...}."""
    with open(path) as f:
        data = json.load(f)
    runs = {}
    order = []
    for b in data.get("benchmarks", []):
        if b.get("run_type", "iteration") != "iteration":
            continue
        name = b.get("run_name", b["name"])
        parts = name.split("/")
        if len(parts) < 4 or parts[0] != "cmp":
            continue
        row = tuple(parts[1:4])
        if b.get("error_occurred"):
            key = row + ("vela",)
            entry = runs.setdefault(key, {"times": [], "ratios": [], "error": None})
            entry["error"] = b.get("error_message", "error")
            if key not in order:
                order.append(key)
            continue
        for field, value in b.items():
            if not field.startswith("ns:"):
                continue
            impl = field[3:]
            key = row + (impl,)
            entry = runs.setdefault(key, {"times": [], "ratios": [], "error": None})
            if key not in order:
                order.append(key)
            entry["times"].append(value)
            if "ratio:" + impl in b:
                entry["ratios"].append(b["ratio:" + impl])
            entry["rate"] = b.get("rate", 8000)
            entry["channels"] = b.get("channels", 1)
    return data.get("context", {}), runs, order


def median_ns(entry):
    return statistics.median(entry["times"]) if entry["times"] else None


def spread(values):
    """The middle half of values (lower and upper quartile); the whole range
    when there are fewer than four."""
    if len(values) < 4:
        return min(values), max(values)
    q = statistics.quantiles(values, n=4, method="inclusive")
    return q[0], q[2]


def realtime(ns, entry):
    return 1e9 / ns / (entry["rate"] * entry["channels"])


def fmt_rate(ns):
    return f"{1e3 / ns:8.1f}"  # million samples per second


def machine(context):
    model = ""
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    cpus = context.get("num_cpus", "?")
    mhz = context.get("mhz_per_cpu", "?")
    return f"{model or platform.processor()} ({cpus} CPUs, {mhz} MHz), {platform.system()} {platform.release()}"


def main(argv):
    if len(argv) < 2:
        print(__doc__)
        return 2
    markdown = "--markdown" in argv
    summary = "--summary" in argv
    context, runs, order = load(argv[1])

    groups = []
    seen = set()
    for codec, direction, framing, _ in order:
        if (codec, direction, framing) not in seen:
            seen.add((codec, direction, framing))
            groups.append((codec, direction, framing))

    def rank(group):
        codec, direction, framing = group
        return (ORDER.index(codec) if codec in ORDER else len(ORDER) + groups.index(group),
                direction != "decode",
                FRAMINGS.index(framing) if framing in FRAMINGS else len(FRAMINGS))
    groups.sort(key=rank)

    rows = []
    below = []
    noise = []
    for codec, direction, framing in groups:
        impls = {k[3]: v for k, v in runs.items() if k[:3] == (codec, direction, framing)}
        vela = impls.get("vela")
        vela_ns = median_ns(vela) if vela else None
        best_name, best_ns, best_entry = None, None, None
        for name, entry in impls.items():
            if name == "vela":
                continue
            ns = median_ns(entry)
            if ns is not None and (best_ns is None or ns < best_ns):
                best_name, best_ns, best_entry = name, ns, entry
        bar = bar_for(codec, direction, framing)
        ratio = None
        best_rt = None
        if best_ns is not None:
            best_rt = realtime(best_ns, best_entry)
        elif vela_ns is not None and (codec, direction) in QUOTED:
            best_name, best_rt = QUOTED_NAME, QUOTED[(codec, direction)]
        low = high = None
        if vela_ns is not None and best_rt is not None:
            if best_entry is not None and best_entry["ratios"]:
                ratio = statistics.median(best_entry["ratios"])
                low, high = spread(best_entry["ratios"])
            else:  # a quoted figure: the spread is the library's own
                per_rep = [realtime(ns, vela) / best_rt for ns in vela["times"]]
                ratio = statistics.median(per_rep)
                low, high = spread(per_rep)
        status = ""
        if ratio is not None and bar is not None:
            status = "ok" if ratio >= bar else ("BELOW" if high < bar else "~")
            # As printed: a spread shown reaching 1.00 reaches it.
            if codec in SPREAD_REACHES and round(high, 2) < SPREAD_REACHES[codec]:
                status = "BELOW"
            if status == "BELOW":
                reach = SPREAD_REACHES.get(codec)
                below.append(f"{codec} {direction} {framing}: {ratio:.2f} ({low:.2f}-{high:.2f}, bar {bar:.2f}"
                             + (f", spread to reach {reach:.2f})" if reach else ")"))
            elif status == "~":
                noise.append(f"{codec} {direction} {framing}: {ratio:.2f} ({low:.2f}-{high:.2f}, bar {bar:.2f})")
        rows.append({
            "codec": codec, "direction": direction, "framing": framing,
            "vela_ns": vela_ns, "vela_rt": realtime(vela_ns, vela) if vela_ns else None,
            # The two framings of a codec run at different moments; their
            # least disturbed repetitions compare best on a busy machine.
            "vela_min": min(vela["times"]) if vela and vela["times"] else None,
            "vela_err": vela["error"] if vela and vela_ns is None else None,
            "anchor": best_name, "anchor_ns": best_ns, "anchor_rt": best_rt,
            "ratio": ratio, "low": low, "high": high, "bar": bar, "status": status,
        })

    def cell(v, f):
        return f.format(v) if v is not None else "-"

    header = ["codec", "dir", "framing", "vela ns/smp", "vela Msmp/s", "vela xRT",
              "fastest anchor", "anchor ns/smp", "anchor xRT", "ratio", "spread", "bar", ""]
    table = []
    for r in rows:
        table.append([
            r["codec"], r["direction"], r["framing"],
            cell(r["vela_ns"], "{:.2f}") if r["vela_ns"] else ("n/a" if r["vela_err"] else "-"),
            cell(1e3 / r["vela_ns"] if r["vela_ns"] else None, "{:.1f}"),
            cell(r["vela_rt"], "{:.0f}"),
            r["anchor"] or "-",
            cell(r["anchor_ns"], "{:.2f}"),
            cell(r["anchor_rt"], "{:.0f}"),
            cell(r["ratio"], "{:.2f}"),
            f"{r['low']:.2f}-{r['high']:.2f}" if r["low"] is not None else "-",
            cell(r["bar"], "{:.2f}"),
            r["status"],
        ])

    # Per-call overhead of the waveform coders: payload speed / large speed.
    overhead = []
    for r in rows:
        if r["framing"] == "large" or not r["codec"].startswith(WAVEFORM) or not r["vela_ns"]:
            continue
        large = next((x for x in rows if x["codec"] == r["codec"] and x["direction"] == r["direction"]
                      and x["framing"] == "large"), None)
        if large and large["vela_ns"]:
            share = large["vela_min"] / r["vela_min"]
            overhead.append([r["codec"], r["direction"], r["framing"], f"{share:.2f}",
                             "ok" if share >= 0.8 else "BELOW"])
            if share < 0.8:
                below.append(f"{r['codec']} {r['direction']} {r['framing']}: {share:.2f} of large-buffer speed")

    def show(head, body):
        if markdown:
            print("| " + " | ".join(head) + " |")
            print("|" + "|".join("---" for _ in head) + "|")
            for line in body:
                print("| " + " | ".join(line) + " |")
        else:
            widths = [max(len(str(x)) for x in col) for col in zip(head, *body)]
            print("  ".join(h.ljust(w) for h, w in zip(head, widths)))
            print("  ".join("-" * w for w in widths))
            for line in body:
                print("  ".join(str(x).ljust(w) for x, w in zip(line, widths)))

    if summary:
        print("| Codec | Direction | ns/sample (packet, block or frame) | ns/sample (large) "
              "| × realtime | Fastest anchor | Ratio (packet) | Ratio (large) |")
        print("|---|---|---|---|---|---|---|---|")
        pairs = []
        for r in rows:
            if (r["codec"], r["direction"]) not in pairs and r["vela_ns"]:
                pairs.append((r["codec"], r["direction"]))
        for codec, direction in pairs:
            mine = [r for r in rows if r["codec"] == codec and r["direction"] == direction and r["vela_ns"]]
            small = next((r for r in mine if r["framing"] != "large"), None)
            large = next((r for r in mine if r["framing"] == "large"), None)
            shown = large or small
            anchors = sorted({r["anchor"] for r in mine if r["anchor"]})
            print(f"| {codec} | {direction} | {cell(small and small['vela_ns'], '{:.2f}')} "
                  f"| {cell(large and large['vela_ns'], '{:.2f}')} | {shown['vela_rt']:,.0f} "
                  f"| {', '.join(anchors) or '–'} | {cell(small and small['ratio'], '{:.2f}')} "
                  f"| {cell(large and large['ratio'], '{:.2f}')} |")
        return 0

    reps = max((len(v["times"]) for v in runs.values()), default=0)
    print()
    print(f"Machine: {machine(context)}")
    print(f"{reps} repetitions, interleaved; in each, the implementations of a row run in alternating passes,")
    print("one pass = one minute of speech-like PCM, timed in CPU time of the thread.")
    print("ratio = library throughput / fastest anchor's (adapters: / the engine called directly) within the")
    print("same rounds, median over the repetitions; spread = their middle half. BELOW only when the whole")
    print("spread lies below the bar; ~ when the median misses it but the spread reaches it.")
    print()
    show(header, table)
    if overhead:
        print()
        print("Per-call overhead (payload or block speed / large-buffer speed, fastest repetition of each, bar 0.80):")
        show(["codec", "dir", "framing", "share", ""], overhead)
    print()
    if below:
        print("Below the bar:")
        for line in below:
            print("  " + line)
    if noise:
        print("Within the noise of the bar (median below, spread reaching it):")
        for line in noise:
            print("  " + line)
    missed = [line.split(":")[0] for line in below + noise]
    if missed:
        print(f"Rows below their bar ({len(missed)}): " + "; ".join(missed))
    else:
        print("Every measured row meets its bar.")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
