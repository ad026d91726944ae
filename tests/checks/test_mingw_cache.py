"""The Windows toolchain's cache (scripts/mingw-toolchain.sh): kept while the stamp names what
it came from, replaced when the archive or the build script changes. Small stand-ins in a temp
folder take the place of the 14 MB archive and of the 40-minute build."""

import os
import shutil
import subprocess
import sys
import tarfile
import tempfile
import unittest

SOURCE = sys.argv.pop(1) if len(sys.argv) > 1 else os.getcwd()
QT_CONFIG = "lib/cmake/Qt6/Qt6Config.cmake"

FAKE_BUILDER = """#!/bin/sh
# Stands in for the build from sources: a folder with a Qt config and this script's mark.
mkdir -p "$1/lib/cmake/Qt6" && echo built > "$1/%s" && echo '%s' > "$1/made-by"
""" % (QT_CONFIG, "{mark}")


class MingwCache(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp()
        self.repo = os.path.join(self.tmp, "repo")
        os.makedirs(os.path.join(self.repo, "scripts"))
        shutil.copy(os.path.join(SOURCE, "scripts/mingw-toolchain.sh"),
                    os.path.join(self.repo, "scripts"))
        self.archives = os.path.join(self.tmp, "archives")
        os.makedirs(self.archives)
        self.cache = os.path.join(self.tmp, "cache")
        self.folder = os.path.join(self.cache, "mingw-qt-6.4.2/zantrel-mingw-qt6")

    def tearDown(self):
        shutil.rmtree(self.tmp)

    def make_archive(self, mark):
        top = os.path.join(self.tmp, "zantrel-mingw-qt6")
        os.makedirs(os.path.join(top, os.path.dirname(QT_CONFIG)), exist_ok=True)
        with open(os.path.join(top, QT_CONFIG), "w") as f:
            f.write("# Qt\n")
        with open(os.path.join(top, "made-by"), "w") as f:
            f.write(mark + "\n")
        with tarfile.open(os.path.join(self.archives, "qt-6.4.2-mingw-w64.tar.xz"), "w:xz") as t:
            t.add(top, arcname="zantrel-mingw-qt6")
        shutil.rmtree(top)

    def make_builder(self, mark):
        path = os.path.join(self.repo, "scripts/build-mingw-toolchain.sh")
        with open(path, "w") as f:
            f.write(FAKE_BUILDER.replace("{mark}", mark))
        os.chmod(path, 0o755)

    def run_script(self):
        env = dict(os.environ, ZANTREL_CACHE=self.cache, ZANTREL_MINGW_ARCHIVE_DIR=self.archives)
        env.pop("ZANTREL_MINGW_QT", None)
        done = subprocess.run([os.path.join(self.repo, "scripts/mingw-toolchain.sh")], env=env,
                              capture_output=True, text=True, timeout=120)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout.strip(), self.folder)
        return done.stderr

    def made_by(self):
        with open(os.path.join(self.folder, "made-by")) as f:
            return f.read().strip()

    def test_a_changed_source_replaces_the_cache_and_an_unchanged_one_costs_nothing(self):
        # Each case: how the source changes, and the mark the cache must then hold.
        cases = [
            ("an archive on a machine that unpacked one before the stamps", "archive 1"),
            ("a new archive", "archive 2"),
            ("the archive taken away: a build from sources", "builder 1"),
            ("a changed build script", "builder 2"),
            ("an archive again", "archive 3"),
        ]
        # An unpack from before the stamps.
        os.makedirs(os.path.join(self.folder, os.path.dirname(QT_CONFIG)))
        open(os.path.join(self.folder, QT_CONFIG), "w").close()
        for what, mark in cases:
            with self.subTest(what):
                archive = os.path.join(self.archives, "qt-6.4.2-mingw-w64.tar.xz")
                if mark.startswith("archive"):
                    self.make_archive(mark)
                elif os.path.exists(archive):
                    os.remove(archive)
                self.make_builder(mark)
                self.assertIn("replacing it", self.run_script())
                self.assertEqual(self.made_by(), mark)
                # The second run uses the cache as it is: nothing unpacked or built.
                self.assertEqual(self.run_script(), "")
                self.assertEqual(self.made_by(), mark)

    def test_an_archive_without_a_toolchain_leaves_no_stamp(self):
        with tarfile.open(os.path.join(self.archives, "qt-6.4.2-mingw-w64.tar.xz"), "w:xz"):
            pass
        env = dict(os.environ, ZANTREL_CACHE=self.cache, ZANTREL_MINGW_ARCHIVE_DIR=self.archives)
        done = subprocess.run([os.path.join(self.repo, "scripts/mingw-toolchain.sh")], env=env,
                              capture_output=True, text=True, timeout=120)
        self.assertNotEqual(done.returncode, 0)
        self.assertIn("holds no zantrel-mingw-qt6/", done.stderr)
        self.assertFalse(os.path.exists(self.folder + ".stamp"))


if __name__ == "__main__":
    unittest.main()
