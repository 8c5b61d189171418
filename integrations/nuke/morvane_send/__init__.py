"""Send the open Nuke script to Morvane's queue.

Nuke's Render menu gets "Send to Morvane" (see menu.py beside this package). The command saves
the script (asking first when it has never been saved), takes the frame range of the selected
Write node, or of the root when no Write node is selected, and hands script, range and node to
Morvane: `morvane --frames FIRST-LAST [--node NAME] PATH`. A running Morvane window takes them
into its queue; otherwise a new window opens with them.

Morvane is found through the MORVANE environment variable (the path of the program), then on
PATH, then where its installers put it. The program is started with an argument list, never
through a shell, so no script name or node name can change what runs.
"""

import os
import shutil
import subprocess
import sys

import nuke

__all__ = ["send_to_morvane", "find_morvane", "render_request", "menu_label"]

MENU_LABEL_EN = "Send to Morvane"
MENU_LABEL_ZH = "发送到 Morvane"


class Cancelled(Exception):
    """The user chose not to go on; nothing was sent."""


class Refused(Exception):
    """What to send could not be worked out; the text says why."""


def menu_label(environ=None):
    """The menu entry's name: Chinese when MORVANE_LANGUAGE (or LANG) says zh, else English."""
    environ = os.environ if environ is None else environ
    lang = environ.get("MORVANE_LANGUAGE") or environ.get("LANG") or ""
    return MENU_LABEL_ZH if lang.lower().startswith("zh") else MENU_LABEL_EN


def find_morvane(environ=None, which=shutil.which, exists=os.path.isfile, platform=None):
    """The path of the morvane program, or None when it cannot be found."""
    environ = os.environ if environ is None else environ
    platform = sys.platform if platform is None else platform
    named = environ.get("MORVANE", "")
    if named:
        return named if exists(named) else None
    found = which("morvane")
    if found:
        return found
    if platform.startswith("win"):
        places = [os.path.join(environ.get(var, ""), "Morvane", "morvane.exe")
                  for var in ("ProgramFiles", "LOCALAPPDATA") if environ.get(var)]
    elif platform == "darwin":
        places = ["/Applications/Morvane.app/Contents/MacOS/morvane"]
    else:
        places = ["/usr/bin/morvane", "/usr/local/bin/morvane", "/opt/morvane/bin/morvane"]
    for place in places:
        if exists(place):
            return place
    return None


def _saved_script_path():
    """The script's path once it is saved; asks before saving a script that has no name yet."""
    try:
        name = nuke.scriptName()
    except RuntimeError:
        name = ""
    if not name:
        if not nuke.ask("脚本尚未保存。先保存，再发送到 Morvane？"):
            raise Cancelled()
        try:
            nuke.scriptSaveAs()  # Nuke's file chooser asks for the name
            name = nuke.scriptName()
        except RuntimeError:
            raise Cancelled()
        if not name:
            raise Cancelled()
        return name
    if nuke.root().modified():
        # Morvane renders the file: unsaved edits would not be in the render.
        if not nuke.scriptSave():
            raise Cancelled()
    return name


def _frame(knob_owner, knob):
    value = knob_owner[knob].value()
    if float(value) != int(value):
        raise Refused("帧号不是整数：%s %s" % (knob, value))
    return int(value)


def render_request():
    """(path, first, last, node name or None) for the open script; may raise Cancelled/Refused."""
    writes = [n for n in nuke.selectedNodes() if n.Class() == "Write"]
    if len(writes) > 1:
        raise Refused("选中了 %d 个 Write 节点：只选一个，或都不选（渲染全部）。" % len(writes))
    node = writes[0] if writes else None
    path = _saved_script_path()
    if node is not None and node["use_limit"].value():
        first, last = _frame(node, "first"), _frame(node, "last")
    else:
        root = nuke.root()
        first, last = _frame(root, "first_frame"), _frame(root, "last_frame")
    if last < first:
        raise Refused("帧范围无效：%d-%d" % (first, last))
    return path, first, last, (node.fullName() if node is not None else None)


def morvane_arguments(program, path, first, last, node):
    """The argument list that hands one script to Morvane."""
    args = [program, "--frames", "%d-%d" % (first, last)]
    if node:
        args += ["--node", node]
    # "--" ends the options: a script whose name starts with "-" stays a path.
    return args + ["--", path]


def _start_detached(args):
    """Starts Morvane on its own: it outlives Nuke and holds none of Nuke's files."""
    options = {"stdin": subprocess.DEVNULL, "stdout": subprocess.DEVNULL,
               "stderr": subprocess.DEVNULL, "close_fds": True}
    if sys.platform.startswith("win"):
        options["creationflags"] = (subprocess.DETACHED_PROCESS
                                    | subprocess.CREATE_NEW_PROCESS_GROUP)
    else:
        options["start_new_session"] = True
    subprocess.Popen(args, **options)


def send_to_morvane(start=_start_detached):
    """The menu command. Returns the argument list it started, or None when nothing was sent."""
    try:
        path, first, last, node = render_request()
    except Cancelled:
        return None
    except Refused as refusal:
        nuke.message(str(refusal))
        return None
    program = find_morvane()
    if program is None:
        nuke.message("找不到 Morvane：请把 morvane 加入 PATH，或用环境变量 MORVANE 指明它的路径。")
        return None
    args = morvane_arguments(program, path, first, last, node)
    try:
        start(args)
    except OSError as error:
        nuke.message("无法启动 Morvane：%s" % error)
        return None
    return args
