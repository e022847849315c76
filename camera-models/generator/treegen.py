#!/usr/bin/env python3
"""Property-tree generator of the camera plug-ins.

Reads a model's tree file (camera-models/trees/<stem>.tree, notation in README.md), checks it, and
writes what the build needs:

  --print                  the tree back in its notation, one line per property
  --cpp FILE --header FILE the constant PropertyRecord table, child lists, g_cameras, the g_t_
                           token constants and the DLLName, XMLDialog and XMLResource constants
  --handlers FILE          names of the handler functions the plug-in's modules provide; a
                           handler the tree names but the list lacks is left out (null)
  --left-out FILE          the handler names left out, one per line
  --constant M.NAME=VALUE  a field of module M's ModelConstants (VALUE `default`: the default
                           is this model's own, nothing is assigned)
  --family-module M        the family's module; a handler of another module that the tree
                           binds is borrowed, and every constant its list names for it with
                           VZ_READS must be stated by a --constant
  --image FILE             the power-up register image and camera behaviour of the simulated
                           camera (the tree file's camera section)

Only the Python 3 standard library is used.
"""

import argparse
import os
import re
import sys

TYPES = {
    "Int": "VZ_INT", "UInt": "VZ_UINT", "Float": "VZ_FLOAT", "Bool": "VZ_BOOL",
    "Mode": "VZ_MODE", "Register": "VZ_REGISTER", "String": "VZ_STRING", "Buffer": "VZ_BUFFER",
    "Struct": "VZ_STRUCT", "Array": "VZ_ARRAY", "Command": "VZ_COMMAND",
}
INTEGER_TYPES = {"Int", "UInt", "Bool", "Mode", "Register", "Command"}
FLAG_WORDS = [("hidden", 0x02), ("read-only", 0x10), ("write-only", 0x20),
              ("MSB first", 0x04), ("inactive", 0x40)]
FLAG_BITS = dict(FLAG_WORDS)
HAS_EVENTS = 0x08
MAX_RECORDS = 4096
DASH = " \u2014 "


class TreeError(Exception):
    pass


class Prop:
    def __init__(self, name, line):
        self.name = name
        self.line = line       # where it was defined, for messages
        self.type = None
        self.flags = []        # flag words in canonical order
        self.access = None     # ("register", addr, lo, hi, nbytes, command) | ("handlers", g, s)
                               # | ("constant", literal) | None
        self.range = None      # (min literal or None, max literal or None); a literal is a
                               # number text or "`handler`"
        self.items = []        # [(name, value)]
        self.reread = []       # [path]
        self.stride = None     # an Array's element stride in bytes
        self.children = []
        self.parent = None
        self.form = None       # the Form of the file the line came from
        self.folded_text = None  # a numbered family's one line, kept by its first member
        self.folded_member = False  # a later member of such a family, printed by the first
        self.addr_digits = 0     # a register address as written, with its leading zeros
        self.reread_text = None  # a re-read list that names a numbered run, as written
        self.items_text = None   # mode items that name an item list, as written

    def path(self):
        names = []
        p = self
        while p.parent is not None:
            names.append(p.name)
            p = p.parent
        return ".".join(reversed(names))


# ---- parsing one property line

class Form:
    """How a tree file writes its lines, so that it prints back as written: member names as the
    full dotted path, re-read targets in back-ticks, a lone setter without "(set)"."""

    def __init__(self):
        self.paths = False
        self.ticked = False
        self.bare_setters = False
        self.item_lists = {}  # name -> [(item, value)], from the items section


def parse_number(text, where):
    try:
        return int(text, 0)
    except ValueError:
        try:
            float(text)
            return text
        except ValueError:
            raise TreeError(f"{where}: '{text}' is no number")


def parse_fields(prop, fields, where, form=None):
    form = form or prop.form or Form()
    prop.type = None
    prop.flags, prop.access, prop.range, prop.items, prop.reread = [], None, None, [], []
    prop.reread_text = None
    prop.items_text = None
    if not fields or fields[0] not in TYPES:
        raise TreeError(f"{where}: the type must follow the name, one of {', '.join(TYPES)}")
    prop.type = fields[0]
    for f in fields[1:]:
        words = [w.strip() for w in f.split(",")]
        if all(w in FLAG_BITS for w in words):
            if prop.flags:
                raise TreeError(f"{where}: flags given twice")
            prop.flags = [w for w, _ in FLAG_WORDS if w in words]
        elif f.startswith("register "):
            prop.access = parse_register(f, where)
            prop.addr_digits = len(re.match(r"register 0x([0-9A-Fa-f]+)", f).group(1))
        elif f.startswith("handlers "):
            m = re.fullmatch(r"handlers `(\w+)`/`(\w+)`", f)
            if not m:
                raise TreeError(f"{where}: expected handlers `get`/`set`: {f}")
            prop.access = ("handlers", m.group(1), m.group(2))
        elif f.startswith("handler "):
            m = re.fullmatch(r"handler `(\w+)`( \(set\))?", f)
            if not m:
                raise TreeError(f"{where}: expected handler `name` [(set)]: {f}")
            if not m.group(2) and m.group(1).startswith("set_"):
                form.bare_setters = True
            if m.group(2) or m.group(1).startswith("set_"):
                prop.access = ("handlers", None, m.group(1))
            else:
                prop.access = ("handlers", m.group(1), None)
        elif f.startswith("= "):
            prop.access = ("constant", f[2:])
        elif f.startswith("{"):
            if not f.endswith("}"):
                raise TreeError(f"{where}: unterminated mode items: {f}")
            prop.items = parse_items(f[1:-1], where, form)
            if "@" in f:
                prop.items_text = f
        elif re.fullmatch(r"stride \d+", f):
            prop.stride = int(f.split()[1])
        elif f.startswith("re-read: "):
            targets = [p.strip() for p in f[len("re-read: "):].split(",")]
            if any(FOLD in t for t in targets):
                prop.reread_text = f
                targets = [m for t in targets for m in unfold_target(t, where)]
            if any(t.startswith("`") for t in targets):
                if not all(re.fullmatch(r"`[^`]+`", t) for t in targets):
                    raise TreeError(f"{where}: re-read targets are all in back-ticks or none")
                form.ticked = True
                targets = [t[1:-1] for t in targets]
            prop.reread = targets
        elif re.fullmatch(r"(-?[\d.]+|`[\w.]+`)?\.\.(-?[\d.]+|`[\w.]+`)?", f):
            lo, hi = split_range(f)
            prop.range = (lo or None, hi or None)
        else:
            raise TreeError(f"{where}: cannot read '{f}'")


ITEM_RUN_RE = re.compile(r"(\w*?)(\d+)\.\.(\d+)(\w*)=(-?\d+)\.\.(-?\d+)")


def parse_items(text, where, form):
    """Mode items: `Name=value`, a run `Name0..7=17..24` (one item per number, values counting
    with it), a named list `@List` of the file's items section, and `-Name` dropping an item."""
    items = []
    for item in text.split(", "):
        if item.startswith("@"):
            name = item[1:]
            if name not in form.item_lists:
                raise TreeError(f"{where}: no item list {name}")
            items += form.item_lists[name]
            continue
        if item.startswith("-"):
            before = len(items)
            items = [(n, v) for n, v in items if n != item[1:]]
            if len(items) == before:
                raise TreeError(f"{where}: no item {item[1:]} to drop")
            continue
        run = ITEM_RUN_RE.fullmatch(item)
        if run:
            stem, first, last, tail, v0, v1 = run.groups()
            first, last, v0, v1 = int(first), int(last), int(v0), int(v1)
            if last < first or v1 - v0 != last - first:
                raise TreeError(f"{where}: the run '{item}' has unlike numbers and values")
            items += [(f"{stem}{first + i}{tail}", v0 + i) for i in range(last - first + 1)]
            continue
        m = re.fullmatch(r"(.+)=(-?\d+)", item)
        if not m:
            raise TreeError(f"{where}: mode item '{item}' is not Name=value")
        items.append((m.group(1), int(m.group(2))))
    return items


def split_range(f):
    m = re.fullmatch(r"(-?[\d.]+|`[\w.]+`)?\.\.(-?[\d.]+|`[\w.]+`)?", f)
    return m.group(1) or "", m.group(2) or ""


def parse_register(f, where):
    m = re.fullmatch(r"register 0x([0-9A-Fa-f]+)(?: (bits? )(\d+)(?:-(\d+))?)?, (\d+) bytes?"
                     r"(?:, writes (-?\d+))?", f)
    if not m:
        raise TreeError(f"{where}: cannot read the register access '{f}'")
    addr = int(m.group(1), 16)
    nbytes = int(m.group(5))
    if m.group(2) is None:
        lo, hi = 0, 31  # the whole register
    elif m.group(2) == "bit ":
        if m.group(4) is not None:
            raise TreeError(f"{where}: 'bit' takes one bit number")
        lo = hi = int(m.group(3))
    else:
        if m.group(4) is None:
            raise TreeError(f"{where}: 'bits' takes a range a-b")
        lo, hi = int(m.group(3)), int(m.group(4))
    command = int(m.group(6)) if m.group(6) is not None else None
    return ("register", addr, lo, hi, nbytes, command)


LINE_RE = re.compile(r"( *)- `([^`]+)`(.*)")
FOLD = " \u2026 "
FAMILY_RE = re.compile(r"( *- `)(\w*?)(\d+)`" + FOLD + r"`\2(\d+)`(.*)")
FAMILY_HANDLERS_RE = re.compile(r"`(\w*?)(\d+)`/`(\w*?)\2`" + FOLD +
                                r"`\1(\d+)`/`\3\4` \(n = (\d+)\.\.(\d+)\)")


def unfold_target(target, where):
    """A re-read run "Group.X0 \u2026 Group.X15" as its members."""
    if FOLD not in target:
        return [target]
    m = re.fullmatch(r"([\w.]*?)(\d+)" + FOLD + r"\1(\d+)", target)
    if not m:
        raise TreeError(f"{where}: cannot read the run '{target}'")
    return [f"{m.group(1)}{n}" for n in range(int(m.group(2)), int(m.group(3)) + 1)]


TEMPLATE_RE = re.compile(r"(0x)?\[\[([0-9A-Fa-fx+*() n-]+)\]\]")


def fill_template(text, n, where):
    """A member's line of a numbered family: `[[expr]]` is the value of expr for the member's
    number n, `0x[[expr]]` that value in hexadecimal (`0x[[0xA20+0x80*n]]`)."""
    def value(m):
        try:
            v = eval(m.group(2), {"__builtins__": {}}, {"n": n})  # digits, n and + - * ( ) only
        except Exception:
            raise TreeError(f"{where}: cannot compute '{m.group(0)}'")
        return f"0x{v:X}" if m.group(1) else str(v)
    return TEMPLATE_RE.sub(value, text)


def unfold_blocks(lines, where_prefix):
    """A numbered family of Structs: its line and the lines indented below it, once per member,
    each member's lines filled in with its number."""
    out, i = [], 0
    while i < len(lines):
        number, text = lines[i]
        m = FAMILY_RE.fullmatch(text)
        if not m or not m.group(5).startswith(DASH + "Struct"):
            out.append((number, text))
            i += 1
            continue
        indent = len(text) - len(text.lstrip(" "))
        j = i + 1
        while j < len(lines) and len(lines[j][1]) - len(lines[j][1].lstrip(" ")) > indent:
            j += 1
        lead, stem, first, last, rest = m.groups()
        for n in range(int(first), int(last) + 1):
            out.append((number, f"{lead}{stem}{n}`{rest}"))
            out += [(k, fill_template(t, n, f"{where_prefix}:{k}")) for k, t in lines[i + 1:j]]
        i = j
    return out


def unfold_line(text, where):
    """A numbered family's one line as one line per member; the handlers carry the number."""
    m = FAMILY_RE.fullmatch(text)
    if not m:
        if "[[" in text:
            raise TreeError(f"{where}: [[...]] outside a numbered family")
        return [text]
    lead, stem, first, last, rest = m.groups()
    first, last = int(first), int(last)
    h = FAMILY_HANDLERS_RE.search(rest)
    if h and (int(h.group(5)), int(h.group(6))) != (first, last):
        raise TreeError(f"{where}: the handlers' numbers differ from the family's")
    lines = []
    for n in range(first, last + 1):
        own = rest
        if h:
            own = rest[:h.start()] + f"`{h.group(1)}{n}`/`{h.group(3)}{n}`" + rest[h.end():]
        lines.append(fill_template(f"{lead}{stem}{n}`{own}", n, where))
    return lines


def parse_prop_line(text, where, form):
    m = LINE_RE.fullmatch(text)
    if not m or len(m.group(1)) % 2:
        raise TreeError(f"{where}: expected '- `Name` \u2014 ...' indented by two spaces a level")
    prop = Prop(m.group(2), where)
    prop.form = form
    rest = m.group(3)
    if not rest.startswith(DASH):
        raise TreeError(f"{where}: the name must be followed by ' \u2014 ' and the type")
    parse_fields(prop, rest[len(DASH):].split(DASH), where)
    return len(m.group(1)) // 2, prop


def attach(lines, where_prefix, root, form):
    """Builds a forest from (line number, text) pairs; returns the top-level properties. A member
    may be named by its full dotted path, which must then be its parent's path and its own name."""
    top, stack = [], []
    expanded = []
    for number, text in unfold_blocks(lines, where_prefix):
        members = unfold_line(text, f"{where_prefix}:{number}")
        for i, member in enumerate(members):
            expanded.append((number, member, text if len(members) > 1 else None, i > 0))
    for number, text, folded, later in expanded:
        where = f"{where_prefix}:{number}"
        level, prop = parse_prop_line(text, where, form)
        if folded is not None:
            prop.folded_member = later
            prop.folded_text = None if later else folded.lstrip()
        if level > len(stack):
            raise TreeError(f"{where}: indented deeper than its parent")
        del stack[level:]
        parent = stack[-1] if stack else root
        if stack and parent.type not in ("Struct", "Array"):
            raise TreeError(f"{where}: only a Struct or Array has children")
        if "." in prop.name:
            prefix, _, short = prop.name.rpartition(".")
            if parent.parent is None or prefix != parent.path():
                raise TreeError(f"{where}: {prop.name} is not a member of "
                                f"{parent.path() or 'the root'}")
            prop.name = short
            form.paths = True
        prop.parent = parent
        if stack:
            parent.children.append(prop)
        else:
            top.append(prop)
        stack.append(prop)
    return top


# ---- the tree file

class Model:
    def __init__(self):
        self.stem = None
        self.root = Prop("", "root")
        self.tokens = {}        # path -> token name (the named ones)
        self.event_names = {}   # path -> the name of the events that re-read it (the named ones)
        self.camera = []        # (line number, text) of this file's camera section
        self.camera_file = None
        self.base_path = None   # the tree file this one is based on
        self.expect_properties = None
        self.form = Form()      # a derived tree takes its base's
        self.expect_rows = None
        self.expect_root_children = None
        self.link = "e"         # the plug-in's link: e, m (32-bit addresses), nibble or text


def read_model(path, seen=()):
    stem = os.path.splitext(os.path.basename(path))[0]
    if stem in seen:
        raise TreeError(f"{path}: based on itself")
    try:
        with open(path, encoding="utf-8") as f:
            raw = f.read().split("\n")
    except OSError as e:
        raise TreeError(f"{path}: {e.strerror}")
    model = Model()
    model.stem = stem
    section, tree_lines, based = None, [], None
    pending_add = None
    edits = []  # ("remove", path) | ("add", path, lines) | ("change", path, fields)
    for number, text in enumerate(raw, 1):
        where = f"{path}:{number}"
        if not text.strip() or text.lstrip().startswith("#"):
            continue
        if not text.startswith(" ") and not text.startswith("- "):
            pending_add = None
            section = None
            if text.startswith("root "):
                m = re.fullmatch(r'root "([^"]+)"', text)
                if not m:
                    raise TreeError(f'{where}: expected root "Model-Name"')
                model.root.name = m.group(1)
            elif text.startswith("based on "):
                based = text[len("based on "):].strip()
            elif text.startswith("expect properties "):
                model.expect_properties = int(text.split()[-1])
            elif text.startswith("link "):
                m = re.fullmatch(r"link (e|m|nibble|text)", text)
                if not m:
                    raise TreeError(f"{where}: expected link e, m, nibble or text")
                model.link = m.group(1)
            elif text.startswith("expect rows "):
                model.expect_rows = int(text.split()[-1])
            elif text.startswith("expect root children "):
                model.expect_root_children = int(text.split()[-1])
            elif text in ("tree", "tokens", "camera", "items"):
                section = text
                if section == "camera":
                    model.camera_file = path
            elif text.startswith("remove "):
                for p in re.findall(r"`([^`]+)`", text):
                    edits.append(("remove", p, where))
            elif text.startswith("add after "):
                m = re.fullmatch(r"add after `([^`]+)`:", text)
                if not m:
                    raise TreeError(f"{where}: expected add after `Path`:")
                pending_add = []
                edits.append(("add", m.group(1), pending_add, where))
            elif text.startswith("change "):
                m = re.fullmatch(r"change `([^`]+)`" + DASH + "(.*)", text)
                if not m:
                    raise TreeError(f"{where}: expected change `Path` \u2014 fields")
                edits.append(("change", m.group(1), m.group(2).split(DASH), where))
            else:
                raise TreeError(f"{where}: unknown line")
            continue
        if pending_add is not None:
            pending_add.append((number, text))
        elif section == "tree":
            tree_lines.append((number, text))
        elif section == "tokens":
            m = re.fullmatch(r"  ((?:g_t|EVT)_\w+) = ([\w.]+)", text)
            if not m:
                raise TreeError(f"{where}: expected '  g_t_name = Path' or '  EVT_name = Path'")
            if m.group(1).startswith("EVT_"):
                model.event_names[m.group(2)] = m.group(1)
            else:
                model.tokens[m.group(2)] = m.group(1)
        elif section == "camera":
            model.camera.append((number, text.strip()))
        elif section == "items":
            m = re.fullmatch(r"  (\w+) = \{(.*)\}", text)
            if not m:
                raise TreeError(f"{where}: expected '  Name = {{Item=value, ...}}'")
            model.form.item_lists[m.group(1)] = parse_items(m.group(2), where, model.form)
        else:
            raise TreeError(f"{where}: line outside a section")
    if not model.root.name:
        raise TreeError(f"{path}: no root line")
    if based:
        if tree_lines:
            raise TreeError(f"{path}: a derived tree has no tree section of its own")
        base_path = os.path.join(os.path.dirname(path), based + ".tree")
        base = read_model(base_path, seen + (stem,))
        if model.link != base.link:
            # Each file names its link, so that the build can tell the simulated cameras apart.
            raise TreeError(f"{path}: link {model.link} differs from its base's {base.link}")
        model.form = base.form
        model.link = base.link
        model.root.children = base.root.children
        for c in model.root.children:
            c.parent = model.root
        own_tokens = model.tokens
        model.base_path = base_path
        for edit in edits:
            apply_edit(model, edit)
        # Names of properties this tree removed go with them; its own names must all exist.
        inherited = {p: t for p, t in base.tokens.items() if find(model, p) is not None}
        model.tokens = {**inherited, **own_tokens}
        events = {p: e for p, e in base.event_names.items() if find(model, p) is not None}
        model.event_names = {**events, **model.event_names}
    else:
        if edits:
            raise TreeError(f"{path}: remove, add after and change need 'based on'")
        model.root.children = attach(tree_lines, path, model.root, model.form)
    return model


def find(model, path):
    node = model.root
    for name in path.split("."):
        node = next((c for c in node.children if c.name == name), None)
        if node is None:
            return None
    return node


def apply_edit(model, edit):
    kind, path = edit[0], edit[1]
    where = edit[-1]
    node = find(model, path)
    if node is None:
        raise TreeError(f"{where}: no property {path} in the base tree")
    if kind == "remove":
        node.parent.children.remove(node)
    elif kind == "change":
        parse_fields(node, edit[2], where, model.form)
    else:
        added = attach(edit[2], where.rsplit(":", 1)[0], node.parent, model.form)
        at = node.parent.children.index(node) + 1
        node.parent.children[at:at] = added


# ---- naming

def snake(name):
    # A lower-case letter or digit before a capital ends a word, except a single lower-case
    # letter that opens the name ("uCAutoInc" -> "uc_auto_inc").
    s = re.sub(r"(?<=[A-Za-z0-9])([a-z0-9])([A-Z])", r"\1_\2", name)
    s = re.sub(r"([A-Z]+)([A-Z][a-z])", r"\1_\2", s)
    return s.lower()


def shown_name(name):
    """The name a record carries: `VDD_18~2` is a second property named VDD_18 (a lookup by name
    finds the first), with a path and token of its own."""
    return name.split("~")[0]


def token_name(model, prop):
    path = prop.path()
    if path in model.tokens:
        return model.tokens[path]
    return "g_t_" + "_".join(snake(n).replace("~", "_") for n in path.split("."))


def walk(props):
    for p in props:
        yield p
        yield from walk(p.children)


# ---- checks and record layout

class Record:
    def __init__(self, kind, name, prop=None, **kw):
        self.kind, self.name, self.prop = kind, name, prop
        self.__dict__.update(kw)
        self.children = []


def is_float_literal(text):
    return isinstance(text, str) and not text.startswith("`")


def bound_value(prop, literal, where):
    if literal is None or literal.startswith("`"):
        return None
    v = parse_number(literal, where)
    return float(v) if isinstance(v, str) else v


def check(model):
    tokens = {}
    count = 0
    names = [c.name for c in model.root.children]
    if len(names) != len(set(names)):
        raise TreeError(f"{model.stem}: two top-level properties with one name")
    for p in walk(model.root.children):
        count += 1
        where = f"{p.line} ({p.path()})"
        names = [c.name for c in p.children]
        if len(names) != len(set(names)):
            raise TreeError(f"{where}: two children with one name")
        if (p.stride is not None) != (p.type == "Array"):
            raise TreeError(f"{where}: an Array, and only an Array, has a stride")
        if p.type in ("Struct", "Array") and p.access:
            raise TreeError(f"{where}: a {p.type} has no access of its own")
        if p.type not in ("Struct", "Array") and not p.access:
            raise TreeError(f"{where}: no access given")
        if p.access and p.access[0] == "register":
            _, addr, lo, hi, nbytes, command = p.access
            if addr > (0xFFFFFFFF if model.link == "m" else 0xFFFF):
                raise TreeError(f"{where}: register address beyond "
                                f"{32 if model.link == 'm' else 16} bits")
            if p.type in INTEGER_TYPES:
                # A Command may stand for a step without a register of its own (0 bytes at 0).
                empty_command = p.type == "Command" and nbytes == 0 and addr == 0
                if not 1 <= nbytes <= 4 and not empty_command:
                    raise TreeError(f"{where}: an integer field has 1 to 4 bytes")
                if (lo, hi) != (0, 31) and not (lo <= hi < 8 * nbytes):
                    raise TreeError(f"{where}: bits {lo}-{hi} do not fit {nbytes} byte(s)")
            if command is not None and p.type != "Command":
                raise TreeError(f"{where}: only a Command writes a value")
        if p.access and p.access[0] == "constant":
            if p.type == "String" and not re.fullmatch(r'"[^"]*"', p.access[1]):
                raise TreeError(f"{where}: a String constant is a quoted text")
        if p.range:
            lo = bound_value(p, p.range[0], where)
            hi = bound_value(p, p.range[1], where)
            if p.type not in ("Int", "UInt", "Float", "Mode"):
                raise TreeError(f"{where}: a {p.type} has no range")
            if p.type != "Float" and any(isinstance(v, float) for v in (lo, hi)):
                raise TreeError(f"{where}: an integer range needs whole numbers")
            for literal in p.range:
                if literal and literal.startswith("`") and "." in literal and \
                        register_bound(model, literal) is None:
                    raise TreeError(f"{where}: the bound {literal} is no register property")
            if lo is not None and hi is not None and lo > hi:
                raise TreeError(f"{where}: Min {p.range[0]} is greater than Max {p.range[1]}")
        if p.items:
            if p.type != "Mode":
                raise TreeError(f"{where}: only a Mode has items")
            item_names = [n for n, _ in p.items]
            if len(item_names) != len(set(item_names)):
                raise TreeError(f"{where}: two mode items with one name")
            if len({v for _, v in p.items}) != len(p.items):
                raise TreeError(f"{where}: two mode items with one value")
        for target in p.reread:
            if find(model, target) is None:
                raise TreeError(f"{where}: re-read target {target} is not in the tree")
        t = token_name(model, p)
        if t in tokens:
            raise TreeError(f"{where}: token {t} also names {tokens[t]}")
        tokens[t] = p.path()
    for path in model.tokens:
        if find(model, path) is None:
            raise TreeError(f"token {model.tokens[path]}: no property {path}")
    for path, name in model.event_names.items():
        if find(model, path) is None:
            raise TreeError(f"event name {name}: no property {path}")
    if model.expect_properties is not None and count != model.expect_properties:
        raise TreeError(f"{model.stem}: {count} properties, {model.expect_properties} expected")


def register_bound(model, literal):
    """The register property a bound `Path` names (its value is the bound), else None (a getter)."""
    target = find(model, literal.strip("`"))
    if target is None or not target.access or target.access[0] != "register":
        return None
    return target


def layout(model):
    """Records in table order: each property, then its items, Min, Max and Event children, then
    its own children; returns (records, index of each property)."""
    records = [Record("root", model.root.name)]
    index = {}

    def place(props, parent_record):
        for p in props:
            r = Record("prop", shown_name(p.name), p)
            index[id(p)] = len(records)
            parent_record.children.append(len(records))
            records.append(r)
            for name, value in p.items:
                r.children.append(len(records))
                records.append(Record("item", name, p, value=value))
            if p.range:
                for label, literal in zip(("Min", "Max"), p.range):
                    if literal is not None:
                        r.children.append(len(records))
                        records.append(Record("bound", label, p, literal=literal))
            for target in p.reread:
                r.children.append(len(records))
                records.append(Record("event", None, p, target=target))
            place(p.children, r)

    place(model.root.children, records[0])
    if len(records) > MAX_RECORDS:
        raise TreeError(f"{model.stem}: {len(records)} records, at most {MAX_RECORDS}")
    for r in records:
        if r.kind == "event":
            target = find(model, r.target)
            r.index = index[id(target)]
            r.name = model.event_names.get(
                r.target, "EVT_" + token_name(model, target)[len("g_t_"):].lower())
    return records, index


# ---- print-back

def format_register(access, digits=0):
    _, addr, lo, hi, nbytes, command = access
    text = f"register 0x{addr:0{digits}X}"
    if (lo, hi) != (0, 31):
        text += f" bit {lo}" if lo == hi else f" bits {lo}-{hi}"
    text += f", {nbytes} byte" + ("s" if nbytes != 1 else "")
    if command is not None:
        text += f", writes {command}"
    return text


def format_line(p, level, form=None):
    form = form or p.form or Form()
    fields = [p.type]
    if p.flags:
        fields.append(", ".join(p.flags))
    if p.access:
        kind = p.access[0]
        if kind == "register":
            fields.append(format_register(p.access, p.addr_digits))
        elif kind == "constant":
            fields.append("= " + p.access[1])
        else:
            _, g, s = p.access
            if g and s:
                fields.append(f"handlers `{g}`/`{s}`")
            elif g:
                fields.append(f"handler `{g}`")
            elif form.bare_setters and s.startswith("set_"):
                fields.append(f"handler `{s}`")
            else:
                fields.append(f"handler `{s}` (set)")
    if p.range:
        fields.append(f"{p.range[0] or ''}..{p.range[1] or ''}")
    if p.items_text:
        fields.append(p.items_text)
    elif p.items:
        fields.append("{" + ", ".join(f"{n}={v}" for n, v in p.items) + "}")
    if p.stride is not None:
        fields.append(f"stride {p.stride}")
    if p.reread and p.reread_text:
        fields.append(p.reread_text)
    elif p.reread:
        targets = [f"`{t}`" if form.ticked else t for t in p.reread]
        fields.append("re-read: " + ", ".join(targets))
    if p.folded_text:
        return "  " * level + p.folded_text
    name = p.path() if form.paths else p.name
    return "  " * level + f"- `{name}`" + DASH + DASH.join(fields)


def print_tree(model):
    out = []

    def emit(props, level):
        for p in props:
            if p.folded_member:
                continue
            out.append(format_line(p, level, model.form))
            emit(p.children, level + 1)

    emit(model.root.children, 0)
    return "\n".join(out) + "\n"


# ---- C++ output

def c_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def c_float(literal):
    return literal + ("f" if "." in literal or "e" in literal else ".0f")


def flags_value(p, extra=0):
    v = extra
    for w in p.flags:
        v |= FLAG_BITS[w]
    if p.reread:
        v |= HAS_EVENTS
    return v


def emit_cpp(model, records, binding, header_name):
    used_getters, used_setters, left_out = set(), set(), set()

    def bound(name, role, used):
        if not name:
            return "nullptr"
        if binding is not None and not binding.provides(name, role):
            left_out.add(name)
            return "nullptr"
        used.add(name)
        return name

    def getter(name):
        return bound(name, "GETTER", used_getters)

    def setter(name):
        return bound(name, "SETTER", used_setters)

    # The tables keep the names programs have always looked them up by.
    ident = re.sub(r"\W", "_", model.stem)
    table = "g_props_cam_" + ident
    lists, root_list, body = [], [], []
    for i, r in enumerate(records):
        children = "nullptr"
        if r.children:
            cname = f"g_root_cam_{ident}" if r.kind == "root" else f"c{i}"
            line = f"const uint16_t {cname}[] = {{{', '.join(map(str, r.children))}, 0}};"
            (root_list if r.kind == "root" else lists).append(line)
            children = cname
        p = r.prop
        if r.kind == "root":
            body.append(f"root({c_string(r.name)}, {children})")
        elif r.kind == "item":
            body.append(f"int_constant({c_string(r.name)}, VZ_INT, {r.value}, kRO)")
        elif r.kind == "event":
            body.append(f"event({c_string(r.name)}, {r.index})")
        elif r.kind == "bound":
            t = TYPES[p.type]
            if r.literal.startswith("`") and register_bound(model, r.literal) is not None:
                # The bound is what a register of the camera holds (the partner of a limit pair).
                _, addr, lo, hi, nbytes, _ = register_bound(model, r.literal).access
                body.append(f"register_field({c_string(r.name)}, {t}, kRO, 0x{addr:X}, {lo}, "
                            f"{hi}, {nbytes})")
            elif r.literal.startswith("`"):
                body.append(f"handler({c_string(r.name)}, {t}, kRO, "
                            f"{getter(r.literal.strip('`'))}, nullptr)")
            elif p.type == "Float":
                body.append(f"float_constant({c_string(r.name)}, {c_float(r.literal)}, kRO)")
            else:
                body.append(f"int_constant({c_string(r.name)}, {t}, {int(r.literal, 0)}, kRO)")
        else:
            t = TYPES[p.type]
            flags = f"0x{flags_value(p):02X}"
            kind = p.access[0] if p.access else None
            name = c_string(r.name)
            if p.type == "Struct":
                body.append(f"structure({name}, {children}, {flags})")
            elif p.type == "Array":
                body.append(f"array({name}, {p.stride}, {children}, {flags})")
            elif kind == "register":
                _, addr, lo, hi, nbytes, command = p.access
                body.append(f"register_field({name}, {t}, {flags}, 0x{addr:X}, {lo}, {hi}, "
                            f"{nbytes}, {children}, {command or 0})")
            elif kind == "handlers":
                body.append(f"handler({name}, {t}, {flags}, {getter(p.access[1])}, "
                            f"{setter(p.access[2])}, {children})")
            elif kind == "constant":
                literal = p.access[1]
                if p.type == "String":
                    body.append(f"text_constant({name}, {literal}, {flags})")
                elif p.type == "Float":
                    body.append(f"float_constant({name}, {c_float(literal)}, {flags})")
                else:
                    body.append(f"int_constant({name}, {t}, {int(literal, 0)}, {flags}, "
                                f"{children})")
            else:
                raise TreeError(f"{p.line}: {p.type} cannot be emitted")

    out = [f"// Generated by treegen.py from {model.stem}.tree; do not edit.",
           f'#include "{header_name}"', "",
           '#include "camera/framework.h"', '#include "camera/property_records.h"', "",
           "using namespace camera::records;", ""]
    for g in sorted(used_getters):
        out.append(f"StatusCode {g}(int port, VZValue* value);")
    for s in sorted(used_setters):
        out.append(f"StatusCode {s}(int port, const VZValue* value);")
    if left_out:
        out.append("")
        out.append("// Named by the tree, not in this build (the property answers -995):")
        for n in sorted(left_out):
            out.append(f"//   {n}")
    out += ["", "namespace {", "", "constexpr uint16_t kRO = VZ_FLAG_READ_ONLY;", ""]
    out += lists
    out += ["", "} // namespace", ""]
    if root_list:
        out += [f"extern const uint16_t g_root_cam_{ident}[];"] + root_list + [""]
    out += [f"PropertyRecord {table}[] = {{"]
    out += [f"    {b}," for b in body]
    out += ["};", f"static_assert(sizeof({table}) / sizeof(PropertyRecord) == kRecordCount);", "",
            f"PropertyTable g_cameras[] = {{{{{table}, 1, 0}}, {{nullptr, 0, 0}}}};", ""]
    for r_index, r in enumerate(records):
        if r.kind == "prop":
            out.append(f"const PropertyToken {token_name(model, r.prop)} = {r_index};")
    out.append("")
    for const in ("DLLName", "XMLDialog", "XMLResource"):
        p = find(model, const)
        if p is None or not p.access or p.access[0] != "constant":
            raise TreeError(f"{model.stem}: the tree has no constant {const}")
        out.append(f"const char {const}[] = {p.access[1]};")
    if binding is not None:
        binding.check_borrowed(model.stem, used_getters | used_setters)
    return "\n".join(out) + "\n", sorted(left_out)


def emit_header(model, records):
    out = [f"// Generated by treegen.py from {model.stem}.tree; do not edit.", "#pragma once",
           '#include "camera/device_access.h"', "",
           f"constexpr uint16_t kRecordCount = {len(records)};", ""]
    for r in records:
        if r.kind == "prop":
            out.append(f"extern const PropertyToken {token_name(model, r.prop)};")
    out += ["", "extern const char DLLName[];", "extern const char XMLDialog[];",
            "extern const char XMLResource[];"]
    return "\n".join(out) + "\n"


# ---- handler binding

DEF_LINE = re.compile(r"VZ_(MODULE|GETTER|SETTER|STEP|FUNCTION|PROVIDED|READS|TOKEN)\((.*)\)")
SIGNATURES = {
    "GETTER": ("int port, VZValue* value", "port, value"),
    "SETTER": ("int port, const VZValue* value", "port, value"),
    "STEP": ("int port", "port"),
}


def def_lines(path):
    """The (place, text) of each line of a .def file that is not empty or a // comment."""
    try:
        with open(path, encoding="utf-8") as f:
            lines = f.read().split("\n")
    except OSError as e:
        raise TreeError(f"{path}: {e.strerror}")
    # A line whose parentheses stay open goes on over the next ones (a long VZ_READS).
    pending, start = "", 0
    for number, line in enumerate(lines, 1):
        text = line.split("//")[0].strip()
        if not text:
            continue
        if not pending:
            start = number
        pending = f"{pending} {text}" if pending else text
        if pending.count("(") <= pending.count(")"):
            yield f"{path}:{start}", pending
            pending = ""
    if pending:
        yield f"{path}:{start}", pending


class HandlerSet:
    """One handler list (a .def file): the functions one module provides under their tree names,
    implemented as <module>_<name>."""

    def __init__(self, path):
        self.path = path
        self.module = None
        self.header = None
        self.entries = {}  # name -> (kind, parameters, arguments)
        self.reads = {}  # name -> [module.constant, ...]
        reads = []
        for where, text in def_lines(path):
            m = DEF_LINE.fullmatch(text)
            if not m or m.group(1) == "TOKEN":
                raise TreeError(f"{where}: expected VZ_MODULE, VZ_GETTER, VZ_SETTER, VZ_STEP, "
                                "VZ_FUNCTION or VZ_PROVIDED")
            kind, args = m.group(1), m.group(2)
            if kind == "MODULE":
                mm = re.fullmatch(r'(\w+), "([^"]+)"', args)
                if not mm:
                    raise TreeError(f'{where}: expected VZ_MODULE(prefix, "header")')
                self.module, self.header = mm.group(1), mm.group(2)
                continue
            if self.module is None:
                raise TreeError(f"{where}: VZ_MODULE must come first")
            if kind == "READS":
                parts = [a.strip() for a in args.split(",")]
                if len(parts) < 2 or not re.fullmatch(r"\w+\.\w+", parts[0]) or \
                        not all(re.fullmatch(r"\w+", n) for n in parts[1:]):
                    raise TreeError(f"{where}: expected VZ_READS(module.constant, handler, ...)")
                reads.append((where, parts[0], parts[1:]))
                continue
            if kind == "FUNCTION":
                mm = re.fullmatch(r"(\w+), \((.*)\), \((.*)\)", args)
                if not mm:
                    raise TreeError(f"{where}: expected VZ_FUNCTION(name, (parameters), "
                                    "(arguments))")
                name, entry = mm.group(1), (kind, mm.group(2), mm.group(3))
            else:
                if not re.fullmatch(r"\w+", args):
                    raise TreeError(f"{where}: expected VZ_{kind}(name)")
                name, entry = args, (kind,) + SIGNATURES.get(kind, ("", ""))
            if name in self.entries:
                raise TreeError(f"{where}: {name} listed twice")
            self.entries[name] = entry
        for where, constant, names in reads:
            for name in names:
                if name not in self.entries:
                    raise TreeError(f"{where}: {name} is not in this list")
                self.reads.setdefault(name, []).append(constant)


def read_tokens(path):
    names = []
    for where, text in def_lines(path):
        m = re.fullmatch(r"VZ_TOKEN\((g_t_\w+)\)", text)
        if not m:
            raise TreeError(f"{where}: expected VZ_TOKEN(g_t_name)")
        names.append(m.group(1))
    return names


class Binding:
    """The handler sets of a plug-in in order, its family's variants first: a name goes to the
    first set that lists it, so a variant replaces a base handler under the same name."""

    def __init__(self, sets, tokens=(), constants=(), family_module=None):
        self.sets = sets
        self.tokens = list(dict.fromkeys(tokens))
        self.family_module = family_module
        self.constants = {}  # module -> [(key, value)]
        # Every constant the model line names: with a value, or as `=default` (the module's
        # default is this model's own value).
        self.stated = set()
        modules = {s.module for s in sets}
        for text in constants:
            m = re.fullmatch(r"(\w+)\.(\w+)=(.+)", text)
            if not m:
                raise TreeError(f"constant '{text}': expected module.name=value")
            if m.group(1) not in modules:
                raise TreeError(f"constant '{text}': no handler set of module {m.group(1)}")
            self.stated.add(f"{m.group(1)}.{m.group(2)}")
            if m.group(3) != "default":
                self.constants.setdefault(m.group(1), []).append((m.group(2), m.group(3)))
        self.winner = {}
        for hs in sets:
            for name, entry in hs.entries.items():
                if name in self.winner:
                    first = self.winner[name][1]
                    if "PROVIDED" not in (first[0], entry[0]) and first[1:] != entry[1:]:
                        raise TreeError(f"{hs.path}: {name} differs in its parameters from "
                                        f"{self.winner[name][0].path}")
                    continue
                self.winner[name] = (hs, entry)

    def check_borrowed(self, stem, names):
        """A handler of another module than the family's reads that module's constants (its
        registers, ports, block sizes): the model line must state each one, or declare the
        default its own, so that a borrowed handler never works on another model's registers."""
        if self.family_module is None:
            return
        missing = {}  # constant -> the borrowed handlers that read it
        for name in sorted(names):
            if name not in self.winner:
                continue
            hs, _ = self.winner[name]
            if hs.module == self.family_module:
                continue
            for constant in hs.reads.get(name, ()):
                if constant not in self.stated:
                    missing.setdefault(constant, []).append(name)
        if missing:
            lines = [f"  {c} (read by {', '.join(n)})" for c, n in sorted(missing.items())]
            raise TreeError(f"{stem}: the model line does not state these constants of the "
                            "handlers it borrows (name=<value>, or name=default when the "
                            "default is this model's own):\n" + "\n".join(lines))

    def provides(self, name, role):
        if name not in self.winner:
            return False
        hs, entry = self.winner[name]
        if entry[0] not in (role, "PROVIDED"):
            raise TreeError(f"the tree uses {name} as a {role.lower()}, {hs.path} lists it as "
                            f"{entry[0]}")
        return True


def emit_binding(model, records, binding):
    tree_tokens = {token_name(model, r.prop) for r in records if r.kind == "prop"}
    out = [f"// Generated by treegen.py for {model.stem}; do not edit. The handler names of the",
           "// plug-in bound to its modules' implementations, the module tokens its tree lacks",
           "// and the model's constants.",
           '#include "camera/device_access.h"']
    headers = []
    for hs in binding.sets:
        if hs.header not in headers:
            headers.append(hs.header)
    out += [f'#include "{h}"' for h in headers]
    out += ["", "#include <cstdint>", ""]
    absent = [t for t in binding.tokens if t not in tree_tokens]
    if absent:
        out.append("// Properties the modules know that this tree does not have: their tokens name "
                   "no record.")
        out += [f"extern const PropertyToken {t} = 0xF0000000u;" for t in absent]
        out.append("")
    for name in sorted(binding.winner):
        hs, (kind, params, args) = binding.winner[name]
        if kind == "PROVIDED":
            continue
        out.append(f"StatusCode {hs.module}_{name}({params});")
    out.append("")
    for name in sorted(binding.winner):
        hs, (kind, params, args) = binding.winner[name]
        if kind == "PROVIDED":
            continue
        out.append(f"StatusCode {name}({params}) {{ return {hs.module}_{name}({args}); }}")
    modules = []
    for hs in binding.sets:
        if hs.module not in modules:
            modules.append(hs.module)
    for module in modules:
        fields = binding.constants.get(module, [])
        # Assigned one by one, in any order, at compile time; unnamed fields keep their defaults.
        out += ["", f"namespace {module} {{", "namespace {", "",
                "constexpr ModelConstants constants() {", "    ModelConstants m{};"]
        out += [f"    m.{k} = {v};" for k, v in fields]
        out += ["    return m;", "}", "", "} // namespace", "",
                "constinit const ModelConstants model = constants();", f"}} // namespace {module}"]
    return "\n".join(out) + "\n"


def record_type(r):
    """The type a record shows: an item is an Int constant, a bound has its property's type."""
    if r.kind == "event":
        return "Event"
    if r.kind == "item":
        return "Int"
    return r.prop.type


def summary(model, records, left_out):
    props = [r.prop for r in records if r.kind == "prop"]
    nodes = [p for p in props if p.type not in ("Struct", "Array")]
    kinds = {k: sum(1 for r in records if r.kind == k) for k in ("bound", "item", "event")}
    # `records` counts the table's closing record too, `rows` does not.
    lines = [f"model {model.stem}", f"root {model.root.name}", f"properties {len(props)}",
             f"records {len(records) + 1}", f"left-out {len(left_out)}",
             f"rows {len(records)}", f"root_children {len(model.root.children)}",
             f"structs {len(props) - len(nodes)}", f"nodes {len(nodes)}",
             f"bounds {kinds['bound']}", f"items {kinds['item']}", f"events {kinds['event']}"]
    for access in ("register", "handlers", "constant"):
        lines.append(f"access.{access} {sum(1 for p in nodes if p.access[0] == access)}")
    types = {}
    for r in records[1:]:
        t = record_type(r)
        types[t] = types.get(t, 0) + 1
    lines += [f"type.{t} {types[t]}" for t in sorted(types)]
    return "\n".join(lines) + "\n"


def check_counts(model, records):
    if model.expect_rows is not None and len(records) != model.expect_rows:
        raise TreeError(f"{model.stem}: {len(records)} rows, {model.expect_rows} expected")
    children = len(model.root.children)
    if model.expect_root_children is not None and children != model.expect_root_children:
        raise TreeError(f"{model.stem}: {children} root children, "
                        f"{model.expect_root_children} expected")


# ---- the simulated camera's image

def field_of(model, path, where):
    p = find(model, path)
    if p is None or not p.access or p.access[0] != "register":
        raise TreeError(f"{where}: {path} is no register property")
    return p


def put_field(image, p, value, where):
    _, addr, lo, hi, nbytes, _ = p.access
    if p.type == "Float":
        import struct
        if nbytes != 4 or (lo, hi) != (0, 31):
            raise TreeError(f"{where}: {p.path()}: a Float register is 4 whole bytes")
        data = struct.pack(">f" if "MSB first" in p.flags else "<f", float(value))
        for i, b in enumerate(data):
            image[addr + i] = b
        return
    if isinstance(value, float):
        raise TreeError(f"{where}: {p.path()} takes a whole number")
    width = 8 * nbytes if (lo, hi) == (0, 31) else hi - lo + 1
    if (lo, hi) == (0, 31):
        lo = 0
    if p.type == "Int" and value < 0:
        value &= (1 << width) - 1
    if not 0 <= value < (1 << width):
        raise TreeError(f"{where}: {value} does not fit {p.path()} ({width} bits)")
    msb = "MSB first" in p.flags
    word = 0
    for i in range(nbytes):
        word |= image.get(addr + i, 0) << (8 * (nbytes - 1 - i) if msb else 8 * i)
    mask = ((1 << width) - 1) << lo
    word = (word & ~mask) | (value << lo)
    for i in range(nbytes):
        image[addr + i] = (word >> (8 * (nbytes - 1 - i) if msb else 8 * i)) & 0xFF


def field_value(image, p):
    """The value a register property's field holds in `image` (0 where nothing is put)."""
    _, addr, lo, hi, nbytes, _ = p.access
    msb = "MSB first" in p.flags
    word = 0
    for i in range(nbytes):
        word |= image.get(addr + i, 0) << (8 * (nbytes - 1 - i) if msb else 8 * i)
    if (lo, hi) == (0, 31):
        return word
    return (word >> lo) & ((1 << (hi - lo + 1)) - 1)


def check_mode_defaults(model, state):
    """Every mode field of a register holds one of its items at power-up: a program shows a mode
    by its item (the camera dialog selects it), and a value no item has shows as none."""
    wrong = [f"{p.path()} = {field_value(state.image, p)}" for p in walk(model.root.children)
             if p.type == "Mode" and p.access and p.access[0] == "register" and p.items
             and field_value(state.image, p) not in {v for _, v in p.items}]
    if wrong:
        raise TreeError(f"{model.stem}: the simulated camera powers up with mode values that no "
                        f"item has: {', '.join(wrong)}")


def parse_range(text, where):
    m = re.fullmatch(r"0x([0-9A-Fa-f]+)\.\.0x([0-9A-Fa-f]+)", text)
    if not m:
        raise TreeError(f"{where}: expected 0xFIRST..0xLAST")
    first, last = int(m.group(1), 16), int(m.group(2), 16)
    if first > last or last > 0xFFFF:
        raise TreeError(f"{where}: empty or too large range")
    return first, last


class CameraState:
    """The simulated camera as a tree file's camera section describes it; a derived tree's section
    is applied over its base's."""

    def __init__(self):
        self.image = {}
        self.name_bytes = []    # addresses of the name text, cleared when a derived tree renames
        self.persistent = []
        self.busy = {}          # (address, mask) -> (delay, register whose write sets them or 0)
        self.gates = {}         # address -> (register, value that opens it)
        self.follows = {}       # (address, mask) -> (source, source mask, delay)
        self.tables = {}        # data port -> (address register, size, select, count, fill,
        #                         bytes per entry behind a one-byte pointer or 0)
        self.ready = {}         # register -> (mask, (first, last) of its port, delay)
        self.autoinc = None     # (address, mask) of the auto-increment bit
        self.hold = None
        self.reboot = None
        self.board_reset_keeps_rate = False


def one_bit(model, path, where, whole_byte=False):
    """The register byte and mask of a one-bit field, in whichever byte of its register it lies."""
    p = field_of(model, path, where)
    _, addr, lo, hi, nbytes, _ = p.access
    if whole_byte and nbytes == 1 and (lo, hi) == (0, 31):
        return addr, 0xFF  # a Bool of a whole byte: any set bit
    if lo != hi:
        raise TreeError(f"{where}: {path}: expected one bit")
    index = lo // 8
    if "MSB first" in p.flags:
        index = nbytes - 1 - index
    return addr + index, 1 << (lo % 8)


def apply_camera_line(model, state, text, where):
    image = state.image
    if text.startswith("name "):
        m = re.fullmatch(r'name "([^"]{1,31})" at 0x([0-9A-Fa-f]+) pointer 0x([0-9A-Fa-f]+)', text)
        if not m:
            raise TreeError(f'{where}: expected name "text" at 0xADDR pointer 0xADDR')
        at, pointer = int(m.group(2), 16), int(m.group(3), 16)
        for a in state.name_bytes:
            image[a] = 0
        data = m.group(1).encode("ascii") + b"\0"
        state.name_bytes = [at + i for i in range(len(data))]
        for i, b in enumerate(data):
            image[at + i] = b
        for i in range(4 if model.link == "m" else 2):
            image[pointer + i] = (at >> (8 * i)) & 0xFF
    elif text.startswith("persistent "):
        state.persistent.append(parse_range(text.split()[1], where))
    elif text.startswith("busy 0x"):
        # Bits of a register the tree has no property for (a command register's own busy bits).
        m = re.fullmatch(r"busy 0x([0-9A-Fa-f]+) mask 0x([0-9A-Fa-f]{2}) (\d+|never) ms", text)
        if not m:
            raise TreeError(f"{where}: expected busy 0xADDR mask 0xMM N ms (or never ms)")
        delay = "kNever" if m.group(3) == "never" else m.group(3)
        state.busy[(int(m.group(1), 16), int(m.group(2), 16))] = (delay, 0)
    elif text.startswith("busy "):
        m = re.fullmatch(r"busy ([\w.]+) (\d+|never) ms(?: set by 0x([0-9A-Fa-f]+))?", text)
        if not m:
            raise TreeError(f"{where}: expected busy Path N ms (or never ms) [set by 0xADDR]")
        p = field_of(model, m.group(1), where)
        _, addr, lo, hi, nbytes, _ = p.access
        if nbytes != 1 or (lo, hi) == (0, 31):
            raise TreeError(f"{where}: a busy field is bits of one byte")
        mask = ((1 << (hi - lo + 1)) - 1) << lo
        delay = "kNever" if m.group(2) == "never" else m.group(2)
        state.busy[(addr, mask)] = (delay, int(m.group(3), 16) if m.group(3) else 0)
    elif text.startswith("gate "):
        m = re.fullmatch(r"gate 0x([0-9A-Fa-f]+) while 0x([0-9A-Fa-f]+) = (\d+)", text)
        if not m:
            raise TreeError(f"{where}: expected gate 0xADDR while 0xADDR = N")
        state.gates[int(m.group(1), 16)] = (int(m.group(2), 16), int(m.group(3)))
    elif text.startswith("bytes "):
        m = re.fullmatch(r"bytes 0x([0-9A-Fa-f]+) = ((?:[0-9A-Fa-f]{2} ?)+)", text)
        if not m:
            raise TreeError(f"{where}: expected bytes 0xADDR = hh hh ...")
        at = int(m.group(1), 16)
        for i, b in enumerate(m.group(2).split()):
            image[at + i] = int(b, 16)
    elif " follows " in text:
        m = re.fullmatch(r"(?:0x([0-9A-Fa-f]+) mask 0x([0-9A-Fa-f]{2})|([\w.]+)) follows "
                         r"([\w.]+|0x[0-9A-Fa-f]+ bit [0-7]) after (\d+|never) ms", text)
        if not m:
            raise TreeError(f"{where}: expected Path (or 0xADDR mask 0xMM) follows Path (or 0xADDR "
                            "bit N) after N ms")
        # Bits of a wider field (one state bit of a status field) are named by their byte and mask.
        target = ((int(m.group(1), 16), int(m.group(2), 16)) if m.group(1)
                  else one_bit(model, m.group(3), where))
        raw = re.fullmatch(r"0x([0-9A-Fa-f]+) bit ([0-7])", m.group(4))
        source = ((int(raw.group(1), 16), 1 << int(raw.group(2))) if raw
                  else one_bit(model, m.group(4), where, whole_byte=True))
        delay = "kNever" if m.group(5) == "never" else m.group(5)
        state.follows[target] = (source, delay)
    elif text.startswith("table "):
        m = re.fullmatch(r"table 0x([0-9A-Fa-f]+) address 0x([0-9A-Fa-f]+)(?: bytes ([23]))? "
                         r"size (\d+)"
                         r"(?: select 0x([0-9A-Fa-f]+)(?: shift ([0-7]))? count (\d+))?"
                         r"(?: fill((?: [0-9A-Fa-f]{2})+))?(?: entry (\d+))?", text)
        if not m:
            raise TreeError(f"{where}: expected table 0xPORT address 0xADDR [bytes 2|3] size N "
                            "[select 0xADDR [shift S] count N] [fill hh hh ...] [entry N]")
        port, address, size = int(m.group(1), 16), int(m.group(2), 16), int(m.group(4))
        address_bytes = int(m.group(3)) if m.group(3) else 2
        select = int(m.group(5), 16) if m.group(5) else None
        shift = int(m.group(6)) if m.group(6) else 0
        count = int(m.group(7)) if m.group(7) else 1
        fill = [int(b, 16) for b in (m.group(8) or " 00").split()]
        entry = int(m.group(9)) if m.group(9) else 0
        if not 0 < size <= 1 << (8 * address_bytes) or not 0 < count <= 16 or size % len(fill):
            raise TreeError(f"{where}: a table has 1 byte up to what its address reaches and 1 to "
                            "16 copies, and a whole number of fill patterns")
        if entry and (entry > 255 or size % entry or size // entry > 256):
            raise TreeError(f"{where}: a one-byte pointer reaches at most 256 whole entries")
        state.tables[port] = (address, size, select, count, fill, entry, address_bytes, shift)
    elif text.startswith("ready "):
        m = re.fullmatch(r"ready 0x([0-9A-Fa-f]+) mask 0x([0-9A-Fa-f]{2}) port (\S+) "
                         r"(\d+|never) ms", text)
        if not m:
            raise TreeError(f"{where}: expected ready 0xADDR mask 0xMM port 0xA..0xB N ms")
        delay = "kNever" if m.group(4) == "never" else m.group(4)
        state.ready[int(m.group(1), 16)] = (int(m.group(2), 16), parse_range(m.group(3), where),
                                            delay)
    elif text.startswith("autoinc "):
        m = re.fullmatch(r"autoinc ([\w.]+)", text)
        if not m:
            raise TreeError(f"{where}: expected autoinc Path")
        state.autoinc = one_bit(model, m.group(1), where)
    elif text.startswith("hold "):
        m = re.fullmatch(r"hold ([\w.]+)( while set)? over (\S+)", text)
        if not m:
            raise TreeError(f"{where}: expected hold Path [while set] over 0xFIRST..0xLAST")
        if m.group(2):
            # A lock bit: the registers are held while it is set.
            address, mask = one_bit(model, m.group(1), where)
        else:
            address, mask = field_of(model, m.group(1), where).access[1], 0x01
        state.hold = (address, parse_range(m.group(3), where), mask, bool(m.group(2)))
    elif text.startswith("board reset "):
        if text != "board reset keeps rate":
            raise TreeError(f"{where}: expected board reset keeps rate")
        if model.link != "e":
            raise TreeError(f"{where}: only a camera of the E link keeps its rate through a board "
                            "reset here")
        state.board_reset_keeps_rate = True
    elif text.startswith("reboot "):
        m = re.fullmatch(r"reboot (\d+) ms", text)
        if not m:
            raise TreeError(f"{where}: expected reboot N ms")
        state.reboot = int(m.group(1))
    else:
        m = re.fullmatch(r"([\w.~]+) = (-?(?:0x[0-9A-Fa-f]+|\d+(\.\d*)?(?:e-?\d+)?))", text)
        if not m:
            raise TreeError(f"{where}: cannot read '{text}'")
        value = float(m.group(2)) if m.group(3) or "e" in m.group(2) else int(m.group(2), 0)
        put_field(image, field_of(model, m.group(1), where), value, where)


def camera_state(model):
    """The base's camera (read afresh, with the base's own tree), then this file's lines."""
    if model.base_path:
        base = read_model(model.base_path)
        state = camera_state(base)
    else:
        state = CameraState()
    for number, text in model.camera:
        apply_camera_line(model, state, text, f"{model.camera_file}:{number}")
    return state


def emit_m_image(model, state):
    """The power-up image of a camera on the 32-bit register link (simulators/mcam)."""
    fn = re.sub(r"\W", "_", model.stem)
    out = [f"// Generated by treegen.py from {model.stem}.tree; do not edit.",
           '#include "simulators/mcam.h"', "", "namespace simulators::mcam {", "",
           f"const ModelImage& {fn}_image() {{",
           "    static const ModelImage data = [] {", "        ModelImage d;",
           f"        d.name = {c_string(model.stem)};",
           f"        d.model_name = {c_string(model.root.name)};",
           "        d.image = {"]
    for addr in sorted(state.image):
        out.append(f"            {{0x{addr:08X}, 0x{state.image[addr]:02X}}},")
    out += ["        };", f"        d.reboot_ms = {state.reboot};", "        return d;",
            "    }();", "    return data;", "}", "", "} // namespace simulators::mcam"]
    return "\n".join(out) + "\n"


def emit_serial_image(model, state):
    """The power-up image of a nibble-link or text-link camera: bytes by handler address."""
    kind = "nibblecam" if model.link == "nibble" else "textcam"
    fn = re.sub(r"\W", "_", model.stem)
    out = [f"// Generated by treegen.py from {model.stem}.tree; do not edit.",
           f'#include "simulators/{kind}.h"', "", f"namespace simulators::{kind} {{", "",
           f"const ModelImage& {fn}_image() {{",
           f"    static const ModelImage image{{{c_string(model.stem)}, "
           f"{c_string(model.root.name)}, {{"]
    for addr in sorted(state.image):
        out.append(f"        {{0x{addr:04X}, 0x{state.image[addr]:02X}}},")
    out += ["    }};", "    return image;", "}", "", f"}} // namespace simulators::{kind}"]
    return "\n".join(out) + "\n"


def emit_image(model):
    state = camera_state(model)
    if model.link in ("nibble", "text"):
        return emit_serial_image(model, state)
    check_mode_defaults(model, state)
    if state.reboot is None:
        raise TreeError(f"{model.stem}: the camera section needs a reboot line")
    if model.link == "m":
        return emit_m_image(model, state)
    fn = re.sub(r"\W", "_", model.stem)
    out = [f"// Generated by treegen.py from {model.stem}.tree; do not edit.",
           '#include "simulators/ecam_models.h"', "", "namespace simulators::ecam_models {", "",
           f"const ModelData& {fn}_data() {{",
           "    static const ModelData data = [] {", "        ModelData d;",
           f"        d.name = {c_string(model.stem)};",
           f"        d.model_name = {c_string(model.root.name)};"]
    out.append("        d.image = {")
    for addr in sorted(state.image):
        out.append(f"            {{0x{addr:04X}, 0x{state.image[addr]:02X}}},")
    out.append("        };")
    for first, last in state.persistent:
        out.append(f"        d.persistent.push_back({{0x{first:04X}, 0x{last:04X}}});")
    for (addr, mask), (delay, setter) in sorted(state.busy.items()):
        out.append(f"        d.busy.push_back({{0x{addr:04X}, 0x{mask:02X}, {delay}, "
                   f"0x{setter:04X}}});")
    for addr, (register, value) in sorted(state.gates.items()):
        out.append(f"        d.gates.push_back({{0x{addr:04X}, 0x{register:04X}, {value}}});")
    for (addr, mask), ((src, src_mask), delay) in sorted(state.follows.items()):
        out.append(f"        d.follows.push_back({{0x{addr:04X}, 0x{mask:02X}, 0x{src:04X}, "
                   f"0x{src_mask:02X}, {delay}}});")
    for port, (address, size, select, count, fill, entry, address_bytes, shift) in \
            sorted(state.tables.items()):
        sel = f"0x{select:04X}" if select is not None else "0"
        pattern = ", ".join(f"0x{b:02X}" for b in fill)
        selected = "true" if select is not None else "false"
        per_entry = f", {entry}" if entry else ""
        if (address_bytes, shift) != (2, 0):
            per_entry = f", {entry}, {address_bytes}, {shift}"
        out.append(f"        d.tables.push_back({{0x{port:04X}, 0x{address:04X}, {size}, "
                   f"{selected}, {sel}, {count}, {{{pattern}}}{per_entry}}});")
    for addr, (mask, (first, last), delay) in sorted(state.ready.items()):
        out.append(f"        d.ready.push_back({{0x{addr:04X}, 0x{mask:02X}, "
                   f"{{0x{first:04X}, 0x{last:04X}}}, {delay}}});")
    if state.autoinc:
        out.append(f"        d.autoinc = {{0x{state.autoinc[0]:04X}, 0x{state.autoinc[1]:02X}}};")
    if state.hold:
        out.append("        d.has_hold = true;")
        out.append(f"        d.hold_register = 0x{state.hold[0]:04X};")
        out.append(f"        d.hold_range = {{0x{state.hold[1][0]:04X}, 0x{state.hold[1][1]:04X}}};")
        if state.hold[3]:
            out.append(f"        d.hold_mask = 0x{state.hold[2]:02X};")
            out.append("        d.hold_while_set = true;")
    out.append(f"        d.reboot_ms = {state.reboot};")
    if state.board_reset_keeps_rate:
        out.append("        d.board_reset_keeps_rate = true;")
    out += ["        return d;", "    }();", "    return data;", "}", "",
            "} // namespace simulators::ecam_models"]
    return "\n".join(out) + "\n"


# ---- main

def write_if_changed(path, text):
    """Through a file of its own beside `path`, renamed over it: a reader (or a second writer of
    the same text) never sees half a file."""
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    temporary = f"{path}.{os.getpid()}.tmp"
    with open(temporary, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(temporary, path)


def main(argv=None):
    ap = argparse.ArgumentParser(description="Property-tree generator of the camera plug-ins")
    ap.add_argument("tree")
    ap.add_argument("--print", action="store_true", dest="print_back")
    ap.add_argument("--cpp")
    ap.add_argument("--header")
    ap.add_argument("--handlers", action="append", default=[])
    ap.add_argument("--tokens", action="append", default=[])
    ap.add_argument("--constant", action="append", default=[])
    ap.add_argument("--family-module", help="the family's own module: handlers of the others "
                    "are borrowed, and the constants they read must be stated")
    ap.add_argument("--binding")
    ap.add_argument("--left-out")
    ap.add_argument("--summary")
    ap.add_argument("--image")
    ap.add_argument("--xrc-dir", help="writes the dialog resource the tree names there")
    ap.add_argument("--xrc-stamp", help="touched after --xrc-dir, for the build")
    args = ap.parse_args(argv)
    try:
        model = read_model(args.tree)
        check(model)
        records, _ = layout(model)
        check_counts(model, records)
        if args.print_back:
            sys.stdout.write(print_tree(model))
        if args.cpp or args.header:
            if not (args.cpp and args.header):
                raise TreeError("--cpp and --header go together")
            binding = None
            if args.handlers:
                tokens = [t for path in args.tokens for t in read_tokens(path)]
                binding = Binding([HandlerSet(p) for p in args.handlers], tokens, args.constant,
                                  args.family_module)
            cpp, left_out = emit_cpp(model, records, binding, os.path.basename(args.header))
            write_if_changed(args.header, emit_header(model, records))
            write_if_changed(args.cpp, cpp)
            if args.binding:
                if binding is None:
                    raise TreeError("--binding needs --handlers")
                write_if_changed(args.binding, emit_binding(model, records, binding))
            if args.left_out:
                write_if_changed(args.left_out, "".join(n + "\n" for n in left_out))
            if args.summary:
                write_if_changed(args.summary, summary(model, records, left_out))
        if args.image:
            write_if_changed(args.image, emit_image(model))
        if args.xrc_dir:
            import xrcgen
            os.makedirs(args.xrc_dir, exist_ok=True)
            # The trees beside this one may name the same resource: every one of them writes
            # the same whole file, through a rename, as the builds of a series run side by side.
            names = xrcgen.resource_names(model)
            others = []
            if names is not None:
                folder = os.path.dirname(os.path.abspath(args.tree))
                for name in sorted(os.listdir(folder)):
                    path = os.path.join(folder, name)
                    if name.endswith(".tree") and os.path.abspath(path) != os.path.abspath(args.tree):
                        other = read_model(path)
                        if xrcgen.resource_names(other) is not None and \
                                xrcgen.resource_names(other)[0] == names[0]:
                            others.append(other)
            try:
                resource = xrcgen.emit_shared_xrc(model, others)
            except xrcgen.ResourceError as e:
                raise TreeError(f"{model.stem}: {e}")
            if resource is not None:
                write_if_changed(os.path.join(args.xrc_dir, resource[0]), resource[1])
            if args.xrc_stamp:
                write_if_changed(args.xrc_stamp, (resource[0] if resource else "") + "\n")
    except TreeError as e:
        print(f"treegen: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
