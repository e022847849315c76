"""The dialog resource (wx XRC) of a camera tree: the file its "XMLResource" constant names, with
the dialog its "XMLDialog" constant names. A notebook "ID_NOTEBOOK" holds one page per top-level
struct (and one for the top-level plain properties); every visible property gets one control
named "P_" + its dotted path, of the kind its type calls for; the settings buttons and one
button per file command follow the notebook.

Trees of one series share a resource file: it then holds one dialog per dialog name among them,
and a dialog that several trees name holds only the controls of properties all of them have
(of one type), so that it binds whole on each of their cameras."""

import re
from xml.sax.saxutils import escape, quoteattr

# File commands by lower-case path -> button id.
FILE_COMMANDS = {}
for n in range(1, 6):
    FILE_COMMANDS[f"fileread{n}"] = f"ID_FILE_READ{n}"
    FILE_COMMANDS[f"filesave{n}"] = f"ID_FILE_SAVE{n}"
    FILE_COMMANDS[f"lut.fileread{n}"] = f"ID_LUT_FILE_READ{n}"
    FILE_COMMANDS[f"lut.filesave{n}"] = f"ID_LUT_FILE_SAVE{n}"

NO_CONTROL = {"UInt", "Register", "Buffer", "Array", "Struct", "Root", "Event"}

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
    cls = control_class(p)
    path = p.path()
    pad = " " * indent
    body = [f'{pad}<object class="sizeritem"><flag>wxALL|wxEXPAND</flag><border>2</border>']
    label = escape(path)
    if cls == "wxCheckBox" or cls == "wxButton":
        body.append(f'{pad}  <object class="{cls}" name={quoteattr("P_" + path)}>'
                    f'<label>{label}</label></object>')
    else:
        body.append(f'{pad}  <object class="wxBoxSizer"><orient>wxHORIZONTAL</orient>')
        body.append(f'{pad}    <object class="sizeritem"><flag>wxALIGN_CENTER_VERTICAL</flag>'
                    f'<object class="wxStaticText"><label>{label}</label></object></object>')
        inner = ""
        if cls == "wxChoice":
            inner = "<content>" + "".join(f"<item>{escape(n)}</item>" for n, _ in p.items) + \
                "</content>"
        elif cls == "wxTextCtrl":
            inner = "<style>wxTE_PROCESS_ENTER</style>"
        elif cls == "wxSpinCtrl":
            inner = "<style>wxSP_ARROW_KEYS</style>"
        body.append(f'{pad}    <object class="sizeritem"><option>1</option>'
                    f'<object class="{cls}" name={quoteattr("P_" + path)}>{inner}</object>'
                    f'</object>')
        body.append(f'{pad}  </object>')
    body.append(f'{pad}</object>')
    return body


def visible_leaves(props, shared=None):
    for p in props:
        if "hidden" in p.flags:
            continue
        if p.type == "Struct":
            yield from visible_leaves(p.children, shared)
        elif control_class(p) is not None and (shared is None or (p.path(), p.type) in shared):
            yield p


def page_xml(title, props, shared=None):
    controls = list(visible_leaves(props, shared))
    if not controls:
        return []
    lines = ['      <object class="notebookpage">', f"        <label>{escape(title)}</label>",
             '        <object class="wxScrolledWindow">', "          <style>wxVSCROLL</style>",
             "          <scrollrate>0,10</scrollrate>",
             '          <object class="wxBoxSizer"><orient>wxVERTICAL</orient>']
    for p in controls:
        lines += control_xml(p, 12)
    lines += ["          </object>", "        </object>", "      </object>"]
    return lines


def file_buttons(model, shared=None):
    buttons = []
    for p in _all(model.root.children):
        if shared is not None and (p.path(), p.type) not in shared:
            continue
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


def _visible_paths(model):
    return {(p.path(), p.type) for p in visible_leaves(model.root.children)}


def dialog_xml(model, dialog, shared=None):
    top = model.root.children
    lines = [f'  <object class="wxDialog" name={quoteattr(dialog)}>',
             f"    <title>{escape(dialog)}</title>",
             "    <style>wxDEFAULT_DIALOG_STYLE|wxRESIZE_BORDER</style>",
             "    <size>420,520</size>",
             '    <object class="wxBoxSizer"><orient>wxVERTICAL</orient>',
             '    <object class="sizeritem"><option>1</option><flag>wxEXPAND|wxALL</flag>'
             "<border>4</border>",
             '      <object class="wxNotebook" name="ID_NOTEBOOK">']
    plain = [p for p in top if p.type != "Struct"]
    lines += page_xml("General", plain, shared)
    for p in top:
        if p.type == "Struct" and "hidden" not in p.flags:
            lines += page_xml(p.name, p.children, shared)
    lines += ["      </object>", "    </object>",
              '    <object class="sizeritem"><flag>wxALL|wxALIGN_RIGHT</flag><border>4</border>',
              '      <object class="wxBoxSizer"><orient>wxHORIZONTAL</orient>']
    for button, label in [("ID_SAVE_SETTINGS", "Save Settings..."),
                          ("ID_LOAD_SETTINGS", "Load Settings...")] + \
            [(b, b[3:].replace("_", " ").title()) for b in file_buttons(model, shared)]:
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
        shared = None
        if len(group) > 1:
            shared = set.intersection(*(_visible_paths(m) for m in group))
        lines += dialog_xml(group[0], dialog, shared)
    lines += ["</resource>", ""]
    return resource, "\n".join(lines)


def emit_xrc(model):
    """(file name, text) of one tree's resource alone, or None when the tree names none."""
    return emit_shared_xrc(model)
