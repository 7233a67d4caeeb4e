#!/usr/bin/env python3
"""Times commands in turns: each round runs every command once, in a shuffled order, after
the same preparation. On a shared machine a load change then hits all commands alike, where
timing each command's runs in a row (as hyperfine does) can give one command a quiet spell
and the next a busy one.

Usage: in_turns.py <rounds> <prepare shell command> <name>=<shell command> ...
Prints the median of each command in ms, one "name median" line each."""
import random
import statistics
import subprocess
import sys
import time


def main():
    rounds, prepare = int(sys.argv[1]), sys.argv[2]
    commands = dict(arg.split("=", 1) for arg in sys.argv[3:])
    times = {name: [] for name in commands}
    for round_no in range(rounds + 2):  # two warm-up rounds
        order = list(commands)
        random.shuffle(order)
        for name in order:
            subprocess.run(prepare, shell=True, check=True)
            start = time.perf_counter()
            done = subprocess.run(commands[name], shell=True)
            elapsed = time.perf_counter() - start
            if done.returncode != 0:
                sys.exit(f"{name} failed with {done.returncode}")
            if round_no >= 2:
                times[name].append(elapsed * 1000)
    for name, values in times.items():
        print(f"{name} {statistics.median(values):.2f}")


if __name__ == "__main__":
    main()
