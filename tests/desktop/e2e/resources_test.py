#!/usr/bin/env python3
"""The program on a machine short of fonts: with no face that draws Japanese, or with no
font at all, the window still opens and plays, and one line says what is missing.
fontconfig is pointed at a folder of the test's own (FONTCONFIG_FILE).

usage: resources_test.py path/to/fenu build/folder
"""
import os
import shutil
import sys
import tempfile

from fenu_session import Failure, Fenu, note_off, note_on, run_cases

D = 40
LATIN_FACE = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"

# name, the font files fontconfig sees, what the line must say.
CASES = [
    ("latin-font-only", [LATIN_FACE], "the labels use DejaVu Sans"),
    ("no-font-at-all", [], "no font at all"),
]

CONFIG = """<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig><dir>{fonts}</dir><cachedir>{cache}</cachedir></fontconfig>
"""


def font_config(folder, faces):
    fonts = os.path.join(folder, "fonts")
    os.makedirs(fonts)
    for face in faces:
        os.symlink(face, os.path.join(fonts, os.path.basename(face)))
    path = os.path.join(folder, "fonts.conf")
    with open(path, "w") as f:
        f.write(CONFIG.format(fonts=fonts, cache=os.path.join(folder, "cache")))
    return path


def run_case(program, workdir, case):
    name, faces, wanted = case
    folder = tempfile.mkdtemp(prefix="fenu-fonts-")
    fenu = None
    try:
        config = font_config(folder, faces)
        fenu = Fenu(program, workdir, "resources-" + name, extra_env={"FONTCONFIG_FILE": config})
        fenu.skip_all()
        fenu.keys(D)
        fenu.expect("D with %s" % name, [("short", note_on(60)), ("short", note_off(60))])
        fenu.xdotool("key", "Escape")
        fenu.expect_closed(name)
        said = [line for line in fenu.said() if "no audio output" not in line]
        if len(said) != 1 or "no font that draws Japanese" not in said[0] or wanted not in said[0]:
            raise Failure("stderr %s, wanted one line saying %r" % (said, wanted))
    finally:
        if fenu:
            fenu.stop()
        shutil.rmtree(folder, ignore_errors=True)


def main(program, workdir):
    run_cases("resources", CASES, lambda case: run_case(program, workdir, case))


if __name__ == "__main__":
    try:
        main(sys.argv[1], sys.argv[2])
    except Failure as failure:
        sys.exit("FAILED: %s" % failure)
