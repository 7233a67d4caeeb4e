"""The display and the demo server a launcher benchmark runs against, their end, and the logs it reads."""
import os
import subprocess
import time


def start_display_and_demo(bin_dir, launcher, display, port):
    """Xvfb on `display` (no regeneration between clients) and the demo server on `port`
    offering `launcher` as the program; both given a second to listen."""
    xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-noreset"],
                            stderr=subprocess.DEVNULL)
    demo = subprocess.Popen([os.path.join(bin_dir, "quorvane-demo-server"), "--port", str(port), "--launcher",
                             launcher], stderr=subprocess.DEVNULL)
    time.sleep(1)
    return xvfb, demo


def open_text(path):
    """A file's text as far as it can be read (a log still being written), "" when it cannot."""
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()
    except OSError:
        return ""


def stop(*processes):
    for p in processes:
        p.terminate()
    for p in processes:
        p.wait()
