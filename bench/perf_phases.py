#!/usr/bin/env python3
"""Shares of a trindle profile by phase of the run.

    perf record -g --call-graph dwarf,65528 -o perf.data bin/trindle DIR
    perf script -i perf.data -F comm,tid,time,ip,sym,dso | bench/perf_phases.py

Each sample goes to the innermost phase whose function is on its stack (so
the tables built while pages are written count as tables, not as pages);
samples of the annotations child count as its phase, whatever their stack.
Prints, per phase, its share of all samples and the part of that share
spent in the kernel (mostly file writes), then the top functions of the
largest phases.  Nothing is asserted.
"""
import collections
import re
import sys

# (phase, pattern on a frame's symbol), outermost phases first.
PHASES = [
    ("pass 1 (inspection records)", r"program_startup::read_inspection_records"),
    ("database load", r"xml_db_handle::init_inspection"),
    ("database write", r"xml_db_handle::finish_inspection"),
    ("pass 2 (other)", r"run_state::read_one_file"),
    ("HTML: other (page driver)", r"html_listings::gen_listings_from_database"),
    ("HTML: source pages", r"html_listings::gen_html_listing_for_source"),
    ("HTML: message status pages", r"st::message_status::html::"),
    ("HTML: error history", r"st::error_history::gen_error_history"),
    ("HTML: overview pages", r"html_listings::gen_html_overview_listings"),
    ("tables", r"st::message_tables::"),
    ("message reading", r"message_input_output::read_all_messages"),
    ("text listings", r"source_listings::lister_all_files"),
    ("matching (into the history)", r"^db::add_messages"),
]
COMPILED = [(name, re.compile(pattern)) for name, pattern in PHASES]
ORDER = {name: i for i, (name, _) in enumerate(PHASES)}


def samples(lines):
    """Yields (comm, frames leaf first) per sample of `perf script`."""
    comm, frames = None, []
    for line in lines:
        if not line.strip():
            if comm is not None:
                yield comm, frames
            comm, frames = None, []
        elif not line[0].isspace():
            comm, frames = line.split()[0], []
        else:
            parts = line.strip().split(None, 1)
            if len(parts) == 2:
                symbol = re.sub(r" \([^()]*\)$", "", parts[1])
                if symbol == "[unknown]":  # a library without symbols
                    symbol += " " + parts[1].rsplit("/", 1)[-1].rstrip(")")
                frames.append((symbol, "[kernel.kallsyms]" in parts[1]))
    if comm is not None:
        yield comm, frames


def phase_of(comm, frames):
    if comm.startswith("annotations"):
        return "annotations child"
    if comm != "trindle":
        return None
    best = None
    for symbol, _ in frames:  # leaf first: the first hit is the innermost
        for name, pattern in COMPILED:
            if pattern.search(symbol):
                if best is None or ORDER[name] > ORDER[best]:
                    best = name
        if best is not None:
            return best
    return "other (start-up, exit, unattributed)"


def main():
    total = 0
    counts = collections.Counter()
    kernel = collections.Counter()
    leaves = collections.defaultdict(collections.Counter)
    for comm, frames in samples(sys.stdin):
        phase = phase_of(comm, frames)
        if phase is None or not frames:
            continue
        total += 1
        counts[phase] += 1
        if frames[0][1]:
            kernel[phase] += 1
        leaves[phase]["[k] " + frames[0][0] if frames[0][1] else frames[0][0]] += 1
    if total == 0:
        sys.exit("no samples of trindle")
    print(f"{'phase':38} {'share':>7} {'of it kernel':>13}")
    for phase, n in sorted(counts.items(), key=lambda item: -item[1]):
        print(f"{phase:38} {100 * n / total:6.1f}% {100 * kernel[phase] / n:12.0f}%")
    print(f"{'(samples)':38} {total:7d}")
    for phase, n in sorted(counts.items(), key=lambda item: -item[1])[:6]:
        print(f"\n{phase}: top functions (self, % of all samples)")
        for symbol, m in leaves[phase].most_common(6):
            print(f"  {100 * m / total:5.1f}%  {symbol[:100]}")


if __name__ == "__main__":
    main()
