"""The window's five buttons as its own layout gives them (ui/umain.ui, built into the program by
uic): what the Python tests expect of each, read from that one table rather than written out
again. buttons.cpp reads the same file for the C++ tests and probes."""
import collections
import os
import xml.etree.ElementTree as ET

LAYOUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "ui", "umain.ui")

#object : "btnNext"; caption : "&Nächster Zeittakt"; name : the caption without its ampersand, as
#screen readers say it; keys : the key binding as assistive technology gives it, "Alt+N";
#description : the accessible description.
Button = collections.namedtuple("Button", "object caption name keys description")


def buttons():
    """The buttons in the layout's tab order."""
    root = ET.parse(LAYOUT).getroot()
    found = {}
    for widget in root.iter("widget"):
        if widget.get("class") != "Button":
            continue
        text = {p.get("name"): p.findtext("string") for p in widget.findall("property")}
        caption = text["text"]
        key = caption[caption.index("&") + 1].upper()
        found[widget.get("name")] = Button(widget.get("name"), caption, caption.replace("&", "", 1),
                                           "Alt+" + key, text["accessibleDescription"])
    return [found[t.text] for t in root.iter("tabstop") if t.text in found]
