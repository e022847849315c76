"""Tests of the property-tree generator: print-back, derived trees, checks and emitted data."""

import os
import sys
import tempfile
import textwrap
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
import treegen  # noqa: E402

TREES = os.environ.get("VZ_TREE_DIR", os.path.join(HERE, "..", "..", "trees"))
D = " \u2014 "


def load(path):
    model = treegen.read_model(path)
    treegen.check(model)
    return model


class Files:
    def __init__(self):
        self.dir = tempfile.TemporaryDirectory()

    def write(self, stem, text):
        path = os.path.join(self.dir.name, stem + ".tree")
        with open(path, "w", encoding="utf-8") as f:
            f.write(textwrap.dedent(text).replace(" -- ", D))
        return path

    def write_def(self, name, text):
        path = os.path.join(self.dir.name, name + ".def")
        with open(path, "w", encoding="utf-8") as f:
            f.write(textwrap.dedent(text))
        return path


BASE = """\
    root "Cam-A"
    tree
    - `DLLName` -- String -- hidden, read-only -- = "cam_a.dll"
    - `XMLDialog` -- String -- hidden, read-only -- = "D_cam_a"
    - `XMLResource` -- String -- hidden, read-only -- = "cam_a.xrc"
    - `Gain` -- Mode -- register 0x80 bits 0-1, 1 byte -- 0..2 -- {Low=0, Mid=1, High=2}
    - `ExposureTime` -- Float -- handlers `get_exptime`/`set_exptime` -- 0.01..`get_max` -- re-read: FrameRate
    - `FrameRate` -- String -- read-only -- handler `get_framerate`
    - `Window` -- Struct
      - `X` -- Int -- register 0x13 bits 0-10, 2 bytes -- 0..1407
      - `Max` -- Command -- register 0x62, 1 byte, writes 1
    """


class PrintBack(unittest.TestCase):
    def test_full_trees_print_back_as_their_notation(self):
        for stem in ("tesk_k5_g9", "tesk_w5_g8", "tesk_n7x_g8", "tesk_p6q_g8", "tesk_z4_g4",
                     "tesk_g6_h3_g11", "tesk_g6q_g6"):
            with self.subTest(stem=stem):
                model = load(os.path.join(TREES, stem + ".tree"))
                with open(os.path.join(HERE, stem + ".notation"), encoding="utf-8") as f:
                    expected = f.read()
                self.assertEqual(treegen.print_tree(model), expected)

    def test_numbered_family_is_one_line_expanded(self):
        model = load(os.path.join(TREES, "tesk_g6_h3_g11.tree"))
        adc = treegen.find(model, "ADC")
        offsets = [p for p in adc.children if p.name.startswith("Offset")]
        self.assertEqual([p.name for p in offsets], [f"Offset{n}" for n in range(16)])
        self.assertEqual(offsets[7].access, ("handlers", "get_adcOffset7", "set_adcOffset7"))
        self.assertEqual(offsets[7].range, ("-1023", "1023"))
        enable = treegen.find(model, "ROIElements.Enable")
        runs = [t for t in enable.reread if t.startswith("ROIElements.X")]
        self.assertEqual(runs, [f"ROIElements.X{n}" for n in range(16)])
        records, _ = treegen.layout(model)
        self.assertEqual(len(records) + 1, 1262)

    def test_numbered_family_with_other_handler_numbers_is_refused(self):
        text = ("- `Offset0` \u2026 `Offset3` \u2014 Int \u2014 handlers `get_o0`/`set_o0` \u2026 "
                "`get_o2`/`set_o2` (n = 0..2)")
        with self.assertRaises(treegen.TreeError):
            treegen.unfold_line(text, "t")

    def test_record_layout_of_tesk_k5_g9(self):
        model = load(os.path.join(TREES, "tesk_k5_g9.tree"))
        records, index = treegen.layout(model)
        props = [r for r in records if r.kind == "prop"]
        self.assertEqual(len(props), 414)
        exposure = treegen.find(model, "ExposureTime")
        r = records[index[id(exposure)]]
        kinds = [records[c].kind for c in r.children]
        self.assertEqual(kinds, ["bound", "bound", "event", "event", "event", "event", "event"])
        names = [records[c].name for c in r.children if records[c].kind == "event"]
        self.assertEqual(names, ["EVT_frame_rate", "EVT_frame_rate_max", "EVT_frame_rate_cfr",
                                 "EVT_frame_time", "EVT_trigger_burst_trigger_period_time"])
        self.assertEqual(treegen.token_name(model, treegen.find(model, "ExposureCycles")),
                         "g_t_exp_cycles")


PATHS = """\
    root "Cam-P"
    tree
    - `DLLName` -- String -- hidden, read-only -- = "cam_p.dll"
    - `Reset` -- Command -- write-only -- handler `set_reset`
    - `ExposureTime` -- Float -- handlers `get_exptime`/`set_exptime` -- re-read: `Window.X`, `FrameRate`
    - `FrameRate` -- String -- read-only -- handler `get_framerate`
    - `Window` -- Struct
      - `Window.X` -- Int -- register 0x60, 2 bytes -- 0..2047
    """


class PathForm(unittest.TestCase):
    """A tree that names members by their dotted path and back-ticks its re-read targets."""

    def setUp(self):
        self.files = Files()

    def test_reads_and_prints_back_as_written(self):
        model = load(self.files.write("cam_p", PATHS))
        self.assertEqual(treegen.find(model, "Window.X").name, "X")
        self.assertEqual(treegen.find(model, "Reset").access, ("handlers", None, "set_reset"))
        self.assertEqual(treegen.find(model, "ExposureTime").reread, ["Window.X", "FrameRate"])
        expected = textwrap.dedent(PATHS).replace(" -- ", D).splitlines()[2:]
        self.assertEqual(treegen.print_tree(model).splitlines(), expected)

    def test_a_derived_tree_keeps_the_form_of_its_base(self):
        self.files.write("cam_p", PATHS)
        model = load(self.files.write("cam_q", """\
            root "Cam-Q"
            based on cam_p
            add after `Window.X`:
            - `Window.W` -- Int -- register 0x62, 2 bytes -- 1..2048
            change `ExposureTime` -- Float -- handlers `get_exptime`/`set_exptime` -- re-read: `Window.W`
            """))
        lines = treegen.print_tree(model).replace(D, " -- ").splitlines()
        self.assertIn("  - `Window.W` -- Int -- register 0x62, 2 bytes -- 1..2048", lines)
        self.assertIn("- `ExposureTime` -- Float -- handlers `get_exptime`/`set_exptime` -- "
                      "re-read: `Window.W`", lines)

    def test_refuses_a_path_that_is_not_the_parents(self):
        cases = [
            ("  - `ROI.X` -- Int -- register 0x60, 2 bytes", "not a member of Window"),
            ("- `Window.Y` -- Int -- register 0x62, 2 bytes", "not a member of the root"),
            ("- `FrameTime` -- Float -- handlers `get_frametime`/`set_frametime` -- "
             "re-read: `FrameRate`, Window.X", "back-ticks or none"),
        ]
        for line, message in cases:
            with self.subTest(line=line):
                path = self.files.write("cam_bad", PATHS.rstrip(" ") + "    " + line + "\n")
                with self.assertRaisesRegex(treegen.TreeError, message):
                    load(path)


class Derived(unittest.TestCase):
    def setUp(self):
        self.files = Files()
        self.files.write("cam_a", BASE)

    def test_removed_added_after_and_changed(self):
        path = self.files.write("cam_b", """\
            root "Cam-B"
            based on cam_a
            remove `Gain`, `Window.Max`
            add after `XMLDialog`:
            - `XMLDialog2` -- String -- hidden, read-only -- = "D_cam_b_V2"
            add after `Window.X`:
            - `WInterface` -- Int -- read-only -- handler `get_windowWInterface`
            change `DLLName` -- String -- hidden, read-only -- = "cam_b.dll"
            change `Window.X` -- Int -- register 0x13, 2 bytes -- 0..1311
            """)
        model = load(path)
        self.assertEqual(model.root.name, "Cam-B")
        lines = treegen.print_tree(model).replace(D, " -- ").splitlines()
        self.assertEqual(lines, [
            '- `DLLName` -- String -- hidden, read-only -- = "cam_b.dll"',
            '- `XMLDialog` -- String -- hidden, read-only -- = "D_cam_a"',
            '- `XMLDialog2` -- String -- hidden, read-only -- = "D_cam_b_V2"',
            '- `XMLResource` -- String -- hidden, read-only -- = "cam_a.xrc"',
            "- `ExposureTime` -- Float -- handlers `get_exptime`/`set_exptime` -- "
            "0.01..`get_max` -- re-read: FrameRate",
            "- `FrameRate` -- String -- read-only -- handler `get_framerate`",
            "- `Window` -- Struct",
            "  - `X` -- Int -- register 0x13, 2 bytes -- 0..1311",
            "  - `WInterface` -- Int -- read-only -- handler `get_windowWInterface`",
        ])

    def test_an_edit_of_a_missing_property_is_refused(self):
        path = self.files.write("cam_c", """\
            root "Cam-C"
            based on cam_a
            remove `Window.Y`
            """)
        with self.assertRaisesRegex(treegen.TreeError, "no property Window.Y"):
            load(path)


class Checks(unittest.TestCase):
    def refused(self, line, message):
        files = Files()
        path = files.write("bad", textwrap.dedent(BASE) + line + "\n")
        with self.assertRaisesRegex(treegen.TreeError, message):
            load(path)

    def test_checks_as_a_table(self):
        cases = [
            ("- `A` -- Int -- register 0x10 bits 4-9, 1 byte", "do not fit 1 byte"),
            ("- `A` -- Int -- register 0x10, 5 bytes", "1 to 4 bytes"),
            ("- `A` -- Int -- register 0x10, 1 byte -- 5..4", "Min 5 is greater than Max 4"),
            ("- `A` -- Float -- handlers `g`/`s` -- 2.5..1", "greater than Max"),
            ("- `A` -- Int -- handler `g` -- re-read: Window.Y", "Window.Y is not in the tree"),
            ("- `A` -- Mode -- register 0x10, 1 byte -- {X=0, X=1}", "two mode items"),
            ("- `A` -- Int -- register 0x10, 1 byte -- {X=0}", "only a Mode has items"),
            ("- `Gain` -- Int -- register 0x10, 1 byte", "with one name"),
            ("- `A` -- Int", "no access given"),
            ("- `A` -- Number -- handler `g`", "the type must follow the name"),
            ("- `A` -- Int -- register 0x10, 1 byte -- wobbly", "cannot read 'wobbly'"),
            ("- `A` -- Array -- hidden", "only an Array, has a stride"),
            ("- `A` -- Struct -- stride 2", "only an Array, has a stride"),
        ]
        for line, message in cases:
            with self.subTest(line=line):
                self.refused(line, message)

    def test_stated_record_count(self):
        files = Files()
        good = files.write("good", "expect properties 9\n" + textwrap.dedent(BASE))
        load(good)
        bad = files.write("bad", "expect properties 10\n" + textwrap.dedent(BASE))
        with self.assertRaisesRegex(treegen.TreeError, "9 properties, 10 expected"):
            load(bad)


    def test_stated_rows_and_root_children(self):
        files = Files()
        cases = [("expect rows 20\nexpect root children 7\n", None),
                 ("expect rows 21\n", "20 rows, 21 expected"),
                 ("expect root children 6\n", "7 root children, 6 expected")]
        for head, message in cases:
            with self.subTest(head=head):
                model = load(files.write("cam", head + textwrap.dedent(BASE)))
                records, _ = treegen.layout(model)
                if message is None:
                    treegen.check_counts(model, records)
                else:
                    with self.assertRaisesRegex(treegen.TreeError, message):
                        treegen.check_counts(model, records)


class Emitted(unittest.TestCase):
    def test_records_tokens_and_left_out_handlers(self):
        files = Files()
        model = load(files.write("cam_a", BASE))
        records, _ = treegen.layout(model)
        hs = files.write_def("fam", """\
            VZ_MODULE(fam, "fam/fam.h")
            VZ_GETTER(get_exptime)  // the exposure
            """)
        binding = treegen.Binding([treegen.HandlerSet(hs)])
        cpp, left_out = treegen.emit_cpp(model, records, binding, "cam_a_tree.h")
        self.assertEqual(left_out, ["get_framerate", "get_max", "set_exptime"])
        self.assertIn('register_field("Gain", VZ_MODE, 0x00, 0x80, 0, 1, 1, c4, 0)', cpp)
        self.assertIn('int_constant("Mid", VZ_INT, 1, kRO)', cpp)
        self.assertIn('float_constant("Min", 0.01f, kRO)', cpp)
        self.assertIn('handler("ExposureTime", VZ_FLOAT, 0x08, get_exptime, nullptr, c10)', cpp)
        self.assertIn('event("EVT_frame_rate", 14)', cpp)
        self.assertIn('register_field("Max", VZ_COMMAND, 0x00, 0x62, 0, 31, 1, nullptr, 1)', cpp)
        self.assertIn("const PropertyToken g_t_window_x = 16;", cpp)
        self.assertIn('const char DLLName[] = "cam_a.dll";', cpp)
        # The tables carry the names programs look them up by.
        self.assertIn('root("Cam-A", g_root_cam_cam_a)', cpp)
        self.assertIn("PropertyRecord g_props_cam_cam_a[] = {", cpp)
        self.assertEqual(treegen.summary(model, records, left_out),
                         "model cam_a\nroot Cam-A\nproperties 9\nrecords 21\nleft-out 3\n"
                         "rows 20\nroot_children 7\nstructs 1\nnodes 8\nbounds 6\nitems 3\n"
                         "events 1\naccess.register 3\naccess.handlers 2\naccess.constant 3\n"
                         "type.Command 1\ntype.Event 1\ntype.Float 3\ntype.Int 6\ntype.Mode 3\n"
                         "type.String 4\ntype.Struct 1\n")

    def test_an_array_has_its_stride_and_children(self):
        files = Files()
        model = load(files.write("cam_a", textwrap.dedent(BASE) + textwrap.dedent("""\
            - `Rows` -- Array -- hidden -- stride 2
              - `Size` -- Int -- read-only -- = 16
              - `Value` -- Int -- register 0x80 bits 0-9, 2 bytes
            """)))
        records, _ = treegen.layout(model)
        cpp, _ = treegen.emit_cpp(model, records, None, "cam_a_tree.h")
        self.assertIn('array("Rows", 2, c20, 0x02)', cpp)
        self.assertIn("- `Rows` \u2014 Array \u2014 hidden \u2014 stride 2", treegen.print_tree(model))

    def test_camera_image_merges_fields_and_refuses_values_that_do_not_fit(self):
        files = Files()
        text = textwrap.dedent(BASE) + textwrap.dedent("""\
            camera
              name "cam_a" at 0x1020 pointer 0x1002
              Gain = 2
              Window.X = 1407
              hold Gain over 0x0000..0x07FF
              reboot 100 ms
            """)
        model = load(files.write("cam_a", text))
        image = treegen.emit_image(model)
        self.assertIn("{0x0013, 0x7F},", image)
        self.assertIn("{0x0014, 0x05},", image)
        self.assertIn("{0x0080, 0x02},", image)
        self.assertIn("{0x1002, 0x20},", image)
        self.assertIn("{0x1020, 0x63},", image)  # 'c'
        model = load(files.write("cam_b", text.replace("Gain = 2", "Gain = 4")))
        with self.assertRaisesRegex(treegen.TreeError, "4 does not fit Gain"):
            treegen.emit_image(model)

    def test_mode_fields_power_up_with_one_of_their_items(self):
        files = Files()
        text = textwrap.dedent(BASE) + textwrap.dedent("""\
            - `Status` -- Mode -- read-only -- register 0x90 bits 4-7, 1 byte -- {Idle=1, Busy=2}
            - `Source` -- Mode -- register 0x94, 2 bytes -- {Line0=1, Line1=2}
            camera
              name "cam_a" at 0x1020 pointer 0x1002
              Status = 1
              bytes 0x0094 = 02 00
              reboot 100 ms
            """)
        self.assertIn("{0x0090, 0x10},", treegen.emit_image(load(files.write("cam_a", text))))
        # Left at 0, or set to a value no item has, the camera would show no item.
        for line, shown in (("  Status = 1\n", "Status = 0"),
                            ("  bytes 0x0094 = 02 00\n", "Source = 0"),
                            ("  Status = 1\n  bytes 0x0094 = 02 00\n",
                             "Status = 0, Source = 0")):
            with self.subTest(line=line):
                model = load(files.write("cam_b", text.replace(line, "").replace("cam_a",
                                                                                 "cam_b")))
                with self.assertRaisesRegex(treegen.TreeError, "no item has: " + shown + "$"):
                    treegen.emit_image(model)

    def test_status_bits_may_lie_in_any_byte_of_their_register(self):
        files = Files()
        text = textwrap.dedent(BASE) + textwrap.dedent("""\
            - `Busy` -- Bool -- hidden, read-only -- register 0x802 bit 10, 2 bytes
            - `BusyHigh` -- Bool -- MSB first -- register 0x804 bit 2, 2 bytes
            - `Enable` -- Bool -- register 0x82E bit 3, 1 byte
            camera
              name "cam_a" at 0x1020 pointer 0x1002
              Busy follows Enable after 20 ms
              BusyHigh follows Enable after 5 ms
              hold Gain over 0x0000..0x07FF
              reboot 100 ms
            """)
        image = treegen.emit_image(load(files.write("cam_a", text)))
        self.assertIn("{0x0803, 0x04, 0x082E, 0x08, 20}", image)
        self.assertIn("{0x0805, 0x04, 0x082E, 0x08, 5}", image)  # the low byte comes last

    def test_a_state_bit_of_a_wider_field_and_a_lock_bit_that_holds_while_set(self):
        files = Files()
        text = textwrap.dedent(BASE) + textwrap.dedent("""\
            - `State` -- Int -- hidden, read-only -- register 0x17C bits 6-7, 2 bytes
            - `Enable` -- Bool -- register 0x56, 1 byte
            - `Lock` -- Bool -- hidden -- register 0x116 bit 10, 2 bytes
            camera
              name "cam_a" at 0x1020 pointer 0x1002
              0x017C mask 0x40 follows Enable after 5 ms
              hold Lock while set over 0x0108..0x01FD
              reboot 100 ms
            """)
        image = treegen.emit_image(load(files.write("cam_a", text)))
        self.assertIn("{0x017C, 0x40, 0x0056, 0xFF, 5}", image)
        self.assertIn("d.hold_register = 0x0117;", image)
        self.assertIn("d.hold_mask = 0x04;", image)
        self.assertIn("d.hold_while_set = true;", image)
        # A field of two bits names no single bit to follow.
        with self.assertRaisesRegex(treegen.TreeError, "expected one bit"):
            treegen.emit_image(load(files.write("cam_b", text.replace(
                "0x017C mask 0x40 follows", "State follows"))))

    def test_command_ports_and_entry_tables(self):
        files = Files()
        camera = textwrap.dedent(BASE) + textwrap.dedent("""\
            - `MemoryReady` -- Bool -- hidden, read-only -- register 0x3E2 bit 0, 1 byte
            camera
              name "cam_a" at 0x1020 pointer 0x1002
              MemoryReady follows 0x3E0 bit 0 after never ms
              ready 0x290 mask 0x01 port 0x291..0x292 3 ms
              table 0x3D1 address 0x3D0 size 1024 entry 4
              reboot 100 ms
            """)
        image = treegen.emit_image(load(files.write("cam_a", camera)))
        self.assertIn("{0x03E2, 0x01, 0x03E0, 0x01, kNever}", image)  # a bit without a property
        self.assertIn("d.ready.push_back({0x0290, 0x01, {0x0291, 0x0292}, 3});", image)
        self.assertIn("d.tables.push_back({0x03D1, 0x03D0, 1024, false, 0, 1, {0x00}, 4});", image)
        for line, message in (("table 0x3D1 address 0x3D0 size 2048 entry 4", "256 whole"),
                              ("table 0x3D1 address 0x3D0 size 1024 entry 3", "256 whole"),
                              ("ready 0x290 mask 0x01 0x291..0x292 3 ms", "expected ready")):
            bad = camera.replace("  reboot", f"  {line}\n  reboot")
            with self.assertRaisesRegex(treegen.TreeError, message):
                treegen.emit_image(load(files.write("cam_b", bad.replace("cam_a", "cam_b"))))

    def test_wide_table_addresses_select_fields_named_events_and_empty_commands(self):
        files = Files()
        tree = textwrap.dedent(BASE).replace('root "Cam-A"\n', 'root "Cam-A"\ntokens\n  EVT_fr = FrameRate\n')
        tree += textwrap.dedent("""\
            - `Stage` -- Struct
              - `Data` -- Command -- register 0x0000, 0 bytes
            camera
              name "cam_a" at 0x1020 pointer 0x1002
              table 0x2301 address 0x2302 bytes 3 size 1048576 select 0x2128 count 4
              table 0x2311 address 0x2312 size 256 select 0x2310 shift 4 count 16
              reboot 100 ms
            """)
        model = load(files.write("cam_a", tree))
        records, _ = treegen.layout(model)
        self.assertIn("EVT_fr", [r.name for r in records if r.kind == "event"])
        image = treegen.emit_image(model)
        self.assertIn("{0x2301, 0x2302, 1048576, true, 0x2128, 4, {0x00}, 0, 3, 0}", image)
        self.assertIn("{0x2311, 0x2312, 256, true, 0x2310, 16, {0x00}, 0, 2, 4}", image)
        # Two address bytes reach 65536 entries; only a Command may have no register bytes.
        bad = tree.replace("bytes 3 size 1048576", "size 1048576")
        with self.assertRaisesRegex(treegen.TreeError, "what its address reaches"):
            treegen.emit_image(load(files.write("cam_b", bad.replace("cam_a", "cam_b"))))
        bad = tree.replace("`Data` -- Command", "`Data` -- Int")
        with self.assertRaisesRegex(treegen.TreeError, "1 to 4 bytes"):
            load(files.write("cam_c", bad.replace("cam_a", "cam_c")))
        bad = tree.replace("EVT_fr = FrameRate", "EVT_fr = NoSuch")
        with self.assertRaisesRegex(treegen.TreeError, "event name EVT_fr"):
            load(files.write("cam_d", bad.replace("cam_a", "cam_d")))

    def test_a_derived_camera_holds_only_its_differences(self):
        files = Files()
        files.write("cam_a", textwrap.dedent(BASE) + textwrap.dedent("""\
            camera
              name "camera_a" at 0x1020 pointer 0x1002
              Gain = 2
              Window.X = 100
              table 0xD1 address 0xD2 size 4096 select 0xD0 count 2
              table 0x200 address 0x201 size 2048 fill FF 07 FF 07
              hold Gain over 0x0000..0x07FF
              reboot 100 ms
            """))
        # The base's lines are read with the base's tree: Gain is gone here, its value stays.
        model = load(files.write("cam_b", """\
            root "Cam-B"
            based on cam_a
            remove `Gain`
            camera
              name "cam_b" at 0x1020 pointer 0x1002
              Window.X = 200
              reboot 50 ms
            """))
        image = treegen.emit_image(model)
        self.assertIn("{0x0080, 0x02},", image)
        self.assertIn("{0x0013, 0xC8},", image)
        self.assertIn("{0x1024, 0x62},", image)  # 'b' of "cam_b"
        self.assertIn("{0x1025, 0x00},", image)  # the longer base name is cleared
        self.assertIn("{0x1027, 0x00},", image)
        self.assertIn("d.tables.push_back({0x00D1, 0x00D2, 4096, true, 0x00D0, 2, {0x00}});", image)
        self.assertIn("d.tables.push_back({0x0200, 0x0201, 2048, false, 0, 1, "
                      "{0xFF, 0x07, 0xFF, 0x07}});", image)
        self.assertIn("d.reboot_ms = 50;", image)


class Binding(unittest.TestCase):
    def setUp(self):
        self.files = Files()
        self.base = self.files.write_def("base", """\
            VZ_MODULE(base, "base/base.h")
            VZ_GETTER(get_exptime)
            VZ_SETTER(set_exptime)
            VZ_STEP(init)
            VZ_FUNCTION(calc, (int port, int* cycles), (port, cycles))
            VZ_PROVIDED(get_cameraName)
            """)
        self.variant = self.files.write_def("variant", """\
            VZ_MODULE(variant, "variant/variant.h")
            VZ_SETTER(set_exptime)
            """)
        self.tokens = self.files.write_def("tokens", "VZ_TOKEN(g_t_gain)\nVZ_TOKEN(g_t_skim)\n")
        self.model = load(self.files.write("cam_a", BASE))
        self.records, _ = treegen.layout(self.model)

    def test_the_familys_variant_replaces_the_base_under_the_same_name(self):
        binding = treegen.Binding([treegen.HandlerSet(self.variant), treegen.HandlerSet(self.base)],
                                  treegen.read_tokens(self.tokens),
                                  ["base.clock=half", "variant.depth=3"])
        text = treegen.emit_binding(self.model, self.records, binding)
        self.assertIn("StatusCode set_exptime(int port, const VZValue* value) "
                      "{ return variant_set_exptime(port, value); }", text)
        self.assertIn("StatusCode get_exptime(int port, VZValue* value) "
                      "{ return base_get_exptime(port, value); }", text)
        self.assertIn("StatusCode calc(int port, int* cycles) { return base_calc(port, cycles); }",
                      text)
        self.assertIn("StatusCode init(int port) { return base_init(port); }", text)
        self.assertNotIn("base_set_exptime", text)
        self.assertNotIn("get_cameraName", text)  # the framework defines it
        self.assertIn("extern const PropertyToken g_t_skim = 0xF0000000u;", text)
        self.assertNotIn("g_t_gain =", text)  # the tree has it
        self.assertIn('#include "variant/variant.h"', text)
        self.assertIn("    m.clock = half;", text)
        self.assertIn("    m.depth = 3;", text)
        self.assertEqual(text.count("constinit const ModelConstants model = constants();"), 2)

    def test_lists_and_constants_that_do_not_fit_are_refused(self):
        cases = [
            ('VZ_MODULE(a, "a.h")\nVZ_GETTER(get_x)\nVZ_GETTER(get_x)\n', "listed twice"),
            ("VZ_GETTER(get_x)\n", "VZ_MODULE must come first"),
            ('VZ_MODULE(a, "a.h")\nVZ_GETTER(get x)\n', "expected VZ_GETTER"),
            ('VZ_MODULE(a, "a.h")\nVZ_TOKEN(g_t_x)\n', "expected VZ_MODULE"),
        ]
        for text, message in cases:
            with self.subTest(text=text):
                with self.assertRaisesRegex(treegen.TreeError, message):
                    treegen.HandlerSet(self.files.write_def("bad", text))
        other = self.files.write_def("other", """\
            VZ_MODULE(other, "other.h")
            VZ_FUNCTION(calc, (int port), (port))
            VZ_GETTER(set_exptime)
            """)
        with self.assertRaisesRegex(treegen.TreeError, "differs in its parameters"):
            treegen.Binding([treegen.HandlerSet(other), treegen.HandlerSet(self.base)])
        swapped = self.files.write_def("swapped", 'VZ_MODULE(s, "s.h")\nVZ_GETTER(set_exptime)\n')
        binding = treegen.Binding([treegen.HandlerSet(swapped)])
        with self.assertRaisesRegex(treegen.TreeError, "uses set_exptime as a setter"):
            treegen.emit_cpp(self.model, self.records, binding, "cam_a_tree.h")
        with self.assertRaisesRegex(treegen.TreeError, "no handler set of module nobody"):
            treegen.Binding([treegen.HandlerSet(self.base)], [], ["nobody.x=1"])

    def test_a_borrowed_handler_needs_the_constants_it_reads(self):
        # The family `variant` borrows get_exptime from `base`, which reads base.port.
        base = self.files.write_def("reading", """\
            VZ_MODULE(base, "base/base.h")
            VZ_GETTER(get_exptime)
            VZ_SETTER(set_exptime)
            VZ_READS(base.port, get_exptime,
                     set_exptime)
            VZ_READS(base.block, set_exptime)
            """)
        variant = self.files.write_def("own", 'VZ_MODULE(variant, "v.h")\nVZ_GETTER(get_framerate)\n')
        cases = [
            ("variant", [], "base.block \\(read by set_exptime\\)\n  base.port \\(read by "
                            "get_exptime, set_exptime\\)"),
            ("variant", ["base.port=0x10"], "base.block"),
            ("variant", ["base.port=0x10", "base.block=30"], None),
            # The default declared the model's own: stated, but nothing assigned.
            ("variant", ["base.port=default", "base.block=30"], None),
            # The family's own module reads its constants at their defaults.
            ("base", [], None),
            (None, [], None),
        ]
        for family, constants, missing in cases:
            with self.subTest(family=family, constants=constants):
                binding = treegen.Binding([treegen.HandlerSet(variant), treegen.HandlerSet(base)],
                                          [], constants, family)
                if missing:
                    with self.assertRaisesRegex(treegen.TreeError, "cam_a: .*\n  " + missing):
                        treegen.emit_cpp(self.model, self.records, binding, "cam_a_tree.h")
                else:
                    treegen.emit_cpp(self.model, self.records, binding, "cam_a_tree.h")
                    text = treegen.emit_binding(self.model, self.records, binding)
                    self.assertNotIn("m.port = default", text)
                    if "base.block=30" in constants:
                        self.assertIn("    m.block = 30;", text)
        for text, message in [
            ('VZ_MODULE(a, "a.h")\nVZ_GETTER(get_x)\nVZ_READS(get_x, a.port)\n',
             "expected VZ_READS"),
            ('VZ_MODULE(a, "a.h")\nVZ_GETTER(get_x)\nVZ_READS(a.port, get_y)\n',
             "get_y is not in this list"),
        ]:
            with self.subTest(text=text):
                with self.assertRaisesRegex(treegen.TreeError, message):
                    treegen.HandlerSet(self.files.write_def("bad", text))


if __name__ == "__main__":
    unittest.main()


M_TREE = """\
    root "Cam-M"
    link m
    items
      Edges = {Rising=0, Falling=1, Any=2}
      Sources = {Off=0, Line0..2=1..3, Timer0..1End=9..10}
    tree
    - `DLLName` -- String -- hidden, read-only -- = "cam_m.dll"
    - `XMLDialog` -- String -- hidden, read-only -- = "D_cam_m"
    - `XMLResource` -- String -- hidden, read-only -- = "cam_m.xrc"
    - `Clock` -- Float -- read-only -- register 0x10000020, 4 bytes
    - `Low` -- Float -- register 0x40000004, 4 bytes -- 50..`High` -- re-read: High
    - `High` -- Float -- register 0x40000008, 4 bytes -- `Low`..85 -- re-read: Low
    - `Counter0` \u2026 `Counter1` -- Struct
      - `Source` -- Mode -- handlers `get_counter[[n]]Source`/`set_counter[[n]]Source` -- {@Sources, -Line1}
      - `Activation` -- Mode -- register 0x[[0xA2C+0x80*n]] bits 1-2, 4 bytes -- {@Edges, Level=3}
      - `Reset` -- Command -- write-only -- handler `set_counter[[n]]Reset` (set) -- re-read: Counter[[n]].Activation
    - `Mess` -- Struct
      - `VDD` -- Int -- register 0x43000000, 2 bytes
      - `VDD~2` -- Int -- register 0x43000002, 2 bytes
    camera
      name "cam_m" at 0x10000100 pointer 0x10000018
      Clock = 50000000.0
      Counter1.Activation = 2
      reboot 50 ms
    """


class RegisterLinkM(unittest.TestCase):
    def setUp(self):
        self.files = Files()

    def test_families_item_lists_and_twin_names(self):
        model = load(self.files.write("cam_m", M_TREE))
        c1 = treegen.find(model, "Counter1")
        self.assertEqual([p.name for p in c1.children], ["Source", "Activation", "Reset"])
        self.assertEqual(c1.children[0].access, ("handlers", "get_counter1Source", "set_counter1Source"))
        self.assertEqual(c1.children[1].access, ("register", 0xAAC, 1, 2, 4, None))
        self.assertEqual(c1.children[0].items,
                         [("Off", 0), ("Line0", 1), ("Line2", 3), ("Timer0End", 9), ("Timer1End", 10)])
        self.assertEqual([n for n, _ in c1.children[1].items], ["Rising", "Falling", "Any", "Level"])
        self.assertEqual(c1.children[2].reread, ["Counter1.Activation"])
        records, _ = treegen.layout(model)
        twins = [r for r in records if r.kind == "prop" and r.prop.parent.name == "Mess"]
        self.assertEqual([r.name for r in twins], ["VDD", "VDD"])
        self.assertEqual([treegen.token_name(model, r.prop) for r in twins],
                         ["g_t_mess_vdd", "g_t_mess_vdd_2"])

    def test_bounds_held_by_registers_and_the_m_camera_image(self):
        model = load(self.files.write("cam_m", M_TREE))
        records, _ = treegen.layout(model)
        cpp, _ = treegen.emit_cpp(model, records, None, "cam_m_tree.h")
        self.assertIn('register_field("Max", VZ_FLOAT, kRO, 0x40000008, 0, 31, 4)', cpp)
        self.assertIn('register_field("Min", VZ_FLOAT, kRO, 0x40000004, 0, 31, 4)', cpp)
        image = treegen.emit_image(model)
        self.assertIn('#include "simulators/mcam.h"', image)
        # 50e6 as a float, least significant byte first; the 4-byte name pointer.
        for addr, byte in ((0x10000020, 0x20), (0x10000021, 0xBC), (0x10000022, 0x3E),
                           (0x10000023, 0x4C), (0x10000018, 0x00), (0x10000019, 0x01),
                           (0x1000001A, 0x00), (0x1000001B, 0x10), (0xAAC, 0x04)):
            self.assertIn(f"{{0x{addr:08X}, 0x{byte:02X}}}", image)

    def test_32_bit_addresses_need_the_m_link_and_bad_templates_are_refused(self):
        text = M_TREE.replace("    link m\n", "")
        with self.assertRaisesRegex(treegen.TreeError, "beyond 16 bits"):
            load(self.files.write("cam_e", text))
        bad_run = M_TREE.replace("Line0..2=1..3", "Line0..2=1..5")
        with self.assertRaisesRegex(treegen.TreeError, "unlike numbers"):
            load(self.files.write("cam_m", bad_run))
        bad_drop = M_TREE.replace("-Line1", "-Line7")
        with self.assertRaisesRegex(treegen.TreeError, "no item Line7"):
            load(self.files.write("cam_m", bad_drop))
        outside = M_TREE.replace("- `Clock` -- Float -- read-only -- register 0x10000020",
                                 "- `Clock` -- Float -- read-only -- register 0x[[n]]")
        with self.assertRaisesRegex(treegen.TreeError, "outside a numbered family"):
            load(self.files.write("cam_m", outside))
        bound = M_TREE.replace("50..`High`", "50..`Nothing.There`")
        with self.assertRaisesRegex(treegen.TreeError, "no register property"):
            load(self.files.write("cam_m", bound))

    def test_the_quorv_tree_has_its_stated_shape(self):
        model = load(os.path.join(TREES, "quorv_b3u_s8_g7.tree"))
        records, _ = treegen.layout(model)
        treegen.check_counts(model, records)
        text = treegen.summary(model, records, [])
        for line in ("rows 2628", "root_children 117", "structs 57", "nodes 474", "bounds 322",
                     "items 1477", "events 297", "access.register 284", "access.handlers 187",
                     "access.constant 3"):
            self.assertIn(line + "\n", text)
        source = treegen.find(model, "Counter1.EventSource")
        self.assertEqual(dict(source.items)["Line2"], 83)
        self.assertEqual(len(treegen.find(model, "FrameStart.TriggerSource").items), 28)
        mess = treegen.find(model, "ADCMess")
        self.assertEqual([treegen.shown_name(c.name) for c in mess.children[:3]], ["VDD_18"] * 3)
