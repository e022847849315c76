#!/usr/bin/env python3
"""Turns the result table (results.tsv) into the C++ table of the vAZI layer."""
import sys


def c_string(text):
    return '"' + text.replace('\\', '\\\\').replace('"', '\\"') + '"'


def main(source, target):
    rows = []
    with open(source, encoding='utf-8') as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip('\n')
            if not line or line.startswith('#'):
                continue
            fields = line.split('\t')
            if len(fields) != 3 or not fields[0].isdigit():
                sys.exit(f'{source}:{number}: expected code, name and description')
            rows.append((int(fields[0]), fields[1], fields[2]))
    codes = [r[0] for r in rows]
    if len(set(codes)) != len(codes) or codes != sorted(codes):
        sys.exit(f'{source}: codes must be unique and in ascending order')
    out = ['// Generated from results.tsv; do not edit.', '#pragma once', '',
           'namespace vazi::detail {', '',
           'struct ResultRow {', '    unsigned code;', '    const char* name;',
           '    const char* description;', '};', '',
           'inline constexpr ResultRow kResults[] = {']
    for code, name, text in rows:
        out.append(f'    {{{code}u, {c_string(name)}, {c_string(text)}}},')
    out += ['};', '', '} // namespace vazi::detail']
    with open(target, 'w', encoding='utf-8') as f:
        f.write('\n'.join(out) + '\n')


if __name__ == '__main__':
    main(sys.argv[1], sys.argv[2])
