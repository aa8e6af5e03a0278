#!/usr/bin/python3
"""The package's copyright file parses as Debian's copyright format 1.0 and
covers every file the package installs.

Usage: test_copyright.py BUILD_DIR SOURCE_DIR     (installs the build into a
scratch folder under the prefix /usr, as the package does)
       test_copyright.py --tree INSTALL_ROOT SOURCE_DIR   (an installed tree)

An installed file is traced back to the source files it is made from, and each
of those must fall under a Files paragraph; a file with no known source fails.
"""
import json
import os
import re
import subprocess
import sys
import tempfile

from debian import copyright as dep5
from fontTools.ttLib import TTFont

DOC = 'usr/share/doc/nuravo/'
DATA_DOC = 'usr/share/doc/nuravo-data/'


def credits(source):
    with open(os.path.join(source, 'src', 'core', 'credits', 'credits.json'), encoding='utf-8') as f:
        return json.load(f)['entries']


def built_in(source):
    """What the program is made of: its sources and the data built into it."""
    out = []
    for top in ('src', 'packages'):
        for folder, _dirs, files in os.walk(os.path.join(source, top)):
            rel = os.path.relpath(folder, source)
            if rel.startswith('packages/surafolio/assets'):
                continue  # installed as files of their own
            out += [os.path.join(rel, name) for name in files]
    return out


def sources_of(path, source, entries):
    """The source-tree files an installed file is made from; None when unknown."""
    if path.startswith('usr/share/nuravo/'):
        return [path[len('usr/share/nuravo/'):]]
    if path.startswith(DOC + 'licenses/'):
        credit, name = path[len(DOC + 'licenses/'):].split('/', 1)
        for e in entries:
            if e['id'] == credit:
                named = [e['licence_file']] + re.findall(r'`([^`]+)`', e['notice'])
                return [f for f in named if f and os.path.basename(f) == name] or None
        return None
    fixed = {
        'usr/bin/nuravo': built_in(source),
        DOC + 'LICENSE': ['LICENSE'],
        DOC + 'README.md': ['README.md'],
        DOC + 'copyright': ['packaging/make_copyright.py', 'src/core/credits/credits.json'],
        DOC + 'changelog.gz': ['packaging/changelog'],
        DATA_DOC + 'copyright': ['packaging/make_copyright.py', 'src/core/credits/credits.json'],
        DATA_DOC + 'changelog.gz': ['packaging/changelog'],
        'usr/share/man/man1/nuravo.1.gz': ['src/app/command_line.cpp', 'packaging/nuravo.h2m'],
        'usr/share/lintian/overrides/nuravo': ['packaging/lintian-overrides'],
        'usr/share/lintian/overrides/nuravo-data': ['packaging/lintian-overrides'],
    }
    if path in fixed:
        return fixed[path]
    if re.fullmatch(r'usr/share/applications/[\w.]+\.desktop', path):
        return ['src/app/desktop/nuravo.desktop.in']
    if re.fullmatch(r'usr/share/metainfo/[\w.]+\.metainfo\.xml', path):
        return ['src/app/desktop/nuravo.metainfo.xml.in']
    if re.fullmatch(r'usr/share/icons/hicolor/[\w]+/apps/[\w.]+\.(svg|png)', path):
        return ['src/app/icons/nuravo.svg']
    return None


def font_notice(path):
    """A font file's own copyright notice (name record 0) without the word
    "Copyright" and the closing full stop; None when it has none."""
    font = TTFont(path, lazy=True)
    notice = font['name'].getDebugName(0)
    font.close()
    if not notice:
        return None
    return re.sub(r'^(Copyright\s*)?(\(c\)|©)?\s*', '', notice.strip(), flags=re.I).rstrip('.')


def uncovered(tree, source):
    """Problems found: installed files with no known source or a source no paragraph names."""
    with open(os.path.join(tree, DOC, 'copyright'), encoding='utf-8') as f:
        parsed = dep5.Copyright(f, strict=True)
    entries = credits(source)
    problems = []
    for folder, _dirs, files in os.walk(tree):
        for name in files:
            path = os.path.relpath(os.path.join(folder, name), tree)
            made_from = sources_of(path, source, entries)
            if not made_from:
                problems.append('/%s: no known source' % path)
                continue
            for src in made_from:
                para = parsed.find_files_paragraph(src)
                if para is None:
                    problems.append('/%s: %s is in no Files paragraph' % (path, src))
                elif path.endswith(('.ttf', '.otf')):
                    # A font names its holders itself: the paragraph carries them as the font does.
                    notice = font_notice(os.path.join(tree, path))
                    if notice and notice not in ' '.join(para.copyright.split()):
                        problems.append('/%s: its notice "%s" is not in the Copyright field' % (path, notice))
    return problems


def main():
    if sys.argv[1] == '--tree':
        tree, source = sys.argv[2:4]
        problems = uncovered(tree, source)
    else:
        build, source = sys.argv[1:3]
        with tempfile.TemporaryDirectory() as dest:
            subprocess.run(['cmake', '--install', build, '--prefix', '/usr'], check=True,
                           env=dict(os.environ, DESTDIR=dest), stdout=subprocess.DEVNULL)
            problems = uncovered(dest, source)
            # The check itself: a data file no credit names is caught.
            stray = os.path.join(dest, 'usr/share/nuravo/packages/surafolio/assets/stray.json')
            with open(stray, 'w') as f:
                f.write('{}')
            if not any('stray.json' in p for p in uncovered(dest, source)):
                problems.append('an installed data file that no credit names was not caught')
    for p in problems:
        print('FAIL: ' + p, file=sys.stderr)
    if problems:
        sys.exit(1)
    print('copyright file: every installed file covered')


if __name__ == '__main__':
    main()
