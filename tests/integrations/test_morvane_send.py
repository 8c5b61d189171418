"""The Nuke menu command against a stand-in `nuke` module: what it saves, asks and hands over."""

import os
import sys
import tempfile
import time
import types
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "integrations", "nuke"))


class Knob:
    def __init__(self, value):
        self._value = value

    def value(self):
        return self._value


class Node:
    def __init__(self, cls, name, **knobs):
        self._cls, self._name = cls, name
        self._knobs = {k: Knob(v) for k, v in knobs.items()}
        self.modified_flag = False

    def Class(self):
        return self._cls

    def fullName(self):
        return self._name

    def modified(self):
        return self.modified_flag

    def __getitem__(self, knob):
        return self._knobs[knob]


class FakeNuke(types.ModuleType):
    """Just what the menu command uses of Nuke's Python API."""

    def __init__(self):
        super().__init__("nuke")
        self.reset()

    def reset(self, script="", first=1001, last=1100, selected=()):
        self.script = script
        self.root_node = Node("Root", "root", first_frame=first, last_frame=last)
        self.selected = list(selected)
        self.answers = []  # what nuke.ask answers, in turn
        self.save_as_name = ""  # what the file chooser of scriptSaveAs gives
        self.asked, self.messages, self.saves = [], [], []

    def scriptName(self):
        if not self.script:
            raise RuntimeError("no script name")
        return self.script

    def root(self):
        return self.root_node

    def selectedNodes(self):
        return list(self.selected)

    def ask(self, text):
        self.asked.append(text)
        return self.answers.pop(0)

    def message(self, text):
        self.messages.append(text)

    def scriptSave(self):
        self.saves.append(("save", self.script))
        self.root_node.modified_flag = False
        return True

    def scriptSaveAs(self):
        if not self.save_as_name:
            raise RuntimeError("cancelled")
        self.script = self.save_as_name
        self.saves.append(("save as", self.script))


FAKE = FakeNuke()
sys.modules["nuke"] = FAKE
import morvane_send  # noqa: E402  (needs the stand-in first)


def write(name, use_limit=False, first=1, last=1):
    return Node("Write", name, use_limit=use_limit, first=first, last=last)


class SendToMorvane(unittest.TestCase):
    def setUp(self):
        FAKE.reset()
        self.started = []
        self.tmp = tempfile.TemporaryDirectory()
        self.program = os.path.join(self.tmp.name, "morvane")
        open(self.program, "w").close()
        os.environ["MORVANE"] = self.program

    def tearDown(self):
        os.environ.pop("MORVANE", None)
        self.tmp.cleanup()

    def send(self):
        return morvane_send.send_to_morvane(start=self.started.append)

    def test_range_and_node_come_from_the_selection_or_the_root(self):
        cases = [
            ("no selection: the root's range, every Write node", [], "1001-1100", None),
            ("a Write limited to its own range", [write("Write2", True, 1010, 1020)],
             "1010-1020", "Write2"),
            ("a Write without a limit: the root's range", [write("Write3")], "1001-1100",
             "Write3"),
            ("a Write inside a group keeps its full name", [write("Group1.Write1")],
             "1001-1100", "Group1.Write1"),
            ("other selected nodes do not count", [Node("Blur", "Blur1"), write("Write1")],
             "1001-1100", "Write1"),
        ]
        for label, selected, frames, node in cases:
            with self.subTest(label):
                FAKE.reset(script="/shots/sh010/comp v2.nk", selected=selected)
                self.started.clear()
                args = self.send()
                expected = [self.program, "--frames", frames]
                if node:
                    expected += ["--node", node]
                expected += ["--", "/shots/sh010/comp v2.nk"]
                self.assertEqual(args, expected)
                self.assertEqual(self.started, [expected])
                self.assertEqual(FAKE.messages, [])

    def test_unsaved_edits_are_saved_before_the_hand_over(self):
        FAKE.reset(script="/shots/a.nk")
        FAKE.root_node.modified_flag = True
        self.send()
        self.assertEqual(FAKE.saves, [("save", "/shots/a.nk")])
        self.assertEqual(FAKE.asked, [])  # a named script is saved without asking
        self.assertEqual(len(self.started), 1)

    def test_a_script_never_saved_is_saved_only_when_the_user_agrees(self):
        # Declined: nothing saved, nothing sent.
        FAKE.answers = [False]
        self.assertIsNone(self.send())
        self.assertEqual((len(FAKE.asked), FAKE.saves, self.started), (1, [], []))
        # Agreed, then the file chooser cancelled: nothing sent.
        FAKE.reset()
        FAKE.answers = [True]
        self.assertIsNone(self.send())
        self.assertEqual(self.started, [])
        # Agreed and named: saved under that name and sent.
        FAKE.reset()
        FAKE.answers = [True]
        FAKE.save_as_name = "/shots/new.nk"
        args = self.send()
        self.assertEqual(FAKE.saves, [("save as", "/shots/new.nk")])
        self.assertEqual(args[-1], "/shots/new.nk")

    def test_what_cannot_be_sent_is_said_and_nothing_starts(self):
        cases = [
            ("two Write nodes selected", dict(selected=[write("W1"), write("W2")]), "2 个"),
            ("a range that ends before it starts", dict(first=20, last=10), "20-10"),
            ("a frame that is no whole number", dict(first=1.5), "1.5"),
        ]
        for label, setup, fragment in cases:
            with self.subTest(label):
                FAKE.reset(script="/shots/a.nk", **setup)
                self.started.clear()
                self.assertIsNone(self.send())
                self.assertEqual(self.started, [])
                self.assertEqual(len(FAKE.messages), 1)
                self.assertIn(fragment, FAKE.messages[0])
        # Two Write nodes are refused before anything is saved.
        self.assertEqual(FAKE.saves, [])

    def test_missing_program_or_failed_start_is_reported(self):
        FAKE.reset(script="/shots/a.nk")
        os.environ["MORVANE"] = os.path.join(self.tmp.name, "not-there")
        self.assertIsNone(self.send())
        self.assertIn("MORVANE", FAKE.messages[0])

        os.environ["MORVANE"] = self.program
        FAKE.reset(script="/shots/a.nk")

        def fail(args):
            raise OSError("permission denied")

        self.assertIsNone(morvane_send.send_to_morvane(start=fail))
        self.assertIn("permission denied", FAKE.messages[0])

    def test_names_are_arguments_never_shell_text(self):
        # A script and node named to break out of a command line reach Morvane unchanged, as
        # single arguments after "--".
        hostile = "/shots/$(touch pwned); rm -rf ~ #.nk"
        FAKE.reset(script=hostile, selected=[write("W`id`")])
        args = self.send()
        self.assertEqual(args[-2:], ["--", hostile])
        self.assertIn("W`id`", args)

    def test_program_is_found_by_variable_then_path_then_install_places(self):
        find = morvane_send.find_morvane
        on_windows = os.path.join("C:/Program Files", "Morvane", "morvane.exe")
        here = {"/opt/m/morvane", "/usr/bin/morvane", on_windows}
        exists = here.__contains__
        self.assertEqual(find({"MORVANE": "/opt/m/morvane"}, lambda _: "/x", exists),
                         "/opt/m/morvane")
        # A variable naming nothing is not passed over silently for another program.
        self.assertIsNone(find({"MORVANE": "/nowhere"}, lambda _: "/x", exists))
        self.assertEqual(find({}, lambda _: "/x/morvane", exists), "/x/morvane")
        self.assertEqual(find({}, lambda _: None, exists, "linux"), "/usr/bin/morvane")
        self.assertEqual(
            find({"ProgramFiles": "C:/Program Files"}, lambda _: None, exists, "win32"),
            on_windows)
        self.assertIsNone(find({}, lambda _: None, lambda _: False, "linux"))

    def test_started_program_gets_the_arguments_and_its_own_session(self):
        out = os.path.join(self.tmp.name, "argv.txt")
        code = ("import os, sys; open(sys.argv[1], 'w').write(repr((sys.argv[2:], "
                "os.getsid(0) == os.getpid() if hasattr(os, 'getsid') else True)))")
        morvane_send._start_detached([sys.executable, "-c", code, out, "--", "a b.nk"])
        for _ in range(500):
            if os.path.exists(out) and os.path.getsize(out):
                break
            time.sleep(0.01)
        with open(out) as f:
            self.assertEqual(f.read(), repr((["--", "a b.nk"], True)))

    def test_menu_label_follows_the_language(self):
        self.assertEqual(morvane_send.menu_label({"LANG": "zh_CN.UTF-8"}), "发送到 Morvane")
        self.assertEqual(morvane_send.menu_label({"MORVANE_LANGUAGE": "en", "LANG": "zh_CN"}),
                         "Send to Morvane")
        self.assertEqual(morvane_send.menu_label({}), "Send to Morvane")


if __name__ == "__main__":
    unittest.main()
