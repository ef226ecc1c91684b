#!/usr/bin/env python3
"""The rules of scripts/check-libraries on small made-up builds, each of which breaks one rule."""

import importlib.machinery
import importlib.util
import os
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check-libraries")


def load_script():
    loader = importlib.machinery.SourceFileLoader("check_libraries", SCRIPT)
    module_spec = importlib.util.spec_from_loader("check_libraries", loader)
    module = importlib.util.module_from_spec(module_spec)
    loader.exec_module(module)
    return module


cl = load_script()

CORE, TRAY = "tellora_alarms_core", "tellora_program"
TRAITS = {CORE: {cl.REQUIRED, cl.WIDGET_FREE}, TRAY: {cl.REQUIRED}}
LIBRARIES = {CORE, TRAY}
RUN = "alarms/core/AlarmRun.cpp"


class Homes(unittest.TestCase):
    def violations(self, sources, homes=((RUN, CORE),)):
        return cl.check_homes(list(homes), TRAITS, LIBRARIES, sources)

    def test_in_its_library(self):
        self.assertEqual(self.violations({CORE: [RUN, "alarms/core/Alarm.cpp"], TRAY: ["program/Program.cpp"]}), [])

    def test_moved_into_a_widget_library(self):
        self.assertEqual(self.violations({CORE: [], TRAY: [RUN]}),
                         [f"{RUN}: must be built into {CORE}, but is built into {TRAY}"])

    def test_built_nowhere(self):
        self.assertEqual(self.violations({CORE: ["alarms/core/Alarm.cpp"], TRAY: []}),
                         [f"{RUN}: must be built into {CORE}, but is built into no tellora library"])

    def test_built_twice(self):
        self.assertEqual(self.violations({CORE: [RUN], TRAY: [RUN]}), [f"{RUN}: built into {TRAY} besides {CORE}"])

    def test_home_with_widgets(self):
        self.assertEqual(self.violations({TRAY: [RUN]}, homes=((RUN, TRAY),)),
                         [f"{RUN}: its library {TRAY} is not listed as widget-free in LAYERS"])

    def test_every_home_is_a_widget_free_layer(self):
        traits = dict(cl.LAYERS)
        for path, home in cl.HOMES:
            self.assertIn(cl.WIDGET_FREE, traits.get(home, set()), path)


class Sources(unittest.TestCase):
    def test_reply_without_code_model(self):
        self.assertIsNone(cl.read_sources(os.path.join(os.path.dirname(SCRIPT), "no-such-reply"), "/"))


if __name__ == "__main__":
    unittest.main()
