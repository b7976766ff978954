"""What a screen reader reads of the program's four windows, through AT-SPI.

Started by screen_reader.sh on an X server and a session bus of its own. Opens every window
by keyboard, fails on any control a user can act on that has no name (saying the window and
the control's role), walks each window's tab order, reads the focus after every opening and
closing, and compares the image map's description with the ranges of the report beside it.

usage: screen_reader.py PROGRAM SOURCE
"""

import os
import re
import subprocess
import sys
import time

import pyatspi

PATIENCE = float(os.environ.get("DESKTOP_WALK_PATIENCE", "120"))
MAIN = "Talvane  ROM Tool Version"
VIEWER = "参　照"
ABOUT = "バージョン情報"
IMAGE = "イメージ情報"

# Roles of controls a user acts on; anything else that takes the focus counts too.
INTERACTIVE = {
    pyatspi.ROLE_CHECK_BOX, pyatspi.ROLE_CHECK_MENU_ITEM, pyatspi.ROLE_COMBO_BOX,
    pyatspi.ROLE_ENTRY, pyatspi.ROLE_LINK, pyatspi.ROLE_LIST, pyatspi.ROLE_LIST_BOX,
    pyatspi.ROLE_LIST_ITEM, pyatspi.ROLE_MENU, pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_PAGE_TAB,
    pyatspi.ROLE_PASSWORD_TEXT, pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_RADIO_BUTTON,
    pyatspi.ROLE_RADIO_MENU_ITEM, pyatspi.ROLE_SCROLL_BAR, pyatspi.ROLE_SLIDER,
    pyatspi.ROLE_SPIN_BUTTON, pyatspi.ROLE_TABLE, pyatspi.ROLE_TEXT, pyatspi.ROLE_TOGGLE_BUTTON,
    pyatspi.ROLE_TREE, pyatspi.ROLE_TREE_TABLE,
}
# Menu items are checked even while their menu is closed: the keyboard opens it.
MENU_ROLES = {pyatspi.ROLE_MENU, pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_CHECK_MENU_ITEM,
              pyatspi.ROLE_RADIO_MENU_ITEM}

failures = []


def fail(message):
    print("FAIL: " + message, file=sys.stderr, flush=True)
    failures.append(message)


def wait_for(probe):
    """probe() until it answers something true; None when the patience runs out."""
    end = time.monotonic() + PATIENCE
    while True:
        try:
            answer = probe()
        except Exception:  # an object that went away while it was read
            answer = None
        if answer or time.monotonic() > end:
            return answer
        time.sleep(0.1)


def keys(*strokes):
    for stroke in strokes:
        subprocess.run(["xdotool", "key", "--clearmodifiers", stroke], check=False)
        time.sleep(0.3)


def children(node):
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield child


def role(node):
    return node.getRoleName()


def has(node, state):
    return node.getState().contains(state)


def spoken(node):
    """What a reader says for a control: the labels it is labelled by, then its name (for a
    combo box on Linux, Qt gives the current item as the name and the label by relation)."""
    said = []
    for relation in node.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            said += [relation.getTarget(i).name for i in range(relation.getNTargets())]
    if node.name not in said:
        said.append(node.name)
    return " ".join(text for text in said if text.strip())


def walk(node, path=()):
    """Every object below a node, with the roles on the way to it."""
    for child in children(node):
        here = path + (role(child),)
        yield child, here
        yield from walk(child, here)


def application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    # Every read asks the program: with no event loop here, nothing cached would follow it.
    desktop.setCacheMask(pyatspi.cache.NONE)
    for app in desktop:
        if app is not None and app.get_process_id() == pid:
            app.setCacheMask(pyatspi.cache.NONE)
            return app
    return None


def active_window(app):
    for window in children(app):
        if has(window, pyatspi.STATE_ACTIVE):
            return window
    return None


def focused(window):
    for node, _ in walk(window):
        if has(node, pyatspi.STATE_FOCUSED):
            return node
    return None


def check_names(window):
    """Fails on every control of the window a user can act on that has no name."""
    checked = 0
    for node, path in walk(window):
        states = node.getState()
        acts = node.getRole() in INTERACTIVE or states.contains(pyatspi.STATE_FOCUSABLE)
        shown = states.contains(pyatspi.STATE_VISIBLE) or node.getRole() in MENU_ROLES
        if not acts or not shown:
            continue
        checked += 1
        if not spoken(node):
            fail(f"window '{window.name}': a {role(node)} has no name "
                 f"({' > '.join(path)}; description '{node.description}')")
    if checked == 0:
        fail(f"window '{window.name}': no control found")
    return checked


def announced(app, title, step):
    """Waits until the window is active with the focus on a named control; reads it."""
    def ready():
        window = active_window(app)
        if window is None or window.name != title:
            return None
        node = focused(window)
        return (window, node) if node is not None else None

    found = wait_for(ready)
    if found is None:
        windows = [f"'{w.name}' {w.getState().getStates()}" for w in children(app)]
        x_active = subprocess.run(["xdotool", "getactivewindow", "getwindowname"],
                                  capture_output=True, text=True).stdout.strip()
        fail(f"{step}: no focus in an active window '{title}' (the program's windows: "
             f"{', '.join(windows)}; active on the screen: '{x_active}')")
        return None
    window, node = found
    print(f"{step}: '{title}' announces {role(node)} '{spoken(node)}'", flush=True)
    if not spoken(node):
        fail(f"{step}: window '{title}': the focused {role(node)} has no name")
    return window


def tab_order(app, title, expected):
    """Tab from the focus until it comes back: what is read of each control met, in order,
    each starting with what is expected of it."""
    met = [spoken(focused(active_window(app)))]
    while len(expected) > 1 and len(met) <= len(expected):
        before = met[-1]
        keys("Tab")

        def moved():
            node = focused(active_window(app))
            return spoken(node) if node is not None and spoken(node) != before else None

        said = wait_for(moved)
        if said is None:
            fail(f"window '{title}': Tab leaves the focus on '{before}'")
            return
        if said == met[0]:
            break
        met.append(said)
    if len(met) != len(expected) or not all(m.startswith(e) for m, e in zip(met, expected)):
        fail(f"window '{title}': Tab goes {met}, expected {expected}")
    else:
        print(f"window '{title}': Tab goes {' > '.join(met)}", flush=True)


def text_of(node):
    text = node.queryText()
    return text.getText(0, text.characterCount)


def check_map(window):
    """The map's description gives the ranges the report's 範囲 lines give."""
    nodes = [node for node, _ in walk(window)]
    report = next((n for n in nodes if n.getRole() == pyatspi.ROLE_TEXT), None)
    picture = next((n for n in nodes if n.getRole() == pyatspi.ROLE_IMAGE and
                    n.description), None)
    if report is None or picture is None:
        fail(f"window '{window.name}': no report text or no described map")
        return
    ranges = re.findall(r"[0-9A-F]{6}-[0-9A-F]{6}  \d+ バイト",
                        text_of(report).split("使用")[0])
    described = re.findall(r"[0-9A-F]{6}-[0-9A-F]{6}  \d+ バイト", picture.description)
    print(f"map '{picture.name}': {picture.description}", flush=True)
    if not ranges or described != ranges:
        fail(f"map description gives {described}, the report {ranges}")


def main():
    program, source = sys.argv[1], sys.argv[2]
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1",
               QT_QPA_PLATFORM="xcb", LC_ALL="C.UTF-8")
    env.pop("XDG_CURRENT_DESKTOP", None)
    log = open(os.path.join(os.path.dirname(source), "program.log"), "w")
    started = subprocess.Popen([program, source], env=env, stdin=subprocess.DEVNULL,
                               stdout=log, stderr=subprocess.STDOUT)
    try:
        app = wait_for(lambda: application(started.pid))
        if app is None:
            fail("the program never showed on the accessibility bus")
            return
        main_window = announced(app, MAIN, "start")
        if main_window is None:
            return
        check_names(main_window)
        tab_order(app, MAIN, ["変換ソース名", "8BIT"])

        # Each window opened by its menu's keys, read, walked and closed again.
        walks = [
            (VIEWER, ["alt+v", "t"], ["alt+f", "x"], ["ファイルの内容"]),
            (ABOUT, ["alt+h", "v"], ["Return"], ["OK"]),
            (IMAGE, ["alt+t", "t", "alt+t", "i"], ["Escape"],
             ["閉じる", "イメージ情報レポート", "ROMマップ", "ROMサイズ(S)",
              "ペアの名前(N)", "形式(F)", "ROMペア書き出し(P)…", "コピー(C)"]),
        ]
        for title, opening, closing, order in walks:
            keys(*opening)
            window = announced(app, title, f"'{'+'.join(opening)}'")
            if window is None:
                continue
            check_names(window)
            tab_order(app, title, order)
            if title == IMAGE:
                check_map(window)
            keys(*closing)
            announced(app, MAIN, f"'{'+'.join(closing)}' in '{title}'")
    finally:
        started.kill()
        started.wait()
        log.close()


main()
if failures:
    print(f"{len(failures)} check(s) failed", file=sys.stderr)
    sys.exit(1)
print("screen reader: all checks passed")
