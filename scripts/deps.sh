#!/usr/bin/env bash
# Installs the build and test dependencies that are missing (Debian): the
# compiler and libraries (zlib, OpenSSL's libcrypto), and the independent
# tools whose results the tests compare with (plink1.9, plink2, gemma and
# the example data of gemma-doc; bcftools and samtools, which read the written VCF files and the reference
# FASTA; xmllint and Python, which read the XML, JSON and CSV result tables back;
# the Debian FTP server library, which serves the FTP client's tests on the
# loopback address; R, which the launcher's tests run, with mvtnorm, which
# makes the reference tables under tests/data; Snakemake, which runs the
# workflow of workflow/).
set -euo pipefail
# The reference tools and data that the checks use, by the names their skip
# messages give ("SKIP: <name> is not installed", or a test framework's skip
# with that text): the test command fails when a check was skipped for one of
# them (scripts/skipped_checks.sh), so that no reference check vanishes
# unseen.  --tools prints them, one a line, and installs nothing.
TOOLS=(plink1.9 plink2 gemma gemma-doc bcftools samtools xmllint python3 python3-pyftpdlib Rscript snakemake)
if [ "${1:-}" = --tools ]; then
	printf '%s\n' "${TOOLS[@]}"
	exit 0
fi
PKGS=(g++ make cmake ninja-build zlib1g-dev libssl-dev libgtest-dev plink1.9 plink2 gemma gemma-doc bcftools samtools libxml2-utils python3 python3-pyftpdlib r-base-core r-cran-mvtnorm snakemake)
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
