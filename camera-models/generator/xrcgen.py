"""The dialog resource (wx XRC) of a camera tree: the file its "XMLResource" constant names, with
the dialog its "XMLDialog" constant names. A notebook "ID_NOTEBOOK" holds one page per top-level
struct (and one for the top-level plain properties); every visible property gets one control
named "P_" + its dotted path, of the kind its type calls for; the settings buttons and one
button per file command follow the notebook.

Each page lays its controls out in two columns, labels and fields, so that fields line up.

Trees of one series share a resource file: it then holds one dialog per dialog name among them,
and a dialog that several trees name holds the controls of every property any of them shows (the
first tree by root name gives a path's control and the order, a mode the longest of its item
lists); on a camera whose tree lacks a property the dialog disables that control."""

import re
from xml.sax.saxutils import escape, quoteattr

class ResourceError(Exception):
    pass


# File commands by lower-case path -> button id.
FILE_COMMANDS = {}
for n in range(1, 6):
    FILE_COMMANDS[f"fileread{n}"] = f"ID_FILE_READ{n}"
    FILE_COMMANDS[f"filesave{n}"] = f"ID_FILE_SAVE{n}"
    FILE_COMMANDS[f"lut.fileread{n}"] = f"ID_LUT_FILE_READ{n}"
    FILE_COMMANDS[f"lut.filesave{n}"] = f"ID_LUT_FILE_SAVE{n}"

NO_CONTROL = {"Register", "Buffer", "Array", "Struct", "Root", "Event"}

# Slider hints: an Int with both limits whose lower-case path matches gets the slider named.
SLIDER_HINTS = [
    (r"curvix\.(time|value)\d", "CurvixSlider"),  # the Curvix response settings
    (r"(.*\.)?exposuretime", "IntSlider"),
]


def constant_text(model, name):
    for p in model.root.children:
        if p.name == name and p.access and p.access[0] == "constant":
            literal = p.access[1]
            m = re.fullmatch(r'"(.*)"', literal)
            return m.group(1) if m else None
    return None


def control_class(p):
    """The control a property gets; None for none."""
    if p.type in NO_CONTROL:
        return None
    # A value that cannot be read has nothing to show (a command is only pressed).
    if "write-only" in getattr(p, "flags", ()) and p.type != "Command":
        return None
    if p.type == "UInt":
        # The spin and slider controls hold signed 32-bit values only: the suite reads the text
        # as an unsigned 32-bit number.
        return "wxTextCtrl"
    both = p.range is not None and p.range[0] is not None and p.range[1] is not None
    if p.type == "Int" and both:
        for pattern, slider in SLIDER_HINTS:
            if re.fullmatch(pattern, p.path().lower()):
                return slider
        return "wxSpinCtrl"
    if p.type == "Float" and both:
        return "ValueSlider"
    return {"Int": "wxTextCtrl", "Float": "wxTextCtrl", "Bool": "wxCheckBox", "Mode": "wxChoice",
            "Command": "wxButton", "String": "wxTextCtrl"}.get(p.type)


def control_xml(p, indent):
    """The two cells of a property's row in its page's two-column grid."""
    cls = control_class(p)
    path = p.path()
    pad = " " * indent
    label = escape(path)
    name = quoteattr("P_" + path)
    if cls == "wxCheckBox" or cls == "wxButton":
        # The control carries its own label: it stands in the field column.
        return [f'{pad}<object class="spacer"><size>0,0</size></object>',
                f'{pad}<object class="sizeritem"><flag>wxALL|wxALIGN_CENTER_VERTICAL</flag>'
                f'<border>2</border><object class="{cls}" name={name}>'
                f'<label>{label}</label></object></object>']
    inner = ""
    if cls == "wxChoice":
        inner = "<content>" + "".join(f"<item>{escape(n)}</item>" for n, _ in p.items) + \
            "</content>"
    elif cls == "wxTextCtrl":
        inner = "<style>wxTE_PROCESS_ENTER</style>"
    elif cls == "wxSpinCtrl":
        inner = "<style>wxSP_ARROW_KEYS</style>"
    return [f'{pad}<object class="sizeritem"><flag>wxALL|wxALIGN_CENTER_VERTICAL</flag>'
            f'<border>2</border><object class="wxStaticText"><label>{label}</label></object>'
            f'</object>',
            f'{pad}<object class="sizeritem"><flag>wxALL|wxEXPAND</flag><border>2</border>'
            f'<object class="{cls}" name={name}>{inner}</object></object>']


def visible_leaves(props):
    for p in props:
        if "hidden" in p.flags:
            continue
        if p.type == "Struct":
            yield from visible_leaves(p.children)
        elif control_class(p) is not None:
            yield p


def pages(model):
    """(title, controls) of each page a tree's dialog has, in order; pages without a control
    left out."""
    top = model.root.children
    out = [("General", list(visible_leaves([p for p in top if p.type != "Struct"])))]
    for p in top:
        if p.type == "Struct" and "hidden" not in p.flags:
            out.append((p.name, list(visible_leaves(p.children))))
    return [(title, controls) for title, controls in out if controls]


def merged_pages(group):
    """The pages of several trees' dialog: every page and control any of them has, once, in the
    order of the first tree that has it. A mode whose trees list different items gets the
    longest list, which must begin with every other: the dialog selects an item by its
    position among the camera's own."""
    order = []
    by_title = {}
    for model in group:
        for title, controls in pages(model):
            if title not in by_title:
                by_title[title] = {}
                order.append(title)
            page = by_title[title]
            for p in controls:
                first = page.setdefault(p.path(), p)
                if first is p or control_class(first) != "wxChoice" or first.items == p.items:
                    continue
                shorter, longer = sorted((first.items, p.items), key=len)
                if longer[:len(shorter)] != shorter:
                    raise ResourceError(f"{p.path()}: the trees that share this dialog list its "
                                        "items differently")
                if longer is p.items:
                    page[p.path()] = p
    return [(title, list(by_title[title].values())) for title in order]


def page_xml(title, controls):
    lines = ['      <object class="notebookpage">', f"        <label>{escape(title)}</label>",
             '        <object class="wxScrolledWindow">', "          <style>wxVSCROLL</style>",
             "          <scrollrate>0,10</scrollrate>",
             '          <object class="wxFlexGridSizer"><cols>2</cols><vgap>0</vgap>'
             "<hgap>6</hgap><growablecols>1</growablecols>"]
    for p in controls:
        lines += control_xml(p, 12)
    lines += ["          </object>", "        </object>", "      </object>"]
    return lines


def file_buttons(group):
    buttons = []
    for model in group:
        for p in _all(model.root.children):
            button = FILE_COMMANDS.get(p.path().lower())
            if button and button not in buttons:
                buttons.append(button)
    return buttons


def _all(props):
    for p in props:
        yield p
        yield from _all(p.children)


def resource_names(model):
    """(file name, dialog name), or None when the tree names no usable resource."""
    resource = constant_text(model, "XMLResource")
    dialog = constant_text(model, "XMLDialog")
    if not resource or not dialog or "/" in resource or resource in (".", ".."):
        return None
    return resource, dialog


def dialog_xml(group, dialog):
    lines = [f'  <object class="wxDialog" name={quoteattr(dialog)}>',
             f"    <title>{escape(dialog)}</title>",
             "    <style>wxDEFAULT_DIALOG_STYLE|wxRESIZE_BORDER</style>",
             "    <size>420,520</size>",
             '    <object class="wxBoxSizer"><orient>wxVERTICAL</orient>',
             '    <object class="sizeritem"><option>1</option><flag>wxEXPAND|wxALL</flag>'
             "<border>4</border>",
             '      <object class="wxNotebook" name="ID_NOTEBOOK">']
    for title, controls in merged_pages(group):
        lines += page_xml(title, controls)
    lines += ["      </object>", "    </object>",
              '    <object class="sizeritem"><flag>wxALL|wxALIGN_RIGHT</flag><border>4</border>',
              '      <object class="wxBoxSizer"><orient>wxHORIZONTAL</orient>']
    for button, label in [("ID_SAVE_SETTINGS", "Save Settings..."),
                          ("ID_LOAD_SETTINGS", "Load Settings...")] + \
            [(b, b[3:].replace("_", " ").title()) for b in file_buttons(group)]:
        lines.append(f'        <object class="sizeritem"><flag>wxALL</flag><border>2</border>'
                     f'<object class="wxButton" name="{button}"><label>{escape(label)}</label>'
                     f"</object></object>")
    lines += ["      </object>", "    </object>", "    </object>", "  </object>"]
    return lines


def emit_shared_xrc(model, others=()):
    """(file name, text) of the resource `model` names, with the dialogs of every tree in
    `others` that names the same file; None when `model` names no resource."""
    names = resource_names(model)
    if names is None:
        return None
    resource = names[0]
    by_dialog = {}
    for m in [model] + [o for o in others if o is not model]:
        n = resource_names(m)
        if n is not None and n[0] == resource:
            by_dialog.setdefault(n[1], []).append(m)
    lines = ['<?xml version="1.0" encoding="UTF-8"?>',
             '<resource xmlns="http://www.wxwidgets.org/wxxrc" version="2.5.3.0">']
    for dialog in sorted(by_dialog):
        # The same text whichever tree of the group writes it: the first by root name leads.
        group = sorted(by_dialog[dialog], key=lambda m: m.root.name)
        lines += dialog_xml(group, dialog)
    lines += ["</resource>", ""]
    return resource, "\n".join(lines)


def emit_xrc(model):
    """(file name, text) of one tree's resource alone, or None when the tree names none."""
    return emit_shared_xrc(model)
