#!/usr/bin/python3
"""Walks tellora's windows through the accessibility bus, as a screen reader sees them.

Run with the program's Properties dialog open and one alarm in its list. Checks that every
interactive control of the Properties dialog, the alarm editor and the schedule dialog has a name
of its own, that no stored code is exposed, then drives the keyboard (xdotool) through the editor,
its nested dialogs (the keyboard must come back to the opener each time one closes) and the alarm
grid. With the argument "tlorder" it walks the order wizard's pages instead. Prints one line per
problem and ends with status 1 when there is any.
"""
import re
import subprocess
import sys
import time

import pyatspi

APP = sys.argv[1] if len(sys.argv) > 1 else "Tellora"
INTERACTIVE = {
    "push button", "toggle button", "check box", "radio button", "combo box", "text", "password text",
    "spin button", "table", "page tab", "slider", "list",
}
problems = []


def children(acc):
    for i in range(acc.childCount):
        child = acc.getChildAtIndex(i)
        if child is not None:
            yield child


def descendants(acc):
    for child in children(acc):
        yield child
        yield from descendants(child)


def states(acc):
    return acc.getState()


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for app in children(desktop):
        if app.name == APP:
            return app
    return None


def wait_for(condition, limit=30.0):
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        try:
            found = condition()
        except Exception:  # the tree changes under us while windows open and close
            found = None
        if found:
            return found
        time.sleep(0.2)
    return None


def window(title_start):
    def find():
        app = application()
        if app is None:
            return None
        for win in children(app):
            if win.getRoleName() == "dialog" and win.name.startswith(title_start) \
                    and states(win).contains(pyatspi.STATE_SHOWING):
                return win
        return None
    return wait_for(find)


def find(win, role, name):
    for acc in descendants(win):
        if acc.getRoleName() == role and acc.name == name:
            return acc
    return None


def press(win, name):
    button = find(win, "push button", name)
    if button is None:
        problems.append("%s: no button %r" % (win.name, name))
        return
    try:
        button.queryAction().doAction(0)
    except Exception:
        pass  # a modal window opened by the press keeps the reply waiting; it still happened


def focused(win):
    for acc in descendants(win):
        if states(acc).contains(pyatspi.STATE_FOCUSED) and acc.getRoleName() in INTERACTIVE:
            return acc
    return None


def give_keyboard(title):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % title],
                           capture_output=True, text=True, check=False).stdout.split()
    if found:
        subprocess.run(["xdotool", "windowfocus", "--sync", found[0]], check=False)


def key(name):
    subprocess.run(["xdotool", "key", name], check=False)


def labelled_by(acc):
    targets = []
    for relation in acc.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            targets.extend(relation.getTarget(i) for i in range(relation.getNTargets()))
    return targets


def check_names(win):
    """Every interactive control named, by its own words, not by its value or its frame."""
    edits = {}
    for acc in descendants(win):
        role = acc.getRoleName()
        if role not in INTERACTIVE:
            continue
        parent = acc.parent
        parent_role = parent.getRoleName() if parent is not None else ""
        # The items of a list box's popup and a combo box's own list speak their values.
        if role == "list" and parent_role == "combo box":
            continue
        st = states(acc)
        if not st.contains(pyatspi.STATE_FOCUSABLE) and not st.contains(pyatspi.STATE_SHOWING):
            continue  # internal parts that are never on screen nor reachable
        name = acc.name or ""
        where = "%s: %s" % (win.name, role)
        if not name.strip():
            problems.append("%s has no name" % where)
            continue
        if role != "combo box" and not any(c.isalpha() for c in name):
            problems.append("%s is named %r, no words" % (where, name))
        if role == "combo box":
            # Over AT-SPI a combo box's name is its entry; a screen reader introduces it by its label.
            labels = [target.name for target in labelled_by(acc) if target.getRoleName() == "label"]
            if not any(any(c.isalpha() for c in label) for label in labels):
                problems.append("%s showing %r has no label" % (where, name))
            continue
        if role == "text":
            if parent is not None and parent_role == "panel" and name == parent.name:
                problems.append("%s is named by its frame %r" % (where, name))
            # A screen reader reads the label a box is labelled by before the box's own name.
            for label in labelled_by(acc):
                if label.getRoleName() == "label" and label.name != name:
                    problems.append("%s %r is read by its label as %r" % (where, name, label.name))
            edits.setdefault(name, 0)
            edits[name] += 1
    for name, count in edits.items():
        if count > 1:
            problems.append("%s: %d text boxes are all named %r" % (win.name, count, name))


def check_tab_order(win, names):
    """Tab from the first control visits the others in this order."""
    first = find(win, "check box", names[0])
    if first is None:
        problems.append("%s: no check box %r" % (win.name, names[0]))
        return
    give_keyboard(win.name)
    first.queryComponent().grabFocus()
    if not wait_for(lambda: focused(win) and focused(win).name == names[0], 10):
        problems.append("%s: %r does not take the focus" % (win.name, names[0]))
        return
    for expected in names[1:]:
        key("Tab")
        if not wait_for(lambda: focused(win) and focused(win).name == expected, 10):
            now = focused(win)
            problems.append("%s: Tab went to %r, not to %r" % (win.name, now.name if now else None, expected))
            return


# What the editor stores in its hidden fields: a frequency code, a day list, a time or a date.
CODE = re.compile(r"^(\d+|[01](,[01]){6},?|\d{1,2}:\d{2}(:\d{2})?( ?[AP]M)?|[\d/.-]{6,})$")


def check_no_codes(win):
    """No label a screen reader can reach holds one of the window's stored codes."""
    for acc in descendants(win):
        if acc.getRoleName() == "label" and CODE.match(acc.name or ""):
            problems.append("%s: a label exposes the stored code %r" % (win.name, acc.name))


def active_window(title_start, roles=("dialog",)):
    app = application()
    if app is None:
        return None
    for win in children(app):
        if win.getRoleName() in roles and win.name.startswith(title_start) \
                and states(win).contains(pyatspi.STATE_ACTIVE):
            return win
    return None


def check_back_on(title_start, control, what):
    """The window titled title_start is active again with the named control focused."""
    def back():
        win = active_window(title_start)
        now = focused(win) if win is not None else None
        return now is not None and now.name == control
    if not wait_for(back, 15):
        win = active_window("")
        now = focused(win) if win is not None else None
        problems.append("after %s the keyboard is on %r in %r, not on %r in %r"
                        % (what, now.name if now else None, win.name if win else None, control, title_start))
        return False
    return True


def check_keys_arrive(title_start, what):
    """Tab, pressed with no help to the window system, moves the focus on in the window."""
    win = active_window(title_start)
    if win is None:
        return
    before = focused(win)
    key("Tab")
    if not wait_for(lambda: focused(win) is not None and before is not None and focused(win) != before
                    and focused(win).name != before.name, 10):
        problems.append("after %s, Tab does not reach %r" % (what, title_start))


def check_grid(grid):
    """The alarm list speaks its three columns as the screen shows them, and nothing hidden."""
    if grid.name != "Alarms":
        problems.append("the alarm list is named %r, not 'Alarms'" % grid.name)
    table = grid.queryTable()
    if table.nColumns != 3:
        problems.append("the alarm list exposes %d columns, not 3" % table.nColumns)
    if table.nRows < 1:
        problems.append("the alarm list exposes no row")
        return
    spoken = []
    for column in range(min(table.nColumns, 3)):
        cell = table.getAccessibleAt(0, column)
        spoken.append(cell.name if cell is not None else None)
    # The alarm written by the test: 2099-03-03 at 19:05:00, shown as "Medium Date" and "Medium Time".
    if spoken != ["Dentist", "03-Mar-99", "07:05 PM"]:
        problems.append("a row of the alarm list speaks %r, not what the screen shows" % spoken)


def main():
    properties = window("Tellora Properties")
    if properties is None:
        print("the Properties dialog is not on the accessibility bus")
        return 1
    check_names(properties)

    for label in ("First alarm", "Previous alarm", "Next alarm", "Last alarm"):
        button = find(properties, "push button", label)
        if button is None or not states(button).contains(pyatspi.STATE_FOCUSABLE):
            problems.append("Tellora Properties: the list's %r button cannot be reached with Tab" % label)

    press(properties, "Add Alarm")
    editor = window("Schedule a New Alarm")
    if editor is None:
        print("Add Alarm opened no editor")
        return 1
    check_names(editor)
    for label in ("First alarm", "Previous alarm", "Next alarm", "Last alarm"):
        button = find(editor, "push button", label)
        if button is None or not states(button).contains(pyatspi.STATE_FOCUSABLE):
            problems.append("the editor's %r button cannot be reached with Tab" % label)
    check_tab_order(editor, ["Message:", "Message text", "Sound:", "Sound file", "Browse for a sound file",
                             "Program:", "Program or document", "Browse for a program or document"])

    press(editor, "When To Run...")
    schedule = window("Change schedule of")
    if schedule is None:
        print("When To Run opened no schedule dialog")
        return 1
    check_names(schedule)
    check_no_codes(editor)
    check_no_codes(schedule)

    # The days-of-week dialog closed with Esc: the keyboard is back on Which Days... in the
    # schedule dialog, and the next key reaches it.
    daily = find(schedule, "radio button", "Daily")
    if daily is not None:
        daily.queryAction().doAction(0)
    press(schedule, "Which Days...")
    if window("Which Days") is None:
        problems.append("Which Days... opened no days-of-week dialog")
    else:
        give_keyboard("Which Days")
        key("Escape")
        if not wait_for(lambda: window_gone("Which Days"), 15):
            problems.append("Esc did not close the days-of-week dialog")
            press(window("Which Days"), "Cancel")
        if check_back_on("Change schedule of", "Which Days...", "the days-of-week dialog closed"):
            check_keys_arrive("Change schedule of", "the days-of-week dialog closed")

    # The schedule dialog closed with Esc: back on When To Run... in the editor.
    give_keyboard(schedule.name)
    key("Escape")
    if not wait_for(lambda: window_gone("Change schedule of"), 15):
        problems.append("Esc did not close the schedule dialog")
        press(schedule, "Cancel")
        wait_for(lambda: window_gone("Change schedule of"), 15)
    if check_back_on("Schedule a New Alarm", "When To Run...", "the schedule dialog closed"):
        check_keys_arrive("Schedule a New Alarm", "the schedule dialog closed")

    # The file dialog, and a message of its own: each hands the keyboard back to its opener.
    press(editor, "Browse for a sound file")
    browse = window("Tellora Browse")
    if browse is None:
        problems.append("the sound's ... button opened no file dialog")
    else:
        # A file that does not exist, typed into the name box and entered, is answered with a message.
        name = find(browse, "text", "File name:")
        if name is None:
            problems.append("the file dialog has no 'File name:' box")
        else:
            give_keyboard("Tellora Browse")
            name.queryComponent().grabFocus()
            wait_for(lambda: focused(browse) is not None and focused(browse).name == "File name:", 10)
            subprocess.run(["xdotool", "type", "no-such-sound.wav"], check=False)
            key("Return")
            message = wait_for(lambda: active_window("Tellora Browse", ("alert", "dialog")) is not None
                               and active_window("Tellora Browse", ("alert", "dialog")) != browse
                               and active_window("Tellora Browse", ("alert", "dialog")), 10)
            if message is None:
                problems.append("a file that does not exist brought no message from the file dialog")
            else:
                press(message, "OK")
                if check_back_on("Tellora Browse", "File name:", "the file dialog's message closed"):
                    check_keys_arrive("Tellora Browse", "the file dialog's message closed")
        give_keyboard("Tellora Browse")
        key("Escape")
        if not wait_for(lambda: window_gone("Tellora Browse"), 15):
            problems.append("Esc did not close the file dialog")
            press(browse, "Cancel")
            wait_for(lambda: window_gone("Tellora Browse"), 15)
        check_back_on("Schedule a New Alarm", "Browse for a sound file", "the file dialog closed")

    # Esc in a text box of the editor is the Cancel button.
    description = find(editor, "text", "Description:")
    give_keyboard("Schedule a New Alarm")
    if description is not None:
        description.queryComponent().grabFocus()
        wait_for(lambda: focused(editor) is not None and focused(editor).name == "Description:", 10)
    key("Escape")
    if not wait_for(lambda: window_gone("Schedule a New Alarm"), 15):
        problems.append("Esc did not cancel the alarm editor")
        press(editor, "Cancel")
        wait_for(lambda: window_gone("Schedule a New Alarm"), 15)

    # Enter on a row of the grid opens that alarm, as a double click does, and keeps Properties.
    grid = next((acc for acc in descendants(properties) if acc.getRoleName() == "table"), None)
    if grid is not None:
        tabs = next((acc for acc in descendants(properties) if acc.getRoleName() == "page tab list"), None)
        if tabs is not None:
            names = [tab.name for tab in children(tabs)]
            if "Alarms" in names:
                tab = list(children(tabs))[names.index("Alarms")]
                try:
                    action = tab.queryAction()
                    action.doAction(0)
                except Exception:
                    pass
        if not wait_for(lambda: states(grid).contains(pyatspi.STATE_SHOWING), 10):
            problems.append("the Alarms tab did not open")
        check_grid(grid)
        # The editor closed with Esc gave the keyboard back to the Properties dialog, with no window
        # manager here to do it: the keys below reach it without help.
        if not wait_for(lambda: states(properties).contains(pyatspi.STATE_ACTIVE), 10):
            problems.append("after the editor closed the Properties dialog is not the active window")
        # Back with Tab from the list's navigation bar, which follows the list in the Tab order.
        first = find(properties, "push button", "First alarm")
        if first is not None:
            first.queryComponent().grabFocus()
            wait_for(lambda: states(first).contains(pyatspi.STATE_FOCUSED), 10)
        key("shift+Tab")
        if not wait_for(lambda: states(grid).contains(pyatspi.STATE_FOCUSED), 10):
            problems.append("the alarm list does not take the focus")
        key("ctrl+Home")
        key("Return")
        opened = window("Alarm Properties")
        if opened is None:
            problems.append("Enter on a row of the alarm list opened no alarm")
        else:
            give_keyboard("Alarm Properties")
            key("Escape")
            if not wait_for(lambda: window_gone("Alarm Properties"), 15):
                press(opened, "Cancel")
                wait_for(lambda: window_gone("Alarm Properties"), 15)
            # Back on the list, on the row that was opened, which stays selected.
            if not wait_for(lambda: states(properties).contains(pyatspi.STATE_ACTIVE)
                            and states(grid).contains(pyatspi.STATE_FOCUSED), 15):
                problems.append("after the editor closed the keyboard is not back on the alarm list")
            if not wait_for(lambda: list(grid.queryTable().getSelectedRows()) == [0], 10):
                problems.append("after the editor closed the alarm list selects rows %r, not the alarm opened"
                                % list(grid.queryTable().getSelectedRows()))
        if window("Tellora Properties") is None:
            problems.append("Enter on a row of the alarm list closed the Properties dialog")

    for line in problems:
        print(line)
    return 1 if problems else 0


WIZARD_PAGES = ["Welcome to the Tellora Purchase Wizard", "User Information", "Address Information",
                "Payment Information", "You are now ready to purchase Tellora!"]


def heard_with_focus(win):
    """What a screen reader presents with the focused control beyond its name: the names of the
    groups around it inside the window, and its description."""
    now = focused(win)
    if now is None:
        return []
    heard = [now.description or ""]
    parent = now.parent
    while parent is not None and parent != win:
        heard.append(parent.name or "")
        parent = parent.parent
    return heard


def walk_wizard():
    wizard = window("Tellora Purchase Wizard")
    if wizard is None:
        print("the wizard is not on the accessibility bus")
        return 1
    give_keyboard("Tellora Purchase Wizard")
    page = 0
    # Forward to the last page and back to the first, with Alt+N and Alt+B as a keyboard user would.
    for step in [1, 1, 1, 1, -1, -1, -1, -1]:
        key("alt+n" if step > 0 else "alt+b")
        page += step
        heading = WIZARD_PAGES[page]
        if not wait_for(lambda: heading in heard_with_focus(wizard), 10):
            now = focused(wizard)
            problems.append("page %d: the focus on %r comes with %r, not the heading %r"
                            % (page, now.name if now else None, heard_with_focus(wizard), heading))
        if page in (1, 2):
            # Every field of the page shown is named, each by its own caption.
            names = []
            for acc in descendants(wizard):
                if acc.getRoleName() == "text" and states(acc).contains(pyatspi.STATE_SHOWING):
                    names.append(acc.name)
                    if not (acc.name or "").strip():
                        problems.append("page %d: a text box has no name" % page)
            if len(names) != (2 if page == 1 else 7) or len(set(names)) != len(names):
                problems.append("page %d: the text boxes are named %r" % (page, names))
            check_names(wizard)
    for line in problems:
        print(line)
    return 1 if problems else 0


def window_gone(title_start):
    app = application()
    if app is None:
        return True
    for win in children(app):
        if win.getRoleName() == "dialog" and win.name.startswith(title_start) \
                and states(win).contains(pyatspi.STATE_SHOWING):
            return False
    return True


if __name__ == "__main__":
    sys.exit(walk_wizard() if APP == "tlorder" else main())
