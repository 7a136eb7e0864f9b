#!/usr/bin/env bash
# The manual's list of the files a run writes is whole and true:
# check_readme_outputs.sh <torvel binary> <source folder>
#
# The list is the tables of the manual's section "Files a run writes"
# (docs/files-and-stopped-runs.md): the
# first cell of each row names one or more files as `<out>.NAME`, where a
# part in angle brackets (`<out>.<GENE>.geno`) stands for any text.  A row
# whose text says "not run by the check:" and a reason lists files that no
# run below writes.  The runs cover the program's writers on the example
# study (example/) and the shared test datasets, each in a folder of its own
# with --out <folder>/o; every file a run leaves there must match a name of
# the list, every name of the list (but the marked ones) must be written by
# some run, and no run may write outside its prefix.  A folder under any
# listed name is refused at the start of a run; folders of other names
# beside the prefix pass, and a link to a folder at a result name is
# replaced by the file.
. "$(dirname "$0")/script_preamble.sh" "$1"
SRC=$(cd "$2" && pwd)
# The inputs in in/, where the runs start; the runs' folders in runs/, the
# check's own files in check/.
mkdir -p "$WORK"/in/genes "$WORK"/in/chrx "$WORK"/runs "$WORK"/check
cp "$SRC"/example/study.* "$SRC"/example/genes.txt "$WORK/in/"
cp "$DATA"/genes/* "$WORK/in/genes/" && cp "$DATA"/chrx/* "$WORK/in/chrx/"
cd "$WORK/in" || exit 1
C=$WORK/check

# The list: one name a line, "<name>|<marked>" (marked 1 for a file the runs
# do not write).
awk '/^#/ { on = ($0 == "## Files a run writes") } on && /^\| / && !/^\| *---/' "$SRC/docs/files-and-stopped-runs.md" |
	while IFS= read -r ROW; do
		CELL=$(cut -d'|' -f2 <<<"$ROW")
		MARK=0
		grep -q 'not run by the check:' <<<"$ROW" && MARK=1
		grep -o '`<out>\.[^`]*`' <<<"$CELL" | sed 's/^`<out>\.//; s/`$//' | sed "s/\$/|$MARK/"
	done >"$C/list.txt"
[ "$(wc -l <"$C/list.txt")" -ge 20 ] ||
	{ fail "the manual's section \"Files a run writes\" is missing or lists $(wc -l <"$C/list.txt") files"; exit 1; }
DUP=$(cut -d'|' -f1 "$C/list.txt" | sort | uniq -d)
[ -z "$DUP" ] || fail "the manual lists twice: $DUP"

# Inputs made from the shared data: a gene list with a gene that the dataset
# lacks (for gene.fail.lst), a sample list naming an unknown sample, a PED
# and an LGEN file with a third allele, and a PLINK RAW file with a sample
# whose every call is missing.
{ echo "NOGENE nosuchvariant"; head -8 genes.txt; } >genes.few
printf 'FAM001 FAM001_F\nFAM999 NOSAMPLE\n' >samples.lst
awk 'NR == 1 { $7 = "G" } 1' "$DATA"/forms/p.ped >ped3.ped
cp "$DATA"/forms/p.map ped3.map
awk 'NR == 1 { $4 = "G" } 1' "$DATA"/forms/l.lgen >lgen3.lgen
cp "$DATA"/forms/l.map lgen3.map && cp "$DATA"/forms/l.fam lgen3.fam
awk 'NR == 2 { for (i = 7; i <= NF; i++) $i = "NA" } 1' "$DATA"/forms/r.raw >allmiss.raw
find . | sort >"$C/inputs.before"
: >"$C/written.txt"

# The runs, "label  arguments" (shell words; S is the example study with its
# trait and covariate).  A later run may read what an earlier one wrote.
S="--bed study --sampvar study.pheno --pname TRAIT --cname AGE"
cat >"$C/runs.txt" <<EOF
genes       $S --kinship --set genes.few --genetest --skat --makegeno --genesummary --makeweight
verbose     $S --set genes.few --genetest --skat --verbose --makecor --scoretest --makenrm
gmap        --bed genes/g --set genes/list.txt --gmapsummary
blup_ai     $S --kinship --makeblup
blup_nr     $S --kinship --makeblup --ml
blup_sd     $S --kinship --makeblup --specdcmp
eigen       $S --kinship --heritability --makeev
empirical   $S --makecor --corpair
grm         $S --makecor --corgrm
emma        $S --makecor --corepacts
kinship     $S --makecor --kinship
hybrid      $S --makecor --hybrid --corpair
identity    $S --makecor --indep
ibs         $S --makecor --ibs
median      $S --makecor --medcor
ktau        $S --makecor --ktau
empktau     $S --makecor --empktau
pearson     $S --makecor --corpearson
file        $S --makecor --cor ../runs/kinship/o.theo.cor --remsamp FAM001_F
founders    $S --freq --hwe --miss
all         $S --freq all --hwe all --filfreq '>0.04'
blue        $S --freq blue --kinship
rate        $S --filgvar '<0.5'
lists       $S --listvariant --listsample --listfounder --makepheno --makecov --famsummary --ncsummary --remsamp samples.lst
nosex       --bed chrx/chrx
ped         --ped ped3.ped --indel
lgen        --lgen lgen3.lgen
raw         --ped allmiss.raw
gz          $S --kinship --set genes.few --genetest --makeblup --makecor --freq --gz
EOF

while read -r LABEL ARGS; do
	mkdir "../runs/$LABEL"
	eval "set -- $ARGS"
	"$BIN" "$@" --out "../runs/$LABEL/o" </dev/null >/dev/null 2>"$C/$LABEL.err" ||
		{ fail "run $LABEL exited non-zero: $(grep -v '^---' "$C/$LABEL.err" | tail -1)"; continue; }
	for F in "../runs/$LABEL"/*; do
		NAME=${F##*/}
		case $NAME in
		o.*) echo "${NAME#o.}|$LABEL" >>"$C/written.txt" ;;
		*) fail "run $LABEL wrote $NAME beside its prefix" ;;
		esac
	done
done <"$C/runs.txt"
find . | sort >"$C/inputs.after"
cmp -s "$C/inputs.before" "$C/inputs.after" ||
	fail "runs wrote beside their inputs: $(comm -13 "$C/inputs.before" "$C/inputs.after" | tr '\n' ' ')"

# Each written name (with the first run that wrote it) against the list's
# names, each taken as an anchored extended regular expression in which an
# angle-bracket part matches any text: "lacks <name> <run>" for a name that no
# entry matches, "unwritten <entry> <mark>" for an entry that no name matches.
sed 's/[].[\*^$+?(){}]/\\&/g; s/<[^>]*>/.+/g' "$C/list.txt" | cut -d'|' -f1 |
	paste -d'|' "$C/list.txt" - >"$C/patterns.txt"
sort -t'|' -k1,1 -u "$C/written.txt" |
	awk -F'|' 'NR == FNR { entry[NR] = $1; mark[NR] = $2; re[NR] = "^" $3 "$"; n = NR; next }
		{ for (i = 1; i <= n; i++) if ($1 ~ re[i]) { seen[i] = 1; next }
		  print "lacks", $1, $2 }
		END { for (i = 1; i <= n; i++) if (!seen[i]) print "unwritten", entry[i], mark[i] }' "$C/patterns.txt" - >"$C/result.txt"
while read -r KIND NAME WHAT; do
	case $KIND in
	lacks) fail "run $WHAT writes <out>.$NAME, which the manual's list lacks" ;;
	unwritten) [ "$WHAT" = 1 ] || fail "the manual lists <out>.$NAME, which no run of the check writes" ;;
	esac
done <"$C/result.txt"
# A folder under a listed name (the log aside, opened first) is refused at
# the start, before the data are read, whatever the run writes; a folder of
# another name beside the prefix is none of the run's concern, and a link to
# a folder at a result name is replaced by the file, the folder left alone.
mkdir -p ../folders/ok/o ../folders/ok/o.parts ../folders/ok/o.gene.res.d ../folders/ok/other ../folders/target
touch ../folders/ok/o/a ../folders/ok/o.parts/b ../folders/ok/o.gene.res.d/c ../folders/target/d
FIRST=
N_REFUSED=0
K=0
while IFS='|' read -r NAME _; do
	[ "$NAME" = log ] && continue
	K=$((K + 1))
	D=../folders/$K
	mkdir -p "$D/o.${NAME//<GENE>/GENE001}"
	"$BIN" --bed study --freq --out "$D/o" </dev/null >/dev/null 2>"$C/folder.err"
	RC=$?
	if [ $RC = 1 ] && grep -qF "Result files cannot be made under the output prefix [$D/o]: the folder [$D/o.${NAME//<GENE>/GENE001}] has the name of a result file (<out>.$NAME)" "$C/folder.err" &&
		! grep -q "Reading sample information" "$C/folder.err"; then
		N_REFUSED=$((N_REFUSED + 1))
	else
		[ -n "$FIRST" ] || FIRST="<out>.$NAME (exit $RC): $(grep -v '^---' "$C/folder.err" | tail -1)"
	fi
done <"$C/list.txt"
N_LISTED=$(grep -vc '^log|' "$C/list.txt")
[ "$N_REFUSED" = "$N_LISTED" ] && echo "ok: a folder under each of the $N_LISTED listed names is refused at the start" ||
	fail "a folder under $((N_LISTED - N_REFUSED)) listed names is not refused at the start, such as $FIRST"
"$BIN" $S --kinship --set genes.few --genetest --freq --out ../folders/ok/o </dev/null >/dev/null 2>"$C/ok.err" &&
	echo "ok: folders of other names beside the prefix pass" ||
	fail "folders of other names beside the prefix are refused: $(grep -v '^---' "$C/ok.err" | tail -1)"
ln -s ../target ../folders/ok/l.gene.res
"$BIN" $S --kinship --set genes.few --genetest --out ../folders/ok/l </dev/null >/dev/null 2>"$C/link.err"
if [ $? = 0 ] && [ -f ../folders/ok/l.gene.res ] && [ ! -L ../folders/ok/l.gene.res ] &&
	[ "$(ls ../folders/target)" = d ]; then
	echo "ok: a link to a folder at a result name is replaced by the file"
else
	fail "a link to a folder at l.gene.res: $(grep -v '^---' "$C/link.err" | tail -1)"
fi
[ "$FAIL" = 0 ] && echo "ok: the $(wc -l <"$C/list.txt") files of the manual's list, $(cut -d"|" -f1 "$C/written.txt" | sort -u | wc -l) files written by $(wc -l <"$C/runs.txt") runs"
exit $FAIL
