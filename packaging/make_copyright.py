#!/usr/bin/python3
"""Writes the package's machine-readable copyright file (Debian copyright
format 1.0) from the credits table.

Usage: make_copyright.py SOURCE_DIR OUT [HOMEPAGE]

Files are named by their place in the source tree. The project's own files
come first; each credited data set or font follows with its holders and
licence, and a file that several credits name (a table made from more than
one source) takes all of their holders and licences. Each licence's text is
taken from the licence file the table names for it.
"""
import json
import os
import re
import sys

# The project's own files. The data folder the package installs is not among
# them: each of its files is named by a credit (the program's own included).
OWN_FILES = ['CMakeLists.txt', 'LICENSE', 'README.md', 'bench/*', 'cmake/*', 'packaging/*', 'scripts/*', 'src/*',
             'tests/*', 'tools/*', 'packages/*/CMakeLists.txt', 'packages/*/cmake/*', 'packages/*/demo/*',
             'packages/*/include/*', 'packages/*/src/*']
COMMON = {'GPL-3+': 'GPL-3', 'GPL-3': 'GPL-3'}


def field_lines(text):
    """A multi-line field's continuation lines: a space before each, '.' for a blank line."""
    out = []
    for line in text.rstrip('\n').split('\n'):
        line = line.rstrip()
        out.append(' ' + line if line else ' .')
    return out


def licence_text(root, licence_id, entries):
    if licence_id in COMMON:
        version = '3' if licence_id == 'GPL-3' else '3, or (at your option) any later version'
        return ('This program is free software: you can redistribute it and/or modify it under\n'
                'the terms of the GNU General Public License as published by the Free Software\n'
                'Foundation, version %s.\n\n'
                'On Debian systems, the complete text of the GNU General Public License\n'
                'version 3 can be found in "/usr/share/common-licenses/GPL-3".' % version)
    if licence_id == 'Apache-2.0':
        # Debian ships its text; the copyright file refers to it rather than repeating it.
        return ('Licensed under the Apache License, Version 2.0 (the "License"); you may not\n'
                'use these files except in compliance with the License. Unless required by\n'
                'applicable law or agreed to in writing, software distributed under the\n'
                'License is distributed on an "AS IS" BASIS, WITHOUT WARRANTIES OR CONDITIONS\n'
                'OF ANY KIND, either express or implied. See the License for the specific\n'
                'language governing permissions and limitations under the License.\n\n'
                'On Debian systems, the complete text of the Apache License, Version 2.0 can\n'
                'be found in "/usr/share/common-licenses/Apache-2.0".')
    if licence_id == 'public-domain':
        return ('No copyright is held in these files: their content is in the public domain\n'
                '(the Copyright field says why).')
    path = None
    for e in entries:
        parts = e['licence_id'].split(' and ')
        if licence_id not in parts:
            continue
        if len(parts) == 1 and e['licence_file']:
            path = e['licence_file']
            break
        # Several licences: the file named after this one, among the licence
        # file and the notices that travel with the data.
        files = [e['licence_file']] + re.findall(r'`([^`]+)`', e['notice'])
        found = [f for f in files if f and licence_id.upper() in os.path.basename(f).upper()]
        if found:
            path = found[0]
            break
    if not path:
        sys.exit('credits.json: no licence file for %s' % licence_id)
    with open(os.path.join(root, path), encoding='utf-8') as f:
        text = f.read()
    if licence_id == 'Expat':
        return text[text.index('Permission is hereby granted'):]
    if text.startswith('Format: '):
        # A Debian copyright file: its licence paragraph's text.
        lines = text.split('\n')
        start = next(i for i, l in enumerate(lines) if l.startswith('License: ') and i + 1 < len(lines)
                     and lines[i + 1].startswith(' '))
        body = []
        for line in lines[start + 1:]:
            if not line.startswith(' '):
                break
            body.append('' if line.strip() == '.' else line[1:])
        return '\n'.join(body)
    return text


def main():
    root, out_path = sys.argv[1:3]
    homepage = sys.argv[3] if len(sys.argv) > 3 else ''
    with open(os.path.join(root, 'src', 'core', 'credits', 'credits.json'), encoding='utf-8') as f:
        table = json.load(f)
    program = table['program']
    entries = table['entries']
    own = next(e for e in entries if e['licence_file'] == program['licence_file'])

    # Each file pattern with the credits that name it, in the table's order.
    named = {}
    comments = {}
    for e in entries:
        if e is own:
            continue
        for pattern in e['files'] + ([e['licence_file']] if e['licence_file'] else []):
            if pattern.startswith('/'):
                # Taken from the system at build time and built into the program.
                comments.setdefault(e['id'], []).append(pattern)
                continue
            named.setdefault(pattern, [])
            if e not in named[pattern]:
                named[pattern].append(e)
    groups = []
    for pattern, by in named.items():
        key = tuple(e['id'] for e in by)
        for g in groups:
            if g[0] == key:
                g[1].append(pattern)
                break
        else:
            groups.append((key, [pattern], by))

    paras = []
    header = ['Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/',
              'Upstream-Name: ' + program['name']]
    if homepage:
        header.append('Source: ' + homepage)
    header += ['Comment: Files are named by their place in the source tree. The package',
               ' nuravo-data installs packages/surafolio/assets/ under /usr/share/nuravo/;',
               ' the package nuravo builds the rest into /usr/bin/nuravo, the data under',
               ' src/*/assets/ included. The menu entry, software-centre entry, icons,',
               ' manual page and this file are made from the project\'s own files.']
    paras.append(header)
    paras.append(['Files:'] + [' ' + p for p in OWN_FILES + own['files']] +
                 ['Copyright: ' + own['copyright'], 'License: ' + own['licence_id']])
    used = [own['licence_id']]
    for key, patterns, by in groups:
        ids = []
        for e in by:
            for part in e['licence_id'].split(' and '):
                if part not in ids:
                    ids.append(part)
        para = ['Files:'] + [' ' + p for p in patterns]
        para += ['Copyright:'] + [' ' + e['copyright'] for e in by]
        para.append('License: ' + ' and '.join(ids))
        notes = []
        for e in by:
            notes.append('%s: %s (%s); %s' % (e['what_en'], e['source'], e['version'], e['licence'])
                         if e['version'] else '%s: %s; %s' % (e['what_en'], e['source'], e['licence']))
            for p in comments.get(e['id'], []):
                notes.append('%s is taken from the system at build time and built into /usr/bin/nuravo.' % p)
        para += ['Comment:'] + field_lines('\n'.join(notes))
        paras.append(para)
        used += [i for i in ids if i not in used]
    for licence_id in used:
        paras.append(['License: ' + licence_id] + field_lines(licence_text(root, licence_id, entries)))

    with open(out_path, 'w', encoding='utf-8') as f:
        f.write('\n\n'.join('\n'.join(p) for p in paras) + '\n')


if __name__ == '__main__':
    main()
