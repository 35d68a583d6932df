#!/usr/bin/env python3
"""The scan tool's peak memory as Linux counts it: the peak resident set
(VmHWM) of the process that runs the program under Wine, as the kernel hands
it to GNU time when the process is reaped (ru_maxrss). `wine` execs the
program's loader in the same process, so that process is the program itself.
(A process forked from this script would carry the script's own resident set
into that figure, GNU time's is small.) Each figure is the median of RUNS
runs, interleaved with the baseline's: an empty console program built and
started as the tool is.

    peak_resident_set.py BUILD-FOLDER WORK-FOLDER [RUNS]

WORK-FOLDER is the Windows path of the folder scanner_bench one-cpu filled:
its 10,000-entry database large.json and the plug-in folder instant.
"""
import os
import statistics
import subprocess
import sys
import tempfile

TARGET_MIB = 48


def peak_mib(command):
    """Runs the command to its end; its peak resident set in MiB."""
    with tempfile.NamedTemporaryFile(mode="r") as figure:
        ended = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", figure.name] + command,
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
        if ended.returncode != 0:
            sys.exit(f"peak_resident_set: {' '.join(command)} ended with {ended.returncode}")
        return int(figure.read().split()[-1]) / 1024  # KiB


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    build, work = sys.argv[1], sys.argv[2].rstrip("\\")
    runs = int(sys.argv[3]) if len(sys.argv) == 4 else 3
    tool = ["wine", os.path.join(build, "VuziRoduzo-scan.exe")]
    commands = {
        "empty console program": ["wine", os.path.join(build, "bench-empty-console.exe")],
        "tool --help": tool + ["--help"],
        # Every plug-in of the folder scanned again, 10,000 entries held, loaded and saved.
        "tool, scan with 10,000 entries": tool + ["--quiet", "--rescan", "--db", work + "\\large.json",
                                                  work + "\\instant"],
    }
    peaks = {name: [] for name in commands}
    for _ in range(runs):
        for name, command in commands.items():
            peaks[name].append(peak_mib(command))
    baseline = statistics.median(peaks["empty console program"])
    print(f"peak resident set (VmHWM), median of {runs} runs; baseline: empty console program {baseline:.1f} MiB")
    for name in ("tool --help", "tool, scan with 10,000 entries"):
        peak = statistics.median(peaks[name])
        line = (f"{name:<40} {peak:8.1f} MiB  (runs {min(peaks[name]):.1f} .. {max(peaks[name]):.1f})"
                f"  {peak - baseline:+7.1f} MiB over the baseline")
        if name.endswith("entries"):
            line += f"   < {TARGET_MIB} MiB  {'met' if peak < TARGET_MIB else 'MISSED'}"
        print(line, flush=True)


if __name__ == "__main__":
    main()
