#!/usr/bin/env python3
"""scripts/check-deps: the checkout passes; a tree of copies of real files,
each with a wrong include added, fails with each file, its line and the
missing link or the layer it climbs; over a made-up target graph, a link makes neither a climbing
include nor a cycle legal, and a climbing link fails at the call that states
it; the weight check weighs each source of a unity batch against the
source's cap, beside the batch against its own."""

import argparse
import contextlib
import io
import importlib.machinery
import importlib.util
import shutil
import subprocess
import sys
import tempfile
import unittest
from unittest import mock
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
SCRIPT = ROOT / "scripts" / "check-deps"
BUILD = None


def run(*args):
    done = subprocess.run([sys.executable, str(SCRIPT), "--build", str(BUILD), *args],
                          capture_output=True, text=True, timeout=90)
    return done.returncode, done.stdout


# Each planted fault as (file, include added, what the fault says). One tree
# holds them all, and the file in no layer beside them: every fault is of one
# file's one line, so a run over the tree says each once, as a run over a tree
# of its own would, and the program reads the build's targets once.
WRONG_INCLUDES = [
    ("shared/core/storage/app_paths.cpp", "desktop/ui/kit/paint/vn_paint.h", "shared/ never includes desktop/"),
    ("shared/core/prefs/prefs_keys.h", "host/host_window.h", "shared/ never includes host/"),
    ("bridge/contexts.cpp", "shared/core/storage/path_name.h", "bridge/ includes nothing of ours outside bridge/"),
    ("desktop/theme/vn_palette.cpp", "desktop/shell/app_shell.h",
     "of vn_desktop_shell, but vn_desktop_theme does not link vn_desktop_shell"),
    ("desktop/ui/formatting/format.cpp", "desktop/ui/kit/paint/vn_paint.h",
     "of vn_desktop_ui_kit, but vn_desktop_ui_formatting does not link vn_desktop_ui_kit"),
    ("desktop/ui/kit/layout/shell_metrics.h", "desktop/app/host_messenger.h",
     "of vn_desktop_app, but vn_desktop_ui_kit does not link vn_desktop_app"),
    ("desktop/data/library/library_records.cpp", "desktop/features/library/library_copy.h",
     "desktop/features lies above desktop/data"),
    ("shared/core/storage/app_paths.cpp", "shared/features/library/book_deletion_service.h",
     "shared/features lies above shared/core"),
    ("desktop/shell/sidebar.cpp", "desktop/app/host_messenger.h", "desktop/app lies above desktop/shell"),
    ("shared/core/util/clock/clock.cpp", "shared/core/player/player_session.h",
     "it climbs from rank 0 (shared/core/util, rung base) to rank 11 (shared/core/player, rung media)"),
    ("shared/core/db/date_str.cpp", "shared/core/prefs/prefs_keys.h",
     "shared/core/db and shared/core/prefs share rank 7 (rung records), and areas of one rank never include each other"),
    # The ladder's base knows nothing of the records above it, and the
    # window's state holds no data.
    ("shared/core/util/text/trimmed.cpp", "shared/core/db/app_database.h",
     "it climbs from rank 0 (shared/core/util, rung base) to rank 7 (shared/core/db, rung records)"),
    ("desktop/state/navigation.cpp", "desktop/data/settings/app_settings.h", "desktop/data lies above desktop/state"),
    ("desktop/app/host_messenger.cpp", "host/host_window.h", "only host/ includes host/ outside host/embedding/"),
    ("host/app_module.cpp", "desktop/ui/kit/paint/vn_paint.h", "host/ never includes desktop/"),
    ("host/embedding/messenger.h", "shared/core/storage/path_name.h",
     "host/embedding/ includes nothing of ours outside it"),
    ("tests/desktop/ui/kit/overlays/toast_test.cpp", "desktop/shell/app_shell.h",
     "of vn_desktop_shell, but vn_desktop_ui_test does not link vn_desktop_shell"),
    ("desktop/ui/kit/overlays/vn_toast.cpp", "desktop/ui/kit/no_such_header.h", "which does not exist"),
    ("desktop/data/elsewhere/new_view.cpp", "desktop/ui/kit/paint/vn_paint.h", "belongs to no target"),
    # The screens' ladder: the library's shared pieces never reach up to a
    # page that shows them, the Aa panel never up to the dock that opens it,
    # and a screen never includes another.
    ("desktop/features/library/library_copy.cpp", "desktop/features/book_page/book_page.h",
     "it climbs from rank 0 (desktop/features/library, rung parts) to rank 5 (desktop/features/book_page, rung screens)"),
    ("desktop/features/library/library_card.cpp", "desktop/features/home/home_page.h",
     "it climbs from rank 0 (desktop/features/library, rung parts) to rank 5 (desktop/features/home, rung screens)"),
    ("desktop/features/reading/aa/aa_panel.cpp", "desktop/features/playback/now_playing_dock.h",
     "it climbs from rank 0 (desktop/features/reading, rung parts) to rank 5 (desktop/features/playback, rung screens)"),
    ("desktop/features/playback/now_playing_dock_flyouts.cpp", "desktop/features/reader/reader_page.h",
     "desktop/features/playback and desktop/features/reader share rank 5 (rung screens), "
     "and a screen never includes another screen"),
    ("desktop/features/reader/chrome/reader_panel.cpp", "desktop/features/reader/reader_page.h",
     "it climbs from rank 0 (desktop/features/reader/chrome) to rank 2 (desktop/features/reader (its own files))"),
]
UNLAYERED = ("desktop/newarea/thing.cpp", "desktop/ui/kit/paint/vn_paint.h")


class CheckDepsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.TemporaryDirectory()
        tree = Path(cls.scratch.name)
        cls.lines = [cls.plant(tree, path, include) for path, include, _ in WRONG_INCLUDES]
        cls.plant(tree, *UNLAYERED)
        cls.code, cls.out = run("--source", str(tree))

    @classmethod
    def tearDownClass(cls):
        cls.scratch.cleanup()

    def test_the_checkout_follows_its_arrows(self):
        code, out = run()
        self.assertEqual(code, 0, out)

    def test_each_wrong_include_names_its_file_line_and_missing_link(self):
        self.assertEqual(self.code, 1, self.out)
        said = self.out.strip().splitlines()
        self.assertEqual(len(said), len(WRONG_INCLUDES) + 1, self.out)
        for (path, _, fault), line in zip(WRONG_INCLUDES, self.lines):
            with self.subTest(path=path, line=line):
                of_it = [text for text in said if text.startswith(f"{path}:{line}: ")]
                self.assertEqual(len(of_it), 1, self.out)
                self.assertIn(fault, of_it[0])

    def test_an_include_along_the_arrows_passes(self):
        with tempfile.TemporaryDirectory() as tree:
            self.plant(Path(tree), "desktop/ui/covers/book_cover.cpp", "desktop/ui/kit/paint/vn_paint.h")
            self.plant(Path(tree), "tests/desktop/ui/kit/overlays/toast_test.cpp", "desktop/ui/formatting/format.h")
            code, out = run("--source", tree)
            self.assertEqual(code, 0, out)

    def test_a_file_in_no_layer_is_named(self):
        self.assertEqual(self.code, 1, self.out)
        self.assertIn(f"{UNLAYERED[0]}: desktop/newarea/ is in no layer", self.out)

    def test_the_map_lists_each_target_with_its_folder_and_links(self):
        code, out = run("--map")
        self.assertEqual(code, 0, out)
        rows = {line.split()[1]: line for line in out.splitlines()}
        self.assertIn("vn_desktop_ui_kit", rows)
        self.assertTrue(rows["vn_desktop_ui_kit"].startswith("desktop/ui/kit/"))
        self.assertIn("vn_desktop_ui_formatting", rows["vn_desktop_ui_kit"])
        self.assertNotIn("vn_desktop_ui_test", rows, "test programs only with --tests")
        self.assertIn("shared/core/ ladder, lowest rung first:", out)
        self.assertIn("  screens: ", out)
        self.assertIn("no link climbs a layer, a rung or a rank", out)

    @staticmethod
    def plant(tree: Path, path: str, include: str) -> int:
        """A copy of `path` (or a new file; or the tree's copy, planted before) with `include` as its
        last line; that line's number."""
        target = tree / path
        target.parent.mkdir(parents=True, exist_ok=True)
        if (ROOT / path).exists() and not target.exists():
            shutil.copy(ROOT / path, target)
        text = target.read_text() if target.exists() else ""
        if text and not text.endswith("\n"):
            text += "\n"
        text += f'#include "{include}"\n'
        target.write_text(text)
        return text.count("\n")


def load_script():
    loader = importlib.machinery.SourceFileLoader("check_deps", str(SCRIPT))
    spec = importlib.util.spec_from_loader("check_deps", loader)
    module = importlib.util.module_from_spec(spec)
    loader.exec_module(module)
    return module


class MadeUpTree(unittest.TestCase):
    """Targets and links written here, over files in a temporary tree."""

    def setUp(self):
        self.script = load_script()
        self.script.RANKS = {}  # the arrows and layers alone; RanksTest covers the ranks
        self.tree = tempfile.TemporaryDirectory()
        self.root = Path(self.tree.name)

    def tearDown(self):
        self.tree.cleanup()

    def graph(self, targets, links):
        """`targets`: name -> {file: its includes}; `links`: name -> the names it links."""
        graph = object.__new__(self.script.Graph)
        # Not the checkout: its files are the tree's, every included one listed.
        graph.source, graph.build = self.root / "checkout", self.root / "build"
        graph.kind = {name: "STATIC_LIBRARY" for name in targets}
        graph.files = {name: set(files) for name, files in targets.items()}
        graph.links = {name: set(links.get(name, ())) for name in targets}
        graph.linked_at = {name: f"{Path(next(iter(files))).parent}/CMakeLists.txt:3"
                           for name, files in targets.items()}
        for files in targets.values():
            for path, included in files.items():
                (self.root / path).parent.mkdir(parents=True, exist_ok=True)
                (self.root / path).write_text("".join(f'#include "{i}"\n' for i in included))
        return graph


class MadeUpGraphTest(MadeUpTree):
    def test_a_link_does_not_make_a_climbing_include_legal(self):
        graph = self.graph({"vn_ui_w": {"desktop/ui/w/w.cpp": ["desktop/app/slot.h"]},
                            "vn_app_slot": {"desktop/app/slot.h": []}},
                           {"vn_ui_w": ["vn_app_slot"]})
        faults = self.script.check(graph, self.root)
        self.assertEqual(len(faults), 1, faults)
        self.assertTrue(faults[0].startswith("desktop/ui/w/w.cpp:1: includes desktop/app/slot.h of vn_app_slot, but "))
        self.assertIn("desktop/app lies above desktop/ui", faults[0])
        self.assertNotIn("does not link", faults[0])

    def test_a_climbing_link_fails_at_the_call_that_states_it(self):
        # The shell's link to the slot comes with its link to the widget too,
        # so the widget's link is the one named.
        graph = self.graph({"vn_ui_w": {"desktop/ui/w/w.cpp": []},
                            "vn_app_slot": {"desktop/app/slot.h": []},
                            "vn_shell": {"desktop/shell/s.cpp": []},
                            "vn_main": {"desktop/main/m.cpp": []}},
                           {"vn_ui_w": ["vn_app_slot"], "vn_shell": ["vn_ui_w", "vn_app_slot"],
                            "vn_main": ["vn_shell", "vn_ui_w", "vn_app_slot"]})
        self.assertEqual(self.script.climbing_links(graph),
                         ["desktop/ui/w/CMakeLists.txt:3: vn_ui_w links vn_app_slot, "
                          "but desktop/app lies above desktop/ui (layer desktop/{platform, theme, ui})"])

    def test_an_include_back_along_a_link_is_a_cycle(self):
        graph = self.graph({"vn_home": {"desktop/features/home/h.cpp": ["desktop/features/library/l.h"]},
                            "vn_library": {"desktop/features/library/l.h": [],
                                           "desktop/features/library/wall.cpp": ["desktop/features/home/h.h"]},
                            "vn_home_headers": {"desktop/features/home/h.h": []}},
                           {"vn_home": ["vn_library", "vn_home_headers"], "vn_home_headers": ["vn_library"],
                            "vn_library": ["vn_home_headers"]})
        faults = self.script.check(graph, self.root)
        self.assertEqual(faults, ["desktop/features/library/wall.cpp:1: includes desktop/features/home/h.h of "
                                  "vn_home_headers, but vn_home_headers itself reaches vn_library, a cycle"])


class RanksTest(MadeUpTree):
    """A ranked folder of four areas over a made-up target graph; where the
    includes between areas stay inside one target, only the ranks decide."""

    def setUp(self):
        super().setUp()
        self.script.RANKS = {"shared/core": (("clock", "text"), ("db",), ("player",))}

    def one_target(self, includes):
        """One target holding every file of `includes` (file -> its includes)."""
        return self.graph({"vn_core": includes}, {})

    def test_an_include_goes_only_down_the_ranks(self):
        cases = [  # (file, its include, the fault or None)
            ("shared/core/player/p.cpp", "shared/core/db/d.h", None),
            ("shared/core/player/q.cpp", "shared/core/clock/c.h", None),
            ("shared/core/player/r.cpp", "shared/core/player/inner/i.h", None),
            ("shared/core/clock/c.cpp", "shared/core/player/p.h",
             "it climbs from rank 0 (shared/core/clock) to rank 2 (shared/core/player)"),
            ("shared/core/db/d.cpp", "shared/core/player/p.h",
             "it climbs from rank 1 (shared/core/db) to rank 2 (shared/core/player)"),
            ("shared/core/text/t.cpp", "shared/core/clock/c.h",
             "shared/core/text and shared/core/clock share rank 0, and areas of one rank never include each other"),
        ]
        includes = {path: [included] for path, included, _ in cases}
        for _, included, _ in cases:
            includes.setdefault(included, [])
        faults = self.script.check(self.one_target(includes), self.root)
        for path, included, fault in cases:
            with self.subTest(path=path):
                said = [f for f in faults if f.startswith(f"{path}:1: includes {included} ")]
                if fault is None:
                    self.assertEqual(said, [], faults)
                else:
                    self.assertEqual(len(said), 1, faults)
                    self.assertIn(fault, said[0])
                    self.assertNotIn("does not link", said[0])
        self.assertEqual(len(faults), 3, faults)

    def test_an_area_without_a_rank_is_named(self):
        graph = self.one_target({"shared/core/newarea/n.cpp": ["shared/core/clock/c.h"], "shared/core/clock/c.h": []})
        self.assertEqual(self.script.check(graph, self.root),
                         ["shared/core/newarea/n.cpp: shared/core/newarea/ has no rank; "
                          "give it one in RANKS of scripts/check-deps"])

    def test_a_link_up_the_ranks_fails_at_the_call_that_states_it(self):
        graph = self.graph({"vn_db": {"shared/core/db/d.cpp": []},
                            "vn_player": {"shared/core/player/p.cpp": []}},
                           {"vn_db": ["vn_player"]})
        self.assertEqual(self.script.climbing_links(graph),
                         ["shared/core/db/CMakeLists.txt:3: vn_db links vn_player, "
                          "but it climbs from rank 1 (shared/core/db) to rank 2 (shared/core/player)"])

    def test_the_map_names_a_loop_among_the_areas(self):
        # db's inner target links player, which links db: the areas loop
        # although no target does.
        graph = self.graph({"vn_db": {"shared/core/db/d.cpp": []},
                            "vn_db_jobs": {"shared/core/db/jobs/j.cpp": []},
                            "vn_player": {"shared/core/player/p.cpp": []},
                            "vn_clock": {"shared/core/clock/c.cpp": []}},
                           {"vn_db_jobs": ["vn_player", "vn_db", "vn_clock"], "vn_player": ["vn_db", "vn_clock"]})
        self.assertEqual(self.script.area_loops(graph), {"shared/core": [["db", "player"]]})
        graph.links["vn_db_jobs"] = {"vn_db", "vn_clock"}
        self.assertEqual(self.script.area_loops(graph), {"shared/core": []})

    def test_a_folder_ranked_inside_another_ranks_its_own_files_too(self):
        self.script.RANKS = {"desktop/features": (("library",), ("reader",)),
                             "desktop/features/reader": (("typeset",), ("",))}
        cases = [  # (file, its include, the fault or None)
            ("desktop/features/reader/page.cpp", "desktop/features/reader/typeset/t.h", None),
            ("desktop/features/reader/typeset/u.cpp", "desktop/features/library/l.h", None),
            ("desktop/features/reader/typeset/t.cpp", "desktop/features/reader/page.h",
             "it climbs from rank 0 (desktop/features/reader/typeset) to rank 1 (desktop/features/reader (its own files))"),
            ("desktop/features/library/l.cpp", "desktop/features/reader/typeset/t.h",
             "it climbs from rank 0 (desktop/features/library) to rank 1 (desktop/features/reader)"),
        ]
        includes = {path: [included] for path, included, _ in cases}
        for _, included, _ in cases:
            includes.setdefault(included, [])
        includes["desktop/features/reader/newpart/n.cpp"] = []
        faults = self.script.check(self.one_target(includes), self.root)
        for path, included, fault in cases:
            with self.subTest(path=path):
                said = [f for f in faults if f.startswith(f"{path}:1: includes {included} ")]
                if fault is None:
                    self.assertEqual(said, [], faults)
                else:
                    self.assertEqual(len(said), 1, faults)
                    self.assertIn(fault, said[0])
        self.assertIn("desktop/features/reader/newpart/n.cpp: desktop/features/reader/newpart/ has no rank; "
                      "give it one in RANKS of scripts/check-deps", faults)
        self.assertEqual(len(faults), 3, faults)
        graph = self.graph({"vn_reader": {"desktop/features/reader/page.cpp": []},
                            "vn_typeset": {"desktop/features/reader/typeset/t.cpp": []}},
                           {"vn_reader": ["vn_typeset"], "vn_typeset": ["vn_reader"]})
        self.assertEqual(self.script.area_loops(graph)["desktop/features/reader"], [["", "typeset"]])

    def test_loops_are_found_in_any_shape(self):
        cases = [  # (edges, the loops)
            ({}, []),
            ({"a": {"b"}, "b": {"c"}}, []),
            ({"a": {"a"}}, []),
            ({"a": {"b"}, "b": {"a"}}, [["a", "b"]]),
            ({"a": {"b"}, "b": {"c"}, "c": {"a"}, "d": {"a"}}, [["a", "b", "c"]]),
            ({"a": {"b"}, "b": {"a", "c"}, "c": {"d"}, "d": {"c"}}, [["a", "b"], ["c", "d"]]),
        ]
        for edges, loops in cases:
            with self.subTest(edges=edges):
                self.assertEqual(self.script.strongly_connected(edges), loops)


class WeightTest(unittest.TestCase):
    """The header weights over a made-up tree and the compiler's dependency
    records as ninja lists them."""

    def setUp(self):
        self.script = load_script()
        self.tree = tempfile.TemporaryDirectory()
        self.root = Path(self.tree.name) / "checkout"
        self.build = self.root / "build"
        self.build.mkdir(parents=True)
        area = self.root / "shared/core/area"
        area.mkdir(parents=True)
        heavy = [f"shared/core/area/h{n}.h" for n in range(5)]
        for header in heavy:
            (self.root / header).write_text("#pragma once\n")
        (area / "heavy.cpp").write_text("".join(f'#include "{h}"\n' for h in heavy[:2]))
        (area / "h1.h").write_text("".join(f'#include "{h}"\n' for h in heavy[2:]))  # three more through h1
        (area / "light.cpp").write_text('#include "shared/core/area/h0.h"\n')
        (area / "alone.cpp").write_text('#include "shared/core/area/h0.h"\n')
        batch = [self.build / "area/unity_0_cxx.cxx", area / "heavy.cpp", area / "light.cpp",
                 *(self.root / h for h in heavy), Path("/usr/include/c++/12/vector")]
        self.deps = ("area/unity_0.o: #deps 9, deps mtime 1 (VALID)\n" + "".join(f"    {p}\n" for p in batch) + "\n"
                     + "area/alone.o: #deps 2, deps mtime 1 (VALID)\n"
                     + f"    {area / 'alone.cpp'}\n    {self.root / heavy[0]}\n\n")
        self.script.WEIGHT_CAP, self.script.BATCH_WEIGHT_CAP = 3, 10

    def tearDown(self):
        self.tree.cleanup()

    def weigh(self):
        def ninja(args, **_):
            out = self.deps if args[-1] == "deps" else "area/unity_0.o: CXX\narea/alone.o: CXX\n"
            return subprocess.CompletedProcess(args, 0, out, "")
        said = io.StringIO()
        with mock.patch.object(self.script.subprocess, "run", ninja), \
                contextlib.redirect_stdout(said), contextlib.redirect_stderr(io.StringIO()):
            code = self.script.print_weights(self.root, self.build, 10)
        return code, said.getvalue()

    def test_a_heavy_source_fails_inside_a_batch_that_passes(self):
        code, out = self.weigh()
        self.assertEqual(code, 1, out)
        self.assertIn("shared/core/area/heavy.cpp (in a batch): reaches 5 headers of ours, more than the cap of 3", out)
        self.assertNotIn("more (one batch): reaches", out, "the batch itself is under its cap")
        self.assertNotIn("light.cpp (in a batch): reaches", out)
        self.assertIn("      1  shared/core/area/light.cpp (in a batch)", out)
        self.assertIn("      1  shared/core/area/alone.cpp", out)

    def test_an_allowance_lets_one_source_pass_and_is_said(self):
        self.script.WEIGHT_ALLOWANCES = {"shared/core/area/heavy.cpp": (5, "split soon")}
        code, out = self.weigh()
        self.assertEqual(code, 0, out)
        self.assertIn("allowance: shared/core/area/heavy.cpp up to 5 (split soon)", out)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", type=Path, default=ROOT / "build")
    args, rest = parser.parse_known_args()
    BUILD = args.build.resolve()
    unittest.main(argv=[sys.argv[0], *rest])
