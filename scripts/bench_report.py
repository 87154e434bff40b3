#!/usr/bin/env python3
"""Writes the performance report (Markdown tables and a bar chart) from the
JSON of a qzt_bench run with repetitions: medians only.

usage: bench_report.py bench.json performance.md performance.png

Row names are job/impl/input/size; memcpy rows are memcpy/memcpy/input/size.
"""
import json
import sys
from collections import defaultdict

# What each job is measured against, at 1 MiB: the kernel's speed over the
# fastest of the peers named (or over memcpy), and the factor it should reach;
# or its own speed in MB/s, or its time per call in us at most.
GOALS = [
    # job, implementation, against, factor
    ("url_encode", "kernel", ["curl_easy_escape", "g_uri_escape_string"], 10),
    ("url_decode", "kernel", ["curl_easy_unescape", "g_uri_unescape_segment"], 10),
    ("hex_encode", "kernel", ["table_loop"], 3),
    ("hex_decode", "kernel", ["table_loop"], 3),
    ("utf8_check", "kernel", ["simdjson_validate_utf8"], 1),
    ("utf8_check", "kernel", "memcpy", 0.5),
    ("utf8_repair", "kernel", ["g_utf8_make_valid"], 10),
    ("html_encode", "kernel", ["g_markup_escape_text"], 10),
    ("html_decode", "kernel", ["g_markup_escape_text"], 10),
    ("xml_encode", "kernel", ["g_markup_escape_text"], 10),
    ("xml_decode", "kernel", ["g_markup_escape_text"], 10),
    ("qp_encode", "kernel", ["gmime"], 4),
    ("qp_decode", "kernel", ["gmime"], 4),
    ("ydecode", "kernel", ["gmime"], 20),
    ("byteset_search", "kernel", ["strcspn"], 1),
    ("byterange_search", "kernel", ["strcspn"], 1),
    ("count_common", "kernel", ["memmem_loop"], 2),
    ("count_rare", "kernel", ["memmem_loop"], 2),
    ("extract_strings", "kernel", "MB/s", 2000),
    ("edit_distance", "kernel", ["edlib"], 1, 1000),
    ("edit_distance", "kernel", ["edlib"], 1, 10000),
    ("edit_distance", "kernel", "us at most", 30, 1000),
    ("edit_distance", "kernel", "us at most", 3000, 10000),
    ("jaro_winkler", "kernel", ["textbook_loop"], 10, 1000),
    # The single-byte kernels convert to and from UTF-16, as the methods ask
    # of them; ICU is timed on the same conversions.
    ("latin1_to_utf16", "kernel", ["icu_ucnv"], 10),
    ("cp1252_to_utf16", "kernel", ["icu_ucnv"], 10),
    ("utf16_to_latin1", "kernel", ["icu_ucnv"], 10),
    ("utf16_to_cp1252", "kernel", ["icu_ucnv"], 10),
    ("bitwise_and", "kernel", "memcpy", 0.5),
    ("bitwise_or", "kernel", "memcpy", 0.5),
    ("bitwise_xor", "kernel", "memcpy", 0.5),
    ("bitwise_xor2", "kernel", "memcpy", 0.5),
    ("replace_nonprintable", "kernel", "memcpy", 0.5),
    ("is_ascii", "kernel", "memcpy", 0.5),
    ("concat", "kernel", "memcpy", 0.5),
    ("create", "kernel", "memcpy", 0.5),
    # Through the host, the host's copy of the result included.
    ("bitwise_xor", "method", "memcpy", 0.33),
    ("replace_nonprintable", "method", "memcpy", 0.33),
    ("concat", "method", "memcpy", 0.33),
    ("create", "method", "memcpy", 0.33),
    ("hex_encode", "method", "memcpy", 0.33),
    ("url_decode", "method", "memcpy", 0.33),
]
UNIT_US = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}

# The order of implementations in tables and charts; peers follow.
OURS = ["kernel", "scalar", "method"]
BIG = 1 << 20


def load(path):
    with open(path) as f:
        data = json.load(f)
    rows = {}
    for b in data["benchmarks"]:
        if b.get("aggregate_name", "median") != "median" or b.get("error_occurred"):
            continue
        parts = b["run_name"].split("/")
        if len(parts) != 4:
            continue
        job, impl, inp, size = parts
        rows[(job, impl, inp, int(size))] = {
            "mbps": b.get("bytes_per_second", 0.0) / 1e6,
            "ratio": b.get("ratio_to_memcpy", 0.0),
            "us": b["cpu_time"] * UNIT_US[b.get("time_unit", "ns")],
        }
    return data.get("context", {}), rows


def impl_order(impls):
    return [i for i in OURS if i in impls] + sorted(i for i in impls if i not in OURS)


def fmt(x):
    return f"{x:,.0f}" if x >= 100 else f"{x:,.1f}"


def tables(rows):
    jobs = defaultdict(lambda: defaultdict(dict))  # job -> (input, size) -> impl -> row
    for (job, impl, inp, size), r in rows.items():
        if job != "memcpy":
            jobs[job][(inp, size)][impl] = r
    out = []
    for job in sorted(jobs):
        cases = jobs[job]
        impls = impl_order({i for c in cases.values() for i in c})
        out.append(f"### {job}\n")
        if all(r["mbps"] == 0 for c in cases.values() for r in c.values()):
            out.append("Microseconds of CPU time per call; the size is the length of each string of the pair.\n")
        else:
            out.append("MB/s of input, and in brackets the ratio to memcpy of the same input in the same run.\n")
        out.append("| input | bytes | " + " | ".join(impls) + " | memcpy |")
        out.append("|---|---:|" + "---:|" * (len(impls) + 1))
        for inp, size in sorted(cases, key=lambda k: (k[0], k[1])):
            cells = []
            for i in impls:
                r = cases[(inp, size)].get(i)
                if not r:
                    cells.append("")
                elif r["mbps"] > 0:
                    cells.append(f"{fmt(r['mbps'])} ({r['ratio']:.3f})")
                else:
                    cells.append(f"{fmt(r['us'])} us")
            m = rows.get(("memcpy", "memcpy", inp, size))
            cells.append(fmt(m["mbps"]) if m else "")
            out.append(f"| {inp} | {size:,} | " + " | ".join(cells) + " |")
        out.append("")
    return "\n".join(out)


def goals(rows):
    out = ["| job | what | input | measured | goal | met |", "|---|---|---|---:|---:|---|"]
    for job, impl, against, factor, *at in GOALS:
        size = at[0] if at else BIG  # rows timed per call (no MB/s) name their size
        inputs = sorted({k[2] for k in rows if k[0] == job and k[1] == impl and k[3] == size})
        for inp in inputs:
            ours = rows[(job, impl, inp, size)]
            if against == "memcpy":
                ratio, what = ours["ratio"], f"{impl} / memcpy"
            elif against == "MB/s":
                ratio, what = ours["mbps"], f"{impl} MB/s"
            elif against == "us at most":
                measured = ours["us"]
                where = inp if size == BIG else f"{inp} {size:,}"
                out.append(f"| {job} | {impl} us per call | {where} | {measured:.1f} | <= {factor} | "
                           f"{'yes' if measured <= factor else 'no'} |")
                continue
            else:
                peers = [rows[(job, p, inp, size)] for p in against if (job, p, inp, size) in rows]
                if not peers:
                    continue
                speed = lambda r: r["mbps"] if r["mbps"] > 0 else 1.0 / r["us"]
                best = max(speed(p) for p in peers)
                ratio, what = speed(ours) / best, f"{impl} / fastest of {', '.join(against)}"
            where = inp if size == BIG else f"{inp} {size:,}"
            out.append(f"| {job} | {what} | {where} | {ratio:.2f} | {factor} | {'yes' if ratio >= factor else 'no'} |")
    return "\n".join(out)


def chart(rows, path):
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    jobs = sorted({k[0] for k, r in rows.items() if k[0] != "memcpy" and k[3] == BIG and r["mbps"] > 0})
    fig, axes = plt.subplots(len(jobs), 1, figsize=(10, 3.2 * len(jobs)), squeeze=False)
    for ax, job in zip(axes[:, 0], jobs):
        inputs = sorted({k[2] for k in rows if k[0] == job and k[3] == BIG})
        impls = impl_order({k[1] for k in rows if k[0] == job and k[3] == BIG}) + ["memcpy"]
        width = 0.8 / len(impls)
        for n, impl in enumerate(impls):
            values = []
            for inp in inputs:
                key = ("memcpy", "memcpy", inp, BIG) if impl == "memcpy" else (job, impl, inp, BIG)
                values.append(rows[key]["mbps"] if key in rows else 0)
            ax.bar([x + n * width for x in range(len(inputs))], values, width, label=impl)
        ax.set_yscale("log")
        ax.set_ylabel("MB/s (log)")
        ax.set_title(f"{job}, 1 MiB inputs")
        ax.set_xticks([x + 0.4 - width / 2 for x in range(len(inputs))])
        ax.set_xticklabels(inputs)
        ax.legend(fontsize="small", ncol=3)
    fig.tight_layout()
    fig.savefig(path, dpi=90)


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    context, rows = load(sys.argv[1])
    load_avg = ", ".join(f"{x:.2f}" for x in context.get("load_avg", []))
    text = [
        "# Performance\n",
        "Generated by `scripts/bench.sh` (Google Benchmark, medians of repetitions, CPU time).",
        f"Run on {context.get('num_cpus', '?')} CPUs at {context.get('mhz_per_cpu', '?')} MHz, "
        f"{context.get('date', '')}; load average at the start: {load_avg or 'unknown'}.",
        "Each job is timed as the kernel alone (`kernel`), its plain scalar reference (`scalar`, where a fast path"
        " exists), the registered method called through the strict host stand-in (`method`, including the host's"
        " own copy of the result), memcpy of the same input, and the peers installed on the machine.\n",
        "![throughput at 1 MiB](performance.png)\n",
        "## Goals at 1 MiB\n",
        goals(rows),
        "",
        "## All rows\n",
        tables(rows),
    ]
    with open(sys.argv[2], "w") as f:
        f.write("\n".join(text))
    chart(rows, sys.argv[3])


if __name__ == "__main__":
    main()
