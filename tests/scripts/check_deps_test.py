#!/usr/bin/env python3
"""scripts/check-deps: the checkout passes; copies of real files with one
wrong include added fail with that file, its line and the missing link."""

import argparse
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
SCRIPT = ROOT / "scripts" / "check-deps"
BUILD = None


def run(*args):
    done = subprocess.run([sys.executable, str(SCRIPT), "--build", str(BUILD), *args],
                          capture_output=True, text=True, timeout=90)
    return done.returncode, done.stdout


class CheckDepsTest(unittest.TestCase):
    def test_the_checkout_follows_its_arrows(self):
        code, out = run()
        self.assertEqual(code, 0, out)

    def test_each_wrong_include_names_its_file_line_and_missing_link(self):
        cases = [
            # file, include added, what the fault says
            ("shared/core/storage/app_paths.cpp", "desktop/ui/kit/vn_paint.h", "shared/ never includes desktop/"),
            ("shared/core/prefs/prefs_keys.h", "host/host_window.h", "shared/ never includes host/"),
            ("bridge/contexts.cpp", "shared/core/storage/path_name.h", "bridge/ includes nothing of ours outside bridge/"),
            ("desktop/theme/vn_palette.cpp", "desktop/shell/app_shell.h",
             "of vn_desktop_shell, but vn_desktop_theme does not link vn_desktop_shell"),
            ("desktop/ui/formatting/format.cpp", "desktop/ui/kit/vn_paint.h",
             "of vn_desktop_ui_kit, but vn_desktop_ui_formatting does not link vn_desktop_ui_kit"),
            ("desktop/ui/kit/shell_metrics.h", "desktop/app/app_providers.h",
             "of vn_desktop_app, but vn_desktop_ui_kit does not link vn_desktop_app"),
            ("tests/desktop/ui/kit/toast_test.cpp", "desktop/shell/app_shell.h",
             "of vn_desktop_shell, but vn_desktop_ui_test does not link vn_desktop_shell"),
            ("desktop/ui/kit/vn_toast.cpp", "desktop/ui/kit/no_such_header.h", "which does not exist"),
            ("desktop/features/elsewhere/new_view.cpp", "desktop/ui/kit/vn_paint.h", "belongs to no target"),
        ]
        for path, include, fault in cases:
            with self.subTest(path=path), tempfile.TemporaryDirectory() as tree:
                line = self.plant(Path(tree), path, include)
                code, out = run("--source", tree)
                self.assertEqual(code, 1, out)
                self.assertIn(f"{path}:{line}: ", out)
                self.assertIn(fault, out)
                self.assertEqual(len(out.strip().splitlines()), 1, out)

    def test_an_include_along_the_arrows_passes(self):
        with tempfile.TemporaryDirectory() as tree:
            self.plant(Path(tree), "desktop/ui/covers/book_cover.cpp", "desktop/ui/kit/vn_paint.h")
            self.plant(Path(tree), "tests/desktop/ui/kit/toast_test.cpp", "desktop/ui/formatting/format.h")
            code, out = run("--source", tree)
            self.assertEqual(code, 0, out)

    def test_the_map_lists_each_target_with_its_folder_and_links(self):
        code, out = run("--map")
        self.assertEqual(code, 0, out)
        rows = {line.split()[1]: line for line in out.splitlines()}
        self.assertIn("vn_desktop_ui_kit", rows)
        self.assertTrue(rows["vn_desktop_ui_kit"].startswith("desktop/ui/kit/"))
        self.assertIn("vn_desktop_ui_formatting", rows["vn_desktop_ui_kit"])
        self.assertNotIn("vn_desktop_ui_test", rows, "test programs only with --tests")

    @staticmethod
    def plant(tree: Path, path: str, include: str) -> int:
        """A copy of `path` (or a new file) with `include` as its last line; that line's number."""
        target = tree / path
        target.parent.mkdir(parents=True, exist_ok=True)
        if (ROOT / path).exists():
            shutil.copy(ROOT / path, target)
        text = target.read_text() if target.exists() else ""
        if text and not text.endswith("\n"):
            text += "\n"
        text += f'#include "{include}"\n'
        target.write_text(text)
        return text.count("\n")


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", type=Path, default=ROOT / "build")
    args, rest = parser.parse_known_args()
    BUILD = args.build.resolve()
    unittest.main(argv=[sys.argv[0], *rest])
