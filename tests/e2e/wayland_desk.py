"""A person at a Wayland desk: the real launcher under Debian's weston (headless backend, pixman
renderer, --debug for its screenshot protocol), with or without Xwayland. Reuses the X11 desk's
processes, log, demo server and picture checks; only the display and the screenshots differ.

With Xwayland, keys and clicks reach the launcher's X windows through Xwayland's XTEST (xdotool).
Without it there is no input path: weston's headless backend has no input devices, and Debian has
no client of a virtual-input protocol that weston offers.
"""
import glob
import os
import re
import shutil
import subprocess
import tempfile
import time

from PIL import Image, ImageChops

import desk
from desk import BROWSER_ORIGIN, SKIN, wait_for

SCREEN = (1920, 1080)
CLOSE_AT = (1144, 198)  # the close and minimise buttons' places in the skin (the layout profile)
MINIMISE_AT = (1144, 259)
BROWSER_SIZE = (847, 487)


class WaylandDesk(desk.Desk):
    """weston as the display; `xwayland` says whether it offers Xwayland. The "headless" backend
    has no input devices; "nested" runs weston as a window on a private Xvfb, whose XTEST
    (xdotool) then reaches weston's own seat: real pointer and key events for every client."""

    def __init__(self, name, xwayland, checks, backend="headless", **kwargs):
        kind = ("xwayland" if xwayland else "wayland") + ("" if backend == "headless" else "-" + backend)
        super().__init__(name, kind, checks, **kwargs)
        self.xwayland = xwayland
        self.backend = backend
        self.input_env = None
        self.weston = None
        self.runtime = os.path.join(self.root, "run")
        os.makedirs(self.runtime, mode=0o700)
        self.weston_log = os.path.join(self.root, "weston.log")
        self.stdout_path = os.path.join(self.root, "stdout.txt")
        self.env.pop("DISPLAY", None)
        self.env["XDG_RUNTIME_DIR"] = self.runtime
        self.env["XDG_SESSION_TYPE"] = "wayland"

    def _start_display(self):
        if self.backend != "nested":
            self._start_weston(self.env)
            return
        super()._start_display()  # Xvfb, whose XTEST is the way in
        self.input_env = dict(self.env)
        self._start_weston(self.input_env)
        self._bring_pointers_into_step()
        if not self._pointer_follows():
            raise RuntimeError("weston's pointer does not follow the display's")

    def _bring_pointers_into_step(self):
        """weston's x11 backend moves its own pointer by the X pointer's motions, clamped at the
        edges of its output, never to the X pointer's place: whatever offset the two have when
        weston's window appears stays for the whole run, and every click would land that far off.
        A move to the far corner and then one to the origin put both at the origin whatever that
        offset was: after the first, weston's pointer is at most at the far corner; the second
        moves it back by the whole output, so the clamp stops it at the origin, where the X
        pointer is. The Xvfb is as large as weston's output, so the X pointer never leaves it."""
        self.xdo("mousemove", "--sync", str(SCREEN[0] - 1), str(SCREEN[1] - 1))
        self.xdo("mousemove", "--sync", "0", "0")

    def _start_weston(self, env):
        socket_name = "quorvane-wl"
        args = ["weston", f"--backend={self.backend == 'nested' and 'x11' or 'headless'}-backend.so", "--use-pixman",
                "--debug", "--idle-time=0",
                f"--width={SCREEN[0]}", f"--height={SCREEN[1]}", f"--socket={socket_name}",
                f"--log={self.weston_log}"]
        if self.xwayland:
            args.append("--xwayland")
        self.weston = subprocess.Popen(args, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        socket_path = os.path.join(self.runtime, socket_name)
        if not wait_for(lambda: self.weston.poll() is not None or os.path.exists(socket_path), 20) \
                or self.weston.poll() is not None:
            raise RuntimeError("weston did not start: " + self.weston_text()[-2000:])
        self.env["WAYLAND_DISPLAY"] = socket_name
        self.env.pop("DISPLAY", None)
        self.display = "wayland:" + socket_name
        if self.xwayland:
            found = wait_for(lambda: re.search(r"xserver listening on display (:\d+)", self.weston_text()), 20)
            if not found:
                raise RuntimeError("weston offered no Xwayland: " + self.weston_text()[-2000:])
            self.env["DISPLAY"] = found.group(1)
            self.display += " " + found.group(1)
        # The shell's panel is up once a first picture can be taken.
        if not wait_for(lambda: self.screenshot_image() is not None, 20, 0.5):
            raise RuntimeError("weston-screenshooter took no picture")

    def _pointer_follows(self):
        """Whether weston draws its pointer where the Xvfb's goes: between two pictures with the
        pointer moved from one place to another, only those two places change. A picture taken
        while weston still fades its desktop in changes everywhere and proves nothing, so the
        pair is taken again."""
        def changed_box(a, b):
            diff = ImageChops.difference(a.crop((0, 32, *a.size)), b.crop((0, 32, *b.size)))
            box = diff.convert("L").point(lambda v: 255 if v > 60 else 0).getbbox()
            return box and (box[0], box[1] + 32, box[2], box[3] + 32)

        def pair_shows_the_pointer():
            self.xdo("mousemove", "--sync", "500", "500")
            time.sleep(0.3)
            first = self.screenshot_image()
            self.xdo("mousemove", "--sync", "700", "600")
            time.sleep(0.3)
            second = self.screenshot_image()
            if first is None or second is None:
                return False
            box = changed_box(first, second)
            # The pointer's picture hangs below and right of its hot spot, within 48 pixels.
            return bool(box) and box[0] >= 490 and box[1] >= 490 and box[2] <= 760 and box[3] <= 660

        return bool(wait_for(pair_shows_the_pointer, 10, 0.2))

    def _stop_weston(self):
        self.weston.terminate()
        try:
            self.weston.wait(5)
        except subprocess.TimeoutExpired:
            self.weston.kill()
            self.weston.wait()
        for leftover in ("quorvane-wl", "quorvane-wl.lock"):
            try:
                os.remove(os.path.join(self.runtime, leftover))
            except FileNotFoundError:
                pass

    def xdo(self, *args):
        """xdotool against the Xvfb that holds weston's window (nested only): weston's output sits
        at its top-left corner, so screen coordinates are the compositor's."""
        if self.input_env is None:
            raise RuntimeError("no input path on weston's headless backend")
        r = subprocess.run(["xdotool", *args], env=self.input_env, capture_output=True, text=True)
        return r.stdout.strip()

    def click(self, x, y, button=1):
        """A click once the compositor has passed the pointer's move on: weston hands events to
        Xwayland on its own time, and a press that overtakes the move lands where weston's pointer
        still is (at times the panel's corner, whose button starts a terminal). Xwayland's own
        pointer shows when the move arrived, else the pointer goes round again; a click that never
        would land is not made. A Wayland client's pointer shows nowhere: there the pointer rests a
        moment, as a person's does before clicking."""
        x, y = int(x), int(y)
        arrived = not self.xwayland
        for attempt in range(4):
            if attempt:
                print(f"     the pointer goes round again to {x},{y}", flush=True)
                self.xdo("mousemove", "--sync", str(x - 8), str(y - 8))
            self.xdo("mousemove", "--sync", str(x), str(y))
            if not self.xwayland:
                time.sleep(0.3)
                break
            # Under load weston has been seen passing a move on to Xwayland only seconds later.
            arrived = wait_for(lambda: f"x:{x} y:{y} " in self.run("xdotool", "getmouselocation"), 5, 0.05)
            if arrived:
                break
        if not arrived:
            raise RuntimeError(f"the compositor's pointer did not reach {x},{y}: "
                               + self.run("xdotool", "getmouselocation"))
        self.xdo("click", str(button))

    def weston_text(self):
        try:
            with open(self.weston_log, errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def start_launcher(self, *args):
        """The launcher with its standard output kept, which must stay empty."""
        return subprocess.Popen([self.launcher, *args], env=self.env, cwd=self.app, stdin=subprocess.DEVNULL,
                                stdout=open(self.stdout_path, "a"), stderr=open(self.stderr_path, "a"),
                                start_new_session=True)

    def start_first_launcher(self):
        self.quorvane = self.start_launcher()

    def standard_output(self):
        with open(self.stdout_path, errors="replace") as f:
            return f.read()

    def screenshot_image(self):
        """The compositor's whole output as weston-screenshooter writes it, or None."""
        work = tempfile.mkdtemp(dir=self.root)
        try:
            r = subprocess.run(["weston-screenshooter"], env=self.env, cwd=work, capture_output=True, timeout=20)
            files = glob.glob(os.path.join(work, "*.png"))
            if r.returncode != 0 or not files:
                return None
            with Image.open(files[0]) as im:
                return im.convert("RGB")
        finally:
            shutil.rmtree(work, ignore_errors=True)

    def screenshot(self, name):
        image = wait_for(self.screenshot_image, 10, 0.5)
        if image is None:
            raise RuntimeError("weston-screenshooter took no picture")
        path = os.path.join(self.shots, name + ".png")
        image.save(path)
        print(f"     screenshot {path}", flush=True)
        return image

    def close(self):
        if self.checks.failures:
            print("---- weston's log (end) ----\n" + self.weston_text()[-3000:])
        super().close()
        if self.weston and self.weston.poll() is None:
            self._stop_weston()


def find_skin(shot, points, tolerance=40):
    """Where the skin's top-left corner is on the screen: the compositor, not the launcher, places
    windows. Every origin is tried against the skin's points, the first few rejecting most."""
    pixels = shot.load()
    sw, sh = shot.size
    picture = desk.skin_picture()
    w, h = picture.size
    first = points[:4]

    def near(px, rgb):
        return all(abs(a - b) <= tolerance for a, b in zip(px[:3], rgb))

    best, best_score = None, 0.0
    for oy in range(0, sh - h + 1):
        for ox in range(0, sw - w + 1):
            if not all(near(pixels[ox + x, oy + y], rgb) for x, y, rgb in first):
                continue
            score = desk.skin_matches(shot, (ox, oy), points, tolerance)
            if score > best_score:
                best, best_score = (ox, oy), score
    return best, best_score


def face_matches(shot, origin, at, face_name, tolerance=40):
    """Share of a button face's opaque pixels that the screen shows where the skin puts it."""
    face = Image.open(os.path.join(SKIN, face_name + ".png")).convert("RGBA")
    ox, oy = origin[0] + at[0], origin[1] + at[1]
    good = total = 0
    bx, by = BROWSER_ORIGIN
    for y in range(0, face.size[1], 3):
        for x in range(0, face.size[0], 3):
            r, g, b, a = face.getpixel((x, y))
            # The portal's browser covers the buttons' first columns in the skin's layout.
            inside_browser = bx <= at[0] + x < bx + BROWSER_SIZE[0] and by <= at[1] + y < by + BROWSER_SIZE[1]
            if a < 255 or inside_browser:
                continue
            total += 1
            px = shot.getpixel((ox + x, oy + y))[:3]
            if all(abs(p - q) <= tolerance for p, q in zip(px, (r, g, b))):
                good += 1
    return good / max(1, total)


def portal_painted(shot, origin):
    """The portal's page has painted: its place in the frame shows many colours, not the one blank
    fill of a page still loading nor the flat skin under it."""
    bx, by = BROWSER_ORIGIN
    area = shot.crop((origin[0] + bx, origin[1] + by, origin[0] + bx + BROWSER_SIZE[0],
                      origin[1] + by + BROWSER_SIZE[1]))
    colours = area.getcolors(BROWSER_SIZE[0] * BROWSER_SIZE[1])
    return colours is not None and len(colours) > 50


def find_dialog(shot, face=(239, 239, 239), step=4, min_size=(200, 80)):
    """A dialog the compositor placed somewhere: a patch of the dialog face's colour (the style's
    window colour) large enough for a box, whose bottom shows push buttons. Returns the patch's
    place (left, top, width, height) and the buttons' middles, left to right, for the patch with
    the most buttons; None when no patch shows any."""
    pixels = shot.load()
    sw, sh = shot.size
    cols, rows = sw // step, sh // step
    mask = [[all(abs(a - b) <= 3 for a, b in zip(pixels[c * step, r * step][:3], face)) for c in range(cols)]
            for r in range(rows)]
    seen = [[False] * cols for _ in range(rows)]
    best = None
    for r0 in range(rows):
        for c0 in range(cols):
            if not mask[r0][c0] or seen[r0][c0]:
                continue
            # One patch: the face's cells reachable from this one.
            seen[r0][c0] = True
            stack, left, top, right, bottom = [(r0, c0)], c0, r0, c0, r0
            while stack:
                r, c = stack.pop()
                left, right, top, bottom = min(left, c), max(right, c), min(top, r), max(bottom, r)
                for rr, cc in ((r + 1, c), (r - 1, c), (r, c + 1), (r, c - 1)):
                    if 0 <= rr < rows and 0 <= cc < cols and mask[rr][cc] and not seen[rr][cc]:
                        seen[rr][cc] = True
                        stack.append((rr, cc))
            geom = (left * step, top * step, (right - left + 1) * step, (bottom - top + 1) * step)
            if geom[2] < min_size[0] or geom[3] < min_size[1]:
                continue
            buttons = [button_middle(shot, point, face) for point in desk.find_buttons(shot, geom)]
            if buttons and (best is None or len(buttons) > len(best[1])):
                best = (geom, buttons)
    return best


def button_middle(shot, edge, face, reach=30, darker=90):
    """A point inside a push button from one on its top or bottom frame line (a click on the
    frame's outermost row may miss the button): halfway to the nearest dark pixel above or below,
    the button's label or its other frame line, both nearer than anything outside the button."""
    x, y = edge
    for d in range(3, reach):
        for yy in (y - d, y + d):
            if 0 <= yy < shot.size[1] and sum(face) - sum(shot.getpixel((x, yy))[:3]) > darker:
                return x, (y + yy) // 2
    return edge
