#!/usr/bin/env python3
"""Tests of check_exports.py. Usage: check_exports_test.py <stray fixture shared object>"""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import check_exports  # noqa: E402

FIXTURE = None


class ParseVersionScript(unittest.TestCase):
    def test_nodes_tags_and_patterns(self):
        cases = [
            # (script, [(tag, [(pattern, c++, literal), ...]), ...])
            ("{ global: a; b*; local: *; };", [("", [("a", False, False), ("b*", False, False)])]),
            ("/* c */ T_1 { global: # line\n x; local: *; };", [("T_1", [("x", False, False)])]),
            ('T_1 { global: extern "C++" { ns::*; "ns::f()"; }; c; local: *; };',
             [("T_1", [("ns::*", True, False), ("ns::f()", True, True), ("c", False, False)])]),
            ("A_1 { global: a; }; A_2 { global: b; } A_1;",
             [("A_1", [("a", False, False)]), ("A_2", [("b", False, False)])]),
            ("T_1 { local: *; };", [("T_1", [])]),
        ]
        for script, expected in cases:
            with self.subTest(script=script):
                nodes = check_exports.parse_version_script(script)
                got = [(n.tag, [(p.text, p.cxx, p.literal) for p in n.exported]) for n in nodes]
                self.assertEqual(got, expected)

    def test_glob_against_the_demangled_name_and_literal_as_written(self):
        glob, literal = check_exports.parse_version_script(
            'X { global: extern "C++" { typeinfo?for?ns::*; "ns::*"; }; };')[0].exported
        self.assertTrue(glob.matches("_ZTIN2ns1EE", "typeinfo for ns::E"))
        self.assertFalse(glob.matches("_ZTIN2ns1EE", "typeinfo for std::E"))
        self.assertFalse(literal.matches("_ZN2ns1fEv", "ns::f()"))


class StraySymbols(unittest.TestCase):
    def stray(self, script, module=False):
        nodes = check_exports.parse_version_script(script)
        return check_exports.stray_symbols(FIXTURE, nodes, module)

    def test_a_script_that_covers_the_interface_leaves_out_the_template_leftovers(self):
        stray = self.stray('FIXTURE_1 { global: fixture_entry; extern "C++" { fixture::*; }; '
                           'local: *; };')
        self.assertFalse([s for s in stray if "fixture" in s], stray)
        self.assertTrue(any("__to_chars_10_impl" in s and "[UNIQUE] is not in the version script"
                            in s for s in stray), stray)
        self.assertTrue(any("borrowed::twice<int>" in s and "[WEAK] is not in the version script"
                            in s for s in stray), stray)

    def test_a_name_left_out_of_the_script_is_stray(self):
        stray = self.stray("FIXTURE_1 { global: fixture_entry; _ZZNSt*; extern \"C++\" { "
                           "int?borrowed::*; }; local: *; };")
        self.assertEqual(stray, ["_ZN7fixture4keptEi (fixture::kept(int)) [GLOBAL] is not in the "
                                 "version script"])

    def test_another_tag_than_the_scripts_is_stray(self):
        stray = self.stray("FIXTURE_2 { global: *; };")
        self.assertIn("fixture_entry has version FIXTURE_1, not FIXTURE_2", stray)

    def test_a_module_may_not_export_a_unique_symbol_even_when_listed(self):
        self.assertEqual(self.stray("FIXTURE_1 { global: *; };"), [])
        stray = self.stray("FIXTURE_1 { global: *; };", module=True)
        self.assertEqual(len(stray), 1, stray)
        self.assertIn("is a GNU-unique symbol", stray[0])


if __name__ == "__main__":
    FIXTURE = sys.argv.pop(1)
    unittest.main()
