"""A person at the desk: the real launcher on a virtual display, driven by real key and mouse
events (XTest through xdotool), optionally under a real window manager (Openbox).

Shared by the person-level tests. Everything a test starts lives in one temporary folder and is
ended by its process id when the test ends; screenshots go to QUORVANE_E2E_SHOTS.
"""
import os
import select
import shutil
import signal
import socket
import stat
import subprocess
import tempfile
import time

from PIL import Image, ImageGrab

BIN = os.environ["QUORVANE_BIN_DIR"]
SHOTS = os.environ.get("QUORVANE_E2E_SHOTS", os.path.join(os.path.dirname(BIN), "e2e-screenshots"))
PORT = 18080  # the host the launcher under test was built for
SKIN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "skin", "assets")

LAUNCHER_TITLE = "苇舟星砂录极速登录器"
LOG_NAME = "aa_updateself_苇舟zor_log.txt"

# Where a person finds things on the login window (window coordinates): the portal's browser
# sits at 299,189 in the skin's layout; the demo portal's fields are at fixed places in it.
BROWSER_ORIGIN = (299, 189)
ACCOUNT_FIELD = (136, 129)
PASSWORD_FIELD = (136, 180)
ENTER_BUTTON = (213, 269)
CLOSE_BUTTON = (1144 + 14, 198 + 27)


# The moment every wait gives up, whatever it was given: a little before CTest's TIMEOUT ends
# the test, so that a test running late still prints its failures and the launcher's log. Set
# once, when run_test starts (QUORVANE_E2E_BUDGET seconds; unset: no limit).
_budget_end = None


def start_budget():
    global _budget_end
    budget = os.environ.get("QUORVANE_E2E_BUDGET")
    _budget_end = time.time() + float(budget) if budget else None


def file_bytes(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return b""


def write_offered_program(folder):
    """The newer launcher the demo server offers in the update tests: a small program that says
    where it ran from ($0, the path it was started by) in "$TMPDIR/new-launcher-ran"."""
    offered = os.path.join(folder, "quorvane-new")
    with open(offered, "w") as f:
        f.write('#!/bin/sh\necho "$0" > "$TMPDIR/new-launcher-ran"\n')
    os.chmod(offered, os.stat(offered).st_mode | stat.S_IXUSR)
    return offered


def wait_for(predicate, timeout, step=0.1):
    """The predicate's first true value within `timeout` seconds (and the test's budget), else
    None. The predicate is asked at least once."""
    end = time.time() + timeout
    if _budget_end is not None:
        end = min(end, _budget_end)
    while True:
        value = predicate()
        if value:
            return value
        if time.time() >= end:
            return None
        time.sleep(step)


class Checks:
    def __init__(self):
        self.failures = []

    def __call__(self, ok, what):
        print(("ok   " if ok else "FAIL ") + what, flush=True)
        if not ok:
            self.failures.append(what)
        return ok


class Desk:
    """One virtual desk: Xvfb (1920x1080), optionally Openbox, the demo server, the launcher."""

    def __init__(self, name, window_manager, checks, demo_args=(), config_ini=None):
        self.name = name
        self.checks = checks
        self.wm = window_manager  # "openbox" or "none"
        self.demo_args = list(demo_args)
        self.config_ini = config_ini
        self.root = tempfile.mkdtemp(prefix="quorvane-desk-")
        self.home = os.path.join(self.root, "home")
        self.tmp = os.path.join(self.root, "tmp")
        self.app = os.path.join(self.root, "app")
        self.game_dir = os.path.join(self.home, "vamogame", "zor")
        for d in (self.tmp, self.app, self.game_dir):
            os.makedirs(d)
        self.launcher = os.path.join(self.app, "quorvane")
        shutil.copy2(os.path.join(BIN, "quorvane"), self.launcher)
        self.log_path = os.path.join(self.tmp, LOG_NAME)
        self.stderr_path = os.path.join(self.root, "stderr.txt")
        self.shots = os.path.join(SHOTS, name, window_manager)
        shutil.rmtree(self.shots, ignore_errors=True)  # only this run's pictures stay
        os.makedirs(self.shots)
        self.env = dict(os.environ, HOME=self.home, TMPDIR=self.tmp, QTWEBENGINE_DISABLE_SANDBOX="1",
                        XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
                        XDG_CACHE_HOME=os.path.join(self.home, ".cache"))
        for key in ("QT_QPA_PLATFORM", "XDG_RUNTIME_DIR", "WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP",
                    "DESKTOP_SESSION", "QT_QPA_PLATFORMTHEME"):
            self.env.pop(key, None)
        # The desk's own session folder: without one a launcher finds its running self through
        # a per-user socket in /tmp, and another launcher of this user elsewhere on the machine
        # would answer this desk's second-start probe.
        session_dir = os.path.join(self.root, "xdg-runtime")
        os.makedirs(session_dir, mode=0o700)
        self.env["XDG_RUNTIME_DIR"] = session_dir
        self.xvfb = self.wm_proc = self.demo = self.quorvane = None
        self.display = None

    # ---- processes ---------------------------------------------------------------------

    def __enter__(self):
        try:
            self._start_display()
            self._start_demo()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()

    def _start_display(self):
        for n in range(150, 250):
            if os.path.exists(f"/tmp/.X{n}-lock") or os.path.exists(f"/tmp/.X11-unix/X{n}"):
                continue
            # -noreset: without a window manager the probe below is the only client, and the
            # server's regeneration after it left sometimes turned away the launcher's connection.
            self.xvfb = subprocess.Popen(["Xvfb", f":{n}", "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
                                          "-noreset"],
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if wait_for(lambda: self.xvfb.poll() is not None or os.path.exists(f"/tmp/.X11-unix/X{n}"), 10) \
                    and self.xvfb.poll() is None:
                self.display = f":{n}"
                break
        if not self.display:
            raise RuntimeError("no virtual display could start")
        self.env["DISPLAY"] = self.display
        if not wait_for(lambda: subprocess.run(["xdpyinfo"], env=self.env, capture_output=True).returncode == 0, 30):
            raise RuntimeError(f"the virtual display {self.display} does not answer")
        if self.wm == "openbox":
            # A window manager that ends at once (the display still settling) is started again.
            for _ in range(3):
                self.wm_proc = subprocess.Popen(["openbox", "--sm-disable"], env=self.env,
                                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                managing = wait_for(lambda: self.wm_proc.poll() is not None or "_NET_SUPPORTING_WM_CHECK(WINDOW)" in
                                    self.xprop_root("_NET_SUPPORTING_WM_CHECK"), 30)
                if managing and self.wm_proc.poll() is None:
                    break
                if self.wm_proc.poll() is None:
                    self.wm_proc.kill()
                self.wm_proc.wait()
                time.sleep(0.5)
            else:
                raise RuntimeError("openbox did not start")

    def _start_demo(self):
        # The port is the launcher's; another run on this machine may hold it for a while.
        # The demo server refuses a port another server holds: wait until nobody listens.
        deadline = time.time() + 60

        def port_taken():
            with socket.socket() as c:
                return c.connect_ex(("127.0.0.1", PORT)) == 0
        if wait_for(lambda: not port_taken(), 60, 0.5) is None:
            raise RuntimeError(f"port {PORT}, which the launcher is built for, stays taken by another program")
        while True:
            self.demo = subprocess.Popen([os.path.join(BIN, "quorvane-demo-server"), "--port", str(PORT),
                                          "--launcher", self.launcher, *self.demo_args], env=self.env,
                                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
            ready, _, _ = select.select([self.demo.stdout], [], [], 15)
            line = self.demo.stdout.readline() if ready else ""
            if "listening on" in line and self.demo.poll() is None:
                return
            self.demo.kill()
            self.demo.wait()
            if time.time() > deadline:
                raise RuntimeError(f"the demo server could not listen on port {PORT}, which the launcher is built for")
            time.sleep(1)

    def start_launcher(self):
        if self.config_ini is not None:
            with open(os.path.join(self.game_dir, "苇舟_pm_config.ini"), "w", encoding="utf-8") as f:
                f.write(self.config_ini)
        self.quorvane = subprocess.Popen([self.launcher], env=self.env, cwd=self.app, stdin=subprocess.DEVNULL,
                                         stdout=subprocess.DEVNULL, stderr=open(self.stderr_path, "w"),
                                         start_new_session=True)

    def launcher_running(self):
        return self.quorvane is not None and self.quorvane.poll() is None

    def _own_processes(self):
        """Processes started from the test's folder (the launcher's helper, restarted programs)."""
        pids = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                exe = os.readlink(f"/proc/{entry}/exe")
                cwd = os.readlink(f"/proc/{entry}/cwd")
            except OSError:
                continue
            if exe.startswith(self.root + "/") or cwd.startswith(self.root + "/") and exe.endswith(("/sh", "/bash", "/dash")):
                pids.append(int(entry))
        return pids

    def close(self):
        if self.checks.failures:
            state = "not started" if not self.quorvane else (
                "running" if self.quorvane.poll() is None else f"ended with {self.quorvane.returncode}")
            xvfb = "running" if self.xvfb and self.xvfb.poll() is None else (
                f"ended with {self.xvfb.returncode}" if self.xvfb else "not started")
            print(f"---- launcher {state}; display {self.display} ({xvfb}); load {os.getloadavg()} ----")
            print("---- diagnostic log (end) ----\n" + self.log_tail())
            try:
                with open(self.stderr_path, errors="replace") as f:
                    print("---- launcher's standard error (end) ----\n" + f.read()[-3000:])
            except OSError:
                pass
        if self.quorvane and self.quorvane.poll() is None:
            try:
                os.killpg(self.quorvane.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.quorvane.wait()
        for pid in self._own_processes():
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        for p in (self.demo, self.wm_proc, self.xvfb):
            if p and p.poll() is None:
                p.terminate()
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
        shutil.rmtree(self.root, ignore_errors=True)

    # ---- what the launcher wrote ---------------------------------------------------------

    def log(self):
        try:
            with open(self.log_path, encoding="utf-8", errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def log_tail(self, chars=6000):
        return self.log()[-chars:]

    # ---- the X side ----------------------------------------------------------------------

    def run(self, *args):
        r = subprocess.run(list(args), env=self.env, capture_output=True, text=True)
        return r.stdout.strip()

    def xdo(self, *args):
        return self.run("xdotool", *args)

    def xprop_root(self, *props):
        return self.run("xprop", "-root", *props)

    def xprop(self, wid, *props):
        return self.run("xprop", "-id", str(wid), *props)

    def windows_named(self, pattern, visible=True):
        args = ["search"] + (["--onlyvisible"] if visible else []) + ["--name", pattern]
        return [int(w) for w in self.xdo(*args).split()]

    def name_of(self, wid):
        return self.xdo("getwindowname", str(wid))

    def viewable(self, wid):
        return "Map State: IsViewable" in self.run("xwininfo", "-id", str(wid))

    def geometry(self, wid):
        """Left, top, width, height of the window's client area on the screen."""
        vals = {}
        for line in self.run("xwininfo", "-id", str(wid)).splitlines():
            line = line.strip()
            for key, name in (("Absolute upper-left X:", "x"), ("Absolute upper-left Y:", "y"),
                              ("Width:", "w"), ("Height:", "h")):
                if line.startswith(key):
                    vals[name] = int(line.split(":", 1)[1])
        return vals.get("x", 0), vals.get("y", 0), vals.get("w", 0), vals.get("h", 0)

    def focus(self):
        """The window holding the X input focus (the top-level client it belongs to)."""
        out = self.xdo("getwindowfocus", "-f")
        return int(out) if out.isdigit() else None

    def focused_name(self):
        wid = self.focus()
        return self.name_of(wid) if wid else ""

    def click(self, x, y, button=1):
        self.xdo("mousemove", "--sync", str(int(x)), str(int(y)))
        self.xdo("click", str(button))

    def click_in(self, wid, x, y):
        gx, gy, _, _ = self.geometry(wid)
        self.click(gx + x, gy + y)

    def type(self, text):
        self.xdo("type", "--delay", "60", text)

    def window_at(self, x, y):
        """The window under a point of the screen (the pointer is moved there)."""
        self.xdo("mousemove", "--sync", str(int(x)), str(int(y)))
        vals = dict(l.split("=", 1) for l in self.xdo("getmouselocation", "--shell").splitlines() if "=" in l)
        return int(vals["WINDOW"]) if vals.get("WINDOW", "").isdigit() else None

    def settled_geometry(self, wid, timeout=5, quiet=0.3):
        """The window's geometry once it has stayed the same for `quiet` seconds (a window
        manager or the program still following the pointer has caught up), or the last one
        read when `timeout` passes first."""
        end = time.time() + timeout
        last = self.geometry(wid)
        since = time.time()
        while time.time() < end:
            time.sleep(0.05)
            now = self.geometry(wid)
            if now != last:
                last, since = now, time.time()
            elif time.time() - since >= quiet:
                break
        return last

    def _follow(self, wid, x, y, dx, dy):
        """Moves the held pointer by (dx, dy) in five steps. A window manager takes over a drag
        from where the pointer is when it gets the request, so the first step waits until the
        window follows; every later one until the window has caught up with it."""
        start = self.geometry(wid) if wid else None
        for i in range(1, 6):
            self.xdo("mousemove", "--sync", str(x + dx * i // 5), str(y + dy * i // 5))
            if not wid:
                continue
            if i == 1:
                wait_for(lambda: self.geometry(wid) != start, 3, 0.05)
            self.settled_geometry(wid, timeout=3, quiet=0.15)

    def drag(self, x, y, dx, dy, wid=None):
        """A plain left-button drag by (dx, dy) in small steps; the button goes up once the
        dragged window (`wid`, else the one under the start point) has settled. Compare the
        result with `near`: a window manager that took over late stops short by a step."""
        wid = wid or self.window_at(x, y)
        self.xdo("mousemove", "--sync", str(x), str(y))
        self.xdo("mousedown", "1")
        self._follow(wid, x, y, dx, dy)
        self.xdo("mouseup", "1")
        if wid:
            self.settled_geometry(wid)

    def wm_drag(self, x, y, dx, dy, button=1, wid=None):
        """Alt and a mouse button dragged by (dx, dy): the window manager's move and resize."""
        wid = wid or self.window_at(x, y)
        self.xdo("mousemove", "--sync", str(x), str(y))
        self.xdo("keydown", "alt")
        self.xdo("mousedown", str(button))
        self._follow(wid, x, y, dx, dy)
        self.xdo("mouseup", str(button))
        self.xdo("keyup", "alt")
        if wid:
            self.settled_geometry(wid)

    def clear_field(self):
        """Empties a text field the way a person does: to its end, then back-space."""
        self.xdo("key", "End")
        self.xdo("key", "--delay", "20", "--repeat", "40", "BackSpace")

    def key(self, *keys):
        self.xdo("key", "--delay", "60", *keys)

    def client_list(self):
        out = self.xprop_root("_NET_CLIENT_LIST")
        if "#" not in out:
            return []
        return [int(w, 16) for w in out.split("#", 1)[1].replace(",", " ").split()]

    def stacking(self):
        """Top-level windows bottom to top as the X server stacks them (frames stand for their
        clients under a window manager)."""
        if self.wm != "none":
            out = self.xprop_root("_NET_CLIENT_LIST_STACKING")
            return [int(w, 16) for w in out.split("#", 1)[1].replace(",", " ").split()] if "#" in out else []
        order = []
        for line in self.run("xwininfo", "-root", "-children").splitlines():
            line = line.strip()
            if line.startswith("0x"):
                order.append(int(line.split()[0], 16))
        return list(reversed(order))  # xwininfo lists top first

    def net_wm_state(self, wid):
        return self.xprop(wid, "_NET_WM_STATE")

    def wm_class(self, wid):
        return self.xprop(wid, "WM_CLASS")

    def has_icon(self, wid):
        out = self.run("xprop", "-id", str(wid), "-notype", "32c", "_NET_WM_ICON")
        return "=" in out and len(out) > 100

    # ---- pictures -------------------------------------------------------------------------

    def screenshot(self, name):
        image = ImageGrab.grab(xdisplay=self.display)
        path = os.path.join(self.shots, name + ".png")
        image.save(path)
        print(f"     screenshot {path}", flush=True)
        return image


def page_point(login_geom, point):
    x, y, _, _ = login_geom
    return x + BROWSER_ORIGIN[0] + point[0], y + BROWSER_ORIGIN[1] + point[1]


def dark_pixels(shot, box, limit=300):
    """Pixels of a box on the screen darker than `limit` (sum of red, green and blue): text on a
    light field."""
    x, y, w, h = box
    return sum(1 for xx in range(x, x + w) for yy in range(y, y + h) if sum(shot.getpixel((xx, yy))[:3]) < limit)


def field_box(login_geom, point):
    """The inside of a portal field around its point: its text, without its dark border."""
    x, y = page_point(login_geom, point)
    return x - 108, y - 5, 210, 10


def _enter_text(desk, login, point, text):
    """Clicks into a field, empties it and types `text`; true once the field shows the text
    (the page took the keys) and the login window held the focus meanwhile. An empty field may
    still show its caret, never the dark ink of typed text."""
    geom = desk.geometry(login)
    box = field_box(geom, point)
    desk.click(*page_point(geom, point))
    if not wait_for(lambda: desk.focus() == login, 5):
        return False
    desk.clear_field()
    if not wait_for(lambda: dark_pixels(ImageGrab.grab(xdisplay=desk.display), box) < 12, 5, 0.2):
        return False
    desk.type(text)
    shown = wait_for(lambda: dark_pixels(ImageGrab.grab(xdisplay=desk.display), box) > 30, 5, 0.2)
    return bool(shown) and desk.focus() == login


def log_in(desk, login, account, password, attempts=3):
    """Clicks into the fields and types, as a person does, until the page shows what was typed
    (a renderer still starting drops early keys; a person types again); then clicks the button
    until the portal hands the game off. Returns whether the typed keys went to the login window."""
    typed = False
    for _ in range(attempts):
        typed = _enter_text(desk, login, ACCOUNT_FIELD, account) and _enter_text(desk, login, PASSWORD_FIELD, password)
        if typed:
            break
    if not typed:
        return False
    before = len(handoffs(desk))
    for _ in range(attempts):
        desk.click(*page_point(desk.geometry(login), ENTER_BUTTON))
        if wait_for(lambda: len(handoffs(desk)) > before or not desk.viewable(login), 15, 0.2):
            break
    return True


def login_window(desk):
    found = desk.windows_named("^" + LAUNCHER_TITLE)
    return found[0] if found else None


def background_window(desk):
    found = desk.windows_named("^DLGBG$")
    return found[0] if found else None


def game_window(desk, zone="3"):
    found = desk.windows_named(f"星砂录-{zone}区")
    return found[0] if found else None


def handoffs(desk):
    return [l for l in desk.log().splitlines() if "fix login stop jumpurl:" in l]


def skin_picture():
    return Image.open(os.path.join(SKIN, "dlqbg.png")).convert("RGBA")


def skin_points(picture, count=40):
    """Opaque points of the background picture outside the portal's browser and the buttons:
    what a person sees of the skin around the portal."""
    w, h = picture.size
    bx, by = BROWSER_ORIGIN
    points = []
    for y in range(20, h - 20, 37):
        for x in range(20, w - 20, 53):
            if bx - 5 <= x <= bx + 847 + 5 and by - 5 <= y <= by + 487 + 5:
                continue
            if x > 1120:  # the close and minimise buttons
                continue
            r, g, b, a = picture.getpixel((x, y))
            if a == 255:
                points.append((x, y, (r, g, b)))
    step = max(1, len(points) // count)
    return points[::step]


def skin_matches(shot, origin, points, tolerance=40):
    """Share of the skin's points that the screen shows at the window's place."""
    ox, oy = origin
    good = 0
    for x, y, rgb in points:
        px = shot.getpixel((ox + x, oy + y))[:3]
        if all(abs(a - b) <= tolerance for a, b in zip(px, rgb)):
            good += 1
    return good / max(1, len(points))


def near(actual, expected, tolerance):
    """Every number of `actual` within `tolerance` of `expected` (positions, sizes)."""
    return len(actual) == len(expected) and all(abs(a - b) <= tolerance for a, b in zip(actual, expected))


def drag_tolerance(dx, dy):
    """How far a drag's end may stray: a window manager that took the drag over one of the
    five steps late stops short by that step, while a drag that did not happen stays more
    than this away."""
    return max(4, min(abs(dx), abs(dy)) // 3)


def game_drawn(shot, geom):
    """What the demo game page draws, looked for in a window's place on a screenshot: the warm
    glow at the bottom of its stage above the dark tool row, and its golden title in the middle.
    Returns the reasons it is not there (empty when it is)."""
    x, y, w, h = geom
    missing = []
    cx = x + w // 2
    glow = shot.getpixel((cx, y + h - 45))[:3]
    if not (glow[0] > 120 and glow[0] - glow[2] > 60):
        missing.append(f"no glow at the stage's bottom: {glow}")
    tools = shot.getpixel((x + w // 2, y + h - 4))[:3]
    if sum(tools) > 150:
        missing.append(f"no dark tool row: {tools}")
    gold = sum(1 for xx in range(max(x, cx - 200), min(x + w, cx + 200), 2)
               for yy in range(y + h * 25 // 100, y + h * 55 // 100, 2)
               if (lambda p: p[0] > 200 and p[1] > 150 and p[2] < 170)(shot.getpixel((xx, yy))[:3]))
    if gold < 40:
        missing.append(f"no golden title ({gold} pixels)")
    return missing


def inside_screen(geom, width=1920, height=1080):
    x, y, w, h = geom
    return x >= 0 and y >= 0 and x + w <= width and y + h <= height and w > 0 and h > 0


def overlaps(a, b):
    ax, ay, aw, ah = a
    bx, by, bw, bh = b
    return ax < bx + bw and bx < ax + aw and ay < by + bh and by < ay + ah


def listening_ports(pid):
    """The TCP ports the process listens on (IPv4 and IPv6)."""
    inodes = set()
    try:
        for fd in os.listdir(f"/proc/{pid}/fd"):
            try:
                link = os.readlink(f"/proc/{pid}/fd/{fd}")
            except OSError:
                continue
            if link.startswith("socket:["):
                inodes.add(link[8:-1])
    except OSError:
        return set()
    ports = set()
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        try:
            with open(table) as f:
                rows = f.read().splitlines()[1:]
        except OSError:
            continue
        for row in rows:
            cols = row.split()
            if len(cols) > 9 and cols[3] == "0A" and cols[9] in inodes:
                ports.add(int(cols[1].rsplit(":", 1)[1], 16))
    return ports


def processes_running(path):
    """Process ids whose program is the file at `path` (not one that replaced it since)."""
    pids = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                if os.path.samefile(f"/proc/{entry}/exe", path):
                    pids.append(int(entry))
            except OSError:
                continue
    return pids


def painted_buttons(desk, geom, shot_name, count=2, timeout=10):
    """A dialog's push buttons once they are painted, as a person waits to read a box that has
    just appeared: screenshots until `count` buttons show or `timeout` seconds pass. Returns the
    last screenshot and the buttons found on it."""
    last = {}

    def seen():
        last["shot"] = desk.screenshot(shot_name)
        last["buttons"] = find_buttons(last["shot"], geom)
        return len(last["buttons"]) == count

    wait_for(seen, timeout, step=0.3)
    return last["shot"], last["buttons"]


def find_buttons(shot, geom, rows=40):
    """Push buttons along the bottom of a dialog: runs of a frame colour darker than the dialog's
    face, found on the scan lines of its lowest `rows` pixels. Returns their centres, left to right."""
    x, y, w, h = geom
    face = shot.getpixel((x + 3, y + h - 3))[:3]
    best = []
    for yy in range(y + h - 4, max(y, y + h - rows), -1):
        runs = []
        start = None
        for xx in range(x, x + w):
            px = shot.getpixel((xx, yy))[:3]
            dark = sum(face) - sum(px) > 90
            if dark and start is None:
                start = xx
            elif not dark and start is not None:
                if xx - start >= 40:
                    runs.append((start, xx))
                start = None
        if len(runs) > len(best) or (runs and len(runs) == len(best) and runs[0][1] - runs[0][0] > best[0][1] - best[0][0]):
            best = [(a, b, yy) for a, b in runs]
    if not best:
        return []
    # The scan line is a button's top or bottom edge; its middle lies about 12 pixels off.
    return [((a + b) // 2, yy) for a, b, yy in best]


def run_test(main):
    """Runs main(checks, window_manager) with the window manager from the command line; a step
    that breaks is a failure with its reason. Returns the exit status."""
    import sys
    wm = sys.argv[1] if len(sys.argv) > 1 else "openbox"
    start_budget()
    checks = Checks()
    try:
        main(checks, wm)
    except Exception as e:
        checks(False, f"the run broke: {type(e).__name__}: {e}")
    if checks.failures:
        print("FAILED:", *checks.failures, sep="\n  ")
    return 1 if checks.failures else 0
