#!/usr/bin/env bash
# Installs the build and test dependencies that are missing (Debian).
set -euo pipefail
PKGS=(g++ make cmake ninja-build zlib1g-dev libgtest-dev)
missing=()
for pkg in "${PKGS[@]}"; do
	dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done
if [ ${#missing[@]} -gt 0 ]; then
	SUDO=""
	[ "$(id -u)" -ne 0 ] && SUDO=sudo
	$SUDO apt-get update
	DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y "${missing[@]}"
fi
