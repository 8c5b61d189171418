#!/usr/bin/env bash
# Installs what is needed, checks the formatting, builds with warnings as errors and runs
# every test.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_packages "${TEST_PACKAGES[@]}"

# check_package: builds the Debian package (cpack), checks its desktop entries, AppStream
# metadata and lintian's verdict, installs it, runs the installed morvane-cli and asks xdg-mime
# which program opens a Nuke script, then removes the package again. Needs root and dpkg; a
# machine where morvane is already installed keeps it: the install part is skipped there.
check_package() {
    if [ "$(id -u)" -ne 0 ] || ! command -v dpkg-deb >/dev/null 2>&1; then
        echo "No package check (needs root and dpkg): skipped." >&2
        return 0
    fi
    local dir
    dir="$(mktemp -d /tmp/morvane-package-XXXXXX)"
    chmod 755 "$dir" # apt's download user reads the package from here
    trap "rm -rf '$dir'; trap - RETURN" RETURN

    echo "Package: cpack -G DEB"
    (cd "$BUILD_DIR" && cpack -G DEB -B "$dir" >"$dir/cpack.log" 2>&1) ||
        { cat "$dir/cpack.log" >&2; return 1; }
    local debs=("$dir"/morvane_*_amd64.deb)
    [ -f "${debs[0]}" ] || { echo "cpack wrote no morvane_*_amd64.deb" >&2; return 1; }
    local deb="${debs[0]}"
    echo "Package: $(basename "$deb")"
    dpkg-deb -f "$deb" Version Depends Recommends Suggests

    local tree="$dir/tree"
    dpkg-deb -x "$deb" "$tree"
    echo "Package: desktop-file-validate"
    desktop-file-validate "$tree"/usr/share/applications/*.desktop
    echo "Package: appstreamcli validate --no-net"
    appstreamcli validate --no-net "$tree"/usr/share/metainfo/*.metainfo.xml
    echo "Package: lintian"
    # The package is built here, not uploaded to Debian: it closes no "intent to package" bug.
    lintian --fail-on error,warning --suppress-tags initial-upload-closes-no-bugs "$deb"

    if dpkg -s morvane >/dev/null 2>&1; then
        echo "morvane is installed on this machine: the install check is skipped." >&2
        return 0
    fi
    echo "Package: install, run, remove"
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
        -o DPkg::Lock::Timeout=300 "$deb" >"$dir/apt.log" 2>&1 ||
        { cat "$dir/apt.log" >&2; return 1; }
    local status=0
    # The installed programs run with a home of their own, never the real user's settings.
    local home="$dir/home"
    mkdir -p "$home"
    # No desktop session either: xdg-mime then reads the MIME caches and lists itself.
    local env=(env -u XDG_CURRENT_DESKTOP -u XDG_SESSION_DESKTOP -u DESKTOP_SESSION
               -u KDE_FULL_SESSION -u GNOME_DESKTOP_SESSION_ID
               HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share"
               XDG_CONFIG_DIRS=/etc/xdg XDG_DATA_DIRS=/usr/local/share:/usr/share)
    local fixture="$ROOT/examples/demo/sh010_comp.nk"
    local version scan opener
    version="$("${env[@]}" /usr/bin/morvane-cli --version)" || status=1
    echo "  morvane-cli --version: $version"
    [ "$version" = "morvane-cli $(dpkg-deb -f "$deb" Version | cut -d- -f1)" ] || status=1
    scan="$("${env[@]}" /usr/bin/morvane-cli scan "$fixture")" || status=1
    echo "  morvane-cli scan: $scan"
    [[ "$scan" == "$fixture"$'\t'* ]] || status=1
    opener="$("${env[@]}" xdg-mime query default application/x-nuke-script)" || status=1
    echo "  xdg-mime query default application/x-nuke-script: $opener"
    [ "$opener" = morvane.desktop ] || status=1
    grep -q '^[0-9]*:application/x-nuke-script:\*\.nk$' /usr/share/mime/globs2 || {
        echo "  /usr/share/mime/globs2 does not map *.nk to application/x-nuke-script" >&2
        status=1
    }

    DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq -o DPkg::Lock::Timeout=300 morvane \
        >"$dir/apt.log" 2>&1 || { cat "$dir/apt.log" >&2; return 1; }
    if [ -e /usr/bin/morvane ] || dpkg -s morvane >/dev/null 2>&1; then
        echo "  morvane is still installed after apt-get remove" >&2
        status=1
    fi
    [ "$status" -eq 0 ] || echo "The installed package failed a check (above)." >&2
    return "$status"
}

cd "$ROOT"
unformatted=()
while IFS= read -r f; do
    clang-format --dry-run -Werror "$f" >/dev/null 2>&1 || unformatted+=("$f")
done < <(git ls-files '*.cpp' '*.h' 2>/dev/null || find src tests bench -name '*.cpp' -o -name '*.h')
if [ ${#unformatted[@]} -gt 0 ]; then
    echo "Not clang-formatted: ${unformatted[*]}" >&2
    exit 1
fi

# The Windows platform files: cross-built with MinGW-w64, their tests run under Wine.
test_windows_files() {
    bash "$ROOT/scripts/test_windows.sh"
}
test_windows_files

build ON

# A single-node Slurm cluster for the farm tests, stopped again however the tests end. Without
# root (the daemons run as root) or without Slurm, the farm tests that need it are skipped.
cluster_dir="$(mktemp -d /tmp/morvane-slurm-XXXXXX)"
if [ "$(id -u)" -eq 0 ] && command -v slurmctld >/dev/null 2>&1; then
    trap 'bash "$ROOT/scripts/slurm_cluster.sh" stop "$cluster_dir"; rm -rf "$cluster_dir"' EXIT
    eval "$(bash "$ROOT/scripts/slurm_cluster.sh" start "$cluster_dir")"
else
    echo "No Slurm cluster for the farm tests (needs root and slurm-wlm): they are skipped." >&2
fi

cd "$BUILD_DIR"
ctest --output-on-failure --parallel "$(nproc 2>/dev/null || echo 2)" "$@"

check_package
