#!/usr/bin/env python3
"""Turn bench/run's measurements into the Markdown tables that it prints.

report.py WORK SIZE...
"""
import glob, json, os, platform, re, subprocess, sys

from median import median

LABELS = ["velmora-cli", "velmora-cli --sort", "velmora-cli --log-level debug",
          "limit_walk", "peer_walk.py", "velmora-cli --read-ahead 0",
          "limit_walk_parallel (8 threads)"]


def entries(root):
    count = 0
    for _, dirs, files in os.walk(root):
        count += len(dirs) + len(files)
    return count


def medians(work, size):
    times = [[] for _ in LABELS]
    for path in sorted(glob.glob(os.path.join(work, "json", size + "-[0-9]*.json"))):
        for i, result in enumerate(json.load(open(path))["results"]):
            times[i].extend(result["times"])
    return [median(t) if t else float("nan") for t in times]


def peak_mib(work, size, i):
    try:
        text = open(os.path.join(work, "json", "%s-mem-%d.txt" % (size, i))).read()
    except OSError:
        return float("nan")
    m = re.search(r"Maximum resident set size \(kbytes\): (\d+)", text)
    return int(m.group(1)) / 1024 if m else float("nan")


def machine():
    cpu = "unknown CPU"
    for line in open("/proc/cpuinfo"):
        if line.startswith("model name"):
            cpu = line.split(":", 1)[1].strip()
            break
    kernel = platform.release()
    fs = subprocess.run(["stat", "-f", "-c", "%T", "."], capture_output=True, text=True).stdout
    return "%s, %d cores, Linux %s, file system %s" % (cpu, os.cpu_count(), kernel, fs.strip())


def main():
    work, sizes = sys.argv[1], sys.argv[2:]
    print("Machine: " + machine())
    print()
    print("| library | entries | command | median s | × limit_walk | × peer_walk.py | peak MiB |")
    print("|---|---:|---|---:|---:|---:|---:|")
    per_entry = {}
    for size in sizes:
        n = entries(os.path.join(work, "libs", size))
        med = medians(work, size)
        limit, peer = med[3], med[4]
        per_entry[size] = (n, med)
        for i, label in enumerate(LABELS):
            print("| %s | %d | %s | %.3f | %.2f | %.2f | %.1f |" % (
                size, n, label, med[i], med[i] / limit, med[i] / peer, peak_mib(work, size, i)))
    growth = [s for s in ("small", "medium", "large") if s in per_entry]
    if len(growth) > 1:
        print()
        print("Growth (microseconds per entry):")
        print()
        print("| library | entries | velmora-cli | --sort | limit_walk |")
        print("|---|---:|---:|---:|---:|")
        for s in growth:
            n, med = per_entry[s]
            print("| %s | %d | %.2f | %.2f | %.2f |" % (
                s, n, med[0] / n * 1e6, med[1] / n * 1e6, med[3] / n * 1e6))
    counts = {}
    for path in glob.glob(os.path.join(work, "json", "callgrind-*.txt")):
        text = open(path).read().strip()
        if text:
            counts[os.path.basename(path)[10:-4]] = int(text)
    if counts:
        print()
        print("Instructions (callgrind) on one wide folder:")
        print()
        print("| files | unsorted | --sort | --sort / unsorted |")
        print("|---:|---:|---:|---:|")
        for n in ("50000", "100000"):
            if n in counts and n + "-sort" in counts:
                print("| %s | %d | %d | %.2f |" % (n, counts[n], counts[n + "-sort"],
                                                  counts[n + "-sort"] / counts[n]))
        if all(k in counts for k in ("50000-sort", "100000-sort")):
            print()
            print("Doubling the folder multiplies the --sort count by %.2f (2.00 is linear)." %
                  (counts["100000-sort"] / counts["50000-sort"]))

    print_ratios(work, sizes)
    print_cold(work)
    slow = os.path.join(work, "json", "slow.txt")
    if os.path.exists(slow):
        print()
        print("Slow file system (testing::SlowFileSystem over the small library):")
        print()
        print(open(slow).read().rstrip())


def print_ratios(work, sizes):
    """The ratios that the walk's targets name, from the medians above."""
    print()
    print("| library | default ÷ limit_walk | default ÷ --read-ahead 0 | --sort ÷ default | "
          "--log-level debug ÷ default |")
    print("|---|---:|---:|---:|---:|")
    for size in sizes:
        med = medians(work, size)
        print("| %s | %.2f | %.2f | %.2f | %.2f |" % (
            size, med[0] / med[3], med[0] / med[5], med[1] / med[0], med[2] / med[0]))


def print_cold(work):
    path = os.path.join(work, "json", "cold.txt")
    if not os.path.exists(path) or os.path.getsize(path) == 0:
        return
    runs = {}
    for line in open(path):
        size, label, ns = line.strip().split("|")
        runs.setdefault(size, {}).setdefault(label, []).append(int(ns) / 1e9)
    print()
    print("Cold cache (bench/cold: the library on its own file system, mounted anew before every run):")
    print()
    print("| library | command | median s | × limit_walk | runs |")
    print("|---|---|---:|---:|---:|")
    for size, by_label in runs.items():
        limit = median(by_label["limit_walk"])
        for label, times in by_label.items():
            m = median(times)
            print("| %s | %s | %.3f | %.2f | %d |" % (size, label, m, m / limit, len(times)))


if __name__ == "__main__":
    main()
