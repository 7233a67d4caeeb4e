"""Resident memory and CPU time of a process with all its descendants, read from /proc."""
import os
import time

def _children():
    children = {}
    for d in os.listdir("/proc"):
        if d.isdigit():
            try:
                with open(f"/proc/{d}/stat") as f:
                    ppid = int(f.read().rsplit(")", 1)[1].split()[1])
                children.setdefault(ppid, []).append(int(d))
            except OSError:
                pass
    return children


def tree_pids(pid):
    children, pids, todo = _children(), [], [pid]
    while todo:
        p = todo.pop()
        pids.append(p)
        todo.extend(children.get(p, []))
    return pids


def tree_rss_kb(pid):
    total = 0
    for p in tree_pids(pid):
        try:
            with open(f"/proc/{p}/status") as f:
                for line in f:
                    if line.startswith("VmRSS:"):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


def _thread_runtimes(pid):
    """On-CPU nanoseconds of every live thread of the tree, from the scheduler's statistics."""
    times = {}
    for p in tree_pids(pid):
        try:
            tasks = os.listdir(f"/proc/{p}/task")
        except OSError:
            continue
        for t in tasks:
            try:
                with open(f"/proc/{p}/task/{t}/schedstat") as f:
                    times[int(t)] = int(f.read().split()[0])
            except (OSError, ValueError, IndexError):
                pass
    return times


def tree_cpu_seconds_over(pid, seconds, step=0.2):
    """CPU seconds the tree uses over the next `seconds`, with nanosecond resolution (the
    clock ticks of /proc/<pid>/stat are too coarse for an idle process). Threads are sampled
    every `step`: one that starts meanwhile counts from zero, one that ends counts up to its
    last sample."""
    last = _thread_runtimes(pid)
    total = 0
    end = time.monotonic() + seconds
    while True:
        time.sleep(max(0.0, min(step, end - time.monotonic())))
        now = _thread_runtimes(pid)
        for tid, ns in now.items():
            total += max(0, ns - last.get(tid, 0))
        last.update(now)
        if time.monotonic() >= end:
            return total / 1e9


def stop_helpers_under(root):
    """The launcher starts its resource helper in a session of its own; end the ones this run
    started (found by their program path under the run's folder), and only those."""
    for d in os.listdir("/proc"):
        if d.isdigit():
            try:
                exe = os.readlink(f"/proc/{d}/exe")
            except OSError:
                continue
            if exe.startswith(root + os.sep):
                try:
                    os.kill(int(d), 9)
                except OSError:
                    pass
