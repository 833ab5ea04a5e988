#!/usr/bin/python3
"""Reads the accessibility tree of a running program through AT-SPI, as a screen reader does,
and fails on any showing control without a name or with a wrong role.

Usage: atspi_tree.py [--no-ready] [--expect FILE] WINDOWS PROGRAM [ARGUMENT]...
  WINDOWS: how many windows the program shows.
  --no-ready: the program prints no "ready" line; its windows are waited for.
  --expect FILE: lines "window title<TAB>role<TAB>name" that must each name a showing object in
  that window (so that a control named from the wrong caption fails too); a name ending in "*"
  matches the names that start so.

Starts its own X server (Xvfb), D-Bus session, AT-SPI bus and registry, so it needs no display
and leaves nothing in the user's session. PROGRAM must print a line "ready" on its standard
output once its windows are shown ("ready N": it shows N windows, overriding WINDOWS). Exit status: 0 all named, 1 faults (listed), 77 the AT-SPI
packages are missing (the test is skipped).
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

try:
    import gi  # noqa: F401  (python3-gi, a dependency of python3-pyatspi)
except ImportError:
    print("skipped: python3-pyatspi is not installed (apt-get install python3-pyatspi at-spi2-core dbus-x11 xvfb)")
    sys.exit(77)

TOOLS = {
    "Xvfb": shutil.which("Xvfb"),
    "dbus-daemon": shutil.which("dbus-daemon"),
    "at-spi-bus-launcher": "/usr/libexec/at-spi-bus-launcher",
    "at-spi2-registryd": "/usr/libexec/at-spi2-registryd",
}
for name, path in TOOLS.items():
    if not path or not os.access(path, os.X_OK):
        print(f"skipped: {name} is not installed (apt-get install at-spi2-core dbus-x11 xvfb)")
        sys.exit(77)

# Roles a user moves to or reads, which a screen reader speaks by name.
NAMED_ROLES = {
    "push button", "toggle button", "check box", "radio button", "text", "entry", "spin button",
    "slider", "combo box", "list", "list box", "table", "tree", "tree table", "page tab",
    "menu item", "progress bar", "label", "static", "frame", "window", "dialog", "scroll bar",
    "image", "canvas", "chart", "list item", "table cell", "heading",
    "page tab list",
}
# Roles that only hold or decorate others and need no name of their own.
UNNAMED_ROLES = {"filler", "panel", "separator", "scroll pane", "viewport", "redundant object", "application",
                 "layered pane"}
# Of those, the ones that may be a container; any other role here is a fault (e.g. a window
# exposed as a filler, or a decorative line exposed as an unnamed frame).
TOP_LEVEL_ROLES = {"frame", "window", "dialog"}


# What main returns when the program could not reach the test's X server.
X_SERVER_LOST = 75


def start(argv, **kwargs):
    return subprocess.Popen(argv, start_new_session=True, **kwargs)


def stop(process):
    if process and process.poll() is None:
        try:
            os.killpg(process.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()


def start_x_server(env, processes):
    """Starts Xvfb on a free display; returns ":N" once a client can connect to it, else None."""
    import socket
    read_end, write_end = os.pipe()
    xvfb = start([TOOLS["Xvfb"], "-displayfd", str(write_end), "-screen", "0", "1600x1200x24",
                  "-nolisten", "tcp"], pass_fds=(write_end,), env=env,
                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end, "rb") as pipe:
        number = pipe.readline().strip().decode()
    if number and xvfb.poll() is None:
        probe = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        try:
            probe.connect(f"/tmp/.X11-unix/X{number}")
            if xvfb.poll() is None:
                processes.append(xvfb)
                return ":" + number
        except OSError:
            pass
        finally:
            probe.close()
    stop(xvfb)
    return None


def describe(node, path):
    name = node.name or ""
    return " > ".join(path + [f"{node.getRoleName()} '{name}'"])


def labelled_by(node):
    """The name of the caption that labels `node` (AT-SPI's labelled-by relation), or None."""
    import pyatspi
    try:
        for relation in node.getRelationSet():
            if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
                for i in range(relation.getNTargets()):
                    target = relation.getTarget(i)
                    if target is not None and (target.name or "").strip():
                        return target.name
    except Exception:
        pass
    return None


def holds_options(node):
    """Whether a container holds radio buttons or check boxes of its own (an option group, which
    a screen reader announces by its name when the user enters it)."""
    try:
        return any(node.getChildAtIndex(i).getRoleName() in {"radio button", "check box"}
                   for i in range(node.childCount))
    except Exception:
        return False


def walk(node, path, faults, counts, seen, depth=0, window=""):
    import pyatspi
    try:
        role = node.getRoleName()
        states = node.getState()
    except Exception:  # an object that went away while we read the tree
        return
    showing = states.contains(pyatspi.STATE_SHOWING)
    name = (node.name or "").strip()
    if showing and os.environ.get("QUORVEL_ATSPI_DUMP"):
        print("  " * depth + f"{role} '{name}'")
    if depth == 1:
        window = name
    if showing:
        counts["showing"] += 1
        seen.add((window, role, name))
        if depth == 1 and role not in TOP_LEVEL_ROLES:
            faults.append(f"window exposed as '{role}', not as a window: {describe(node, path)}")
        elif role in NAMED_ROLES and not name:
            faults.append(f"no name: {describe(node, path)}")
        elif role not in NAMED_ROLES and role not in UNNAMED_ROLES:
            faults.append(f"unexpected role '{role}': {describe(node, path)}")
        elif role == "combo box" and labelled_by(node) is None:
            # Qt names a combo box by its current value; what it chooses comes from its caption.
            faults.append(f"a combo box with no caption labelling it: {describe(node, path)}")
        elif role == "panel" and not name and holds_options(node):
            faults.append(f"an option group without a name: {describe(node, path)}")
        elif role in {"frame"} and depth > 1:
            faults.append(f"a frame inside a window (a decorative line?): {describe(node, path)}")
    here = path + [f"{role} '{name}'"] if name else path + [role]
    # A list's items are read one by one; a long folder list is read only in part.
    try:
        count = node.childCount
    except Exception:
        return
    if role in {"list", "table", "tree", "tree table", "list box"}:
        count = min(count, 20)
    for i in range(count):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        if child is not None:
            walk(child, here, faults, counts, seen, depth + 1, window)


def main():
    arguments = sys.argv[1:]
    expected = []
    wait_for_ready = True
    if arguments and arguments[0] == "--no-ready":  # the program prints nothing; wait for its windows
        wait_for_ready = False
        arguments = arguments[1:]
    if len(arguments) >= 2 and arguments[0] == "--expect":
        with open(arguments[1], encoding="utf-8") as lines:
            for line in lines:
                line = line.rstrip("\n")
                if line and not line.startswith("#"):
                    expected.append(tuple(line.split("\t")))
        arguments = arguments[2:]
    if len(arguments) < 2:
        print(__doc__)
        return 2
    windows = int(arguments[0])
    command = arguments[1:]
    if os.sep in command[0]:
        command[0] = os.path.abspath(command[0])
    work = tempfile.mkdtemp(prefix="quorvel-atspi.")
    os.chmod(work, 0o700)
    env = dict(os.environ)
    env.update({
        "XDG_RUNTIME_DIR": work, "HOME": work, "XDG_CONFIG_HOME": os.path.join(work, "config"),
        "XDG_CACHE_HOME": os.path.join(work, "cache"), "XDG_DATA_HOME": os.path.join(work, "data"),
        "NO_AT_BRIDGE": "0", "GTK_A11Y": "atspi",
    })
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    env.pop("AT_SPI_BUS_ADDRESS", None)
    processes = []
    try:
        # The X server picks a free display and writes its number on a pipe. Another server
        # started at the same moment elsewhere on the machine (xvfb-run -a picks its number
        # without a lock) may take that display from it; then this one ends, and we start again.
        display = None
        for _ in range(5):
            display = start_x_server(env, processes)
            if display is not None:
                break
        if display is None:
            print("Xvfb did not start, or no client could connect to it")
            return 1
        env["DISPLAY"] = display

        bus = start([TOOLS["dbus-daemon"], "--session", "--nofork", "--print-address=1"],
                    env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        processes.append(bus)
        address = bus.stdout.readline().decode().strip()
        if not address:
            print("the D-Bus session did not start")
            return 1
        env["DBUS_SESSION_BUS_ADDRESS"] = address
        processes.append(start([TOOLS["at-spi-bus-launcher"], "--launch-immediately"], env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        processes.append(start([TOOLS["at-spi2-registryd"]], env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))

        os.environ.clear()
        os.environ.update(env)
        import pyatspi  # after the session's address is known

        program_env = dict(env)
        program_env.update({"QT_QPA_PLATFORM": "xcb", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
                            "QT_ACCESSIBILITY": "1"})
        errors_path = os.path.join(work, "program-errors.txt")
        errors = open(errors_path, "wb")
        program = start(command, env=program_env, cwd=work,
                        stdout=subprocess.PIPE if wait_for_ready else subprocess.DEVNULL, stderr=errors)
        errors.close()
        processes.append(program)
        ready = program.stdout.readline().decode().split() if wait_for_ready else ["ready"]
        if not ready or ready[0] != "ready":
            print(f"{command[0]} did not get ready (status {program.wait()})")
            return 1
        if len(ready) > 1:  # "ready N": the program says how many windows it shows
            windows = int(ready[1])

        # The program registers with the registry on its own; wait until its windows are there
        # (a generous bound: a slow machine only waits longer).
        wanted = os.path.basename(command[0])
        app = None
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            desktop = pyatspi.Registry.getDesktop(0)
            for i in range(desktop.childCount):
                candidate = desktop.getChildAtIndex(i)
                if candidate is not None and candidate.childCount >= windows and \
                        (candidate.name == wanted or candidate.get_process_id() == program.pid):
                    app = candidate
            if app is not None or program.poll() is not None:  # there, or never to come
                break
            time.sleep(0.2)
        if app is None:
            status = program.poll()
            print(f"{wanted} did not appear on the AT-SPI bus"
                  + (f" (it ended with status {status})" if status is not None else ""))
            with open(errors_path, "rb") as said:
                text = said.read().decode(errors="replace")
            sys.stdout.write(text)
            # The program could not reach the X server this test started (it went away, or
            # another server took its display): the machine failed, not the program.
            return X_SERVER_LOST if status is not None and "could not connect to display" in text else 1

        faults = []
        counts = {"showing": 0}
        seen = set()
        walk(app, [], faults, counts, seen)
        def found(window, role, name):
            if name.endswith("*"):  # a name that starts so (a figure that changes)
                return any(w == window and r == role and n.startswith(name[:-1]) for w, r, n in seen)
            return (window, role, name) in seen
        for window, role, name in expected:
            if not found(window, role, name):
                faults.append(f"expected a showing {role} named '{name}' in '{window}'")
        print(f"{app.childCount} windows, {counts['showing']} showing objects")
        for fault in faults:
            print("FAULT", fault)
        return 1 if faults else 0
    finally:
        for process in reversed(processes):
            stop(process)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    caller_environment = dict(os.environ)
    code = main()
    if code == X_SERVER_LOST:
        # Once more in a fresh process (pyatspi keeps its first bus), with a new X server.
        if caller_environment.get("QUORVEL_ATSPI_ONCE_MORE") != "1":
            print("the X server could not be reached: the test starts once more")
            sys.stdout.flush()
            caller_environment["QUORVEL_ATSPI_ONCE_MORE"] = "1"
            os.execve(sys.executable, [sys.executable] + sys.argv, caller_environment)
        code = 1
    sys.exit(code)
