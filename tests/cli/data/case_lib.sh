# Shared by the fixture scripts that write command-line cases; sourced after
# the script has set HERE to its own folder.  Gives CASES (the case folder),
# P (plink1.9), a temporary folder T removed on exit, and newcase.
CASES=$(dirname "$HERE")/cases
P=plink1.9
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT

# newcase <name> <data> <args>: the case folder made afresh with its data
# and args files; D names it.
newcase() {
	D="$CASES/$1"
	rm -rf "$D"
	mkdir -p "$D"
	printf '%s\n' "$2" > "$D/data"
	printf '%s\n' "$3" > "$D/args"
}
