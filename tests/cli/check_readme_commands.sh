#!/usr/bin/env bash
# Every command block of the README and of the manual (docs/*.md) runs as
# written: check_readme_commands.sh <torvel binary> <source folder>
#
# A block is a run of lines indented by four spaces or more that follows an
# empty line, up to the next empty line; a block whose first line starts
# with "***" quotes a message of the program.  The blocks run here in the
# order of README.md and then of docs/*.md by name, each as a bash script
# that stops at its first failure, in one folder holding the example study,
# "torvel" standing for the binary.  Every torvel command of a gene-level
# test (--genetest) must write "<out>.gene.res" with a row for every gene of
# example/genes.txt.  The recipe that prefixes the family ID to every ID
# (--out unique) must give the table of the README's family run (--out
# result), which it runs on the same samples renamed.
#
# The blocks that need what the example lacks run, as written, in the test
# that has it, which finds them in the same file:
#   README.md's cohort from a VCF file, docs/vcf-study.md    cli.vcf_study
#   docs/study-in-parts.md                                   cli.study_in_parts(_workflow)
#   the conversion of a BED file's gene ranges               cli.readme_conversions
# README.md's workflow block must be one of docs/study-in-parts.md's, and
# its set-up blocks (scripts/example.sh, scripts/test.sh) are the ones that
# install and build: they are not run.  A block that is none of these and
# does not run fails the test.
. "$(dirname "$0")/script_preamble.sh" "$1"
SRC=$(cd "$2" && pwd)
cp "$SRC"/example/study.* "$SRC"/example/genes.txt "$WORK/"
cd "$WORK" || exit 1

# The blocks of a file, their indentation removed: <tag>.blockN.txt, and
# <tag>.sectionN.txt the heading each lies under.
blocks() { # <file> <tag>
	awk -v tag="$2" '/^#/ { heading = $0 }
		/^ *$/ { if (block) close(file); block = 0; blank = 1; next }
		blank && /^    / { block = 1; file = tag ".block" ++n ".txt"; match($0, /^ */); cut = RLENGTH
			print heading > (tag ".section" n ".txt"); close(tag ".section" n ".txt") }
		block { print substr($0, cut + 1) > file } { blank = 0 }' "$1"
}

GENES=$(wc -l <genes.txt)
RAN=0
# run_block <tag> <N> <label>: one block as a bash script, its gene tables checked.
run_block() {
	local stem=$1.block$2 label="$3 block $2" body
	body=$(cat "$stem.txt")
	printf 'torvel() { "%s" "$@"; }\nset -e\n' "$BIN" | cat - "$stem.txt" >"$stem.sh"
	if ! bash "$stem.sh" >"$stem.out" 2>&1; then
		fail "$label fails: ${body:0:100}"
		grep -v '^---' "$stem.out" | tail -3
		return
	fi
	RAN=$((RAN + 1))
	while read -r cmd; do
		out=res
		eval "set -- $cmd"
		genetest=0
		while [ $# -gt 0 ]; do
			[ "$1" = --out ] && out=$2
			[ "$1" = --genetest ] && genetest=1
			shift
		done
		[ "$genetest" = 1 ] || continue
		rows=$(($(wc -l <"$out.gene.res" 2>/dev/null || echo 1) - 1))
		[ "$rows" -eq "$GENES" ] && echo "ok: $label: $cmd" ||
			fail "$label: $out.gene.res has $rows rows, expected $GENES: $cmd"
	done < <(awk '/^torvel / || more { line = line (more ? " " : "") $0; more = sub(/\\$/, "", line);
		if (!more) { print line; line = "" } }' "$stem.txt" | sed 's/  */ /g')
}

blocks "$SRC/docs/study-in-parts.md" parts
for DOC in README.md $(cd "$SRC" && ls docs/*.md); do
	TAG=$(basename "$DOC" .md)
	[ "$DOC" = README.md ] || TAG=docs_$TAG
	blocks "$SRC/$DOC" "$TAG"
	for ((N = 1; ; N++)); do
		[ -f "$TAG.block$N.txt" ] || break
		body=$(cat "$TAG.block$N.txt")
		section=$(cat "$TAG.section$N.txt")
		case "$DOC|$section|$body" in
		*'|***'*) continue ;;
		README.md'|## Set-up'*) echo "not run: $DOC block $N installs and builds: ${body:0:40}" ;;
		README.md'|### A cohort from a VCF file'* | docs/vcf-study.md'|'*)
			echo "ok: $DOC block $N runs in cli.vcf_study: ${body:0:50}" ;;
		docs/study-in-parts.md'|'*) echo "ok: $DOC block $N runs in cli.study_in_parts: ${body:0:50}" ;;
		README.md'|### A study larger than one machine'*)
			same=0
			for B in parts.block*.txt; do cmp -s "$B" "$TAG.block$N.txt" && same=1; done
			if [ $same = 1 ]; then
				echo "ok: $DOC block $N is docs/study-in-parts.md's, which cli.study_in_parts_workflow runs"
			else
				fail "$DOC block $N is not a block of docs/study-in-parts.md: ${body:0:80}"
			fi ;;
		*genes.bed*) echo "ok: $DOC block $N runs in cli.readme_conversions: ${body:0:60}" ;;
		*) run_block "$TAG" "$N" "$DOC" ;;
		esac
	done
done
[ "$RAN" -ge 5 ] || fail "only $RAN command blocks ran"

# The recipe for IDs numbered within families: the example with every ID
# prefixed by its family's is the same study, and its table the same.
if [ ! -f unique.gene.res ]; then
	fail "the recipe that prefixes the family ID (--out unique) did not run"
elif cmp -s result.gene.res unique.gene.res; then
	echo "ok: the samples renamed by the recipe give the table of the example as it is"
else
	fail "the recipe's table differs from the example's: $(diff result.gene.res unique.gene.res | head -3 | tr '\n' ' ')"
fi
grep -q 'NOTE.*names the BED file.s samples by other IIDs than its FAM file \[study.fam\] .*which carry them as \[<FID>_<IID>\]: by them every line holds the sample of its line there' ./*.block*.out &&
	echo "ok: the recipe's run says that the renamed IDs carry the BED file's, line by line" ||
	fail "the recipe's run gives no NOTE of the samples its IDs carry"
exit $FAIL
