#!/usr/bin/env python3
"""Makes the resource script of one component's language pack.

The pack is the component's own resource script and string fragments with every
text a user reads replaced from a translation table, so that the pack always has
every dialog and menu of the component, laid out as the component's own.

  make_pack.py --component PDLPanel --language de --out pack.rc
  make_pack.py --component PDLPanel --language de --check

Translation tables live in resources/lang/<language>/<component>.txt: an English
text as it stands in the resource script (quoted), its translation on the next
line, entries apart by blank lines; lines starting with '#' are notes. Texts only
the pack carries (its own description, the version it was made for) are in
resources/lang/<language>/<component>.pack.str. --check lists every text of the
component that the table lacks and exits 1 when there is one.

A pack is built once, 32-bit, for both widths: the 64-bit extension reads it as a
data file (docs/configuration.md).
"""
import argparse
import glob
import os
import re
import sys

LITERAL = re.compile(r'"((?:[^"]|"")*)"')
CONTROLS = {
    "LTEXT", "RTEXT", "CTEXT", "PUSHBUTTON", "DEFPUSHBUTTON", "GROUPBOX", "AUTORADIOBUTTON",
    "RADIOBUTTON", "AUTOCHECKBOX", "CHECKBOX", "AUTO3STATE", "STATE3", "CONTROL", "PUSHBOX",
    "CAPTION", "MENUITEM", "POPUP",
}
LANGUAGES = {"de": ("LANG_GERMAN", "SUBLANG_GERMAN")}
LANGUAGE_CODES = {"de": "0x407"}
VERSION_BLOCK = """#include <windows.h>
VS_VERSION_INFO VERSIONINFO
FILEVERSION 6, 10, 8, 0
PRODUCTVERSION 6, 10, 8, 0
FILEFLAGSMASK VS_FFI_FILEFLAGSMASK
FILEOS VOS__WINDOWS32
FILETYPE VFT_DLL
BEGIN
  BLOCK "StringFileInfo"
  BEGIN
    BLOCK "040704E4"
    BEGIN
      VALUE "CompanyName", "Quillory, Inc."
      VALUE "FileDescription", "Pictora Deskline language pack ({language}) of {component}"
      VALUE "FileVersion", "6.10.0008"
      VALUE "ProductName", "Pictora Deskline"
      VALUE "ProductVersion", "6.10.0008"
    END
  END
  BLOCK "VarFileInfo"
  BEGIN
    VALUE "Translation", {code}, 1252
  END
END"""


def needs_translation(text):
    """Texts without letters ("...", "", "1") stand as they are in every language."""
    return re.search(r"[A-Za-z]", text.replace("\\n", " ").replace("\\t", " ")) is not None


def read_table(path):
    table = {}
    if not os.path.exists(path):
        return table
    pending = None
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line.strip() or line.lstrip().startswith("#"):
                if pending is not None and not line.strip():
                    raise SystemExit(f"{path}:{number}: an English text without its translation")
                continue
            m = LITERAL.fullmatch(line.strip())
            if not m:
                raise SystemExit(f"{path}:{number}: expected a quoted text")
            if pending is None:
                pending = m.group(1)
            else:
                if pending in table:
                    raise SystemExit(f"{path}:{number}: \"{pending}\" is translated twice")
                table[pending] = m.group(1)
                pending = None
    if pending is not None:
        raise SystemExit(f"{path}: the last English text has no translation")
    return table


class Translator:
    def __init__(self, table):
        self.table = table
        self.missing = []
        self.used = set()

    def text(self, english, where):
        if not needs_translation(english):
            return english
        if english in self.table:
            self.used.add(english)
            return self.table[english]
        self.missing.append((where, english))
        return english

    def first_literal(self, line, where):
        m = LITERAL.search(line)
        if not m:
            return line
        new = self.text(m.group(1), where)
        return line[: m.start()] + '"' + new + '"' + line[m.end():]


def translate_script(path, tr, language):
    out = []
    in_strings = False
    in_version, depth = False, 0
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    for number, line in enumerate(lines, 1):
        where = f"{os.path.basename(path)}:{number}"
        stripped = line.strip()
        words = stripped.split(None, 1)
        first = words[0].rstrip(",") if words else ""
        inc = re.match(r'\s*#include\s+"([^"]+\.rc)"', line)
        if inc:
            # A script the component's own script includes (its own, or a part of another
            # deliverable found through the include path) is translated in its place.
            here = os.path.dirname(path)
            found = [c for c in [os.path.join(here, inc.group(1))] +
                     sorted(glob.glob(os.path.join(here, "..", "*", inc.group(1))))
                     if os.path.exists(c)]
            if found:
                out.append(translate_script(found[0], tr, language))
                continue
        if first == "LANGUAGE":
            primary, sub = LANGUAGES[language]
            out.append(f"LANGUAGE {primary}, {sub}")
            continue
        if "VERSIONINFO" in stripped.split():
            in_version, depth = True, 0
        if in_version:
            # The component's version block describes the component; the pack has its own.
            if first == "BEGIN":
                depth += 1
            elif first == "END":
                depth -= 1
                in_version = depth > 0
            continue
        if first == "STRINGTABLE":
            in_strings = True
        elif in_strings and first == "END":
            in_strings = False
        elif in_strings and LITERAL.search(line):
            line = tr.first_literal(line, where)
        elif first in CONTROLS and LITERAL.search(line):
            # Only the text: a CONTROL's class name and a font face are not translated.
            head = line[: line.index(first) + len(first)]
            rest = line[len(head):]
            if rest.lstrip().startswith('"'):
                line = head + tr.first_literal(rest, where)
        out.append(line)
    return "\n".join(out)


def translate_fragments(folder, tr, skip_ids):
    lines = []
    for path in sorted(glob.glob(os.path.join(folder, "*.str"))):
        with open(path, encoding="utf-8") as f:
            for number, line in enumerate(f, 1):
                line = line.rstrip("\n")
                if string_id(line) in skip_ids:
                    continue
                if LITERAL.search(line):
                    line = tr.first_literal(line, f"{os.path.basename(path)}:{number}")
                lines.append(line)
    return lines


def string_id(line):
    m = re.match(r"\s*([A-Za-z_0-9]+)\s*,?", line)
    return m.group(1) if m else None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--component", required=True)
    ap.add_argument("--language", required=True, choices=sorted(LANGUAGES))
    ap.add_argument("--source", default=os.path.join(os.path.dirname(__file__), "..", ".."))
    ap.add_argument("--out")
    ap.add_argument("--check", action="store_true")
    args = ap.parse_args()

    top = os.path.abspath(args.source)
    res = os.path.join(top, "resources", args.component)
    lang = os.path.join(top, "resources", "lang", args.language)
    tr = Translator(read_table(os.path.join(lang, args.component + ".txt")))

    # The component's own script, with what it includes; other scripts of the folder
    # (parts another deliverable includes) are translated where they are included.
    main_script = os.path.join(res, args.component + ".rc")
    paths = [main_script] if os.path.exists(main_script) else sorted(
        glob.glob(os.path.join(res, "*.rc")))
    scripts = [translate_script(p, tr, args.language) for p in paths]
    pack_only = os.path.join(lang, args.component + ".pack.str")
    extra = []
    if os.path.exists(pack_only):
        with open(pack_only, encoding="utf-8") as f:
            extra = [l.rstrip("\n") for l in f if l.strip() and not l.startswith("//")]
    # The pack's own texts take the place of the component's texts of the same id.
    ids = {string_id(l) for l in extra}
    strings = translate_fragments(os.path.join(res, "strings"), tr, ids) + extra

    if args.check:
        for where, english in tr.missing:
            print(f"{args.component} ({args.language}): {where}: no translation for \"{english}\"")
        unused = sorted(set(tr.table) - tr.used)
        for english in unused:
            print(f"{args.component} ({args.language}): note: \"{english}\" is no longer used")
        sys.exit(1 if tr.missing else 0)

    primary, sub = LANGUAGES[args.language]
    body = ["// Generated by tools/lang/make_pack.py; edit resources/lang instead.",
            "#pragma code_page(1252)"]
    for script in scripts:
        body.append(script)
    if strings:
        body += ["#include <windows.h>", f"LANGUAGE {primary}, {sub}", "STRINGTABLE", "BEGIN"]
        body += strings
        body.append("END")
    body.append(VERSION_BLOCK.format(component=args.component, language=args.language,
                                     code=LANGUAGE_CODES[args.language]))
    text = "\n".join(body) + "\n"
    data = text.encode("cp1252")
    if not args.out:
        sys.stdout.buffer.write(data)
        return
    # Unchanged output keeps the pack from being rebuilt.
    if os.path.exists(args.out):
        with open(args.out, "rb") as f:
            if f.read() == data:
                return
    with open(args.out, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
