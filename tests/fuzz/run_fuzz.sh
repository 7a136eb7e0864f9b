#!/usr/bin/env bash
# Deterministic fuzzing of the program's inputs:
#   run_fuzz.sh <torvel binary> <settings probe binary> <seed folder> [rounds]
#
# Every input kind (sample-variable, BLUP, estimate, weight, variant-variable,
# list, range, companion, PED/MAP, TPED, LGEN, RAW, configuration and --runas
# files, gene definitions in each form, relatedness files in each form, the
# cached eigendecomposition, gzip copies, option values and filter
# expressions; and, through the settings probe, which hands in the settings
# that no option sets, the merge list, the datasets it names, the VCF reader
# and the TES container) starts from a
# seed file in the seed folder and is mutated by a fixed-seed generator:
# truncation, flipped bytes, NUL bytes, CR and CR-LF line ends, dropped and
# added columns, long tokens, duplicated and empty lines, values that only
# look like numbers, an empty file, and corrupt or cut-short gzip data.  A
# round gives each file kind two mutations of every three, a different third
# left out in each of the first three rounds, so that the run time stays put
# as kinds are added while every mutation of every kind is still made.  Each
# mutant runs through the program in a fresh folder.  A clean end (status 0)
# and a clean halt (status 1) pass; a signal, a sanitizer report, any other
# status or a run that outlives the time limit fails the test.  The same
# mutants are made on every machine: the generator is a plain LCG.
set -u
BIN=$1
PROBE=$2
SEEDS=$3
ROUNDS=${4:-2}
LIMIT=60 # seconds per run; a hang fails

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/bin" "$WORK/run"
cp "$BIN" "$WORK/bin/torvel"
cp "$PROBE" "$WORK/bin/torvel_probe"
# Sanitizer reports get exit statuses of their own; a release build ignores these.
export ASAN_OPTIONS="exitcode=86:detect_leaks=1:abort_on_error=0"
export UBSAN_OPTIONS="exitcode=87:halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="exitcode=88"

# --- the generator -------------------------------------------------------------------------
RNG=20240519
R=0
# R = a number in [0, $1).
rnd() {
	RNG=$(((RNG * 1103515245 + 12345) % 2147483648))
	R=$(((RNG / 16) % $1))
}

# --- mutations of a text file ----------------------------------------------------------------
size_of() { wc -c <"$1" | tr -d ' '; }

# Writes byte value $3 at offset $2 of file $1.
put_byte() { printf "$(printf '\\%03o' "$3")" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none; }

mut_truncate() { local n; n=$(size_of "$1"); rnd $((n + 1)); head -c "$R" "$1" >"$1.m" && mv "$1.m" "$1"; }
mut_flip() {
	local n b; n=$(size_of "$1"); [ "$n" -gt 0 ] || return 0
	rnd "$n"; local at=$R
	b=$(od -An -tu1 -j "$at" -N1 "$1" | tr -d ' ')
	rnd 255; put_byte "$1" "$at" $(((b ^ (R + 1)) & 255))
}
mut_nul() { local n; n=$(size_of "$1"); [ "$n" -gt 0 ] || return 0; rnd "$n"; put_byte "$1" "$R" 0; }
mut_cr() { tr '\n' '\r' <"$1" >"$1.m" && mv "$1.m" "$1"; }
mut_crlf() { sed 's/$/\r/' "$1" >"$1.m" && mv "$1.m" "$1"; }
mut_empty() { : >"$1"; }
# Line $R of the file (from 1), chosen at random.
pick_line() { local n; n=$(wc -l <"$1" | tr -d ' '); [ "$n" -gt 0 ] || n=1; rnd "$n"; R=$((R + 1)); }
mut_dropcol() { pick_line "$1"; awk -v L="$R" 'NR==L && NF>1 {$NF=""; sub(/[ \t]+$/, "")} {print}' "$1" >"$1.m" && mv "$1.m" "$1"; }
mut_addcol() { pick_line "$1"; awk -v L="$R" 'NR==L {$0 = $0 " 7"} {print}' "$1" >"$1.m" && mv "$1.m" "$1"; }
mut_dupline() { pick_line "$1"; awk -v L="$R" '{print} NR==L {print}' "$1" >"$1.m" && mv "$1.m" "$1"; }
mut_emptyline() { pick_line "$1"; awk -v L="$R" '{print} NR==L {print ""}' "$1" >"$1.m" && mv "$1.m" "$1"; }
mut_longtoken() {
	pick_line "$1"; local l=$R; rnd 4
	local tok; tok=$(head -c $((70000 + R)) /dev/zero | tr '\0' '9')
	awk -v L="$l" -v T="$tok" -v F="$((R + 1))" 'NR==L {if (NF >= F) $F = T; else $0 = $0 " " T} {print}' "$1" >"$1.m" && mv "$1.m" "$1"
}
HOSTILE=("." "-" "+" "e5" "E" "inf" "nan" "-inf" "1e400" "1e-400" "0x1p3" "1,5" "--1" "NA" "-9" "1e" "99999999999999999999" "Ã©")
mut_number() {
	pick_line "$1"; local l=$R; rnd ${#HOSTILE[@]}; local v=${HOSTILE[$R]}; rnd 6
	awk -v L="$l" -v V="$v" -v F="$((R + 1))" 'NR==L {if (NF >= F) $F = V; else $NF = V} {print}' "$1" >"$1.m" && mv "$1.m" "$1"
}
mut_gzip() { gzip -nc "$1" >"$1.m" && mv "$1.m" "$1"; }
mut_gz_truncate() { mut_gzip "$1"; local n; n=$(size_of "$1"); rnd $((n > 2 ? n - 2 : 1)); head -c $((R + 2)) "$1" >"$1.m" && mv "$1.m" "$1"; }
mut_gz_flip() {
	mut_gzip "$1"; local n b; n=$(size_of "$1")
	rnd $((n > 10 ? n - 10 : 1)); local at=$((R + 10)) # past the header: its bytes are tried by mut_flip
	[ "$at" -lt "$n" ] || at=$((n - 1))
	b=$(od -An -tu1 -j "$at" -N1 "$1" | tr -d ' ')
	rnd 255; put_byte "$1" "$at" $(((b ^ (R + 1)) & 255))
}
mut_gz_mutant() { mut_number "$1"; mut_gzip "$1"; }
# More than 10000 further columns on every line, named on the first.
mut_widen() {
	awk '{s = $0; for (i = 0; i < 10050; i++) s = s " " (NR == 1 ? "W" i : (i * NR) % 3); print s}' "$1" >"$1.m" && mv "$1.m" "$1"
}
MUTATIONS=(mut_truncate mut_flip mut_nul mut_cr mut_crlf mut_dropcol mut_addcol mut_longtoken mut_empty
	mut_dupline mut_emptyline mut_number mut_widen mut_gz_truncate mut_gz_flip mut_gz_mutant)

# --- mutations of an option value -------------------------------------------------------------
VALUE=""
N_VALUE_MUTATIONS=9
# Mutation $2 of the value $1.
mutate_value() {
	local v=$1 n=${#1}
	case $2 in
	0) rnd $((n + 1)); VALUE=${v:0:$R} ;;
	1) rnd $((n + 1)); local at=$R; rnd 94; VALUE=${v:0:$at}$(printf "\\$(printf '%03o' $((R + 33)))")${v:$at} ;;
	2) rnd ${#HOSTILE[@]}; VALUE=${HOSTILE[$R]} ;;
	3) VALUE="" ;;
	4) VALUE="$v,$v" ;;
	5) VALUE=$(head -c 60000 /dev/zero | tr '\0' '(')$v ;;
	6) rnd ${#HOSTILE[@]}; VALUE="$v${HOSTILE[$R]}" ;;
	7) VALUE=$(printf '%s' "$v" | tr '0123456789' '9876543210') ;;
	8) VALUE=$v$(head -c 20000 /dev/zero | sed 's/\x0/+1/g') ;; # a sum 20000 terms deep
	esac
}

# --- the input kinds ------------------------------------------------------------------------
# kind | seed file | name in the run folder ("@cnf": the configuration file beside the program) | arguments
# (arguments that begin with "@probe" run the settings probe: its own
# arguments, "--", then the program's)
KINDS=(
	"sampvar|sv.txt|sv.txt|--bed d --out r --sampvar sv.txt --pname HEIGHT --cname BMI,AGE^2 --fname GROUP --makepheno --makecov"
	"sampvar-filter|sv.txt|sv.txt|--bed d --out r --sampvar sv.txt --cname AGE --filsample 'AGE > 20 & GROUP != B' --makecov"
	"sampvar-nohdr|sv.txt|sv.txt|--bed d --out r --sampvar sv.txt --nosampvarhdr --pname V1 --cname '*'"
	"blup|b.blup|b.blup|--bed d --out r --blup b.blup --makepheno"
	"estimate|e.est|e.est|--bed d --out r --phenostdize --est e.est --makepheno"
	"weight|w.txt|w.txt|--bed d --out r --weight w.txt --makeweight"
	"variantvar|a.var|a.var|--bed d --out r --variantvar a.var"
	"remvariant|rem.txt|rem.txt|--bed d --out r --remvariant rem.txt"
	"selsamp|sel.txt|sel.txt|--bed d --out r --selsamp sel.txt --listsample"
	"incrange|range.txt|range.txt|--bed d --out r --incrange range.txt --listvariant"
	"fam|d.fam|d.fam|--bed d --out r --makepheno --famsummary"
	"bim|d.bim|d.bim|--bed d --out r --freq all"
	"ped|fam.ped|fam.ped|--ped fam --out r"
	"map|fam.map|fam.map|--ped fam --out r"
	"tped|fam.tped|fam.tped|--tped fam.tped --out r"
	"tfam|fam.tfam|fam.tfam|--tped fam.tped --out r"
	"lgen|g.lgen|g.lgen|--lgen g.lgen --out r"
	"raw|r.raw|r.raw|--ped r.raw --misgeno NA --out r"
	"cnf|cnf.txt|@cnf|--bed d --out r"
	"runas|run.txt|run.txt|--runas run.txt --bed d --out r"
	"genes-list|gl.txt|gl.txt|--bed d --out r --set gl.txt --genesummary"
	"genes-paired|gp.txt|gp.txt|--bed d --out r --set gp.txt --genesummary"
	"genes-plink|gs.set|gs.set|--bed d --out r --set gs.set --genesummary"
	"genes-ranged|gr.txt|gr.txt|--bed d --out r --set gr.txt --genesummary"
	"genes-test|gl.txt|gl.txt|--bed d --out r --blup b.blup --set gl.txt --genetest"
	"cor-matrix|c.cor|c.cor|--bed d --out r --cor c.cor --makecor"
	"cor-paired|cp.cor|cp.cor|--bed d --out r --cor cp.cor --makecor"
	"grm-id|k.grm.id|k.grm.id|--bed d --out r --cor k.grm --makecor"
	"grm-bin|k.grm.bin|k.grm.bin|--bed d --out r --cor k.grm --makecor"
	"emma-kin|k.kin|k.kin|--bed d --out r --cor k.kin --makecor"
	"estimate-null|e.est|e.est|--bed d --out r --est e.est --scoretest"
	"blup-genetest|b.blup|b.blup|--bed d --out r --blup b.blup --set gl.txt --genetest"
	"ev-val|v.eigen.val|v.eigen.val|--bed d --out r --scoretest --ev v"
	"ev-vect|v.eigen.vect|v.eigen.vect|--bed d --out r --scoretest --ev v"
	"vcf|x.vcf|x.vcf|@probe --merge xl.txt --hidephased -- --bed d --out r"
	"vcf-passonly|x.vcf|x.vcf|@probe --merge xl.txt --mergemode 1 --passonly --hideunphased -- --bed d --out r --listvariant"
	"mergelist|ml.txt|ml.txt|@probe --merge ml.txt --mergemode 4 -- --bed d --out r --listsample"
	"merge-bim|m.bim|m.bim|@probe --merge ml.txt --mergemode 2 -- --bed d --out r"
	"tes|t.tes|t.tes|@probe --tes t.tes -- --out r"
)
# A kind skips, in a round, the mutations whose index falls on its third.
MUTATION_SHARE=3
# option # seed value # further arguments
OPTIONS=(
	"--seed#5#--out r"
	"--thread#2#--out r"
	"--filfreq#[0.01,0.05)#--bed d --out r"
	"--filmac#>=5#--bed d --out r"
	"--genesize#1K~2K#--out r"
	"--cact#2,1#--bed d --out r"
	"--betaweight#1,25#--bed d --out r --makeweight"
	"--mispheno#-9#--bed d --out r --sampvar sv.txt --pname HEIGHT"
	"--pname#HEIGHT,BMI#--bed d --out r --sampvar sv.txt --makepheno"
	"--cname#AGE^2,BMI*AGE,GROUP#--bed d --out r --sampvar sv.txt --makecov"
	"--baseline#GROUP=B#--bed d --out r --sampvar sv.txt --fname GROUP --makecov"
	"--filsample#AGE > 20 & [BMI < 25 | GROUP == A]#--bed d --out r --sampvar sv.txt"
	"--incsample#HEIGHT * 2 >= 300#--bed d --out r --sampvar sv.txt"
	"--chr#1,2#--bed d --out r"
	"--remvariant#v01,v02#--bed d --out r"
	"--incrange#1[1000,6000]#--bed d --out r"
)

RUNS=0
FAILS=0
HALTS=0
SYSERRS=0
# Runs the program in a fresh folder holding the seeds; $1 names the case.
run_case() {
	local label=$1 program="$WORK/bin/torvel"
	shift
	if [ "${1:-}" = "@probe" ]; then
		program="$WORK/bin/torvel_probe"
		shift
	fi
	RUNS=$((RUNS + 1))
	(cd "$WORK/run" && timeout -s KILL "$LIMIT" "$program" "$@" </dev/null >"$WORK/stdout" 2>"$WORK/stderr")
	local rc=$? why=""
	if [ $rc -eq 137 ]; then
		why="no end within ${LIMIT}s"
	elif grep -qE "AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer|runtime error:" "$WORK/stderr"; then
		why="sanitizer report"
	elif [ $rc -ne 0 ] && [ $rc -ne 1 ]; then
		why="exit status $rc"
	fi
	[ $rc -eq 1 ] && HALTS=$((HALTS + 1))
	# An internal error reached by input is worth a look, but no failure here.
	if grep -q "SYSERR" "$WORK/stderr"; then
		SYSERRS=$((SYSERRS + 1))
		echo "NOTE [$label]: $(grep -m1 "SYSERR" "$WORK/stderr" | cut -c1-200)"
	fi
	[ -z "$why" ] && return 0
	FAILS=$((FAILS + 1))
	echo "FAIL [$label]: $why"
	echo "  arguments: $(printf '%q ' "$@" | cut -c1-400)"
	grep -E "AddressSanitizer|runtime error|ERROR|#[0-9]+ " "$WORK/stderr" | head -20 | sed 's/^/  /'
	tail -5 "$WORK/stderr" | cut -c1-300 | sed 's/^/  | /'
	mkdir -p "$WORK/failed/$RUNS" && cp -r "$WORK/run/." "$WORK/failed/$RUNS/"
}

fresh_run() {
	rm -rf "$WORK/run" "$WORK/bin/TORVEL.cnf"
	mkdir -p "$WORK/run"
	cp -r "$SEEDS/." "$WORK/run/"
}

for ((round = 0; round < ROUNDS; round++)); do
	for ((k = 0; k < ${#KINDS[@]}; k++)); do
		IFS='|' read -r name seed target args <<<"${KINDS[$k]}"
		for ((m = 0; m < ${#MUTATIONS[@]}; m++)); do
			[ $(((m + k + round) % MUTATION_SHARE)) -eq 0 ] && continue
			mutation=${MUTATIONS[$m]}
			fresh_run
			file="$WORK/run/$target"
			[ "$target" = "@cnf" ] && file="$WORK/bin/TORVEL.cnf" && cp "$SEEDS/$seed" "$file"
			"$mutation" "$file"
			eval "set -- $args"
			run_case "$name/$mutation/round $round" "$@"
		done
	done
	for option in "${OPTIONS[@]}"; do
		IFS='#' read -r name value args <<<"$option"
		for ((k = 0; k < N_VALUE_MUTATIONS; k++)); do
			fresh_run
			mutate_value "$value" "$k"
			eval "set -- $args"
			run_case "$name/value $k/round $round" "$@" "$name" "$VALUE"
		done
	done
done

echo "$RUNS runs: $HALTS clean halts ($SYSERRS internal errors), $FAILS failures"
[ $FAILS -eq 0 ]
