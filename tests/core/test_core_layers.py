#!/usr/bin/env python3
"""The layer check finds each kind of wrong include in a small tree, and only those."""

import os
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import core_layers  # noqa: E402

FIXTURE = os.path.join(HERE, "..", "fixtures", "layers")
CORE = os.path.join(FIXTURE, "src", "core")
QT = [os.path.join(FIXTURE, "qt", "QtWidgets"), os.path.join(FIXTURE, "qt", "QtCore")]

# (where, what the line must name). Includes beside the file, downwards, of QtCore and QtGui, of the
# standard library and of a generated .moc file are in the tree too, and must not be reported.
EXPECTED = [
    ("src/core/invoice/rules.h:4:", "<QtWidgets/QLabel>"),
    ("src/core/print/page.cpp:2:", '"shell/frm_main.h", a header of the windows'),
    ("src/core/print/page.cpp:3:", '"../../ui/estimate/frm_sheet.h", a header of the windows'),
    ("src/core/reports/summary.cpp:", "reports/ has no place"),
    ("src/core/shell/rows.h:5:", "<QWidget>, a QtWidgets header"),
    ("src/core/store/reads.cpp:3:", 'store/ includes "invoice/rules.h" of invoice/, which is above it'),
]


class CoreLayers(unittest.TestCase):
    def test_each_wrong_include_is_named_and_nothing_else(self):
        problems = core_layers.check(CORE, QT)
        self.assertEqual(len(problems), len(EXPECTED), "\n".join(problems))
        for (where, what), problem in zip(EXPECTED, problems):
            with self.subTest(where=where):
                self.assertTrue(problem.startswith(where), problem)
                self.assertIn(what, problem)

    def test_command_fails_naming_the_include(self):
        script = os.path.join(HERE, "core_layers.py")
        args = [sys.executable, script, CORE] + [a for d in QT for a in ("--qt-include", d)]
        run = subprocess.run(args, capture_output=True, text=True)
        self.assertEqual(run.returncode, 1, run.stdout + run.stderr)
        self.assertIn("src/core/store/reads.cpp:3:", run.stdout)
        # An include of a folder further down is not a problem: archive includes print and invoice.
        self.assertNotIn("archive/record.cpp", run.stdout)


if __name__ == "__main__":
    unittest.main()
