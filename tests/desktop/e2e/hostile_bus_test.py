#!/usr/bin/env python3
"""The accessibility bus from a hostile client's side: Debian's accessibility bus and
registry on a private session bus, Fenu on the test's X display, and a client of the
test's own (fenu_bus_client, libdbus) that forges the bus's signals, floods Fenu with
calls and sends calls of any size; the test itself listens with pyatspi, as a screen
reader does.

- Registrations: Fenu is the registry's application once, on a fresh bus (its Embed is what
  starts the registry), after the registry is ended and started again, and after another
  client sends it 2,000 NameOwnerChanged signals in the bus's name.
- Floods: a client that reads gets every reply; while a client that never reads floods it,
  another client's queries are answered and a pick made with the mouse is told as
  SelectionChanged, and what that client finds once it reads is its calls refused by Fenu
  (which kept none of the replies it could not write), not every reply.
- Calls too large: one of 100 MB is refused by the connection before it is read whole (the
  connection is closed on it) and the program is back on the bus, registered once and
  answering; one of 512 KB is answered by an error that does not echo it.

usage: hostile_bus_test.py path/to/fenu build/folder path/to/fenu_bus_client
"""
import os
import re
import signal
import subprocess
import sys
import time

from atspi_bus import AccessibilityBus, Events, pyatspi_or_why
from fenu_session import (Failure, Fenu, popup_windows, program_change, run_cases,
                          set_layout, wait_until)

ROOT = "/org/a11y/atspi/accessible/root"
REGISTRY = "org.a11y.atspi.Registry"
# A second registration comes within milliseconds of the first: this long without one is
# one registration.
SETTLE_S = 0.5
INSTRUMENT_FIELD = (180, 46)
ITEM = 13


def dbus_send(bus, dest, path, method, *args):
    result = subprocess.run(["dbus-send", "--bus=" + bus.a11y_address, "--print-reply",
                             "--dest=" + dest, path, method] + list(args),
                            capture_output=True, text=True, timeout=20)
    return result.stdout


def registered(bus):
    """The registry's applications, as (bus name, path); the call starts the registry if it
    is not running."""
    out = dbus_send(bus, REGISTRY, ROOT, "org.a11y.atspi.Accessible.GetChildren")
    return re.findall(r'string "([^"]*)"\s+object path "([^"]*)"', out)


def name_of(bus, dest):
    out = dbus_send(bus, dest, ROOT, "org.freedesktop.DBus.Properties.Get",
                    "string:org.a11y.atspi.Accessible", "string:Name")
    found = re.search(r'string "([^"]*)"', out)
    return found.group(1) if found else None


def once_registered(bus):
    """Fenu's unique name, once the registry lists it and nothing more has come for a while;
    fails unless it is listed exactly once, as the registry's only application."""
    wait_until("an application registered", lambda: registered(bus))
    time.sleep(SETTLE_S)
    apps = registered(bus)
    if len(apps) != 1:
        raise Failure("%d registrations: %s" % (len(apps), apps[:4]))
    if name_of(bus, apps[0][0]) != "Fenu":
        raise Failure("the registered application is not Fenu: %s" % (apps,))
    return apps[0][0]


def client(context, *args, wait=True):
    command = [context["client"], context["bus"].a11y_address, context["dest"]] + \
        [str(a) for a in args]
    if not wait:
        return subprocess.Popen(command, stdout=subprocess.PIPE, text=True)
    return subprocess.run(command, capture_output=True, text=True, timeout=120).stdout.strip()


def words(line):
    """"word number word number ..." as a dict."""
    items = line.split()
    return {items[i]: items[i + 1] for i in range(0, len(items) - 1, 2)}


# ---- registrations ----

def fresh_bus(context):
    """The bus as a desktop starts it: no registry until the first call to it, Fenu's."""
    wait_until("the registry started by Fenu's Embed", context["bus"].registry_pid)


def registry_restarted(context):
    bus = context["bus"]
    registry = bus.registry_pid()
    os.kill(registry, signal.SIGTERM)
    wait_until("the registry to end", lambda: bus.registry_pid() != registry)
    # The next call to it (once_registered's) starts it again.


def forged_signals(context):
    """2,000 NameOwnerChanged signals sent to Fenu by a client, saying it is the registry."""
    said = words(client(context, "forge", 2000))
    if said.get("forged") != "2000":
        raise Failure("the client could not forge: %s" % said)


REGISTRATIONS = (
    ("a fresh bus, the registry started by Fenu's Embed", fresh_bus),
    ("the registry ended and started again", registry_restarted),
    ("2,000 forged NameOwnerChanged", forged_signals),
)


def check_registration(context, case):
    _, action = case
    action(context)
    bus = context["bus"]
    context["dest"] = wait_until("an application registered", lambda: registered(bus))[0][0]
    context["dest"] = once_registered(bus)


# ---- floods ----

def reader_flood(context):
    """A client that reads its replies, sixteen calls waiting at a time: every one answered."""
    said = words(client(context, "calls", 3000, "instruments"))
    if (said.get("replies"), said.get("errors")) != ("3000", "0"):
        raise Failure("a reader's 3,000 calls: %s" % said)


def pick_third_instrument(context):
    fenu, events = context["fenu"], context["events"]
    fenu.click_client(*INSTRUMENT_FIELD)
    _, w, _, lx, ly = wait_until("the instrument list", popup_windows)[0]
    fenu.click(lx + w // 3, ly + 1 + 2 * ITEM + ITEM // 2)
    fenu.expect("the third instrument picked", [("short", program_change(2))])
    events.wait("SelectionChanged for the pick", lambda e: e[:3] == (
        "object:selection-changed", "combo box", 1))


def deaf_flood(context):
    """A client that never reads floods the instrument list for three seconds; meanwhile
    another client's queries are answered, and a pick is told to a reader."""
    fenu, events = context["fenu"], context["events"]
    flood = client(context, "deaf", 3, "instruments", wait=False)
    query = client(context, "query", 3, ROOT, wait=False)
    problems = []
    try:
        time.sleep(0.5)
        events.clear()
        try:
            pick_third_instrument(context)
        except Failure as failure:
            problems.append(str(failure))
        flooded = words(flood.communicate(timeout=60)[0])
        queried = words(query.communicate(timeout=120)[0])
    finally:
        for p in (flood, query):
            if p.poll() is None:
                p.kill()
                p.wait()
    sent, refused = int(flooded.get("sent", 0)), int(flooded.get("refused", 0))
    if sent < 1000:
        problems.append("the flood sent only %s calls" % flooded)
    # What it gets once it reads: most of its calls refused by Fenu, which kept none of the
    # replies it could not write.
    if refused < sent // 2:
        problems.append("the client that never read had %s" % flooded)
    if queried.get("answered") != queried.get("queries") or float(queried.get("max", 1e9)) > 1000:
        problems.append("another client's queries during the flood: %s" % queried)
    if problems:
        raise Failure("; ".join(problems))


FLOODS = (
    ("a client that reads", reader_flood),
    ("a client that never reads", deaf_flood),
)


def check_flood(context, case):
    case[1](context)


# ---- calls too large ----

def check_large(context, case):
    _, size, refused = case
    bus = context["bus"]
    before = context["dest"]
    said = client(context, "big", size, ROOT)
    answer = words(said)
    if int(answer.get("length", 0)) > 256:
        raise Failure("answered with %s characters: %s" % (answer.get("length"), said))
    if refused:
        # The connection closed on it: the bus tells the caller the program left without
        # answering, and the program comes back, registered once under a new name.
        if answer.get("answer") != "org.freedesktop.DBus.Error.NoReply":
            raise Failure("answered %s" % said)
        context["dest"] = wait_until("Fenu back on the bus", lambda: [
            name for name, _ in registered(bus) if name != before])[0]
        context["dest"] = once_registered(bus)
    elif answer.get("answer") != "org.freedesktop.DBus.Error.UnknownProperty":
        raise Failure("answered %s" % said)
    if name_of(bus, context["dest"]) != "Fenu":
        raise Failure("no answer after the call")
    context["fenu"].settle("a key after the call")


LARGE = (
    # name, bytes in the property's name, refused by the connection
    ("a call of 100 MB", 100 * 1000 * 1000, True),
    ("a property name of 512 KB", 512 * 1024, False),
)


def main(program, workdir, bus_client):
    pyatspi, glib, why = pyatspi_or_why()
    if why:
        print("skipped: " + why)
        return 0
    set_layout("jp")
    os.makedirs(workdir, exist_ok=True)
    bus = AccessibilityBus(workdir, start_registry=False)
    fenu = events = None
    try:
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = bus.address
        fenu = Fenu(program, workdir, "hostile-bus", env=bus.env,
                    extra_env={"FENU_ACCESSIBILITY": "1"})
        wait_until("start-up", lambda: [c for c in fenu.log() if c[1] == "volume"])
        fenu.skip_all()
        context = {"bus": bus, "fenu": fenu, "client": bus_client, "dest": None}
        # Every table runs, whatever the one before found.
        failed = []
        for name, cases, check in (("registrations", REGISTRATIONS, check_registration),
                                   ("floods", FLOODS, check_flood),
                                   ("calls too large", LARGE, check_large)):
            # The listener's first call is to the registry: only once Fenu's has started it.
            if name == "floods":
                context["events"] = events = Events(pyatspi, glib)
            try:
                run_cases(name, cases, lambda case: check(context, case))
            except Failure as failure:
                failed.append("%s:\n  %s" % (name, failure))
        if failed:
            raise Failure("\n".join(failed))
        fenu.xdotool("key", "Escape")
        fenu.expect_closed("Esc after the hostile client")
    except Failure as failure:
        print("FAIL: %s" % failure)
        return 1
    finally:
        if events:
            events.stop()
        if fenu:
            fenu.stop()
        bus.stop()
    print("hostile bus: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
