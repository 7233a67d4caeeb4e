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


def tree_smaps_kb(pid, fields=("Pss:",)):
    """The sum of `fields` of /proc/<pid>/smaps_rollup over the tree. "Pss:" (proportional set
    size: each page shared among N processes counts 1/N, so the engine's processes sharing its
    libraries are not counted once per process; N counts every process of the machine mapping
    it) or "Private_Clean:", "Private_Dirty:" (pages of one process alone)."""
    total = 0
    for p in tree_pids(pid):
        try:
            with open(f"/proc/{p}/smaps_rollup") as f:
                for line in f:
                    if line.startswith(fields):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


def tree_pss_kb(pid):
    return tree_smaps_kb(pid)


def _thread_runtimes(pid):
    """On-CPU nanoseconds of every live thread of the tree, from the scheduler's statistics."""
    return {tid: sample[0] for tid, sample in _thread_samples(pid).items()}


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


def _cmdline(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            return f.read().decode(errors="replace").split("\0")
    except OSError:
        return []


def _parent(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return int(f.read().rsplit(")", 1)[1].split()[1])
    except OSError:
        return 0


def _process_label(pid):
    """What a process of the tree is: the engine's process type, or the program's name. The
    engine's renderers are forked from its zygote and keep the zygote's command line; they are
    told by their parent, and their process ids count up in the order the pages made them."""
    args = _cmdline(pid)
    kind = next((a.split("=", 1)[1] for a in args if a.startswith("--type=")), None)
    if kind is None:
        return os.path.basename(args[0]) if args and args[0] else "?"
    if kind == "zygote" and "--type=zygote" in _cmdline(_parent(pid)):
        return "renderer"
    return kind


def _thread_samples(pid):
    """{tid: (on-CPU ns, voluntary + involuntary switches, pid, thread name)} of the tree."""
    samples = {}
    for p in tree_pids(pid):
        try:
            tasks = os.listdir(f"/proc/{p}/task")
        except OSError:
            continue
        for t in tasks:
            try:
                with open(f"/proc/{p}/task/{t}/schedstat") as f:
                    ns = int(f.read().split()[0])
                switches, name = 0, "?"
                with open(f"/proc/{p}/task/{t}/status") as f:
                    for line in f:
                        if line.startswith("Name:"):
                            name = line.split(None, 1)[1].strip()
                        elif line.startswith(("voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:")):
                            switches += int(line.split()[1])
                samples[int(t)] = (ns, switches, p, name)
            except (OSError, ValueError, IndexError):
                pass
    return samples


def tree_thread_breakdown(pid, seconds, step=0.2):
    """Where the tree's CPU time goes over the next `seconds`: one row per process (label, pid,
    CPU ms, wake-ups) with its busiest threads (name, CPU ms, wake-ups), busiest first.
    Wake-ups are the threads' context switches, each one a return from sleep or a preemption."""
    first = _thread_samples(pid)
    last = dict(first)
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        time.sleep(max(0.0, min(step, end - time.monotonic())))
        last.update(_thread_samples(pid))
    procs = {}
    for tid, (ns, sw, p, name) in last.items():
        ns0, sw0 = first.get(tid, (0, 0))[:2]
        row = procs.setdefault(p, {"label": _process_label(p), "ms": 0.0, "wakeups": 0, "threads": []})
        ms, wakeups = (ns - ns0) / 1e6, sw - sw0
        row["ms"] += ms
        row["wakeups"] += wakeups
        row["threads"].append((ms, wakeups, name))
    rows = sorted(((p, r) for p, r in procs.items()), key=lambda x: -x[1]["ms"])
    for _, r in rows:
        r["threads"].sort(reverse=True)
    return rows


def print_breakdown(title, rows, seconds, threads=4):
    print(f"-- {title}: CPU ms and wake-ups over {seconds:.0f} s")
    for p, r in rows:
        print(f"  {r['label']:<22} pid {p:<7} {r['ms']:8.1f} ms {r['wakeups']:6d} wake-ups")
        for ms, wakeups, name in r["threads"][:threads]:
            if ms >= 0.05 or wakeups:
                print(f"      {name:<20} {ms:8.1f} ms {wakeups:6d}")
