#!/usr/bin/env bash
# Installs what is needed, checks the formatting, builds with warnings as errors and runs
# every test.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_packages

cd "$ROOT"
unformatted=()
while IFS= read -r f; do
    clang-format --dry-run -Werror "$f" >/dev/null 2>&1 || unformatted+=("$f")
done < <(git ls-files '*.cpp' '*.h' 2>/dev/null || find src tests bench -name '*.cpp' -o -name '*.h')
if [ ${#unformatted[@]} -gt 0 ]; then
    echo "Not clang-formatted: ${unformatted[*]}" >&2
    exit 1
fi

build ON
cd "$BUILD_DIR"
ctest --output-on-failure --parallel "$(nproc 2>/dev/null || echo 2)" "$@"
