"""What the accessibility tests share: the demo goods in a configuration of their own, the program
started as a screen reader finds it, its objects looked up by role and name, keys typed into it,
and the events it sends."""
import os
import subprocess
import time

import pyatspi
from gi.repository import Atspi, GLib


class Program:
    """The program started with its accessibility on, in a configuration of its own (no
    system-wide alias counts)."""

    def __init__(self, path, config_home):
        env = dict(os.environ, XDG_CONFIG_HOME=config_home, XDG_CONFIG_DIRS=os.path.join(config_home, "none"),
                   QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        self.process = subprocess.Popen([path], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.app = None
        for _ in range(150):
            self.app = next((app for app in pyatspi.Registry.getDesktop(0) if app is not None
                             and app.get_process_id() == self.process.pid), None)
            if self.app is not None:
                break
            time.sleep(0.1)
        if self.app is None:
            raise AssertionError("the program did not appear on the accessibility bus")
        # Keep what was read of every object, as screen readers do.
        self.app.set_cache_mask(Atspi.Cache.ALL)

    def find(self, role, name=None, timeout=15):
        """The first object of `role` (and `name`, when given) in the program, waiting for it."""
        for _ in range(int(timeout * 10)):
            found = pyatspi.findDescendant(
                self.app, lambda node: node.getRoleName() == role and (name is None or node.name == name))
            if found is not None:
                return found
            time.sleep(0.1)
        raise AssertionError("no %s %r in the program" % (role, name))

    def window(self, title):
        """The X window id of the program's window titled `title`."""
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.process.pid), "--name",
                                title], capture_output=True, text=True).stdout.split()
        if not found:
            raise AssertionError("no window %r" % title)
        return found[0]

    def end(self):
        """Waits for the program to end and returns its exit code; ends it after 15 s."""
        try:
            return self.process.wait(timeout=15)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            return None


def with_demo_goods(admin, work):
    """A configuration of its own in the folder `work`, whose alias DBDEMOS leads to the demo
    goods made there with the admin command `admin`; returns the configuration's folder."""
    config = os.path.join(work, "config")
    data = os.path.join(work, "data")
    os.makedirs(data, exist_ok=True)
    env = dict(os.environ, XDG_CONFIG_HOME=config, XDG_CONFIG_DIRS=os.path.join(config, "none"))
    subprocess.run([admin, "alias", "DBDEMOS", data], check=True, env=env, stdout=subprocess.DEVNULL)
    subprocess.run([admin, "demo", data], check=True, env=env, stdout=subprocess.DEVNULL)
    return config


def xdotool(*arguments):
    subprocess.run(["xdotool", *arguments], check=True, env=dict(os.environ, LC_ALL="C.UTF-8"))


def events_during(kinds, actions, note, pause_ms=300):
    """What `note` makes of each event of `kinds` the program sends while each of `actions` is
    done in turn, as the event arrives; None for an event whose object is gone meanwhile."""
    heard = []

    def listener(event):
        try:
            heard.append(note(event))
        except GLib.GError:
            heard.append(None)

    pyatspi.Registry.registerEventListener(listener, *kinds)
    loop = GLib.MainLoop()
    pending = list(actions)

    def next_action():
        if not pending:
            loop.quit()
            return False
        pending.pop(0)()
        return True

    GLib.timeout_add(pause_ms, next_action)
    loop.run()
    pyatspi.Registry.deregisterEventListener(listener, *kinds)
    return heard


class Checks:
    """Counts failed checks, printing each check as it goes."""

    def __init__(self):
        self.failures = 0

    def equal(self, what, actual, expected):
        if actual == expected:
            print("ok: %s" % what)
        else:
            print("FAIL: %s (expected %r, got %r)" % (what, expected, actual))
            self.failures += 1

    def true(self, what, condition, detail=""):
        self.equal(what + (" " + detail if detail and not condition else ""), bool(condition), True)

    def status(self):
        return 1 if self.failures else 0
