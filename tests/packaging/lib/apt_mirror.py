#!/usr/bin/env python3
"""Prints the archive this machine's apt already uses for a suite, as "URI<TAB>KEYRING"
(KEYRING empty when the source names none): debootstrap takes its mirror from here, so
nothing of the kind is written in the project. Exits 1 when no source serves the suite.

Reads, as apt does, etc/apt/sources.list and then etc/apt/sources.list.d/*.list and
*.sources in name order: one-line entries and deb822 paragraphs, binary ("deb") entries
only, enabled ones only, the suite named exactly.

usage: apt_mirror.py SUITE [ROOT]
"""
import glob
import os
import re
import sys

SCHEMES = ('http://', 'https://', 'ftp://', 'file:/')


def one_line_entries(text):
    for line in text.splitlines():
        line = line.split('#', 1)[0].strip()
        options = {}
        match = re.match(r'^deb\s+\[([^\]]*)\]\s*(.*)$', line)
        if match:
            for option in match.group(1).split():
                key, _, value = option.partition('=')
                options[key.lower()] = value
            rest = match.group(2).split()
        elif re.match(r'^deb\s', line):
            rest = line.split()[1:]
        else:
            continue
        if len(rest) >= 2:
            yield rest[0], [rest[1]], options.get('signed-by', '')


def deb822_entries(text):
    for paragraph in re.split(r'\n\s*\n', text):
        fields, key = {}, None
        for line in paragraph.splitlines():
            if line.startswith('#'):
                continue
            if line[:1] in (' ', '\t') and key:
                fields[key] += ' ' + line.strip()
            elif ':' in line:
                key, _, value = line.partition(':')
                key = key.strip().lower()
                fields[key] = value.strip()
        if 'deb' not in fields.get('types', '').split():
            continue
        if fields.get('enabled', 'yes').lower() in ('no', 'false', '0'):
            continue
        signed_by = fields.get('signed-by', '')
        # An inline key block is no file debootstrap could read.
        if not signed_by.startswith('/'):
            signed_by = ''
        for uri in fields.get('uris', '').split():
            yield uri, fields.get('suites', '').split(), signed_by


def find(suite, root):
    apt = os.path.join(root, 'etc', 'apt')
    files = [os.path.join(apt, 'sources.list')]
    files += sorted(glob.glob(os.path.join(apt, 'sources.list.d', '*.list'))
                    + glob.glob(os.path.join(apt, 'sources.list.d', '*.sources')))
    for path in files:
        try:
            with open(path, encoding='utf-8') as f:
                text = f.read()
        except OSError:
            continue
        entries = deb822_entries(text) if path.endswith('.sources') else one_line_entries(text)
        for uri, suites, keyring in entries:
            if suite in suites and uri.startswith(SCHEMES):
                return uri, keyring
    return None


if __name__ == '__main__':
    found = find(sys.argv[1], sys.argv[2] if len(sys.argv) > 2 else '/')
    if not found:
        sys.exit(1)
    print('%s\t%s' % found)
