#!/usr/bin/env python3
"""Runs the Windows build of TLUnstal under Wine on a fresh prefix.

Plants the uninstall key and the files of Tellora 2.0 (its shortcuts under their long names in the
Windows directory's Start Menu and in the Start menus Wine itself keeps, where Wine's hashed short
names do not match "STARTM~1"), runs TLUnstal.exe twice and checks that the key and files are gone,
that nothing else went, and that the message box was shown with its text, title, information icon
and OK button and was answered. A third run on a key with a subkey must say so and not succeed. Wine draws nothing (null graphics
driver), so a small helper program in the same Wine session finds the box, reports what it shows
and presses OK; Wine's relay trace of the four Win32 calls shows their order, arguments and
results, the box's style (MB_OK | MB_ICONINFORMATION) and that MessageBoxA returned IDOK.

Exit code 77 (skipped) when Wine or its 32-bit loader is not installed.
"""
import argparse
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

SKIP = 77
KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tellora"
TITLE = "Tellora 2.0 Uninstall Utility"
TEXT = "Tellora 2.0 has successfully been removed from your system."
RELATIVE_FILES = [
    r"tellora.exe",
    r"tellora.ini",
    r"inf\tellora.inf",
    r"STARTM~1\PROGRAMS\STARTUP\TELLOR~1.LNK",
    r"STARTM~1\PROGRAMS\ACCESS~1\TELLOR~1.LNK",
]
# Where the planted files are, below the Windows directory: the shortcuts under their long names.
PLANTED_FILES = [
    r"tellora.exe",
    r"tellora.ini",
    r"inf\tellora.inf",
    r"Start Menu\Programs\StartUp\Tellora Talking Clock.lnk",
    r"Start Menu\Programs\Accessories\Tellora Talking Clock.lnk",
]
BYSTANDERS = [r"system.ini", r"inf\other.inf", r"Start Menu\Programs\StartUp\Other Program.lnk"]
# The Start menus of a current prefix, below drive_c ("*" is the user's folder).
WINE_START_MENUS = ["ProgramData/Microsoft/Windows/Start Menu/Programs",
                    "users/*/AppData/Roaming/Microsoft/Windows/Start Menu/Programs"]
TRACED = ["RegDeleteKeyA", "GetWindowsDirectoryA", "DeleteFileA", "MessageBoxA"]
# Generous limits: a fresh prefix can take minutes on a busy two-core machine.
BOOT_LIMIT = 900
STEP_LIMIT = 300

failures = []


def check(condition, what):
    print(("ok    " if condition else "FAIL  ") + what, flush=True)
    if not condition:
        failures.append(what)


def run(env, *args, limit=STEP_LIMIT, **kwargs):
    return subprocess.run(list(args), env=env, timeout=limit, capture_output=True, text=True,
                          errors="replace", **kwargs)


def relay_quoted(text):
    # Wine's relay trace prints strings in C escapes: a backslash as two.
    return '"' + text.replace("\\", "\\\\") + '"'


def traced_calls(log):
    """The Call/Ret lines of the traced functions, as (name, arguments or retval) in order."""
    calls = []
    pattern = re.compile(r"^[0-9a-f]+:(Call|Ret)\s+\w+\.(\w+)\((.*)\)(?: retval=([0-9a-f]+))?")
    for line in log.splitlines():
        m = pattern.match(line)
        if m and m.group(2) in TRACED:
            calls.append((m.group(1), m.group(2), m.group(3), m.group(4)))
    return calls


def host_path(drive_c, windows_path):
    assert windows_path.lower().startswith("c:\\")
    return os.path.join(drive_c, *windows_path[3:].split("\\"))


def run_uninstaller(env, exe, answerer, log_path):
    relay_env = dict(env, WINEDEBUG="+relay")
    with open(log_path, "w") as log:
        program = subprocess.Popen(["wine", exe], env=relay_env, stdout=log, stderr=log)
        try:
            answer = run(env, "wine", answerer, TITLE, str(STEP_LIMIT))
            program.wait(timeout=STEP_LIMIT)
        finally:
            if program.poll() is None:
                program.kill()
                program.wait()
    with open(log_path, errors="replace") as log:
        return answer, program.returncode, log.read()


def check_run(label, answer, code, log, windows_dir, text=TEXT, style="00000040"):
    check(answer.returncode == 0, f"{label}: a message box titled {TITLE!r} appeared and was answered "
                                  f"(helper said: {answer.stdout.strip()!r} {answer.stderr.strip()[-300:]!r})")
    shown = dict(line.split("=", 1) for line in answer.stdout.splitlines() if "=" in line)
    check(shown.get("title") == TITLE, f"{label}: box title is {shown.get('title')!r}")
    box_text = answer.stdout.split("text=", 1)[-1].split("\nbuttons=", 1)[0].replace("\r\n", "\n")
    check(box_text == text, f"{label}: box text is {box_text!r}")
    check(shown.get("buttons") == "1 ok=1", f"{label}: box has the one OK button ({shown.get('buttons')!r})")
    check(shown.get("icon") == "shown", f"{label}: box shows an icon")
    check(code == 0, f"{label}: TLUnstal.exe ended with code {code}")

    calls = traced_calls(log)
    expected = [("Call", "RegDeleteKeyA", "80000002," + relay_quoted(KEY.replace("HKLM\\Software", "SOFTWARE"))),
                ("Call", "GetWindowsDirectoryA", "000000ff"),
                *[("Call", "DeleteFileA", relay_quoted(windows_dir + "\\" + f)) for f in RELATIVE_FILES],
                ("Call", "MessageBoxA", "00000000," + relay_quoted(text).replace("\n", "\\n") + "," +
                 relay_quoted(TITLE) + "," + style)]
    seen = [(kind, name, args) for kind, name, args, _ in calls if kind == "Call"]
    # After the table's five the shortcuts are looked for in the Start menus the shell names.
    check(len(seen) >= len(expected), f"{label}: {len(seen)} traced calls, at least {len(expected)} expected")
    def same(want, got):
        # Pointers differ from run to run; compare what follows them. The trace cuts long strings
        # short with '"...'.
        got_args = re.sub(r"\b[0-9a-f]{8} (?=\")", "", got[2])
        if want[1] == "GetWindowsDirectoryA":
            got_args = got_args.split(",")[-1]
        if '"...' in got_args:
            cut = got_args.index('"...')
            return got[1] == want[1] and want[2].startswith(got_args[:cut]), got_args
        return got[1] == want[1] and got_args == want[2], got_args

    # The table's calls in their order (a short name that leads nowhere is followed by a call on
    # the long name it stands for), and the message box last.
    at = 0
    for want in expected[:-1]:
        while at < len(seen) - 1 and not same(want, seen[at])[0]:
            at += 1
        check(at < len(seen) - 1, f"{label}: call {want[1]}({want[2]}) made in its turn")
        at += 1
    if seen:
        ok, got_args = same(expected[-1], seen[-1])
        check(ok, f"{label}: last call {seen[-1][1]}({got_args}) is {expected[-1][1]}({expected[-1][2]})")
    rets = [(name, value) for kind, name, _, value in calls if kind == "Ret"]
    box_ret = [value for name, value in rets if name == "MessageBoxA"]
    check(box_ret == ["00000001"], f"{label}: MessageBoxA returned IDOK ({box_ret})")
    return rets


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--answerer", required=True)
    args = parser.parse_args()

    for tool in ("wine", "wineserver", "wineboot"):
        if not shutil.which(tool):
            print(f"skipped: {tool} is not installed")
            return SKIP

    work = tempfile.mkdtemp(prefix="tlunstal-wine-")
    prefix = os.path.join(work, "prefix")
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env.update(WINEPREFIX=prefix, WINEARCH="win32", WINEDLLOVERRIDES="mscoree,mshtml=", WINEDEBUG="-all",
               TMPDIR=work)  # the wineserver's socket folder goes under TMPDIR too
    try:
        boot = run(env, "wineboot", "-i", limit=BOOT_LIMIT)
        run(env, "wineserver", "-w", limit=BOOT_LIMIT)
        if boot.returncode != 0:
            if "wine32" in boot.stderr or "missing" in boot.stderr:
                print("skipped: Wine cannot run 32-bit programs here: " + boot.stderr.strip()[-300:])
                return SKIP
            check(False, f"wineboot made the prefix: {boot.stderr.strip()[-500:]}")
            return 1
        for reg in ([r"HKCU\Software\Wine\Drivers", "/v", "Graphics", "/d", "null", "/f"],
                    [r"HKCU\Software\Wine\Debug", "/v", "RelayInclude", "/d", ";".join(TRACED), "/f"]):
            check(run(env, "wine", "reg", "add", *reg).returncode == 0, "set " + " ".join(reg[:3]))
        # The graphics driver is chosen when the server starts.
        run(env, "wineserver", "-k")
        run(env, "wineserver", "-w")

        check(run(env, "wine", "reg", "add", KEY, "/v", "DisplayName", "/d", "Tellora 2.0", "/f").returncode == 0,
              "planted the uninstall key")
        check(run(env, "wine", "reg", "query", KEY).returncode == 0, "the planted key is there")

        drive_c = os.path.join(prefix, "drive_c")
        windows_dir = "C:\\windows"
        # Wine's short names are hashes of the long ones ("STAR~DZT"), so the table's ~1 names
        # match nothing literally.
        planted = [host_path(drive_c, windows_dir + "\\" + relative) for relative in PLANTED_FILES]
        for menu in WINE_START_MENUS:
            folders = glob.glob(os.path.join(drive_c, menu))
            check(len(folders) == 1, f"the prefix has the Start menu {menu} ({folders})")
            for folder in folders:
                planted += [os.path.join(folder, "StartUp", "Tellora Talking Clock.lnk"),
                            os.path.join(folder, "Accessories", "Tellora Talking Clock.lnk")]
        bystanders = [host_path(drive_c, windows_dir + "\\" + relative) for relative in BYSTANDERS]
        for path in planted + bystanders:
            os.makedirs(os.path.dirname(path), exist_ok=True)
            if not os.path.exists(path):
                with open(path, "w") as f:
                    f.write("Tellora 2.0\n")

        answer, code, log = run_uninstaller(env, args.exe, args.answerer, os.path.join(work, "first.log"))
        rets = check_run("first run", answer, code, log, windows_dir)
        key_ret = [value for name, value in rets if name == "RegDeleteKeyA"]
        check(key_ret == ["00000000"], f"first run: key deleted ({key_ret})")

        check(run(env, "wine", "reg", "query", KEY).returncode != 0, "wine reg query no longer finds the key")
        for path in planted:
            check(not os.path.lexists(path), f"{os.path.relpath(path, drive_c)} is gone")
        for path in bystanders:
            check(os.path.exists(path), f"{os.path.relpath(path, drive_c)} is still there")
        for folder in sorted({os.path.dirname(path) for path in planted}):
            check(os.path.isdir(folder), f"folder {os.path.relpath(folder, drive_c)} is still there")

        # Nothing is left to remove: the same message again.
        answer, code, log = run_uninstaller(env, args.exe, args.answerer, os.path.join(work, "second.log"))
        rets = check_run("second run", answer, code, log, windows_dir)
        removed = [value for name, value in rets if name in ("RegDeleteKeyA", "DeleteFileA")]
        check(removed[:1] == ["00000002"] and set(removed[1:]) == {"00000000"},
              f"second run: nothing found to delete ({removed})")

        # A key with a subkey: Windows NT (and Wine) delete only empty keys, and the box says so.
        check(run(env, "wine", "reg", "add", KEY + r"\Parts", "/v", "Clips", "/d", "62", "/f").returncode == 0,
              "planted the key with a subkey")
        answer, code, log = run_uninstaller(env, args.exe, args.answerer, os.path.join(work, "third.log"))
        check_run("key with a subkey", answer, code, log, windows_dir,
                  text="Tellora 2.0 could not be removed completely. These parts of it are still on your system:\n"
                       "\nHKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tellora\n"
                       "    The key has subkeys (other keys inside it), and Windows removes a key only when it is "
                       "empty, so the key was left as it was.\n",
                  style="00000030")
        check(run(env, "wine", "reg", "query", KEY + r"\Parts").returncode == 0, "the subkey is still there")
    except subprocess.TimeoutExpired as e:
        check(False, f"timed out: {e}")
    finally:
        try:
            run(env, "wineserver", "-k", limit=60)
            run(env, "wineserver", "-w", limit=120)
        except subprocess.TimeoutExpired:
            pass
        shutil.rmtree(work, ignore_errors=True)

    print(f"{len(failures)} failed" if failures else "all passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
