#!/usr/bin/env bash
# The links of the README and of the manual lead somewhere, and so do the
# program's messages that send the user to the manual:
#   check_manual_links.sh <source folder>
#
# - Every relative link [text](path#anchor) of README.md and docs/*.md names
#   a file of the source tree, and its anchor a heading of that file (or of
#   the same file), as a Markdown viewer makes one: the heading's text in
#   lower case, its characters but letters, digits, blanks, "-" and "_" left
#   out, blanks made "-".
# - Every docs/NAME.md that a message of the program (src/) names exists.
# - Every file of docs/ is linked from the contents page docs/README.md.
SRC=$(cd "$1" && pwd)
FAIL=0
fail() { echo "FAIL: $*"; FAIL=1; }
cd "$SRC" || exit 1

# The anchors of the headings of every Markdown file, as "file#anchor".
declare -A ANCHORS
while IFS= read -r A; do ANCHORS[$A]=1; done < <(awk '/^#+ / { sub(/^#+ /, ""); s = tolower($0)
	gsub(/[^a-z0-9 _-]/, "", s); gsub(/ /, "-", s); print FILENAME "#" s }' README.md docs/*.md)

LINKS=0
while IFS=$'\t' read -r DOC LINK; do
	LINKS=$((LINKS + 1))
	DIR=.
	[[ $DOC == docs/* ]] && DIR=docs
	TARGET=${LINK%%#*}
	ANCHOR=
	[ "$TARGET" != "$LINK" ] && ANCHOR=${LINK#*#}
	FILE=$DOC
	# (the files lie in . and docs/: a link from docs/ to ../X is X)
	case $DIR/$TARGET in
	*/) ;;
	./*) FILE=${TARGET} ;;
	docs/../*) FILE=${TARGET#../} ;;
	*) FILE=$DIR/$TARGET ;;
	esac
	if [ ! -e "$FILE" ]; then
		fail "$DOC links to $LINK: no file $FILE"
	elif [ -n "$ANCHOR" ] && [ -z "${ANCHORS[$FILE#$ANCHOR]:-}" ]; then
		fail "$DOC links to $LINK: $FILE has no heading of anchor #$ANCHOR"
	fi
done < <(awk '{ while (match($0, /\]\([^)]*\)/)) { l = substr($0, RSTART + 2, RLENGTH - 3)
	if (l !~ /^[a-z]+:\/\//) print FILENAME "\t" l; $0 = substr($0, RSTART + RLENGTH) } }' README.md docs/*.md)
[ "$LINKS" -ge 50 ] || fail "only $LINKS links found in README.md and docs/*.md"

NAMED=$(grep -rhoE 'docs/[A-Za-z0-9_.-]+\.md' src | sort -u)
[ -n "$NAMED" ] || fail "no message of the program names a file of the manual"
for F in $NAMED; do
	[ -f "$F" ] || fail "a message of the program names $F, which does not exist"
done

CONTENTS=$(<docs/README.md)
for F in docs/*.md; do
	[ "$F" = docs/README.md ] && continue
	[[ $CONTENTS == *"](${F#docs/})"* ]] || fail "the contents page docs/README.md does not link to $F"
done

[ $FAIL -eq 0 ] && echo "ok: $LINKS links of the README and the manual, and the files the messages name: $(echo $NAMED)"
exit $FAIL
