#!/usr/bin/env bash
# Brings translations/morvane_en.ts up to date with the texts of the sources: new texts appear
# unfinished, texts no longer used are dropped. Fill in the new ones (Qt Linguist or by hand).
set -euo pipefail
cd "$(dirname "$0")/.."
lupdate=${LUPDATE:-$(command -v lupdate || echo /usr/lib/qt6/bin/lupdate)}
"$lupdate" -locations none -no-obsolete -source-language zh_CN -target-language en \
    -I src src -ts translations/morvane_en.ts
