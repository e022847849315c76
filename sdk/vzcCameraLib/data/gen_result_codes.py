#!/usr/bin/env python3
"""Turns the result-code table (result_codes.tsv) into C++ tables for vzGetErrorString."""
import sys


def c_string(text):
    return '"' + text.replace('\\', '\\\\').replace('"', '\\"') + '"'


def main(source, target):
    groups, statuses = [], []
    with open(source, encoding='utf-8') as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip('\n')
            if not line or line.startswith('#'):
                continue
            fields = line.split('\t')
            if len(fields) != 4 or fields[0] not in ('group', 'status'):
                sys.exit(f'{source}:{number}: expected kind, code, name and text')
            kind, code, name, text = fields
            # Callers hand in unsized buffers of 43 and 120 bytes.
            if len(name) > 42 or len(text) > 119:
                sys.exit(f'{source}:{number}: name over 42 or text over 119 characters')
            value = int(code, 16)
            row = (value, name, None if text == '-' else text)
            (groups if kind == 'group' else statuses).append(row)
    out = ['// Generated from result_codes.tsv; do not edit.', '#pragma once', '',
           'namespace vzc::codes {', '',
           'struct Row {', '    unsigned code;', '    const char* name;',
           '    const char* text; // null: keep the group\'s text', '};', '']
    for title, rows in (('kGroups', groups), ('kStatuses', statuses)):
        out.append(f'inline constexpr Row {title}[] = {{')
        for value, name, text in rows:
            t = c_string(text) if text is not None else 'nullptr'
            out.append(f'    {{0x{value:08X}u, {c_string(name)}, {t}}},')
        out.append('};')
        out.append('')
    out.append('} // namespace vzc::codes')
    with open(target, 'w', encoding='utf-8') as f:
        f.write('\n'.join(out) + '\n')


if __name__ == '__main__':
    main(sys.argv[1], sys.argv[2])
