#!/usr/bin/env python3
"""zantrel-setup.exe under Wine (WINEPREFIX and DISPLAY come from the caller; the prefix is
new): a silent install for all users into a folder with spaces and Vietnamese letters, the
installed program run as a fresh user storing an upload, an install over it while it runs,
and a silent uninstall. Wine's netsh.exe is a stub: the first install runs with it and must
not fail; then a stand-in records the firewall words, which are checked exactly."""
import getpass
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "reliability"))
import server_process as sp  # noqa: E402
from wine_program import PORT, port_open, run_probe, run_tests, wait_for  # noqa: E402

ARGS = None
FOLDER = "C:\\Program Files\\Zantrel Ảnh thử"
UNINSTALL_KEY = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Zantrel"
RUN_KEY = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"
RULE_ADD = ["advfirewall", "firewall", "add", "rule", "name=Zantrel", "dir=in", "action=allow",
            f"program={FOLDER}\\zantrel.exe", "enable=yes", "profile=private,domain",
            "protocol=TCP", "localport=8765"]
RULE_DELETE = ["advfirewall", "firewall", "delete", "rule", "name=Zantrel"]


def wait_until(check, limit):
    return wait_for(check, limit) is not None


def unix_path(windows_path):
    """Where a path on drive C: of the prefix lies."""
    assert windows_path.startswith("C:\\")
    return os.path.join(os.environ["WINEPREFIX"], "drive_c", *windows_path[3:].split("\\"))


def wine(*words, timeout=300):
    return subprocess.run(["wine", *words], timeout=timeout, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode


def reg_values(key, tmp):
    """The values of a registry key as the registry's own export writes them; None when the
    key is missing."""
    out = os.path.join(tmp, "export.reg")
    if os.path.exists(out):
        os.remove(out)
    if wine("reg", "export", key, "Z:" + out.replace("/", "\\"), "/y", timeout=120) != 0:
        return None
    with open(out, "rb") as f:
        text = f.read().decode("utf-16")
    values = {}
    for line in text.splitlines():
        match = re.match(r'^"((?:[^"\\]|\\.)*)"=(.*)$', line)
        if not match:
            continue
        name, data = match.group(1), match.group(2)
        if data.startswith('"'):
            values[name] = re.sub(r'\\(.)', r'\1', data[1:-1])
        elif data.startswith("dword:"):
            values[name] = int(data[6:], 16)
    return values


def probe(*words, timeout=60):
    return run_probe(ARGS, *words, timeout=timeout)


class InstallerUnderWine(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        os.environ["LC_ALL"] = "C.UTF-8"  # the folder's name reaches Wine as UTF-8
        prefix = os.environ["WINEPREFIX"]
        user = os.path.join(prefix, "drive_c", "users", getpass.getuser())
        cls.settings = os.path.join(user, "AppData", "Roaming", "Zantrel", "settings.json")
        cls.photos = os.path.join(user, "Pictures", "Zantrel")
        cls.desktop_link = os.path.join(user, "Desktop", "Zantrel.lnk")
        cls.start_menu = os.path.join(prefix, "drive_c", "ProgramData", "Microsoft", "Windows",
                                      "Start Menu", "Programs", "Zantrel.lnk")
        cls.folder = unix_path(FOLDER)
        cls.tmp = tempfile.mkdtemp(prefix="zantrel-setup-")
        cls.netsh = os.path.join(prefix, "drive_c", "windows", "system32", "netsh.exe")
        cls.netsh_log = os.path.join(os.path.dirname(cls.netsh), "netsh-words.txt")
        if port_open():
            raise RuntimeError(f"port {PORT} is in use on this machine")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def install(self):
        started = time.monotonic()
        # /D= must end the command line, unquoted, though the folder holds spaces.
        installer = "Z:" + ARGS.installer.replace("/", "\\")
        status = probe("run", f'"{installer}" /S /D={FOLDER}', timeout=300)
        print(f"install took {time.monotonic() - started:.1f} s", file=sys.stderr)
        return status

    def start_program(self):
        app = subprocess.Popen(["wine", FOLDER + "\\zantrel.exe"], cwd=self.tmp,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.assertTrue(wait_until(port_open, 90), "the installed program is not listening")
        return app

    def quit(self, app):
        # Asked again should the first request be lost; the program's end is bounded.
        for _ in range(3):
            probe("post", "Zantrel.Quit")
            try:
                self.assertEqual(app.wait(timeout=20), 0)
                return
            except subprocess.TimeoutExpired:
                pass
        app.kill()
        self.fail("the program did not quit")

    def firewall_words(self):
        if not os.path.exists(self.netsh_log):
            return []
        with open(self.netsh_log, encoding="utf-8") as f:
            return [block.split("\n") for block in f.read().split("\n\n") if block]

    def test_1_install_with_wines_own_netsh(self):
        self.assertEqual(self.install(), 0)
        for name in ("zantrel.exe", "zantrel-decode.exe", "uninstall.exe", "Qt6Core.dll", "libheif.dll",
                     os.path.join("platforms", "qwindows.dll"), os.path.join("web", "index.html"),
                     os.path.join("plugins", "imageformats", "zantrel_heif.dll")):
            self.assertTrue(os.path.isfile(os.path.join(self.folder, name)), name)
        self.assertTrue(os.path.isfile(self.start_menu))
        values = reg_values(UNINSTALL_KEY, self.tmp)
        self.assertIsNotNone(values)
        self.assertEqual(values["DisplayName"], "Zantrel")
        self.assertEqual(values["DisplayVersion"], ARGS.version)
        self.assertEqual(values["Publisher"], "Zantrel developers")
        self.assertEqual(values["DisplayIcon"], FOLDER + "\\zantrel.exe,0")
        self.assertEqual(values["InstallLocation"], FOLDER)
        self.assertEqual(values["UninstallString"], f'"{FOLDER}\\uninstall.exe"')
        self.assertEqual(values["QuietUninstallString"], f'"{FOLDER}\\uninstall.exe" /S')
        size = sum(os.path.getsize(os.path.join(d, f))
                   for d, _, files in os.walk(self.folder) for f in files) // 1024
        self.assertAlmostEqual(values["EstimatedSize"], size, delta=size // 20)

    def test_2_the_installed_program_stores_an_upload_as_a_fresh_user(self):
        self.assertFalse(os.path.exists(self.settings))
        app = self.start_program()
        try:
            self.assertTrue(wait_until(lambda: os.path.exists(self.settings), 30))
            token = json.loads(open(self.settings, "rb").read())["token"]
            photo = os.path.join(self.tmp, "photo.png")
            subprocess.run(["convert", "-size", "64x48", "gradient:#c03020-#2040d0", photo],
                           check=True, timeout=60)
            data = open(photo, "rb").read()
            head = sp.upload_head(len(data), token=token, ctype="image/png")
            reply = sp.exchange(PORT, head + data, half_close=False, timeout=60)
            self.assertEqual(sp.status_of(reply), 200, reply[:300])
            answer = sp.json_of(reply)
            self.assertEqual(open(os.path.join(self.photos, answer["filename"]), "rb").read(),
                             data)
        finally:
            self.quit(app)

    def test_3_an_install_over_the_running_program_keeps_settings_photos_and_start(self):
        settings_before = open(self.settings, "rb").read()
        photos_before = sorted(os.listdir(self.photos))
        # Start at sign-in as the program sets it, and the stand-in netsh from now on.
        run_value = f'"{FOLDER}\\zantrel.exe"'
        self.assertEqual(wine("reg", "add", RUN_KEY, "/v", "Zantrel", "/d", run_value, "/f"), 0)
        shutil.copyfile(ARGS.netsh, self.netsh)
        # Wine runs its own netsh.exe before a file of that name in the system folder.
        overrides = os.environ.get("WINEDLLOVERRIDES", "")
        os.environ["WINEDLLOVERRIDES"] = (overrides + ";" if overrides else "") + "netsh.exe=n"
        wine("wineboot", "-r")  # the override holds from a fresh start of the prefix
        app = self.start_program()
        try:
            self.assertEqual(self.install(), 0)
            # The installer asked the running program to end.
            self.assertEqual(app.wait(timeout=60), 0)
        finally:
            if app.poll() is None:
                app.kill()
        self.assertEqual(self.firewall_words(), [RULE_DELETE, RULE_ADD])
        self.assertEqual(open(self.settings, "rb").read(), settings_before)
        self.assertEqual(sorted(os.listdir(self.photos)), photos_before)
        self.assertEqual(reg_values(RUN_KEY, self.tmp).get("Zantrel"), run_value)
        self.assertTrue(os.path.isfile(os.path.join(self.folder, "zantrel.exe")))

    def test_4_a_silent_uninstall_removes_the_program_and_keeps_the_users_files(self):
        os.remove(self.netsh_log)
        # A desktop shortcut to the program, as the program makes it.
        os.makedirs(os.path.dirname(self.desktop_link), exist_ok=True)
        shutil.copyfile(self.start_menu, self.desktop_link)
        settings_before = open(self.settings, "rb").read()
        photos_before = sorted(os.listdir(self.photos))
        # Run where it lies and waited for, as a caller that must know when it is done runs
        # it: it leaves only itself, which the caller removes. (Run plainly, it goes on from
        # a copy of itself in the temporary folder, and removes itself too.)
        uninstaller = os.path.join(self.folder, "uninstall.exe")
        self.assertEqual(probe("run", f'"{FOLDER}\\uninstall.exe" /S _?={FOLDER}', timeout=300), 0)
        self.assertEqual(os.listdir(self.folder), ["uninstall.exe"])
        os.remove(uninstaller)
        os.rmdir(self.folder)
        self.assertEqual(self.firewall_words(), [RULE_DELETE])
        self.assertFalse(os.path.exists(self.start_menu))
        self.assertFalse(os.path.exists(self.desktop_link))
        self.assertIsNone(reg_values(UNINSTALL_KEY, self.tmp))
        self.assertNotIn("Zantrel", reg_values(RUN_KEY, self.tmp) or {})
        self.assertEqual(open(self.settings, "rb").read(), settings_before)
        self.assertEqual(sorted(os.listdir(self.photos)), photos_before)


if __name__ == "__main__":
    run_tests({"installer": True, "netsh": True, "version": False},
              paths=("installer", "netsh"))
