#!/usr/bin/env python3
"""lib/apt_mirror.py finds the archive of a suite in apt's sources as apt reads them: a table
of source files, each case in a fresh root of its own.

usage: apt_mirror_test.py
"""
import os
import subprocess
import sys
import tempfile

script = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'lib', 'apt_mirror.py')
KEY = '/usr/share/keyrings/debian-archive-keyring.gpg'

# (what, {file under etc/apt: text}, suite, the expected output line, or None for exit 1)
cases = [
    ('one-line entry', {'sources.list': 'deb http://a.example/debian bookworm main\n'},
     'bookworm', 'http://a.example/debian\t'),
    ('options and signed-by', {'sources.list': f'deb [arch=amd64 signed-by={KEY}] https://a.example/d bookworm main\n'},
     'bookworm', f'https://a.example/d\t{KEY}'),
    ('source entries and comments skipped', {'sources.list': '# deb http://c.example/x bookworm main\n'
                                             'deb-src http://s.example/x bookworm main\n'
                                             'deb http://b.example/x bookworm main # note\n'},
     'bookworm', 'http://b.example/x\t'),
    ('the suite named exactly', {'sources.list': 'deb http://u.example/x bookworm-updates main\n'
                                 'deb http://m.example/x bookworm main\n'},
     'bookworm', 'http://m.example/x\t'),
    ('deb822 paragraph', {'sources.list.d/debian.sources':
                          f'Types: deb\n# a comment\nURIs: http://d.example/debian\nSuites: bookworm bookworm-updates\n'
                          f'Components: main\nSigned-By: {KEY}\n\n'
                          'Types: deb\nURIs: http://sec.example/debian-security\nSuites: bookworm-security\n'},
     'bookworm', f'http://d.example/debian\t{KEY}'),
    ('deb822: deb-src only and disabled paragraphs skipped', {'sources.list.d/x.sources':
                                                              'Types: deb-src\nURIs: http://s.example/\nSuites: bookworm\n\n'
                                                              'Enabled: no\nTypes: deb\nURIs: http://off.example/\nSuites: bookworm\n\n'
                                                              'Types: deb deb-src\nURIs: http://on.example/\nSuites: bookworm\n'},
     'bookworm', 'http://on.example/\t'),
    ('deb822: inline key is no keyring file', {'sources.list.d/k.sources':
                                               'Types: deb\nURIs: http://k.example/\nSuites: bookworm\n'
                                               'Signed-By:\n -----BEGIN PGP PUBLIC KEY BLOCK-----\n .\n abc\n'},
     'bookworm', 'http://k.example/\t'),
    ('sources.list before sources.list.d, and .d in name order',
     {'sources.list.d/b.list': 'deb http://b.example/ bookworm main\n',
      'sources.list.d/a.sources': 'Types: deb\nURIs: http://a.example/\nSuites: bookworm\n'},
     'bookworm', 'http://a.example/\t'),
    ('an unreachable kind of URI is passed over', {'sources.list': 'deb cdrom:[Debian]/ bookworm main\n'
                                                   'deb http://h.example/ bookworm main\n'},
     'bookworm', 'http://h.example/\t'),
    ('no source for the suite', {'sources.list': 'deb http://a.example/debian trixie main\n'}, 'bookworm', None),
    ('no sources at all', {}, 'bookworm', None),
]

failures = 0
with tempfile.TemporaryDirectory() as scratch:
    for number, (what, files, suite, expected) in enumerate(cases):
        root = os.path.join(scratch, str(number))
        for name, text in files.items():
            path = os.path.join(root, 'etc', 'apt', name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, 'w') as f:
                f.write(text)
        done = subprocess.run([sys.executable, script, suite, root], capture_output=True, text=True)
        got = done.stdout.rstrip('\n') if done.returncode == 0 else None
        ok = got == expected and (done.returncode == 0) == (expected is not None)
        print(('ok   ' if ok else 'FAIL ') + f'{what}: {got!r}' + ('' if ok else f', wanted {expected!r}'))
        failures += not ok
print(f'{failures} failed' if failures else 'all checks passed')
sys.exit(1 if failures else 0)
