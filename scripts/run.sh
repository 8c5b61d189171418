#!/usr/bin/env bash
# Installs what is needed, builds Morvane and starts it.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_packages
build
exec "$BUILD_DIR/bin/morvane" "$@"
