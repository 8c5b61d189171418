# Adds "Send to Morvane" to Nuke's Render menu. Copy this file's lines into ~/.nuke/menu.py (or
# put this folder on NUKE_PATH, e.g. nuke.pluginAddPath("/path/to/integrations/nuke") in
# ~/.nuke/init.py), so that the morvane_send package beside it can be imported.
import nuke

import morvane_send

nuke.menu("Nuke").addCommand(
    "Render/" + morvane_send.menu_label(), morvane_send.send_to_morvane)
