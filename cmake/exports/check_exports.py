#!/usr/bin/env python3
"""Checks built shared objects against their version scripts.

Usage: check_exports.py <manifest>
Each manifest line is "<shared object>\t<version script>\t<library|module>". Every symbol an
object defines in its dynamic symbol table must be matched by a `global:` pattern of its script
(C patterns against the symbol's own name, `extern "C++"` patterns against its demangled name) and
carry the version tag of a node that matched. A module (a plug-in or driver loaded at run time)
exports no GNU-unique symbol either: one would keep it loaded for good. Objects not built yet are
skipped; the check fails when none was built.
"""

import fnmatch
import re
import subprocess
import sys
from dataclasses import dataclass, field


@dataclass
class Pattern:
    text: str
    cxx: bool
    literal: bool

    def matches(self, name, demangled):
        subject = demangled if self.cxx else name
        return subject == self.text if self.literal else fnmatch.fnmatchcase(subject, self.text)


@dataclass
class Node:
    tag: str
    exported: list = field(default_factory=list)


def _tokens(text):
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    text = re.sub(r"#[^\n]*", " ", text)
    return re.findall(r'"[^"]*"|[{};]|[^\s{};"]+', text)


def parse_version_script(text):
    """The nodes of a version script: each node's tag ("" when anonymous) and global patterns."""
    tokens = _tokens(text)
    nodes = []
    i = 0
    while i < len(tokens):
        tag = ""
        if tokens[i] != "{":
            tag = tokens[i]
            i += 1
        if i >= len(tokens) or tokens[i] != "{":
            raise ValueError(f"expected '{{' after {tag!r}")
        i += 1
        node = Node(tag)
        section = "global"
        language = []  # stack of extern blocks
        while i < len(tokens):
            tok = tokens[i]
            i += 1
            if tok == "}":
                if language:
                    language.pop()
                    continue
                break
            if tok == ";":
                continue
            if tok in ("global:", "local:"):
                section = tok[:-1]
                continue
            if tok == "extern":
                language.append(tokens[i].strip('"'))
                i += 2  # the language and its '{'
                continue
            if section == "global":
                literal = tok.startswith('"')
                cxx = bool(language) and language[-1] == "C++"
                node.exported.append(Pattern(tok.strip('"'), cxx, literal))
        # Dependencies on earlier nodes up to the closing ';'.
        while i < len(tokens) and tokens[i] != ";":
            i += 1
        i += 1
        nodes.append(node)
    return nodes


def dynamic_symbols(path, tags):
    """(name, version, binding) of every symbol the object defines in its dynamic table, but for
    the definitions of the version tags `tags`."""
    out = subprocess.run(["readelf", "--dyn-syms", "--wide", path], check=True,
                         capture_output=True, text=True).stdout
    symbols = []
    for line in out.splitlines():
        # readelf names GNU-unique bindings only in objects marked for the GNU ABI, which lld
        # leaves unmarked.
        cols = line.replace("<OS specific>: 10", "UNIQUE").split()
        if len(cols) < 8 or not cols[0][:-1].isdigit() or cols[6] == "UND":
            continue
        binding, raw = cols[4], cols[7]
        name, _, version = raw.partition("@")
        version = version.lstrip("@")
        # A version definition shows as an absolute symbol named after its tag.
        if cols[6] == "ABS" and name in tags:
            continue
        if binding == "LOCAL":
            continue
        symbols.append((name, version, binding))
    return symbols


def demangle(names):
    if not names:
        return []
    out = subprocess.run(["c++filt"], input="\n".join(names) + "\n", check=True,
                         capture_output=True, text=True).stdout
    return out.splitlines()


def stray_symbols(path, nodes, module):
    """Descriptions of the symbols `path` exports beyond its version script."""
    symbols = dynamic_symbols(path, {n.tag for n in nodes if n.tag})
    demangled = demangle([name for name, _, _ in symbols])
    stray = []
    for (name, version, binding), readable in zip(symbols, demangled):
        # A name a script lists under several versions (an older one beside the default) may
        # carry any of them.
        matching = [n for n in nodes if any(p.matches(name, readable) for p in n.exported)]
        shown = name if readable == name else f"{name} ({readable})"
        if not matching:
            stray.append(f"{shown} [{binding}] is not in the version script")
        elif module and binding == "UNIQUE":
            stray.append(f"{shown} is a GNU-unique symbol")
        elif matching[0].tag and version not in {n.tag for n in matching}:
            stray.append(f"{shown} has version {version or 'none'}, not {matching[0].tag}")
    return stray


def main(argv):
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    checked = skipped = 0
    failures = 0
    scripts = {}
    with open(argv[1], encoding="utf-8") as manifest:
        entries = [line.rstrip("\n").split("\t") for line in manifest if line.strip()]
    for path, script, kind in entries:
        try:
            open(path, "rb").close()
        except FileNotFoundError:
            skipped += 1
            continue
        if script not in scripts:
            with open(script, encoding="utf-8") as f:
                scripts[script] = parse_version_script(f.read())
        stray = stray_symbols(path, scripts[script], kind == "module")
        checked += 1
        if stray:
            failures += 1
            print(f"FAIL {path} (version script {script}):")
            for line in stray:
                print(f"    {line}")
    print(f"{checked} objects checked, {failures} with stray exports, {skipped} not built")
    if checked == 0:
        print("no object of the manifest is built")
        return 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
