#!/usr/bin/env python3
"""Checks the program's translation against its sources.

1. translations/morvane_en.ts is up to date and finished: lupdate, run over the sources into a
   copy, finds no new text, no text the sources no longer use, and every text has its English.
2. No Chinese text reaches the user without passing through tr() / translate(): every string
   literal in src/ that holds a CJK character is the text of a tr(), QCoreApplication::translate(),
   QT_TR_NOOP() or QT_TRANSLATE_NOOP() call, or its line says why not with a comment
   "// untranslated: <why>" (a language's own name, a fixed line of a stored file, …).
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

CJK = re.compile(r"[\u3000-\u303f\u3400-\u9fff\uff00-\uffef]")
# What may stand right before a translated literal (after spaces and line breaks).
TRANSLATING = re.compile(
    r"(\btr\(|\btranslate\(\s*\"[^\"]*\"\s*,|\bQT_TR_NOOP\(|\bQT_TRANSLATE_NOOP\(\s*\"[^\"]*\"\s*,"
    r"|\bQT_TR_N_NOOP\(|\bQT_TRANSLATE_N_NOOP\(\s*\"[^\"]*\"\s*,)\s*$"
)


def check_ts(lupdate, root):
    problems = []
    ts = os.path.join(root, "translations", "morvane_en.ts")
    with tempfile.TemporaryDirectory() as tmp:
        copy = os.path.join(tmp, "morvane_en.ts")
        shutil.copy(ts, copy)
        subprocess.run(
            [lupdate, "-silent", "-locations", "none", "-source-language", "zh_CN",
             "-target-language", "en", "-I", os.path.join(root, "src"), os.path.join(root, "src"),
             "-ts", copy],
            check=True)
        tree = ET.parse(copy)
    count = 0
    for context in tree.getroot().iter("context"):
        name = context.findtext("name")
        for message in context.iter("message"):
            count += 1
            source = message.findtext("source")
            t = message.find("translation")
            kind = t.get("type") if t is not None else "missing"
            where = f"{name}: {source!r}"
            if kind in ("vanished", "obsolete"):
                problems.append(f"no longer used by the sources: {where}")
            elif kind == "unfinished" or t is None:
                problems.append(f"no finished English translation: {where}")
            else:
                forms = t.findall("numerusform")
                texts = [f.text or "" for f in forms] if forms else [t.text or ""]
                if any(not x.strip() for x in texts):
                    problems.append(f"empty English translation: {where}")
                elif any(CJK.search(x) for x in texts):
                    problems.append(f"English translation holds Chinese: {where}")
    print(f"{count} texts in translations/morvane_en.ts")
    return problems


def strip_comments(text):
    """The text with comments blanked out (line breaks kept), string literals untouched."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c == '"' or (c == "'" and not (i > 0 and (text[i - 1].isalnum()))):
            # A string or character literal (a digit separator such as 1'000 is not one).
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            out.append(text[i:j + 1])
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def check_literals(root):
    problems = []
    literal = re.compile(r'(?:u8|u|U|L)?"((?:[^"\\\n]|\\.)*)"')
    for folder, _, files in os.walk(os.path.join(root, "src")):
        for f in sorted(files):
            if not f.endswith((".cpp", ".h")):
                continue
            path = os.path.join(folder, f)
            with open(path, encoding="utf-8") as fh:
                raw = fh.read()
            raw_lines = raw.split("\n")
            code = strip_comments(raw)
            # Adjacent literals ("a" "b") are one text: each is judged by where its run starts.
            run_start, previous_end = 0, None
            for m in literal.finditer(code):
                continues = previous_end is not None and not code[previous_end:m.start()].strip()
                if not continues:
                    run_start = m.start()
                previous_end = m.end()
                if not CJK.search(m.group(1)):
                    continue
                line = code.count("\n", 0, m.start())
                first_line = code.count("\n", 0, run_start)
                if "// untranslated:" in raw_lines[line] or "// untranslated:" in raw_lines[first_line]:
                    continue
                if TRANSLATING.search(code[:run_start]):
                    continue
                rel = os.path.relpath(path, root)
                problems.append(f"{rel}:{line + 1}: text not translated: \"{m.group(1)}\"")
    return problems


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--lupdate", required=True)
    p.add_argument("--root", required=True)
    a = p.parse_args()
    problems = check_ts(a.lupdate, a.root) + check_literals(a.root)
    for x in problems:
        print(x)
    if problems:
        print(f"{len(problems)} problems; scripts/update_translations.sh refreshes the .ts")
        return 1
    print("translations: complete, and every Chinese text of the sources is translated")
    return 0


if __name__ == "__main__":
    sys.exit(main())
