#!/usr/bin/env python3
"""Writes the performance report (Markdown tables and two charts) from the
JSON of a qzt_bench run with repetitions: medians only.

usage: bench_report.py bench.json performance.md performance.png

The second chart goes next to the first, as <name>-scaling.png, and the chart
of small inputs (16 and 64 bytes) as <name>-small.png. Row names are
job/impl/input/size; memcpy rows are memcpy/memcpy/input/size. A row that
failed (its output differed from the reference, or the host saw a fault) is
listed with its error and gives no figure. LOAD_AFTER in the environment, when
set, is the load average at the end of the run.
"""
import json
import os
import sys
from collections import defaultdict

KIB, MIB = 1 << 10, 1 << 20
BIG = MIB
SCALING_SIZES = [KIB, 64 * KIB, MIB, 16 * MIB, 64 * MIB]
EDIT_LENGTHS = [1000, 4000, 10000, 16000, 64000]

# What each job is measured against: the speed of `impl` over the fastest of
# the peers named, over memcpy of the same input ("memcpy"), over memcpy moving
# as many bytes as the job reads and writes ("memcpy_io"), over the kernel row
# of the same job ("kernel"), its own speed in MB/s, or its time per call in us
# at most; and the factor it should reach. Optional: the size (or pair length)
# and the inputs the goal holds for (default 1 MiB, every input).
GOALS = [
    # job, implementation, against, factor[, size[, inputs]]
    ("url_encode", "kernel", ["curl_easy_escape", "g_uri_escape_string"], 10),
    ("url_decode", "kernel", ["curl_easy_unescape", "g_uri_unescape_segment"], 10),
    ("hex_encode", "kernel", ["table_loop"], 3),
    ("hex_decode", "kernel", ["table_loop"], 3),
    ("utf8_check", "kernel", ["simdjson_validate_utf8"], 1),
    ("utf8_check", "kernel", "memcpy", 0.5),
    ("utf8_repair", "kernel", ["g_utf8_make_valid"], 10, BIG, ["bad_utf8"]),
    ("html_encode", "method", ["g_markup_escape_text"], 3, BIG, ["markup"]),
    ("html_encode", "method", ["g_markup_escape_text"], 1, BIG, ["mixed", "cjk"]),
    ("html_encode", "kernel", ["scalar"], 1, BIG, ["mixed"]),
    ("xml_encode", "kernel", ["g_markup_escape_text"], 5, BIG, ["markup"]),
    ("qp_encode", "kernel", ["gmime"], 4, BIG, ["english", "mixed"]),
    ("qp_decode", "kernel", ["gmime"], 4),
    ("ydecode", "kernel", ["gmime"], 20),
    ("byteset_search", "kernel", ["strcspn"], 1),
    ("byterange_search", "kernel", ["strcspn"], 1),
    ("count_common", "kernel", ["string_view_find", "memmem_loop"], 2),
    ("count_rare", "kernel", ["string_view_find", "memmem_loop"], 1),
    ("extract_strings", "kernel", "MB/s", 2000),
    ("edit_distance", "kernel", ["edlib"], 1, 1000),
    ("edit_distance", "kernel", ["edlib"], 1, 10000),
    ("edit_distance", "kernel", ["edlib"], 1, 64000),
    ("edit_distance", "kernel", "us at most", 30, 1000),
    ("edit_distance", "kernel", "us at most", 3000, 10000),
    ("jaro_winkler", "kernel", ["textbook_loop"], 10, 1000),
    # Ten times ICU would need about 50 GB/s of input: these conversions are
    # held to memcpy of the bytes they read and write instead.
    ("latin1_to_utf16", "kernel", "memcpy_io", 0.5),
    ("cp1252_to_utf16", "kernel", "memcpy_io", 0.5),
    ("utf16_to_latin1", "kernel", "memcpy_io", 0.5),
    ("utf16_to_cp1252", "kernel", "memcpy_io", 0.5),
    ("bitwise_and", "kernel", "memcpy", 0.5),
    ("bitwise_or", "kernel", "memcpy", 0.5),
    ("bitwise_xor", "kernel", "memcpy", 0.5),
    ("bitwise_xor2", "kernel", "memcpy", 0.5),
    ("replace_nonprintable", "kernel", "memcpy", 0.5),
    ("is_ascii", "kernel", "memcpy", 0.5),
    ("concat", "kernel", "memcpy", 0.5),
    ("create", "kernel", "memcpy", 0.5),
]
# Every method row at these sizes reaches this share of its kernel row's speed.
METHOD_SHARE, METHOD_SIZES = 0.5, [64 * KIB, MIB]

# For a goal that a run does not meet: the limit it meets and what would move
# it, by job and implementation ("method" for the method rows' share). Shown
# only for goals the run missed.
LIMITS = {
    ("utf8_repair", "kernel"):
        "Each bad byte ends the block check, and the check starts again at the next well-formed sequence: at 1 % bad"
        " bytes that is a restart every hundred bytes, with two branches the processor cannot predict, and on 1 MiB"
        " (which no longer fits the level-2 cache with its output) the restarts cost most of the time. What would"
        " move it: a block check that marks every bad byte of a 64-byte block and repairs the block without leaving"
        " the vector loop.",
    ("count_rare", "kernel"):
        "The find loop is memchr on the word's first byte, \"q\", which is rare in English, so it is a one-byte scan"
        " that stops at the few places the byte occurs. Both run at 40 to 46 GB/s here at 64 KiB and 1 MiB: the speed"
        " at which this machine streams the input from the level-2 cache and beyond, which a count that reads every"
        " byte cannot pass. Loading each 64-byte block once instead of twice (the second load, moved by the word's"
        " length, for its last byte) was tried and changed nothing. What would move it: nothing on this machine short"
        " of reading fewer bytes.",
    ("html_encode", "method"):
        "GLib's escaper keeps text above U+007F as it is, so on mixed and CJK text it copies most of it; HTML"
        " encoding writes a reference of six to ten bytes for each such code point, about three times the input's"
        " bytes. On mixed text most blocks hold ASCII and sequences of several widths, which the encoder takes a"
        " byte or a sequence at a time. What would move it: blocks of two-byte sequences (Latin, Greek, Cyrillic)"
        " encoded at a step, as blocks of five-digit sequences are.",
    ("xml_encode", "kernel"):
        "The kernel reads and writes UTF-8: a count pass, then blocks stored whole up to each byte that changes. On"
        " markup text a markup character comes every twenty bytes or so, and each costs the store of its reference"
        " and of the run after it. What would move it: the count and the encoding in one pass where the worst case"
        " fits a buffer at hand.",
    ("extract_strings", "kernel"):
        "The rows keep every run (minimum length 0), and random bytes break a run every few bytes: on binary input the"
        " kernel hands out a run for about every four bytes, and its time goes per run, not per byte. What would move"
        " it: runs handed out a block at a time to a caller that takes them in bulk; a minimum length drops most runs"
        " of random data before they are handed out.",
    ("edit_distance", "kernel"):
        "At 1,000 code points the work is the whole matrix for unrelated strings (16 blocks of 64 rows for each of"
        " 1,000 columns, once the narrow bands tried first have given up); the AVX-512 path runs eight columns at"
        " once, skewed by a block, and each step waits for the one before. From one run to another on this machine"
        " the similar pair has taken 26 to 36 us and the unrelated one 36 to 45 us. What would move it: two"
        " independent groups of columns in flight per step, so that one group's dependency chain hides the other's.",
    ("qp_encode", "kernel"):
        "On mixed text about a third of the bytes are escaped and written as three, with a soft line break every 25"
        " escapes or so: the AVX-512 path encodes 16 bytes with escapes a step, and this input sets its pace, near"
        " four times GMime where English text reaches more than ten. What would move it: 64-byte escape steps.",
    ("qp_decode", "kernel"):
        "English text encoded holds few escapes, and GMime's byte loop runs fast on it; ours takes 64 bytes a step,"
        " and a step that meets an escape or a soft line break (one every 76 bytes here) decodes it and packs the"
        " bytes left with a compress; where the next step stores depends on how many bytes this one dropped, so the"
        " steps run one after another. What would move it: two blocks a step, so that one block's packing overlaps"
        " the other's tests.",
    ("utf16_to_latin1", "kernel"):
        "The job halves every unit: two 64-byte loads, a pack, a lane permute and a store of 64 bytes a step, and on"
        " mixed text a compress that drops the units Latin-1 lacks. The goal is memcpy of (input + output) / 2 bytes;"
        " the kernel stays within a few hundredths of half of it on English text, and the ratio moves by as much from"
        " one run to the next on this machine. What would move it: nothing in the step; on mixed text, the units"
        " dropped (above U+00FF) make a compress every step.",
    ("utf16_to_cp1252", "kernel"):
        "On mixed text most 64-unit steps hold units above U+00FF: each is looked up in the hash of the 27 characters"
        " Windows-1252 adds (a multiply and two permutes a vector) and the units it lacks are dropped with a"
        " compress, several times the work of a copy. The kernel is still about fifty times ICU on the same text."
        " What would move it: skipping the lookup for a step whose units above U+00FF all lie past the last of those"
        " characters (U+2122), as CJK text does, which one compare can tell.",
    ("xml_encode", "method"):
        "Besides the kernel row's work the method reads the string through the text view, and the host copies the"
        " result into a new string. What would move it: the result written straight into the host's string.",
    ("html_encode", "kernel"):
        "On mixed text most 64-byte blocks hold ASCII beside sequences of two, three and four bytes, and such a block"
        " goes a byte or a sequence at a time on every path, each sequence decoded and looked up in the entity table."
        " What would move it: blocks of two-byte sequences (Latin, Greek, Cyrillic) encoded at a step, as blocks of"
        " five-digit sequences are.",
    ("utf8_check", "kernel"):
        "On CJK text both sides take the three-byte path of their block check, and both move by up to half from one"
        " run of the program to another on this machine: at 1 MiB the kernel has run at 18 to 30 GB/s and simdjson at"
        " 17 to 24 GB/s, so the ratio has been 0.8 to 1.5 (1.36 in the run of 2026-12-13, 1.25 and 1.42 in runs of the"
        " UTF-8 rows alone right after this one). The inputs are the same bytes at a different place in memory each"
        " time; their offset from a 64-byte boundary is the first suspect and is not yet pinned. What would move it:"
        " inputs placed on a 64-byte boundary in every run, then the block check's three-byte step.",
}
# The method rows of jobs whose kernel is one pass writing its result: the
# method writes the result into a scratch block and the host copies it into a
# new string, since no entry point lets a plugin fill a new string's bytes.
ONE_PASS_METHOD = (
    "The method writes its result twice where the kernel writes it once: into a scratch block, and the host's copy"
    " of it into a new string (no host entry point hands out a new string's bytes to fill), plus the call and the"
    " reading of the arguments. For a job that is one copy (concat, create) or one light pass (hex, percent-encoding,"
    " the bitwise operations on 1 MiB) that puts the method at or below half the kernel's speed. What would move it:"
    " a host entry point that gives a plugin a new string to write into.")

# Small inputs: the strings host code mostly passes (pairs of that many code
# points for the distances). Their goals: at 64 bytes each of these kernels at
# least as fast as the fastest peer on the same input; at 16 bytes each of
# these methods at most FLOOR_FACTOR times the host floor on the same input.
SMALL_SIZES = [16, 64]
SMALL_PEER_GOALS = ["html_encode", "url_encode", "url_decode", "hex_encode", "utf8_check"]
SMALL_FLOOR_GOALS = ["url_encode", "hex_encode", "html_encode"]
FLOOR_FACTOR = 2
FLOOR = "host_floor"  # the job of the host floor's rows, host_floor/method/input/size

# Where a short call's time goes, measured apart from the run: instruction
# counts under callgrind, which a loaded machine does not change. Shown under
# the small inputs' tables.
SHORT_CALL_COSTS = "\n".join([
    "Instructions per call at 16 bytes (English text; markup for HTML), counted by callgrind (valgrind 3.19, the"
    " Release build) on the benchmark program filtered to one method row or the host floor's row: the function the"
    " host calls and the host's release of its result, divided by the number of calls (13,000 to 25,000 per row)."
    " Counts do not move with the machine's load. Valgrind runs no AVX-512, so the kernels ran their AVX2 or SSE"
    " paths; the timed rows above ran AVX-512. Before: the tree of 2026-12-14 07:00, when these costs were found;"
    " after: this tree.", "",
    "| | host floor | URL encode | hex encode | HTML encode |",
    "|---|---:|---:|---:|---:|",
    "| before | 2,986 | 3,586 | 3,351 | 6,143 |",
    "| after | 2,995 | 3,313 | 3,075 | 4,225 |",
    "| after, over the floor | 1.00 | 1.11 | 1.03 | 1.41 |", "",
    "What was removed, and what each saved:", "",
    "- The text view reads its string's bytes under the reference it already holds instead of through an inner byte"
    " view that took and gave back a second one: about 840 instructions of an HTML call.",
    "- Results of up to 512 bytes are written on the method's stack instead of a buffer allocated and freed on every"
    " call: 273 to 291 instructions.",
    "- HTML encoding reads the UTF-8 itself, without widening it to code points, and a text of up to 64 bytes takes"
    " the worst case's room (six bytes a byte) instead of a count pass.",
    "- The byte-set search builds its nibble tables from the set's bytes and ranges themselves instead of from a"
    " 256-entry member table made on every call: 2,734 instructions a call at 16 bytes before, 265 after; an empty"
    " set answers at once and a single byte goes to memchr.", "",
    "Building a result already tagged, in one host call (\"REALBuildStringWithEncoding\") instead of a new string"
    " and then its encoding, saves about 515 instructions on every call, the floor's included. The timed rows of"
    " this run were made with it; the tree builds results in two calls again, because a host without"
    " \"REALSetStringEncoding\" must get its result untagged and a host without \"REALBuildString\" must get no"
    " result, which the one-call build changed. The floor and the methods pay the same 30 to 40 ns for it here, so"
    " the ratios to the floor come out a little nearer 1 than measured.", "",
    "What is left is the host's own work: the byte view's four entry-point calls (a reference, the bytes, the length,"
    " the release of the reference), the result's build and the caller's release of it, each of which takes a lock"
    " and finds the handle in the host stand-in's registry. Dispatch and SIMD setup are about 28 instructions of a"
    " call; a plain loop for short inputs inside the SIMD kernels would gain little at the method level.",
])

UNIT_US = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}
OURS = ["kernel", "scalar", "method"]  # the order of implementations; peers follow


def load(path):
    with open(path) as f:
        data = json.load(f)
    rows, errors = {}, {}
    for b in data["benchmarks"]:
        parts = b["run_name"].split("/")
        if len(parts) != 4:
            continue
        job, impl, inp, size = parts
        key = (job, impl, inp, int(size))
        if b.get("error_occurred"):
            errors[key] = b.get("error_message", "error")
            continue
        if b.get("aggregate_name", "median") != "median":
            continue
        rows[key] = {
            "mbps": b.get("bytes_per_second", 0.0) / 1e6,
            "ratio": b.get("ratio_to_memcpy", 0.0),
            "ratio_io": b.get("ratio_to_memcpy_io", 0.0),
            "us": b["cpu_time"] * UNIT_US[b.get("time_unit", "ns")],
            "floor_ratio": b.get("ratio_to_host_floor", 0.0),
        }
    return data.get("context", {}), rows, errors


def impl_order(impls):
    return [i for i in OURS if i in impls] + sorted(i for i in impls if i not in OURS)


def is_peer(impl):
    return impl not in OURS


def speed(r):
    return r["mbps"] if r["mbps"] > 0 else 1.0 / r["us"]


def fmt(x):
    return f"{x:,.0f}" if x >= 100 else f"{x:,.1f}"


def where(inp, size):
    return inp if size == BIG else f"{inp} {size:,}"


def goal_rows(rows, errors):
    """(job, what, where, measured, goal text, met, ours impl, ratio-or-None, factor) per goal and input."""
    out = []
    for job, impl, against, factor, *rest in GOALS:
        size = rest[0] if rest else BIG
        only = rest[1] if len(rest) > 1 else None
        inputs = sorted({k[2] for k in list(rows) + list(errors) if k[0] == job and k[1] == impl and k[3] == size})
        for inp in inputs:
            if only and inp not in only:
                continue
            ours = rows.get((job, impl, inp, size))
            at = where(inp, size)
            if ours is None:
                out.append((job, impl, at, "error", f"{factor}", "no", impl, None, factor))
                continue
            if against == "us at most":
                m = ours["us"]
                out.append((job, f"{impl} us per call", at, f"{m:.1f}", f"<= {factor}", "yes" if m <= factor else "no",
                            impl, None, factor))
                continue
            if against == "memcpy":
                ratio, what = ours["ratio"], f"{impl} / memcpy"
            elif against == "memcpy_io":
                ratio, what = ours["ratio_io"], f"{impl} / memcpy of the bytes read and written"
            elif against == "MB/s":
                ratio, what = ours["mbps"], f"{impl} MB/s"
            else:
                peers = [rows[(job, p, inp, size)] for p in against if (job, p, inp, size) in rows]
                if not peers:
                    failed = [p for p in against if (job, p, inp, size) in errors]
                    out.append((job, f"{impl} / fastest of {', '.join(against)}", at,
                                "peer failed its check" if failed else "no peer", f"{factor}", "no", impl, None, factor))
                    continue
                ratio = speed(ours) / max(speed(p) for p in peers)
                what = f"{impl} / fastest of {', '.join(against)}"
            out.append((job, what, at, f"{ratio:.2f}", f"{factor}", "yes" if ratio >= factor else "no", impl,
                        ratio if isinstance(against, list) else None, factor))
    return out


def method_rows(rows, errors):
    out = []
    keys = sorted({k for k in list(rows) + list(errors) if k[1] == "method" and k[3] in METHOD_SIZES})
    for job, _, inp, size in keys:
        method, kernel = rows.get((job, "method", inp, size)), rows.get((job, "kernel", inp, size))
        if kernel is None and (job, "kernel", inp, size) not in errors:
            continue  # no kernel row to compare with (the single-byte methods convert through UTF-8)
        if method is None or kernel is None:
            out.append(f"| {job} | {inp} | {size:,} | error | {METHOD_SHARE} | no |")
            continue
        share = method["mbps"] / kernel["mbps"]
        out.append(f"| {job} | {inp} | {size:,} | {share:.2f} | {METHOD_SHARE} | {'yes' if share >= METHOD_SHARE else 'no'} |")
    return out


def goals_text(rows, errors):
    lines = ["| job | what | input | measured | goal | met |", "|---|---|---|---:|---:|---|"]
    for job, what, at, measured, goal, met, *_ in goal_rows(rows, errors):
        lines.append(f"| {job} | {what} | {at} | {measured} | {goal} | {met} |")
    lines += ["", "Method rows (lean host) against their kernel rows, speed of the method over the kernel's:", "",
              "| job | input | bytes | method / kernel | goal | met |", "|---|---|---:|---:|---:|---|"]
    lines += method_rows(rows, errors)
    return "\n".join(lines)


def limits_text(rows, errors):
    missed = {(job, impl) for job, _, _, _, _, met, impl, *_ in goal_rows(rows, errors) if met == "no"}
    missed |= {(line.split(" | ")[0][2:], "method") for line in method_rows(rows, errors) if line.endswith("| no |")}
    if not missed:
        return "Every goal is met in this run."
    lines = []
    for job, impl in sorted(missed):
        note = LIMITS.get((job, impl)) or (ONE_PASS_METHOD if impl == "method" else None)
        lines.append(f"- {job} ({impl}): " + (note or "not analysed in this report."))
    return "\n".join(lines)


def tables(rows, errors):
    jobs = defaultdict(lambda: defaultdict(dict))  # job -> (input, size) -> impl -> row or error
    for (job, impl, inp, size), r in list(rows.items()) + list(errors.items()):
        if job != "memcpy":
            jobs[job][(inp, size)][impl] = r
    out = []
    for job in sorted(jobs):
        cases = jobs[job]
        impls = impl_order({i for c in cases.values() for i in c})
        out.append(f"### {job}\n")
        timed = [r for c in cases.values() for r in c.values() if isinstance(r, dict)]
        per_call = timed and all(r["mbps"] == 0 for r in timed)
        if per_call:
            out.append("Microseconds of CPU time per call; the size is the length of each string of the pair.\n")
        else:
            out.append("MB/s of input, and in brackets the ratio to memcpy of the same input, measured right after"
                       " the row.\n")
        out.append("| input | size | " + " | ".join(impls) + ("" if per_call else " | memcpy") + " |")
        out.append("|---|---:|" + "---:|" * (len(impls) + (0 if per_call else 1)))
        for inp, size in sorted(cases):
            cells = []
            for i in impls:
                r = cases[(inp, size)].get(i)
                if r is None:
                    cells.append("")
                elif isinstance(r, str):
                    cells.append("**error**")
                elif r["mbps"] > 0:
                    cells.append(f"{fmt(r['mbps'])} ({r['ratio']:.3f})")
                else:
                    cells.append(f"{fmt(r['us'])} us")
            if not per_call:
                m = rows.get(("memcpy", "memcpy", inp, size))
                cells.append(fmt(m["mbps"]) if m else "")
            out.append(f"| {inp} | {size:,} | " + " | ".join(cells) + " |")
        out.append("")
    return "\n".join(out)


def errors_text(errors):
    if not errors:
        return "Every row's output matched its reference."
    lines = ["| row | error |", "|---|---|"]
    for (job, impl, inp, size), why in sorted(errors.items()):
        lines.append(f"| {job}/{impl}/{inp}/{size} | {why.replace('|', '/')} |")
    return "\n".join(lines)


def scaling_text(rows, errors):
    keys = sorted({(j, i, n) for (j, i, n, s) in rows if s == 64 * MIB and j != "memcpy"})
    lines = ["MB/s of input at each size. A cliff is a size where the speed relative to memcpy of the same size"
             " (which itself slows once the data leave the caches) falls below two thirds of that at the size before;"
             " the cliff column gives the first one and that fall.", "",
             "| job | impl | input | " + " | ".join(size_name(s) for s in SCALING_SIZES) + " | cliff |",
             "|---|---|---|" + "---:|" * len(SCALING_SIZES) + "---|"]
    cliffs = []
    for job, impl, inp in keys:
        speeds = [rows.get((job, impl, inp, s)) for s in SCALING_SIZES]
        cells = [fmt(r["mbps"]) if r else ("error" if (job, impl, inp, s) in errors else "")
                 for r, s in zip(speeds, SCALING_SIZES)]
        cliff = ""
        for (a, sa), (b, sb) in zip(zip(speeds, SCALING_SIZES), list(zip(speeds, SCALING_SIZES))[1:]):
            if a and b and b["ratio"] < a["ratio"] * 2 / 3:
                cliff = f"{size_name(sa)} to {size_name(sb)}: {b['ratio'] / a['ratio']:.2f}x"
                cliffs.append(f"{job}/{impl}/{inp}")
                break
        lines.append(f"| {job} | {impl} | {inp} | " + " | ".join(cells) + f" | {cliff} |")
    lines += ["", "Edit distance by length, microseconds of CPU time per pair:", "",
              "| pair | impl | " + " | ".join(f"{n:,}" for n in EDIT_LENGTHS) + " |",
              "|---|---|" + "---:|" * len(EDIT_LENGTHS)]
    for pair in ["similar", "unrelated"]:
        for impl in impl_order({k[1] for k in rows if k[0] == "edit_distance"}):
            cells = []
            for n in EDIT_LENGTHS:
                r = rows.get(("edit_distance", impl, pair, n))
                cells.append(fmt(r["us"]) if r else ("error" if ("edit_distance", impl, pair, n) in errors else ""))
            lines.append(f"| {pair} | {impl} | " + " | ".join(cells) + " |")
    return "\n".join(lines), cliffs


def size_name(s):
    return f"{s // MIB} MiB" if s >= MIB else f"{s // KIB} KiB"


def speedup_bars(rows, errors):
    """(label, ratio or None when the output check failed, goal factor or None) for each job and input with a
    peer: the goal's implementation (the kernel unless a goal names the method) over the fastest peer, at 1 MiB
    or the goal's pair length."""
    bars, seen = [], set()
    for job, what, at, measured, goal, met, impl, ratio, factor in goal_rows(rows, errors):
        if "/ fastest of" not in what or "scalar" in what:
            continue
        if ratio is not None or measured in ("error", "peer failed its check"):
            bars.append((f"{job} {impl} · {at}", ratio, factor))
            seen.add((job, at.split(" ")[0]))
    # Jobs and inputs with peers but no goal (decoders, conversions through UTF-8).
    for (job, impl, inp, size) in sorted(set(rows) | set(errors)):
        if size != BIG or not is_peer(impl) or job == "memcpy" or (job, inp) in seen:
            continue
        name = "kernel" if any(k[:2] == (job, "kernel") for k in rows) else "method"
        ours = rows.get((job, name, inp, size))
        peers = [r for (j, i, n, s), r in rows.items() if j == job and n == inp and s == size and is_peer(i)]
        bars.append((f"{job} {name} · {inp}", speed(ours) / max(speed(p) for p in peers) if ours and peers else None,
                     None))
        seen.add((job, inp))
    return bars


def charts(rows, errors, path):
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    bars = speedup_bars(rows, errors)
    fig, ax = plt.subplots(figsize=(10, 0.32 * len(bars) + 1.6))
    ys = range(len(bars))
    colors = ["#2a7ab9" if f is None or r is None else ("#3a9d4a" if r >= f else "#d2553f") for _, r, f in bars]
    ax.barh(list(ys), [r or 0 for _, r, _ in bars], color=colors)
    for y, (_, r, f) in zip(ys, bars):
        if f is not None:
            ax.plot([f, f], [y - 0.42, y + 0.42], color="black", linewidth=2.5)
        if r is None:
            ax.text(1.0, y, " output check failed: no figure", va="center", fontsize=8, color="#d2553f")
        else:
            ax.text(r * 1.06, y, f"{r:.2f}x", va="center", fontsize=8)
    ax.set_yticks(list(ys))
    ax.set_yticklabels([label for label, _, _ in bars], fontsize=8)
    ax.invert_yaxis()
    ax.set_xscale("log")
    ax.axvline(1.0, color="grey", linewidth=1)
    ax.set_xlabel("speed over the fastest peer on the same job (log scale); black bar: goal")
    ax.set_title("Speed-up over the best peer, 1 MiB inputs (edit distance and Jaro-Winkler: per pair)\n"
                 "green: goal met, red: not met, blue: no goal")
    ax.grid(axis="x", which="both", alpha=0.3)
    fig.tight_layout()
    fig.savefig(path, dpi=90)
    plt.close(fig)

    fig, (left, right) = plt.subplots(1, 2, figsize=(14, 6))
    keys = sorted({(j, i, n) for (j, i, n, s) in rows if s == 64 * MIB and j != "memcpy"})
    shown = set()
    colors = {job: plt.cm.tab10(n % 10) for n, job in enumerate(sorted({k[0] for k in keys}))}
    for job, impl, inp in keys:
        if (job, impl) in shown:
            continue  # one input per job and implementation keeps the figure readable
        shown.add((job, impl))
        pts = [(s, rows[(job, impl, inp, s)]["mbps"]) for s in SCALING_SIZES if (job, impl, inp, s) in rows]
        left.plot([p[0] for p in pts], [p[1] for p in pts], "-" if impl == "kernel" else "--", marker="o",
                  color=colors[job], label=f"{job} {impl} ({inp})")
    left.set_xscale("log", base=2)
    left.set_yscale("log")
    left.set_xticks(SCALING_SIZES)
    left.set_xticklabels([size_name(s) for s in SCALING_SIZES])
    left.set_xlabel("input size")
    left.set_ylabel("MB/s of input (log)")
    left.set_title("Throughput by size (flat: linear cost); solid: kernel, dashed: method")
    if shown:
        left.legend(fontsize=7, ncol=2)
    left.grid(which="both", alpha=0.3)
    for impl in impl_order({k[1] for k in rows if k[0] == "edit_distance"}):
        for pair, style in [("similar", "-"), ("unrelated", ":")]:
            pts = [(n, rows[("edit_distance", impl, pair, n)]["us"]) for n in EDIT_LENGTHS
                   if ("edit_distance", impl, pair, n) in rows]
            if pts:
                right.plot([p[0] for p in pts], [p[1] for p in pts], style, marker="o", label=f"{impl}, {pair}")
    right.set_xscale("log")
    right.set_yscale("log")
    right.set_xlabel("length of each string (code points)")
    right.set_ylabel("us per pair (log)")
    right.set_title("Edit distance by length")
    right.legend(fontsize=8)
    right.grid(which="both", alpha=0.3)
    fig.tight_layout()
    fig.savefig(scaling_path(path), dpi=90)
    plt.close(fig)


def scaling_path(path):
    root, ext = os.path.splitext(path)
    return f"{root}-scaling{ext}"


def small_path(path):
    root, ext = os.path.splitext(path)
    return f"{root}-small{ext}"


def fastest_peer(rows, job, inp, size):
    """(name, row) of the fastest peer of a job on an input, or None."""
    peers = [(i, r) for (j, i, n, s), r in rows.items() if j == job and n == inp and s == size and is_peer(i)]
    return min(peers, key=lambda p: p[1]["us"]) if peers else None


def small_cases(rows, errors, impl):
    """(job, input, size) of every row of `impl` at the small sizes, host floor excluded."""
    return sorted({(j, n, s) for (j, i, n, s) in list(rows) + list(errors)
                   if i == impl and s in SMALL_SIZES and j not in ("memcpy", FLOOR)})


def ns(r):
    return r["us"] * 1e3


def small_goal_rows(rows, errors):
    """(job, what, where, measured, goal, met) for each small-input goal and input."""
    out = []
    for job, inp, size in small_cases(rows, errors, "kernel"):
        if job not in SMALL_PEER_GOALS or size != 64:
            continue
        kernel, peer = rows.get((job, "kernel", inp, size)), fastest_peer(rows, job, inp, size)
        if kernel is None or peer is None:
            out.append((job, "kernel / fastest peer", f"{inp} {size}", "error" if kernel is None else "no peer",
                        ">= 1", "no"))
            continue
        ratio = peer[1]["us"] / kernel["us"]
        out.append((job, f"kernel / fastest peer ({peer[0]})", f"{inp} {size}", f"{ratio:.2f}", ">= 1",
                    "yes" if ratio >= 1 else "no"))
    for job, inp, size in small_cases(rows, errors, "method"):
        if job not in SMALL_FLOOR_GOALS or size != 16:
            continue
        method = rows.get((job, "method", inp, size))
        if method is None or not method["floor_ratio"]:
            out.append((job, "method time / host floor", f"{inp} {size}", "error", f"<= {FLOOR_FACTOR}", "no"))
            continue
        ratio = 1 / method["floor_ratio"]
        out.append((job, "method time / host floor", f"{inp} {size}", f"{ratio:.2f}", f"<= {FLOOR_FACTOR}",
                    "yes" if ratio <= FLOOR_FACTOR else "no"))
    return out


def floor_rows(rows, errors):
    """(job, input, size, method row, floor row, floor us) for every method row at the small sizes; the floor's
    time is the one measured right after the method row (None when the row has none)."""
    out = []
    for job, inp, size in small_cases(rows, errors, "method"):
        method = rows.get((job, "method", inp, size))
        beside = method["us"] * method["floor_ratio"] if method and method["floor_ratio"] else None
        out.append((job, inp, size, method, rows.get((FLOOR, "method", inp, size)), beside))
    return out


def small_text(rows, errors, chart):
    cell = lambda r: fmt(ns(r)) if r else "error"
    lines = [f"Inputs of {' and '.join(map(str, SMALL_SIZES))} bytes (pairs of as many code points for the"
             " distances), the strings host code mostly passes. Times are nanoseconds of CPU time per call. The host"
             " floor (`host_floor/method/input/size`) is one call of a function shaped like a method that does no"
             " work of its own, through the same call path as the method rows: the catch policy every registered"
             " row runs in, its string argument read through the byte view the methods use, and a new string of the"
             " same bytes built through the entry point every result goes through. A method's time over the"
             " floor's is the plugin's own work: the kernel, its setup and dispatch, conversions, the output"
             " buffer. The floor's result holds the input's bytes, which for an encoder is fewer than the"
             " method's result: a few bytes more to copy, a nanosecond or two.", "",
             f"![small inputs]({chart})", "",
             "### Goals for short calls", "",
             "| job | what | input | measured | goal | met |", "|---|---|---|---:|---:|---|"]
    for job, what, at, measured, goal, met in small_goal_rows(rows, errors):
        lines.append(f"| {job} | {what} | {at} | {measured} | {goal} | {met} |")
    lines += ["", "### Method calls against the host floor", "",
              "Each method row times the host floor on its input right after its own timing, as every row times"
              " memcpy, so that both see the same load: the ratio and the share come from that pair. The floor's own"
              " row, timed at another moment of the run, is shown too.", "",
              "| job | input | bytes | method | host floor right after | method / floor | plugin's own work |"
              " host floor row |",
              "|---|---|---:|---:|---:|---:|---:|---:|"]
    shares = defaultdict(list)
    for job, inp, size, method, floor, beside in floor_rows(rows, errors):
        if beside:
            share = 1 - beside / method["us"]
            shares[size].append(share)
            after, ratio, own = fmt(beside * 1e3), f"{method['us'] / beside:.2f}", f"{100 * share:.0f} %"
        else:
            after = ratio = own = "error"
        lines.append(f"| {job} | {inp} | {size} | {cell(method)} | {after} | {ratio} | {own} | {cell(floor)} |")
    for size in SMALL_SIZES:
        if shares[size]:
            ordered = sorted(shares[size])
            lines.append(f"\nAt {size} bytes the plugin's own work is {100 * ordered[len(ordered) // 2]:.0f} % of a"
                         f" method call's time (median of {len(ordered)} method rows; from"
                         f" {100 * ordered[0]:.0f} % to {100 * ordered[-1]:.0f} %).")
    lines.append("\nA method with no more work than the floor comes out level with it, within the noise: UTF-8 repair"
                 " of valid text checks the bytes and builds its result straight from them, tagged UTF-8, where the"
                 " floor tests its bytes for ASCII to tag them.")
    lines += ["", "### Every small row", "",
              "| job | input | bytes | kernel | scalar | method | fastest peer | kernel / fastest peer |",
              "|---|---|---:|---:|---:|---:|---|---:|"]
    cases = sorted({(j, n, s) for (j, i, n, s) in list(rows) + list(errors)
                    if s in SMALL_SIZES and j not in ("memcpy", FLOOR)})
    for job, inp, size in cases:
        cells = []
        for impl in OURS:
            key = (job, impl, inp, size)
            cells.append(fmt(ns(rows[key])) if key in rows else ("error" if key in errors else ""))
        peer, kernel = fastest_peer(rows, job, inp, size), rows.get((job, "kernel", inp, size))
        cells.append(f"{fmt(ns(peer[1]))} ({peer[0]})" if peer else "")
        cells.append(f"{peer[1]['us'] / kernel['us']:.2f}" if peer and kernel else "")
        lines.append(f"| {job} | {inp} | {size} | " + " | ".join(cells) + " |")
    if SHORT_CALL_COSTS:
        lines += ["", "### Where a short call's time goes", "", SHORT_CALL_COSTS]
    return "\n".join(lines)


def small_chart(rows, errors, path, run):
    """Two panels: each kernel over its fastest peer at 16 and 64 bytes; each method call at 16 bytes as the
    host floor plus the plugin's own work. `run` says when and under what load the rows ran."""
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    pairs = sorted({(j, n) for j, n, s in small_cases(rows, errors, "kernel") if fastest_peer(rows, j, n, s)})
    calls = [(j, n, m, f * 1e3 if f else None) for j, n, s, m, _, f in floor_rows(rows, errors)
             if s == 16]
    height = 0.2 * max(2 * len(pairs), len(calls)) + 1.8
    fig, (left, right) = plt.subplots(1, 2, figsize=(15, height))
    # Green: the kernel is faster than the fastest peer, red: slower; pale: 16 bytes, dark: 64 bytes.
    shades = {(16, True): "#9fd4a8", (64, True): "#2f8f3f", (16, False): "#f0a898", (64, False): "#c0392b"}
    for k, size in enumerate(SMALL_SIZES):
        for y, (job, inp) in enumerate(pairs):
            kernel, peer = rows.get((job, "kernel", inp, size)), fastest_peer(rows, job, inp, size)
            if kernel and peer:
                w = peer[1]["us"] / kernel["us"]
                left.barh(2 * y + k, w, color=shades[(size, w >= 1)])
                left.text(w * 1.05, 2 * y + k, f"{w:.2f}x", va="center", fontsize=7)
    from matplotlib.patches import Patch
    left.legend(handles=[Patch(color=shades[(size, faster)], label=f"{size} bytes, {'faster' if faster else 'slower'}")
                         for faster in (True, False) for size in SMALL_SIZES], fontsize=8, loc="upper right")
    left.set_yticks([2 * y + 0.5 for y in range(len(pairs))])
    left.set_yticklabels([f"{j} · {n}" for j, n in pairs], fontsize=8)
    left.set_ylim(2 * len(pairs), -1)  # first pair at the top, no empty band
    left.set_xscale("log")
    left.axvline(1.0, color="black", linewidth=1.5)
    left.set_xlabel("kernel speed over the fastest peer (log scale; right of the black line: faster)")
    left.set_title("Kernels against the fastest peer on small inputs")
    left.grid(axis="x", which="both", alpha=0.3)

    ys = list(range(len(calls)))
    floors = [f or 0 for _, _, _, f in calls]
    own = [max(ns(m) - f, 0) if f else 0 for _, _, m, f in calls]
    right.barh(ys, floors, color="#b0b0b0", label="host floor")
    right.barh(ys, own, left=floors, color="#d2553f", label="the plugin's own work")
    for y, (job, _, m, f) in zip(ys, calls):
        if m and f:
            right.text(ns(m) + 2, y, f"{ns(m) / f:.1f}x floor", va="center", fontsize=7)
            if job in SMALL_FLOOR_GOALS:
                right.plot([FLOOR_FACTOR * f] * 2, [y - 0.42, y + 0.42], color="black", linewidth=2.5)
        else:
            right.text(0, y, " error: no figure", va="center", fontsize=7, color="#d2553f")
    right.set_yticks(ys)
    right.set_yticklabels([f"{j} · {n}" for j, n, _, _ in calls], fontsize=8)
    right.invert_yaxis()
    right.set_xlabel(f"ns per call at 16 bytes; black bar: goal, {FLOOR_FACTOR}x the floor")
    right.set_title("Method calls at 16 bytes: host floor and the plugin's own work")
    right.legend(fontsize=8, loc="lower right")
    right.grid(axis="x", alpha=0.3)
    fig.suptitle(f"Small inputs: {run}", fontsize=10)
    fig.tight_layout(rect=(0, 0, 1, 1 - 0.5 / height))
    fig.savefig(path, dpi=90)
    plt.close(fig)


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    context, rows, errors = load(sys.argv[1])
    load_start = ", ".join(f"{x:.2f}" for x in context.get("load_avg", [])) or "unknown"
    load_end = os.environ.get("LOAD_AFTER", "unknown")
    scaling, cliffs = scaling_text(rows, errors)
    chart = os.path.basename(sys.argv[3])
    text = [
        "# Performance\n",
        "Generated by `scripts/bench.sh` (Google Benchmark, medians of repetitions, CPU time).",
        f"Run on {context.get('num_cpus', '?')} CPUs at {context.get('mhz_per_cpu', '?')} MHz, "
        f"{context.get('date', '')}; load average at the start: {load_start}; at the end: {load_end}.\n",
        "Each job is timed as the kernel alone (`kernel`), its plain scalar path (`scalar`, where a fast path exists),"
        " the registered method called through the host stand-in (`method`), and the peers installed on the machine."
        " How the rows are made comparable:\n",
        "- Every row's first output is compared with the job's reference output before timing; a row whose output"
        " differs is an error, listed below, and gives no figure. Where a peer writes an equivalent output, the"
        " equivalence is stated in the row's source and used for the comparison: percent-encodings and"
        " quoted-printable compare as the bytes they decode to (libcurl leaves `-._~` plain; GMime ends lines with LF"
        " and breaks them one column later; binary input is not compared with GMime, which reads the CR and LF"
        " bytes in it as other line breaks than ours); GLib's escaper compares as the text it reads as once references are"
        " decoded (it keeps non-ASCII text and writes `&apos;`); ICU's Windows-1252 decodes the five undefined bytes"
        " to C1 controls where ours gives U+0000; edlib's Levenshtein distance is checked against the plain"
        " Levenshtein recurrence and ours (optimal string alignment) against the plain OSA recurrence on the same"
        " pair; Jaro-Winkler compares to 12 decimals.",
        "- Rows compared with a peer allocate their output on every call, as the peers and the methods do; rows"
        " compared only with memcpy write into a buffer made before the loop, as memcpy does.",
        "- memcpy is measured again right after every row (the median of five short trials), so `ratio_to_memcpy`"
        " sees the same load as the row. Goals that memcpy's speed rules out (ten times ICU for single-byte"
        " conversions would need about 50 GB/s of input) are held to memcpy of as many bytes as the job reads and"
        " writes, (input + output) / 2.",
        "- Markup rows run as the methods do: UTF-8 in, UTF-8 out, the decoding of the input included. Decoding rows"
        " read HTML-encoded text; the peers are libxml2's HTML and XML parsers, the text as their SAX interface hands"
        " it to a user.",
        "- The yEnc input is a payload without line breaks, which the method decodes; GMime's decoder also drops CR"
        " and LF and updates two CRC-32s per byte. Debian packages no SIMD yEnc decoder, so"
        " GMime is the only peer here.",
        "- Counting is compared with a `std::string_view::find` loop, the fastest peer here, and a memmem loop.",
        "- Method rows run through the host stand-in's lean mode: the same entry points, conversions and copy of"
        " each result into a new string as the strict host, without its checksums of handed-out bytes and its"
        " quarantine of released values, which are test instruments. The strict host is the default everywhere"
        " else.\n",
        f"![speed-up over the best peer]({chart})\n",
        "## Goals\n",
        "At 1 MiB unless a size is named.\n",
        goals_text(rows, errors),
        "",
        "### Goals not met: the limit and what would move it\n",
        limits_text(rows, errors),
        "",
        "## Small inputs\n",
        small_text(rows, errors, os.path.basename(small_path(sys.argv[3]))),
        "",
        "## Rows that failed\n",
        errors_text(errors),
        "",
        "## Scaling\n",
        f"![scaling]({os.path.basename(scaling_path(sys.argv[3]))})\n",
        scaling,
        "",
        ("Cliffs: " + ", ".join(cliffs) + ".") if cliffs else "No cliff: every row keeps at least two thirds of its"
        " speed relative to memcpy from one size to the next.",
        "",
        "Where the cliffs come from: on this machine, a virtual one, the first touch of a fresh page of memory costs"
        " about 11 us (64 MiB of fresh pages took 190 ms to touch, measured apart from this run). A call whose output"
        " or working buffer is larger than a scratch block (4 MiB) gets fresh pages from the system every time, so it"
        " moves at most about 350 MB/s of such a buffer, and a method pays it twice (its buffer and the host's copy)."
        " Rows whose buffers are made before the loop (the kernel rows of bitwise_xor, concat and utf8_check) keep"
        " their speed.",
        "",
        "## All rows\n",
        tables(rows, errors),
    ]
    with open(sys.argv[2], "w") as f:
        f.write("\n".join(text))
    charts(rows, errors, sys.argv[3])
    small_chart(rows, errors, small_path(sys.argv[3]),
                f"{context.get('date', '')}, {context.get('num_cpus', '?')} CPUs; load average at the start:"
                f" {load_start}; at the end: {load_end}")


if __name__ == "__main__":
    main()
