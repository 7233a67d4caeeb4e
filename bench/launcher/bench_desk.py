"""The display and the demo server a launcher benchmark runs against, and their end."""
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


def stop(*processes):
    for p in processes:
        p.terminate()
    for p in processes:
        p.wait()
