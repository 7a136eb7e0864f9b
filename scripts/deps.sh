#!/usr/bin/env bash
# Installs the build and test dependencies that are missing (Debian): the
# compiler and libraries, and the independent tools whose results the tests
# compare with (plink1.9, plink2, gemma and the example data of gemma-doc;
# xmllint and Python, which read the XML, JSON and CSV result tables back;
# bcftools, which checks the VCF reader).
set -euo pipefail
PKGS=(g++ make cmake ninja-build zlib1g-dev libgtest-dev plink1.9 plink2 gemma gemma-doc libxml2-utils python3 bcftools)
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
