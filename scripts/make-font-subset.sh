#!/usr/bin/env bash
# Cuts the sample's font out of Debian's fonts-noto-cjk (Simplified Chinese face) with
# python3-fonttools: every character that the sample's texts and the framework's own
# user-facing literals use, GB2312 level 1 (the 3,755 most common Chinese characters),
# ASCII, Latin-1, general and CJK punctuation and full-width forms. Writes the font and its
# licence into the downloadable content and the built-in resources (the start-up scene draws
# before any download). Run from anywhere: bash scripts/make-font-subset.sh
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
SOURCE=/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc
LICENCE=/usr/share/doc/fonts-noto-cjk/copyright
NAME=NotoSansSC-Subset
PY=/usr/bin/python3   # Debian's interpreter, which has fontTools
if [ ! -f "$SOURCE" ] || ! "$PY" -c "import fontTools" 2>/dev/null; then
    echo "make-font-subset: needs fonts-noto-cjk and python3-fonttools (bash scripts/setup.sh)" >&2
    exit 1
fi
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

"$PY" - "$ROOT" "$WORK/chars.txt" <<'PYEOF'
import os, sys
root, out = sys.argv[1], sys.argv[2]
chars = set()
# Every character of the sample's texts and of the literals in the sources and tools.
for folder in ("sample", "src", "tools"):
    for base, _, files in os.walk(os.path.join(root, folder)):
        for name in files:
            if os.path.splitext(name)[1].lower() in (".png", ".ogg", ".wav", ".otf", ".ttf", ".bin", ".pem", ".dll", ".pdb"):
                continue
            try:
                with open(os.path.join(base, name), encoding="utf-8") as f:
                    chars.update(f.read())
            except (UnicodeDecodeError, OSError):
                pass
chars = {c for c in chars if ord(c) >= 0x80}
# GB2312 level 1: rows 16..55, cells 1..94 (row 55 ends at cell 89).
for row in range(16, 56):
    for cell in range(1, 95):
        try:
            chars.add(bytes([0xA0 + row, 0xA0 + cell]).decode("gb2312"))
        except UnicodeDecodeError:
            pass
ranges = [(0x20, 0x7E), (0xA0, 0xFF), (0x2000, 0x206F), (0x3000, 0x303F), (0xFF00, 0xFFEF)]
for lo, hi in ranges:
    chars.update(chr(c) for c in range(lo, hi + 1))
with open(out, "w", encoding="utf-8") as f:
    f.write("".join(sorted(chars)))
print(f"make-font-subset: {len(chars)} characters")
PYEOF

"$PY" -m fontTools.subset "$SOURCE" --font-number=2 --text-file="$WORK/chars.txt" \
    --layout-features='*' --no-hinting --name-IDs='*' --notdef-outline \
    --output-file="$WORK/$NAME.otf"

for dest in "$ROOT/sample/content/Assets/Bundles/Font" "$ROOT/sample/BuiltinResources/Fonts"; do
    mkdir -p "$dest"
    cp "$WORK/$NAME.otf" "$dest/$NAME.otf"
    cp "$LICENCE" "$dest/LICENSE-OFL.txt"
done
echo "make-font-subset: wrote $NAME.otf ($(stat -c %s "$WORK/$NAME.otf") bytes)"
