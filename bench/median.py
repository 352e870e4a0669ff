#!/usr/bin/env python3
"""The one median of bench/: the middle value of the samples in order, and for an even number
of samples the mean of the two middle ones (as statistics.median takes it). bench/median.h
computes the same for the C++ benchmarks.

As a command, `median.py` reads numbers separated by blanks or line breaks from standard input
and prints their median, as an integer when it is one (so that the shell scripts' microseconds
stay integers).
"""
import statistics
import sys


def median(values):
    """The median of `values` (a non-empty sequence of numbers)."""
    return statistics.median(values)


def main():
    values = [float(word) for word in sys.stdin.read().split()]
    if not values:
        sys.exit("median.py: no numbers on standard input")
    m = median(values)
    print(int(m) if m == int(m) else m)


if __name__ == "__main__":
    main()
