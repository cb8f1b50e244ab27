"""Gathers one run of scripts/bench_real.sh: prints each figure with its ratio
to its floor and the target it is read against, writes the JSON record and
the percentile table the plot is drawn from."""
import json
import statistics
import sys
import urllib.parse
from pathlib import Path

out_dir, json_path = Path(sys.argv[1]), Path(sys.argv[2])


def load(name):
    return json.loads((out_dir / name).read_text())


floor = {m: load(f"floor_{m}.json") for m in ("message", "proxy", "scheme")}
program = json.loads(urllib.parse.unquote((out_dir / "program.query").read_text().strip()))
if "error" in program:
    sys.exit("bench page failed: " + program["error"])


def starts(name):
    rows = [json.loads(l) for l in (out_dir / name).read_text().splitlines() if l.strip()]
    keys = ("mapped_ms", "first_paint_ms", "pss_mb")
    return {"runs": rows, **{k: statistics.median(r[k] for r in rows) for k in keys}}


bare, prog_start = starts("start_bare.jsonl"), starts("start_program.jsonl")
lines, figures = [], {}


def figure(name, value, unit, base, base_name, target=None, higher_is_better=False):
    ratio = value / base if base else None
    entry = {"value": round(value, 4), "unit": unit, "floor": base_name, "floor_value": round(base, 4),
             "ratio": round(ratio, 3) if ratio else None}
    text = f"{name:44s} {value:10.3f} {unit:6s} floor {base_name} {base:.3f} → {ratio:.2f}×"
    if target is not None:
        met = value >= target if higher_is_better else ratio <= target
        entry["target"] = target
        entry["met"] = met
        text += f"  (target {'≥ ' + str(target) if higher_is_better else '≤ ' + str(target) + '×'}: {'met' if met else 'missed'})"
    figures[name] = entry
    lines.append(text)


req, msg = program["request"], program["message"]
for stat in ("median", "p99", "mean"):
    figure(f"request transport {stat}", req["sequential"][stat], "ms",
           floor["proxy"]["sequential"][stat], "raw proxy fetch", 1.15)
    figure(f"request transport {stat} vs custom scheme", req["sequential"][stat], "ms",
           floor["scheme"]["sequential"][stat], "custom-scheme fetch")
    figure(f"message transport {stat}", msg["sequential"][stat], "ms",
           floor["message"]["sequential"][stat], "script message + evaluate", 1.1)
for name, run, base in (("request", req, "proxy"), ("message", msg, "message")):
    entry_target = 5000
    figure(f"{name} transport calls/s, 32 in flight", run["in_flight"]["per_second"], "1/s",
           floor[base]["in_flight"]["per_second"], f"raw {base}", entry_target, True)
    figure(f"{name} transport 1 MiB binary (image|rgba)", run["binary_1mib"]["mb_per_s"], "MB/s",
           floor["proxy"]["binary_1mib"]["mb_per_s"], "raw proxy fetch")
    figure(f"{name} transport 8 MiB JSON (path|join)", run["json_8mib"]["mb_per_s"], "MB/s",
           floor["proxy"]["json_8mib"]["mb_per_s"], "raw proxy fetch echo")
figure("exec → window mapped", prog_start["mapped_ms"], "ms", bare["mapped_ms"], "bare view")
figure("exec → first paint of the fallback page", prog_start["first_paint_ms"], "ms",
       bare["first_paint_ms"], "bare view", 1.05)
figure("memory PSS, one window, fallback page", prog_start["pss_mb"], "MB", bare["pss_mb"],
       "bare view", 1.05)

record = {
    "machine_load": (out_dir / "uptime").read_text().strip(),
    "figures": figures,
    "program": program,
    "floors": floor,
    "start_up": {"program": prog_start, "bare_view": bare},
}
json_path.parent.mkdir(parents=True, exist_ok=True)
json_path.write_text(json.dumps(record, indent=1, ensure_ascii=False) + "\n")

series = [("request transport", req), ("message transport", msg), ("floor: proxy fetch", floor["proxy"]),
          ("floor: script message", floor["message"]), ("floor: custom scheme", floor["scheme"])]
with open(out_dir / "quantiles.dat", "w") as f:
    f.write("# percentile " + " | ".join(n for n, _ in series) + "\n")
    for i in range(101):
        f.write(f"{i} " + " ".join(str(s["sequential"]["batch_q"][i]) for _, s in series) + "\n")
print("\n".join(lines))
