#!/usr/bin/env python3
"""Sets one row of a translation table (base/language/*.csv).

    tools/set_translation.py data/base/language/language.csv KEY EN FR ES DE IT RU JA

The table is UTF-16 little-endian with a byte-order mark, one row per key:
the quoted key and seven quoted texts in the game's language order, separated
by commas, each row ending in CR LF. A row with the same key is replaced in
place; a new key is appended. Other rows are kept as they are. Texts cannot
hold double quotes (the format has no escape for them).
"""
import os
import sys

LANGUAGES = 7


def main(argv):
    if len(argv) != 3 + LANGUAGES:
        sys.exit(__doc__)
    path, key, texts = argv[1], argv[2], argv[3:]
    for text in [key] + texts:
        if '"' in text:
            sys.exit("set_translation: a text cannot hold a double quote: " + text)
    row = '"' + key + '"' + "".join(',"' + t + '"' if t else "," for t in texts)

    rows = []
    if os.path.exists(path):
        with open(path, "rb") as f:
            data = f.read()
        if data.startswith(b"\xff\xfe"):
            data = data[2:]
        rows = [r for r in data.decode("utf-16-le").split("\r\n") if r]
    prefix = '"' + key + '"'
    for i, existing in enumerate(rows):
        if existing == prefix or existing.startswith(prefix + ","):
            rows[i] = row
            break
    else:
        rows.append(row)

    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    with open(path, "wb") as f:
        f.write(b"\xff\xfe" + "".join(r + "\r\n" for r in rows).encode("utf-16-le"))


if __name__ == "__main__":
    main(sys.argv)
