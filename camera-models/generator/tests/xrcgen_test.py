"""The camera dialog resources the generator writes: one control per visible property by its
type, the file-command buttons by name (case ignored), nothing for a tree without a resource."""

import os
import sys
import unittest
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
import treegen  # noqa: E402
import xrcgen  # noqa: E402

TREES = os.environ.get("VZ_TREE_DIR", os.path.join(HERE, "..", "..", "trees"))
NS = "{http://www.wxwidgets.org/wxxrc}"


def resource(stem):
    model = treegen.read_model(os.path.join(TREES, stem + ".tree"))
    return model, xrcgen.emit_xrc(model)


def controls(text):
    root = ET.fromstring(text)
    return {o.get("name"): o.get("class") for o in root.iter(NS + "object") if o.get("name")}


class XrcTest(unittest.TestCase):
    def test_controls_follow_the_property_types(self):
        model, (name, text) = resource("tesk_k5_g9")
        self.assertEqual(name, "tesk_k5_g9_wdr.xrc")
        found = controls(text)
        self.assertEqual(found["ID_NOTEBOOK"], "wxNotebook")
        for p in treegen.walk(model.root.children):
            hidden = "hidden" in p.flags
            want = None if hidden else xrcgen.control_class(p)
            parent = p.parent
            while parent is not None and want is not None:
                if "hidden" in parent.flags:
                    want = None
                parent = parent.parent
            with self.subTest(p.path()):
                self.assertEqual(found.get("P_" + p.path()), want)
        kinds = {(p.type, p.range is not None and None not in p.range): xrcgen.control_class(p)
                 for p in treegen.walk(model.root.children)}
        self.assertEqual(kinds.get(("Int", True)), "wxSpinCtrl")
        self.assertEqual(kinds.get(("Bool", False)), "wxCheckBox")
        unsigned = type("P", (), {"type": "UInt", "range": ("0", "4294967295"), "flags": []})
        self.assertEqual(xrcgen.control_class(unsigned), "wxTextCtrl")

    def test_every_models_dialog_has_a_control_for_each_value_and_command(self):
        """Every tree's own dialog in its (shared) resource: each visible property that shows a
        value or runs a command has one control of a class its type calls for, a mode's items
        in the tree's order (the dialog selects an item by its position), and nothing else."""
        kinds = {"Int": {"wxSpinCtrl", "IntSlider", "CurvixSlider", "wxTextCtrl"},
                 "UInt": {"wxTextCtrl"}, "Float": {"ValueSlider", "wxTextCtrl"},
                 "String": {"wxTextCtrl"}, "Bool": {"wxCheckBox"}, "Mode": {"wxChoice"},
                 "Command": {"wxButton"}}
        models = [treegen.read_model(os.path.join(TREES, f))
                  for f in sorted(os.listdir(TREES)) if f.endswith(".tree")]
        checked = set()
        for model in models:
            names = xrcgen.resource_names(model)
            if names is None:
                continue
            group = [m for m in models if xrcgen.resource_names(m) and
                     xrcgen.resource_names(m)[0] == names[0]]
            _, text = xrcgen.emit_shared_xrc(model, group)
            dialog = next(d for d in ET.fromstring(text).findall(NS + "object")
                          if d.get("name") == names[1])
            found = {o.get("name"): o for o in dialog.iter(NS + "object")
                     if (o.get("name") or "").startswith("P_")}
            for p in treegen.walk(model.root.children):
                shown = p.type in kinds and ("write-only" not in p.flags or p.type == "Command")
                parent = p
                while shown and parent is not None:
                    shown = "hidden" not in parent.flags
                    parent = parent.parent
                control = found.get("P_" + p.path())
                with self.subTest(model=model.stem, path=p.path()):
                    if not shown:
                        # Another tree of the group may show a property of that path.
                        continue
                    self.assertIsNotNone(control, "no control")
                    self.assertIn(control.get("class"), kinds[p.type])
                    if p.type == "Mode":
                        # A dialog shared with a model of more items lists those too, after.
                        items = [i.text for i in control.iter(NS + "item")]
                        self.assertEqual(items[:len(p.items)], [n for n, _ in p.items])
                    checked.add((model.stem, p.path()))
            # Every control is a property some tree of the group shows.
            shown_by_group = {"P_" + q.path() for m in group for q in xrcgen.visible_leaves(
                m.root.children)}
            self.assertEqual(set(found) - shown_by_group, set(), model.stem)
        for path in ("Counter0.Duration", "Counter3.ValueAtReset", "StatusLineCustomValue1",
                     "Info.Serial"):
            self.assertIn(("quorv_b3u_s8_g7", path), checked)

    def test_a_shared_mode_lists_the_longest_items_that_begin_with_every_other(self):
        def mode(items):
            return type("P", (), {
                "type": "Mode", "name": "Mode", "flags": [], "range": None, "items": items,
                "children": [], "path": lambda self: "Correction.Mode"})()

        def tree(items):
            model = treegen.Model()
            model.root.children = [mode(items)]
            return model
        short = [("Off", 0), ("Offset", 1)]
        long = short + [("BlackRefOut", 6)]
        for group in ([tree(short), tree(long)], [tree(long), tree(short)]):
            (_, controls), = xrcgen.merged_pages(group)
            self.assertEqual(controls[0].items, long)
        with self.assertRaisesRegex(xrcgen.ResourceError, "Correction.Mode: .* differently"):
            xrcgen.merged_pages([tree(short), tree([("Offset", 1), ("Off", 0)])])

    def test_slider_hints_and_float_limits(self):
        def prop(kind, path, limits):
            return type("P", (), {"type": kind, "range": limits, "path": lambda self: path})()
        cases = [("Int", "Curvix.Time1", (0, 1000), "CurvixSlider"),
                 ("Int", "curvix.value2", (0, 30), "CurvixSlider"),
                 ("Int", "Curvix.Mode", (0, 4), "wxSpinCtrl"),
                 ("Int", "ExposureTime", (10, 1000000), "IntSlider"),
                 ("Int", "ExposureTime", None, "wxTextCtrl"),
                 ("Float", "Gain", (0.0, 24.0), "ValueSlider"),
                 ("Float", "Gain", (0.0, None), "wxTextCtrl")]
        write_only = type("P", (), {"type": "Int", "range": (0, 1023), "flags": {"write-only"},
                                    "path": lambda self: "LUT.Address"})()
        self.assertIsNone(xrcgen.control_class(write_only))
        write_only.type = "Command"
        self.assertEqual(xrcgen.control_class(write_only), "wxButton")
        for kind, path, limits, want in cases:
            with self.subTest(path=path, limits=limits):
                self.assertEqual(xrcgen.control_class(prop(kind, path, limits)), want)

    def test_file_command_buttons_ignore_case(self):
        _, (_, text) = resource("tesk_k5_g9")
        found = controls(text)
        for button in ("ID_SAVE_SETTINGS", "ID_LOAD_SETTINGS", "ID_LUT_FILE_READ1",
                       "ID_LUT_FILE_SAVE1"):
            self.assertEqual(found.get(button), "wxButton", button)

    def test_trees_of_one_series_share_their_resource(self):
        series = [treegen.read_model(os.path.join(TREES, s + ".tree"))
                  for s in ("tesk_k5_g8", "tesk_k5u_g8", "tesk_k5ux_g8", "tesk_k5_g9")]
        texts = {xrcgen.emit_shared_xrc(m, series)[1] for m in series[:3]}
        self.assertEqual(len(texts), 1)  # whichever tree writes it
        root = ET.fromstring(texts.pop())
        dialogs = {d.get("name"): {o.get("name") for o in d.iter(NS + "object") if o.get("name")}
                   for d in root.findall(NS + "object")}
        self.assertEqual(sorted(dialogs), ["D_tesk_k5_g8", "D_tesk_k5u_g8"])
        # Shared by trees that differ: the dialog holds what any of them shows, each control
        # once.
        group = [treegen.read_model(os.path.join(TREES, s + ".tree"))
                 for s in ("kestov_n7_g3", "kestov_n7_g5", "kestov_n7_g8")]
        shown = [{"P_" + p.path() for p in xrcgen.visible_leaves(m.root.children)} for m in group]
        self.assertNotEqual(set.union(*shown), set.intersection(*shown))
        name, text = xrcgen.emit_shared_xrc(group[0], group)
        self.assertEqual(name, "kestov_n7_g3_wdr.xrc")
        named = [o.get("name") for o in ET.fromstring(text).iter(NS + "object")
                 if (o.get("name") or "").startswith("P_")]
        self.assertEqual(set(named), set.union(*shown))
        self.assertEqual(len(named), len(set(named)))
        for path in ("P_BoardReset", "P_Info.FPGA", "P_USB.FastMode"):
            self.assertIn(path, named)
        # Alone, a tree's dialog is its own.
        alone = controls(xrcgen.emit_xrc(series[0])[1])
        self.assertEqual({n for n in alone if n.startswith("P_")},
                         {n for n in dialogs["D_tesk_k5_g8"] if n.startswith("P_")})

    def test_labels_and_fields_stand_in_two_columns(self):
        _, (_, text) = resource("tesk_k5_g9")
        root = ET.fromstring(text)
        pages = list(root.iter(NS + "object"))
        grids = [o for o in pages if o.get("class") == "wxFlexGridSizer"]
        self.assertTrue(grids)
        for grid in grids:
            cells = [c for c in grid if c.tag == NS + "object"]
            self.assertEqual(grid.find(NS + "cols").text, "2")
            self.assertEqual(len(cells) % 2, 0)
            for label, field in zip(cells[0::2], cells[1::2]):
                inner = field.find(NS + "object")
                self.assertTrue(inner.get("name").startswith("P_"))
                if inner.get("class") in ("wxCheckBox", "wxButton"):
                    self.assertEqual(label.get("class"), "spacer")
                else:
                    self.assertEqual(label.find(NS + "object").get("class"), "wxStaticText")

    def test_a_tree_without_resource_names_writes_nothing(self):
        model = treegen.Model()
        self.assertIsNone(xrcgen.emit_xrc(model))


if __name__ == "__main__":
    unittest.main()
