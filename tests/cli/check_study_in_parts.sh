#!/usr/bin/env bash
# One study as many jobs: a fitting run, jobs that test parts of the gene
# list (or of the chromosomes) on its files, and their tables joined give,
# byte for byte, the tables of a single run over all genes, or the join
# fails with a message and writes none.
#   check_study_in_parts.sh <torvel binary> <source folder> recipe|workflow
#
# recipe    - The manual's commands (docs/study-in-parts.md), as
#             written: the recipe (a fit, two parts, the join), the single
#             run with its comparison, and the chromosome cut, each with the
#             failure lists against the single run's.  On the example study
#             with the files of earlier cuts in the folder; on lists of the
#             example's genes where only the second part has a failure, where
#             the second part (and the second chromosome) has no gene left
#             in the dataset, as a PLINK set file and as ranges; and with
#             --gz in the jobs, which the join must refuse.
#           - The join's refusals: a part named twice or left out, a part
#             without its table, parts of another list, tables of other
#             tests, a gene on two chromosomes.  Paths with "=" (which awk
#             takes for an assignment) and blanks, in the cut and the join.
#           - The records of parts joined by hand: parts whose records
#             disagree with one another, with the fit's or with the files
#             (a phenotype corrected between the parts, a fit of it before
#             the correction, an input changed after the parts, a part of a
#             rebuilt program, a fit's file copied in, an earlier run's
#             failure list, a record missing) are refused; estimates
#             without their fit's record are joined with a word.
#           - Parts that --genesize and --gsmacthr leave without a tested
#             gene, cut by genes and by chromosome: the join takes their
#             failures, says why they add no row, keeps its every-gene
#             check under --genesize, and stops as the single run does when
#             no part tested a gene.
#           - The recipe on every gene test the manual lists, one row of
#             CASES each: the fit of the row's relatedness, the parts, the
#             join, against the single run without any file of the fit (one
#             thread; the jobs at two or three).  The example study gives
#             the own test, SKAT, SKAT-O, CMC, collapsing, pedgene, PEDCMC,
#             KBAC and the weighted sum (its binary trait STATUS, --seed 5,
#             on a third of its genes);
#             famx the X-chromosome form and the tests of several
#             phenotypes, which the example has not; famgenes a --cor file
#             of the pedigree's relatedness.  The parts are cut from the
#             gene list, by chromosome (--chr), or are genes tested alone
#             (a top gene followed up), whose rows must be the single run's.
#             The gene.fail.lst files join to the single run's too.
# workflow  - workflow/Snakefile with workflow/config.yaml (the example
#             study: by the manual's line as written, the binary standing
#             as build/torvel), again (nothing runs), after a part's table
#             was deleted (that part runs again), then in the same folder
#             with five parts; a dry run of another config, which must
#             write nothing; an option and the gene list changed to an
#             older list (under --rerun-triggers mtime); the phenotype file
#             changed with its date kept; the fit's estimates copied in
#             from an earlier fit (the fit runs again).  Files changed while
#             the workflow runs: the fit's estimates before a job reads them
#             (the job fails), the phenotype between two jobs, the program
#             after the fit and the gene list after its cut (the join
#             fails); none leaves the earlier joined table under its name,
#             and the next run joins the parts of the phenotype and the
#             list as they are.  A set file in folders named with blanks
#             and "="; a list with a part left without genes, then that
#             part's program ending before it opens its log (the job
#             fails).  Refused before any job: a named pipe as the
#             sample-variable file (a dry run) or the gene list, --gz, an
#             eigen_cache neither true nor false, misspelt keys, a key
#             missing, no config file.  A workflow killed while its jobs
#             run (while they run, a second workflow on its out: from
#             another folder is refused, naming it), a program of it ending
#             after the phenotype was corrected, resumed with the manual's
#             commands; the manual's SLURM line with stand-ins for SLURM's
#             commands (the fit's and a job's run time are submitted); a
#             config of the binary trait, KBAC, the weighted sum and an
#             estimated relatedness in three parts (a third of the
#             example's genes) with the dataset named by its BED file; a
#             GRM given by its prefix with eigen_cache: "yes", and made
#             anew.
#             Every joined table and failure list against the single run's.
#             Exits 77 (skipped under ctest) where snakemake is not installed.
. "$(dirname "$0")/script_preamble.sh" "$1"
SRC=$(cd "$2" && pwd)
MODE=$3
# The join checks the runs' records with Python: given here as the
# interpreter itself, not a launcher that takes seconds to start at each
# join (a version manager's shim).
PYTHON=$(python3 -c 'import sys; print(sys.executable)') && export PYTHON
JOIN=$SRC/workflow/join_parts.sh
CUTTER=$SRC/workflow/cut_gene_list.sh

# The single run's rows (gene.res, or its failures in gene.fail.lst) of the
# genes of a gene list, under their header (all of them when the list is the
# whole one).
rows_of() { # <name column> <table> <genes>
	head -1 "$2"
	awk -v col="$1" 'NR == FNR { want[$1]; next } FNR > 1 && $col in want' "$3" FS='\t' "$2"
}

# Two failure lists the same, or both absent (a run without failures writes none).
same_failures() { # <joined list> <single run's list>
	if [ -f "$1" ] || [ -f "$2" ]; then cmp -s "$1" "$2"; fi
}

# A gene list as a PLINK set file: each gene's name, its variants a line each, END.
as_set_file() { awk '{ print $1; for (k = 2; k <= NF; k++) print $k; print "END"; print "" }' "$@"; }

if [ "$MODE" = workflow ]; then
	if ! command -v snakemake >/dev/null; then
		echo "SKIP: snakemake is not installed"
		exit 77
	fi
	cd "$WORK" || exit 1
	mkdir -p tmp cache
	export TMPDIR=$WORK/tmp XDG_CACHE_HOME=$WORK/cache
	cp -r "$SRC/example" .
	CONF=$SRC/workflow/config.yaml
	# The shipped config's settings, read once.
	declare -A SHIPPED
	while IFS=$'\t' read -r key setting; do SHIPPED[$key]=$setting; done < <(python3 -c '
import sys, yaml
for key, v in yaml.safe_load(open(sys.argv[1])).items():
    print(key, "" if v is None else v, sep="\t")' "$CONF")
	value() { printf '%s\n' "${SHIPPED[$1]}"; }
	OUT=$(value out)
	CNAME=$(value cname)
	read -r -a OPTIONS <<<"$(value options)"
	# The workflow with the shipped config and further settings; its output in <label>.out.
	workflow() { # <label> <snakemake arguments...>
		local label=$1
		shift
		snakemake -s "$SRC/workflow/Snakefile" --configfile "$CONF" -j 4 "$@" >"$label.out" 2>&1
	}
	# The single run of the shipped config's study on a gene list, with further options.
	single() { # <out> <genes> <options...>
		local out=$1 genes=$2
		shift 2
		# shellcheck disable=SC2046
		"$BIN" --bed "$(value bed)" --sampvar "$(value sampvar)" --pname "$(value pname)" ${CNAME:+--cname "$CNAME"} \
			$(value relatedness) "$@" --set "$genes" --genetest $(value tests) --out "$out" >"$out.err" 2>&1
		[ -f "$out.gene.res" ] || fail "the single run [$out] wrote no table: $(tail -2 "$out.err")"
	}
	# The workflow's joined tables against a single run's.
	same_tables() { # <label> <workflow's out> <single run's out>
		cmp -s "$2.gene.res" "$3.gene.res" || fail "$1: the workflow's table [$2.gene.res] differs from the single run's"
		same_failures "$2.gene.fail.lst" "$3.gene.fail.lst" ||
			fail "$1: the workflow's failure list [$2.gene.fail.lst] differs from the single run's"
	}
	ran() { # <label>: the workflow of <label> ended well
		grep -q "steps (100%) done" "$1.out" && return 0
		fail "the workflow ($1) did not run its rules to the end"
		tail -20 "$1.out"
		return 1
	}

	# The shipped config, as it is, by the manual's line run as written from
	# a root of the repository's layout (the program built in build/): the
	# one line that neither resumes a workflow nor submits to SLURM.
	RUN_LINE=$(sed -n 's/^    \(snakemake -s workflow\/Snakefile .*\)$/\1/p' "$SRC/docs/study-in-parts.md" |
		grep -v -e --slurm -e --unlock -e --rerun-incomplete)
	mkdir -p build && ln -s "$BIN" build/torvel && ln -s "$SRC/workflow" workflow
	if [ -z "$RUN_LINE" ] || [ "$(wc -l <<<"$RUN_LINE")" != 1 ]; then
		fail "the manual's one line that runs the workflow is not found: [$RUN_LINE]"
	else
		bash -c "$RUN_LINE" >shipped.out 2>&1
	fi
	ran shipped
	[ -s "$OUT.digests" ] || fail "the first run keeps no digests of the files it read [$OUT.digests]: the next start reads them all again"
	single single "$(value genes)" "${OPTIONS[@]}"
	[ "$(wc -l <single.gene.res)" -gt 100 ] || fail "the single run of workflow/config.yaml wrote too few rows"
	same_tables "workflow/config.yaml" "$OUT" single
	# Nothing changed: nothing runs again.
	bash -c "$RUN_LINE" >again.out 2>&1
	grep -q "Nothing to be done" again.out || fail "the workflow runs rules again where nothing changed: $(grep -c '^rule ' again.out) rules"
	# A part's table deleted, with the joined one: that part runs again, alone.
	rm "$OUT.part1of2.gene.res" "$OUT.gene.res"
	bash -c "$RUN_LINE" >deleted.out 2>&1
	ran deleted && same_tables "a part's table deleted" "$OUT" single
	[ "$(grep -c '^rule job:' deleted.out)" = 1 ] ||
		fail "a part's table deleted: [$(grep -c '^rule job:' deleted.out)] jobs ran again, not that part's alone"
	# More parts in the same folder: the earlier parts must not join.
	workflow five --config torvel="$BIN" parts=5
	ran five && same_tables "five parts after two" "$OUT" single
	ls "$OUT".part4of5.gene.res >/dev/null 2>&1 || fail "five parts: the parts are not named by the cut"
	# A dry run of another config (Snakemake takes no lock for it) writes
	# nothing: a later run would take its settings for those of the parts.
	# Nor its digests, where an input's change time moved (as a hard link
	# to the program, or a chmod, moves it) and the dry run read it anew.
	chmod u+r "$(value sampvar)"
	snapshot() { (cd "$(dirname "$OUT")" && find . -type f -exec md5sum {} + | sort && ls -l --time-style=full-iso); }
	snapshot >before.lst
	workflow dry --config torvel="$BIN" "options=${OPTIONS[*]} --filsample \"AGE < 30\"" parts=3 -n
	grep -q "This was a dry-run" dry.out || fail "the dry run did not run: $(tail -2 dry.out)"
	snapshot >after.lst
	cmp -s before.lst after.lst || { fail "a dry run of another config changed the workflow's files"; diff before.lst after.lst | head -5; }
	# An option changed, and another gene list, older than the parts, seen
	# also when file dates alone decide: the parts of the new list and
	# option are joined.
	awk 'NR % 3 == 1' "$(value genes)" >older.genes
	touch -d 2000-01-01 older.genes
	CHANGED=(torvel="$BIN" "options=${OPTIONS[*]} --filsample \"AGE < 30\"" genes=older.genes parts=5)
	workflow option --config "${CHANGED[@]}" --rerun-triggers mtime
	single younger older.genes "${OPTIONS[@]}" --filsample "AGE < 30"
	ran option && same_tables "--filsample added, an older gene list" "$OUT" younger
	cp "$OUT.fit.poly.est.res" younger.fit.poly.est.res
	cmp -s younger.gene.res <(rows_of 2 single.gene.res older.genes) &&
		fail "--filsample changes no row of the example: no test of an option changed"
	# The phenotype file corrected, one sample's trait, with its date kept
	# (touch -r, cp -p): its content decides.
	awk 'NR == 2 { $3 = $3 + 5 } 1' "$(value sampvar)" >pheno.new && touch -r "$(value sampvar)" pheno.new &&
		mv pheno.new "$(value sampvar)"
	workflow phenotype --config "${CHANGED[@]}"
	single corrected older.genes "${OPTIONS[@]}" --filsample "AGE < 30"
	ran phenotype && same_tables "the phenotype file changed with its date kept" "$OUT" corrected
	cmp -s corrected.gene.res younger.gene.res && fail "the changed phenotype changes no row: no test of an input changed"
	# The fit's estimates copied in from the fit before the correction: the
	# fit runs again, and so does every part after it.
	cp younger.fit.poly.est.res "$OUT.fit.poly.est.res"
	workflow copiedfit --config "${CHANGED[@]}"
	ran copiedfit && same_tables "the fit's estimates copied in" "$OUT" corrected
	grep -q '^rule fit:' copiedfit.out || fail "the fit's estimates copied in: the fit does not run again"
	# Programs that change a file while the workflow runs, -j 1: the first
	# job copies the earlier estimates over the fit's before its program
	# reads them (the job fails naming the fit's file); the second job
	# corrects the phenotype again before its program reads it (the join
	# fails naming the phenotype file, read in two versions); the first job
	# replaces the program that the fit ran by a rebuilt one, which the
	# parts run, and narrows the first gene of the list, in the first part,
	# by a variant, its name kept, after the cut (the join fails naming both
	# programs, and the part's genes).  No failed run leaves the joined
	# table of earlier inputs under its name.  Then the workflow joins the
	# parts of the phenotype and the list as they now are.
	CHANGED2=(torvel="$BIN" "options=${OPTIONS[*]} --filsample \"AGE < 30\"" genes=older.genes parts=2)
	printf '#!/bin/sh\ncase "$*" in *--genetest*) [ -e %s/copied ] || { touch %s/copied; cp %s/younger.fit.poly.est.res "%s.fit.poly.est.res"; } ;; esac\nexec "%s" "$@"\n' \
		"$WORK" "$WORK" "$WORK" "$WORK/$OUT" "$BIN" >copyfit
	printf '#!/bin/sh\ncase "$*" in *--genetest*) if [ -e %s/edited ]; then [ -e %s/edited2 ] || { touch %s/edited2;\n\tawk '"'"'NR == 3 { $3 = $3 + 5 } 1'"'"' "%s" >%s/p.new && mv %s/p.new "%s"; }\nelse touch %s/edited; fi ;; esac\nexec "%s" "$@"\n' \
		"$WORK" "$WORK" "$WORK" "$WORK/$(value sampvar)" "$WORK" "$WORK" "$WORK/$(value sampvar)" "$WORK" "$BIN" >editpheno
	# The program as a rebuild replaces it: another file renamed over it, here the program with more bytes.
	mkdir -p bin && cp "$BIN" bin/torvel
	printf '#!/bin/sh\ncase "$*" in *--genetest*) [ -e %s/rebuilt ] || { touch %s/rebuilt;\n\t{ cat "%s"; echo rebuilt; } >%s/bin/t.new && chmod +x %s/bin/t.new && mv %s/bin/t.new %s/bin/torvel;\n\tawk '"'"'NR == 1 { NF = NF - 1 } 1'"'"' %s/older.genes >%s/g.new && mv %s/g.new %s/older.genes; } ;; esac\nexec %s/bin/torvel "$@"\n' \
		"$WORK" "$WORK" "$BIN" "$WORK" "$WORK" "$WORK" "$WORK" "$WORK" "$WORK" "$WORK" "$WORK" "$WORK" >rebuild
	chmod +x copyfit editpheno rebuild
	# label | program | messages of the failure
	DURING=(
		"copyfit|$WORK/copyfit|The job read the fit's file \[$OUT.fit.poly.est.res\] other than the fit wrote it"
		"editpheno|$WORK/editpheno|\[$(value sampvar)\] was read in 2 versions"
		"rebuild|$WORK/rebuild|the runs ran 2 programs: .* by the fit; .* by $OUT.part0of2|tested the genes \[$OUT.part0of2.genes\], which are not part 0 of 2 of the gene list \[older.genes\] as it is now"
	)
	for row in "${DURING[@]}"; do
		IFS='|' read -r LABEL PROGRAM WANT WANT2 <<<"$row"
		if workflow "$LABEL" --config "${CHANGED2[@]}" torvel="$PROGRAM" -j 1 || ! grep -q -- "$WANT" "$LABEL.out" ||
			! grep -q -- "${WANT2:-$WANT}" "$LABEL.out"; then
			fail "$LABEL: a file changed while the workflow ran does not fail it with /$WANT/${WANT2:+ and /$WANT2/}"
			tail -5 "$LABEL.out"
		fi
		[ ! -e "$OUT.gene.res" ] || fail "$LABEL: the failed run leaves the joined table of earlier inputs [$OUT.gene.res]"
	done
	workflow edited --config "${CHANGED2[@]}"
	single edited older.genes "${OPTIONS[@]}" --filsample "AGE < 30"
	ran edited && same_tables "the phenotype edited while the workflow ran" "$OUT" edited
	cmp -s edited.gene.res corrected.gene.res && fail "the phenotype edited again changes no row: no test of an edit"
	cp "$SRC/example/study.pheno" "$(value sampvar)"

	# A PLINK set file, cut by set, with paths that hold blanks and "=" (which
	# awk would take for an assignment): the dataset, the sample-variable
	# file, the gene list and the output.  A list whose second part has no
	# gene left in the dataset (its genes' variants are not in it): that part
	# adds its failures and no rows, and says so.
	mkdir -p "data dir" "gene lists"
	cp example/study.* "data dir/"
	head -4 example/genes.txt >few.genes
	tail -3 example/genes.txt >>few.genes
	as_set_file few.genes >"gene lists/sets.txt"
	single set "gene lists/sets.txt" "${OPTIONS[@]}"
	workflow set --config torvel="$BIN" "bed=data dir/study" "sampvar=data dir/study.pheno" \
		"genes=gene lists/sets.txt" parts=3 "out=set=1/my study"
	ran set && same_tables "a set file in three parts, paths with blanks and =" "set=1/my study" set
	# The program of the second run below ends for the second part before it
	# opens the part's log.
	printf '#!/bin/sh\ncase "$*" in *part1of2*) [ ! -e %s/unstarted ] || { echo "no program started" >&2; exit 1; } ;; esac\nexec "%s" "$@"\n' \
		"$WORK" "$BIN" >program
	chmod +x program
	printf 'GENE001 var0001 var0002\nNOPE1 nope1\nGENE002 var0011 var0012 var0013\nNOPE2 nope2 nope3\n' >nogene.txt
	single nogene nogene.txt "${OPTIONS[@]}" --gsmacthr 1
	[ -f nogene.gene.fail.lst ] || fail "the single run of a list with genes absent from the data lists no failure"
	NOGENE=(torvel="$WORK/program" genes=nogene.txt parts=2 out=nogene/study "options=${OPTIONS[*]} --gsmacthr 1")
	workflow nogene --config "${NOGENE[@]}"
	ran nogene && same_tables "a part without a gene left" nogene/study nogene
	grep -q "no gene tested: No gene definition left" nogene/study.part1of2.*.done 2>/dev/null ||
		fail "a part without a gene left: its part [nogene/study.part1of2.*.done] does not say so"
	grep -q "the part \[nogene/study.part1of2\] tested no gene" nogene.out ||
		fail "a part without a gene left: the join does not say that it adds no row"
	# The jobs again on another seed, the second one's program ending before
	# it opens the part's log, whose earlier run stopped with NULL_GENEDEF:
	# the job fails, no .done says otherwise, the join (without its
	# every-gene check under --gsmacthr) does not run, and the joined table
	# of the earlier seed is moved aside.
	touch unstarted
	ls nogene/study.part1of2.*.done >dones.before 2>&1
	if workflow unstarted --config "${NOGENE[@]}" "options=--seed 6 --gsmacthr 1" ||
		! grep -q "no program started" unstarted.out; then
		fail "a job whose program never started does not fail with its message"
		tail -5 unstarted.out
	fi
	ls nogene/study.part1of2.*.done 2>&1 | cmp -s - dones.before ||
		fail "a job whose program never started is marked done: $(ls nogene/study.part1of2.*.done)"
	[ ! -e nogene/study.gene.res ] && [ -e nogene/study.gene.res.earlier ] ||
		fail "a failed run on another seed leaves the joined table of the earlier one [nogene/study.gene.res], or loses it"

	# Refused with a message, before any job: --gz, keys the workflow does not
	# know (misspelt ones would leave their settings out), a key missing, and
	# no config file.
	grep -v '^out:' "$CONF" >noout.yaml
	mkfifo pipe.pheno pipe.genes
	# label | message | snakemake arguments
	REFUSED=(
		"a named pipe as the sample-variable file (a dry run)|The sample-variable file \[pipe.pheno\] is a named pipe (FIFO), not a file|--configfile $CONF --config torvel=$BIN sampvar=pipe.pheno out=refused/study -n"
		"a named pipe as the gene list|The gene list \[pipe.genes\] is a named pipe (FIFO), not a file|--configfile $CONF --config torvel=$BIN genes=pipe.genes out=refused/study"
		"gz|--gz is among the config's options|--configfile $CONF --config torvel=$BIN options=--gz out=refused/study"
		"eigen_cache maybe|The config's eigen_cache \[maybe\] is neither true nor false|--configfile $CONF --config torvel=$BIN eigen_cache=maybe out=refused/study"
		"cname and options misspelt|the keys \[cnmae, option\], which the workflow does not know.*it knows torvel, bed|--configfile $CONF --config torvel=$BIN cnmae=AGE option=--seed out=refused/study"
		"out missing|The config lacks out|--configfile noout.yaml --config torvel=$BIN"
	)
	for row in "${REFUSED[@]}"; do
		IFS='|' read -r LABEL WANT ARGS <<<"$row"
		# shellcheck disable=SC2086
		if timeout 120 snakemake -s "$SRC/workflow/Snakefile" -j 1 $ARGS >refused.out 2>&1 || ! grep -q -- "$WANT" refused.out; then
			fail "a config with $LABEL is not refused with /$WANT/"
			tail -5 refused.out
		fi
	done
	[ ! -e refused ] || fail "a refused config wrote files: $(ls refused)"
	if snakemake -s "$SRC/workflow/Snakefile" -j 1 >noconfig.out 2>&1 || ! grep -q -- "--configfile workflow/config.yaml" noconfig.out ||
		grep -q KeyError noconfig.out; then
		fail "without --configfile the workflow does not name the config file to give"
		tail -5 noconfig.out
	fi

	# A workflow killed (SIGKILL) while its jobs run, resumed with the
	# manual's commands as written, from a root of the repository's layout
	# whose program holds both parts' jobs (for a minute at most) until they
	# are let go.  The first part's is held before its program starts and is
	# ended, as the manual says, by its id.  The second part's holds the
	# part's log locked, as a program of the killed workflow that still runs,
	# and reads the phenotype as it was when it started (a copy): meanwhile
	# the phenotype is corrected, and the first resume fails on that lock, as
	# the manual says.  Then the program runs to its end and writes its
	# table, its job goes on as the killed workflow left it, and the manual's
	# commands resume: the part of the phenotype before the correction must
	# not be joined.
	mkdir -p killed/build
	ln -s "$SRC/workflow" killed/workflow
	cp -r "$SRC/example" killed/
	K=$WORK/killed
	cat >killed/build/torvel <<-EOF
		#!/bin/sh
		case "\$*" in
		*part0of2*) [ -e $K/held0.pid ] || { echo \$\$ >$K/held0.pid; k=0; while [ ! -e $K/release ] && [ \$k -lt 600 ]; do sleep 0.1; k=\$((k + 1)); done; } ;;
		*part1of2*)
			if [ ! -e $K/held1.pid ]; then
				cp $K/example/study.pheno $K/started.pheno
				flock "$K/$OUT.part1of2.log" sh -c 'echo "\$0" >$K/held1.pid; k=0; while [ ! -e $K/release ] && [ \$k -lt 600 ]; do sleep 0.1; k=\$((k + 1)); done' "\$PPID"
				for word do shift; [ "\$word" = example/study.pheno ] && word=$K/started.pheno; set -- "\$@" "\$word"; done
			fi ;;
		esac
		exec "$BIN" "\$@"
	EOF
	chmod +x killed/build/torvel
	RESUME=$(sed -n 's/^    \(snakemake .*--unlock\)$/\1/p; s/^    \(snakemake .*--rerun-incomplete\)$/\1/p' "$SRC/docs/study-in-parts.md")
	if [ "$(grep -c snakemake <<<"$RESUME")" != 2 ]; then
		fail "the manual's commands that resume a killed workflow are not found"
	else
		(cd killed && exec snakemake -s workflow/Snakefile --configfile workflow/config.yaml -j 4) >killed.out 2>&1 &
		SNAKE=$!
		for ((k = 0; k < 600; k++)); do [ -s killed/held0.pid ] && [ -s killed/held1.pid ] && break; sleep 0.1; done
		# While it runs, a second workflow on its out:, started from another
		# folder (Snakemake's lock is in each folder), stops naming the
		# first, and writes nothing there.
		outfiles() { (cd "$K/$(dirname "$OUT")" && find . -type f -exec md5sum {} + | sort); }
		outfiles >second.before
		workflow second --config torvel="$BIN" "out=$K/$OUT"
		if [ $? = 0 ] || ! grep -q "Another workflow runs on the config's out: \[$K/$OUT\]: .* in the folder \[$(cd killed && pwd -P)\]" second.out; then
			fail "a second workflow on a running workflow's out: is not refused, naming the first"
			tail -5 second.out
		fi
		outfiles | cmp -s - second.before || fail "a second workflow refused on a running workflow's out: changed its files"
		kill -9 "$SNAKE"
		wait "$SNAKE" 2>/dev/null
		HELD0=$(head -1 killed/held0.pid 2>/dev/null)
		HELD1=$(head -1 killed/held1.pid 2>/dev/null)
		if [ -z "$HELD0" ] || [ -z "$HELD1" ]; then
			touch killed/release
			fail "the workflow to be killed did not reach both jobs: $(tail -3 killed.out)"
		else
			awk 'NR == 2 { $3 = $3 + 5 } 1' killed/example/study.pheno >killed/pheno.new && mv killed/pheno.new killed/example/study.pheno
			kill "$HELD0" 2>/dev/null
			for ((k = 0; k < 600; k++)); do kill -0 "$HELD0" 2>/dev/null || break; sleep 0.1; done
			if (cd killed && bash -ec "$RESUME") >locked.out 2>&1 || ! grep -q "another run with the same output prefix" locked.out; then
				fail "a resume while a part's program of the killed workflow runs does not fail on its log's lock"
				tail -3 locked.out
			fi
			# The second part's shell (HELD1, the program's parent) ends after its program.
			touch killed/release
			for ((k = 0; k < 600; k++)); do kill -0 "$HELD1" 2>/dev/null || break; sleep 0.1; done
			(cd killed && bash -ec "$RESUME") >resumed.out 2>&1 || fail "the manual's commands do not resume a killed workflow: $(tail -3 resumed.out)"
			cd killed || exit 1
			single "$WORK/resumed" "$(value genes)" "${OPTIONS[@]}"
			cd "$WORK" || exit 1
			ran resumed && same_tables "a killed workflow resumed after the phenotype was corrected" "killed/$OUT" resumed
			cmp -s resumed.gene.res single.gene.res && fail "the corrected phenotype changes no row: no test of a resume on new inputs"
		fi
	fi

	# The manual's SLURM line, as written, from a root of the repository's
	# layout; sbatch records what it is given and refuses the job, sacct
	# knows no account.  First the fit goes, then (its files made) a job.
	mkdir -p slurm/build slurm/bin
	ln -s "$SRC/workflow" slurm/workflow
	ln -s "$BIN" slurm/build/torvel
	cp -r "$SRC/example" slurm/
	printf '#!/bin/sh\necho "$*" >>%s/sbatch.args\necho "no cluster here" >&2\nexit 1\n' "$WORK/slurm" >slurm/bin/sbatch
	printf '#!/bin/sh\nexit 0\n' >slurm/bin/sacct
	chmod +x slurm/bin/sbatch slurm/bin/sacct
	SLURM_LINE=$(sed -n 's/^    \(snakemake .*--slurm.*\)$/\1/p' "$SRC/docs/study-in-parts.md")
	if [ -z "$SLURM_LINE" ]; then
		fail "the manual's SLURM line is not found"
	else
		submitted() { # <label> <rule> <config key of its run time>
			(cd slurm && PATH=$WORK/slurm/bin:$PATH USER=${USER:-user} bash -c "$SLURM_LINE") >"$1.out" 2>&1
			local args
			args=$(grep -- "-J snakejob_$2_" slurm/sbatch.args | tail -1)
			if [ -z "$args" ]; then
				fail "the manual's SLURM line submits no $2 job"
				tail -5 "$1.out"
			elif ! grep -q -- " -t $(value "$3") " <<<"$args"; then
				fail "the manual's SLURM line submits the $2 without the config's run time ($3): $args"
			fi
			! grep -q "No wall time" "$1.out" || fail "the manual's SLURM line: snakemake warns of no wall time"
		}
		submitted slurm_fit fit fit_runtime
		# The first run stopped at the failed submission: its marks of
		# unfinished files go, and the fit runs here.
		rm -rf slurm/.snakemake "slurm/$OUT".part*
		(cd slurm && snakemake -s workflow/Snakefile --configfile workflow/config.yaml -j 1 fit) >slurm_local_fit.out 2>&1 ||
			fail "the fit of the SLURM line's folder does not run here: $(tail -3 slurm_local_fit.out)"
		submitted slurm_job job job_runtime
	fi
	grep -q "snakemake-executor-plugin-slurm" "$SRC/docs/study-in-parts.md" ||
		fail "the manual does not name the SLURM executor plugin of Snakemake 8"

	# The binary trait with the permutation tests, an estimated relatedness
	# (the fit writes it and its eigendecomposition), three parts of a third
	# of the example's genes (the permutations take their time gene by gene),
	# the dataset named by its BED file as --bed takes it.
	cp example/study.* .
	awk 'NR % 3 == 1' example/genes.txt >genes.txt
	cat >binary.yaml <<-EOF
		torvel: $BIN
		bed: study.bed
		sampvar: study.pheno
		pname: STATUS
		cname: AGE
		relatedness: ""
		genes: genes.txt
		parts: 3
		tests: --kbac --wsum --pedcmc --skat --torvel
		options: --seed 5 --cormaf [0,1]
		threads: 2
		fit_mem_mb: 500
		job_mem_mb: 500
		out: binary/study
	EOF
	snakemake -s "$SRC/workflow/Snakefile" --configfile binary.yaml -j 4 >binary.out 2>&1
	GENE="--bed study --sampvar study.pheno --pname STATUS --cname AGE --cormaf [0,1] --seed 5 --set genes.txt --genetest"
	"$BIN" $GENE --kbac --wsum --pedcmc --skat --torvel --out bsingle >bsingle.err 2>&1 ||
		fail "the single run of the binary trait did not run: $(tail -2 bsingle.err)"
	ran binary && same_tables "the binary trait" binary/study bsingle
	ls binary/study.fit.empi.cor binary/study.fit.eigen.vect >/dev/null 2>&1 ||
		fail "the fit of an estimated relatedness wrote no relatedness or eigendecomposition"

	# A GRM given by its prefix, which names no file (the program reads
	# g.grm.bin and g.grm.id beside it), with the eigendecomposition asked
	# for by a quoted "yes"; then the GRM made anew from the first
	# chromosome's variants under the same name: the workflow runs again on
	# it, as the program's records say what it read.
	mkdir grm
	grm() { "$BIN" --bed study --cormaf "[0,1]" "$@" --makecor --corgrm --out grm/g >grm.err 2>&1 || fail "no GRM: $(tail -2 grm.err)"; }
	grm
	cat >grm.yaml <<-EOF
		torvel: $BIN
		bed: study
		sampvar: study.pheno
		pname: TRAIT
		cname: AGE
		relatedness: --cor grm/g
		eigen_cache: "yes"
		genes: genes.txt
		parts: 2
		tests: --skat
		threads: 2
		fit_mem_mb: 500
		job_mem_mb: 500
		out: grm/study
	EOF
	GRM_SINGLE=(--bed study --sampvar study.pheno --pname TRAIT --cname AGE --cor grm/g --set genes.txt --genetest --skat)
	for label in grm grm_anew; do
		snakemake -s "$SRC/workflow/Snakefile" --configfile grm.yaml -j 4 >$label.out 2>&1
		"$BIN" "${GRM_SINGLE[@]}" --out ${label}_single >${label}_single.err 2>&1 ||
			fail "the single run on the GRM did not run: $(tail -2 ${label}_single.err)"
		ran $label && same_tables "a GRM by its prefix ($label)" grm/study ${label}_single
		[ $label = grm ] && grm --chr 1
	done
	cmp -s grm_single.gene.res grm_anew_single.gene.res && fail "the GRM made anew changes no row: no test of a GRM changed"
	ls grm/study.fit.eigen.vect >/dev/null 2>&1 || fail "eigen_cache: \"yes\" is not read as true: the fit wrote no eigendecomposition"
	[ $FAIL -eq 0 ] && echo "ok: the workflow's joined tables are the single runs'"
	exit $FAIL
fi

[ "$MODE" = recipe ] || { echo "usage: $0 <torvel binary> <source folder> recipe|workflow"; exit 2; }

# --- The manual's commands, as written ----------------------------------------------------
mkdir -p "$WORK/readme"
cd "$WORK/readme" || exit 1
ln -s "$SRC/workflow" workflow
# The section's indented command blocks, "#--" after each; "torvel" is the binary.
cat "$SRC/docs/study-in-parts.md" |
	awk '/^    / { print substr($0, 5); more = 1; next } more && !/^$/ { more = 0; n++; print "#--" } more && /^$/ { print }
		END { if (more) print "#--" }' >blocks.txt
# The block that holds a pattern, as a script that stops at its first failure.
block() { # <pattern> <script>
	awk -v RS='#--\n' -v pat="$1" '$0 ~ pat { print; exit }' blocks.txt >"$2.body"
	printf 'torvel() { "%s" "$@" >/dev/null 2>&1; }\nset -e\n' "$BIN" | cat - "$2.body" >"$2"
	[ -s "$2.body" ]
}
if ! block '--makeblup' recipe.sh || ! block '\ncmp ' single.sh || ! block 'join_parts.sh -c' chromosomes.sh ||
	! grep -q 'joined' recipe.sh; then
	fail "the manual's recipe, its comparison with a single run and its chromosome cut are not found"
	cat blocks.txt
fi
# Gene lists of the example's genes: only the second part (of two) has a
# failure; the second part and the second chromosome have no gene left in
# the dataset; a PLINK set file; ranges.
GENES=$SRC/example/genes.txt
{ sed -n 1p "$GENES"; echo "NOPE1 nope1 nope2"; sed -n '2,5p' "$GENES"; } >fail_in_second.genes
printf 'GENE001 var0001 var0002\nNOPE1 nope1\nGENE002 var0011 var0012 var0013\nNOPE2 nope2 nope3\n' >no_gene_in_second.genes
{ head -3 "$GENES"; tail -2 "$GENES"; } | as_set_file >set_file.genes
# Ranges CHR START END NAME over each gene's variants, and a range without any.
{ head -3 "$GENES"; tail -2 "$GENES"; } | awk 'NR == FNR { chr[$2] = $1; pos[$2] = $4; next }
	{ print chr[$2], pos[$2], pos[$NF], $1 } END { print 1, 1, 2, "NOWHERE" }' "$SRC/example/study.bim" - >ranges.genes

# case | gene list ("" for the example's) | stale files of earlier cuts | runs
#   runs: recipe (the recipe, the single run, the chromosome cut), or gz (the
#   recipe with --gz in its jobs, whose join must fail)
MANUAL_CASES=(
	"example||stale|recipe"
	"fail_in_second|fail_in_second.genes||recipe"
	"no_gene_in_second|no_gene_in_second.genes||recipe"
	"set_file|set_file.genes||recipe"
	"ranges|ranges.genes||recipe"
	"gz|set_file.genes||gz"
)
for row in "${MANUAL_CASES[@]}"; do
	IFS='|' read -r NAME LIST STALE RUNS <<<"$row"
	mkdir "$NAME"
	cd "$NAME" || exit 1
	cp "$SRC"/example/study.* .
	if [ -n "$LIST" ]; then cp "../$LIST" genes.txt; else cp "$GENES" genes.txt; fi
	if [ -n "$STALE" ]; then
		# Parts of an earlier cut, and a failure list of an earlier run of a part.
		printf 'CHR\tGENE\n1\tGENE001\n' | tee part2.gene.res part2of3.gene.res >/dev/null
		printf 'GENE\tREASON\nGENE002\tno variant is listed\n' | tee part1of2.gene.fail.lst part2.gene.fail.lst >/dev/null
	fi
	if [ "$RUNS" = gz ]; then
		sed 's/ --genetest / --gz --genetest /' ../recipe.sh >recipe_gz.sh
		if bash recipe_gz.sh >gz.err 2>&1; then
			fail "$NAME: the manual's join takes the tables of jobs run with --gz"
		elif ! grep -q -- "--gz" gz.err; then
			fail "$NAME: the manual's join refuses the tables of jobs run with --gz without saying why: $(tail -2 gz.err)"
		elif [ -e joined.gene.res ]; then
			fail "$NAME: the manual's join writes a table of jobs run with --gz"
		else
			echo "ok: $NAME: the manual's join refuses compressed tables"
		fi
		cd .. || exit 1
		continue
	fi
	if ! bash ../recipe.sh >recipe.err 2>&1; then
		fail "$NAME: the manual's recipe did not run: $(tail -3 recipe.err | tr '\n' ' ')"
	elif ! bash ../single.sh >single.err 2>&1; then
		fail "$NAME: the manual's recipe did not give the single run's table: $(tail -3 single.err | tr '\n' ' ')"
	elif ! same_failures joined.gene.fail.lst whole.gene.fail.lst; then
		fail "$NAME: the manual's recipe did not give the single run's failure list"
	elif ! bash ../chromosomes.sh >chromosomes.err 2>&1; then
		fail "$NAME: the manual's chromosome cut did not run: $(tail -3 chromosomes.err | tr '\n' ' ')"
	elif ! cmp -s joined.gene.res whole.gene.res; then
		fail "$NAME: the manual's chromosome cut did not give the single run's table"
	elif ! same_failures joined.gene.fail.lst whole.gene.fail.lst; then
		fail "$NAME: the manual's chromosome cut did not give the single run's failure list"
		diff joined.gene.fail.lst whole.gene.fail.lst | head -5
	else
		echo "ok: $NAME: the manual's recipe and chromosome cut give the single run's tables"
	fi
	cd .. || exit 1
done

# --- The join's refusals ----------------------------------------------------------------------
# On the example's parts and chromosomes above: each refused with its
# message, and no table written.
cd "$WORK/readme/example" || exit 1
sed '1s/P_SKAT/P_OTHER/' part1of2.gene.res >othertest.gene.res
cp chr1.gene.res chr1again.gene.res
# label | message | join arguments
REFUSALS=(
	"a part twice|named twice|genes.txt x part0of2 part1of2 part1of2"
	"a part left out|no row and no failure|genes.txt x part0of2"
	"a part without its table|has no table|genes.txt x part0of2 part9of2"
	"parts of another list|not in the gene list|../fail_in_second.genes x part0of2 part1of2"
	"tables of other tests|another header|genes.txt x part0of2 othertest"
	"a gene in two chromosome jobs|has a row in|-c genes.txt x chr1 chr2 chr1again"
)
for row in "${REFUSALS[@]}"; do
	IFS='|' read -r LABEL WANT ARGS <<<"$row"
	rm -f x.gene.res x.gene.fail.lst
	# shellcheck disable=SC2086
	if sh "$JOIN" $ARGS >refusal.err 2>&1; then
		fail "the join of $LABEL is not refused"
	elif ! grep -q "$WANT" refusal.err; then
		fail "the join of $LABEL is refused without /$WANT/: $(cat refusal.err)"
	elif [ -e x.gene.res ] || [ -e x.gene.fail.lst ]; then
		fail "the refused join of $LABEL writes a table"
	else
		echo "ok: the join of $LABEL is refused"
	fi
done
# With -p a gene may lack a row and a failure (--gsmacthr).
sh "$JOIN" -p genes.txt x part0of2 >refusal.err 2>&1 && cmp -s x.gene.res <(rows_of 2 whole.gene.res part0of2.genes) ||
	fail "the join with -p of one part does not give its rows: $(cat refusal.err)"

# Paths that awk would take for assignments (name=...), with a blank: the
# list, a part and the joined tables in such a folder, and the list cut there.
mkdir -p "b=2/x y"
cp genes.txt "b=2/x y/genes.txt"
for f in part1of2.*; do cp "$f" "b=2/x y/"; done
if ! sh "$JOIN" "b=2/x y/genes.txt" "b=2/x y/all" part0of2 "b=2/x y/part1of2" >paths.err 2>&1; then
	fail "the join of paths with = and a blank fails: $(cat paths.err)"
elif ! cmp -s "b=2/x y/all.gene.res" whole.gene.res || ! same_failures "b=2/x y/all.gene.fail.lst" whole.gene.fail.lst; then
	fail "the join of paths with = and a blank does not give the single run's tables"
elif ! sh "$CUTTER" "b=2/x y/genes.txt" 1 2 </dev/null | cmp -s - part1of2.genes; then
	fail "the cut of a list in a path with = and a blank is not the list's part"
else
	echo "ok: paths with = and a blank reach the cut and the join as files"
fi

# --- The records of parts joined by hand --------------------------------------------------
# A fit and two parts of the example as the recipe runs them; each row
# changes a copy of them (a command run in the copy) so that the parts'
# records no longer agree with one another, with the fit's record or with
# the files, and the join must stop naming the file and write no table.
# The rebuilt program differs from the program by the bytes it ends with.
mkdir "$WORK/readme/records"
cd "$WORK/readme/records" || exit 1
cp "$SRC"/example/study.* "$SRC"/example/genes.txt .
RECORDED=(--bed study --sampvar study.pheno --pname TRAIT --cname AGE --kinship)
{ cat "$BIN"; echo rebuilt; } >rebuilt && chmod +x rebuilt
part() { # <i> [<program>]: part i of two on the fit's estimates
	"${2:-$BIN}" "${RECORDED[@]}" --est fit.poly.est.res --set "part$1of2.genes" --genetest --skat --out "part$1of2" >/dev/null 2>&1 ||
		fail "records: part $1 did not run"
}
correct() { awk 'NR == 2 { $3 = $3 + 5 } 1' study.pheno >p.new && mv p.new study.pheno; }
# Another fit, of a phenotype file with one value corrected, which the jobs take as well.
awk 'NR == 3 { $3 = $3 + 5 } 1' study.pheno >other.pheno
"$BIN" "${RECORDED[@]}" --makeblup --out fit >/dev/null 2>&1 &&
	"$BIN" "${RECORDED[@]/study.pheno/other.pheno}" --makeblup --out other >/dev/null 2>&1 || fail "records: the fits did not run"
for i in 0 1; do sh "$CUTTER" genes.txt $i 2 >part${i}of2.genes && part $i; done
[ ! -e part1of2.gene.fail.lst ] || fail "records: the second part has failures, and an earlier run's list cannot be told from them"
# label | change | message
BY_HAND=(
	"a phenotype corrected between the parts|correct; part 1|\[study.pheno\] was read in 2 versions"
	"a fit of the phenotype before its correction|correct; part 0; part 1|\[study.pheno\] was read in 2 versions: .* by the fit \[fit\]"
	"an input changed after the parts ran|correct|\[study.pheno\] changed since the part \[part0of2\], the part \[part1of2\]"
	"a part run by a rebuilt program|part 1 ./rebuilt|the runs ran 2 programs"
	"a fit's file copied in|cp other.poly.est.res fit.poly.est.res; part 0; part 1|read \[fit.poly.est.res\] other than the fit of its record \[fit.files.lst\] wrote it"
	"a failure list of an earlier run|printf 'GENE\tREASON\nGENE002\tx\n' >part1of2.gene.fail.lst|\[part1of2.gene.fail.lst\] is not among the files"
	"a part without its record|rm part1of2.files.lst|the part \[part1of2\] has no record"
)
n=0
for row in "${BY_HAND[@]}"; do
	IFS='|' read -r LABEL CHANGE WANT <<<"$row"
	n=$((n + 1))
	cp -r "$WORK/readme/records" "$WORK/readme/records$n"
	cd "$WORK/readme/records$n" || exit 1
	eval "$CHANGE"
	if sh "$JOIN" genes.txt joined part0of2 part1of2 >join.err 2>&1; then
		fail "records: the join of $LABEL is not refused"
	elif ! grep -q -- "$WANT" join.err; then
		fail "records: the join of $LABEL is refused without /$WANT/: $(cat join.err)"
	elif [ -e joined.gene.res ] || [ -e joined.gene.fail.lst ]; then
		fail "records: the refused join of $LABEL writes a table"
	else
		echo "ok: records: the join of $LABEL is refused"
	fi
done
# A fit's file without its record beside it: the join goes on, and says what it cannot check.
cd "$WORK/readme/records" || exit 1
rm fit.files.lst
if ! sh "$JOIN" genes.txt joined part0of2 part1of2 >join.err 2>&1 || ! grep -q "no record of the fit that wrote \[fit.poly.est.res\]" join.err; then
	fail "records: the join of parts on a fit without its record does not go on saying so: $(cat join.err)"
fi

# --- Parts that test no gene ------------------------------------------------------------------
# Two genes of many variants and minor alleles and two of few, in turns, on
# chromosomes 1 and 2: the second part of two, and the second gene of each
# chromosome, hold those of few, which --genesize and --gsmacthr leave out.
# A part that then tests no gene adds no row, and the join says why; the
# parts join to the single run's tables, and the every-gene check holds
# under --genesize (the parts' logs name the genes it left out); with every
# gene left out the single run and the join stop alike.
for g in GENE001 GENE008 GENE154 GENE157; do grep "^$g " genes.txt; done >mixed.genes
MIXED=(--bed study --sampvar study.pheno --pname TRAIT --cname AGE --kinship --genetest --skat)
# label | option | cut (genes or chr) | the single run's exit status
LEFT_OUT=(
	"genesize|--genesize [5,100]|genes|0"
	"genesize_chr|--genesize [5,100]|chr|0"
	"gsmacthr|--gsmacthr 100|genes|0"
	"gsmacthr_chr|--gsmacthr 100|chr|0"
	"gsmacthr_all|--gsmacthr 1000|genes|1"
)
for row in "${LEFT_OUT[@]}"; do
	IFS='|' read -r LABEL OPTION CUT RC <<<"$row"
	read -r -a OPTION <<<"$OPTION"
	"$BIN" "${MIXED[@]}" "${OPTION[@]}" --set mixed.genes --out "$LABEL" >"$LABEL.err" 2>&1
	[ $? = "$RC" ] || { fail "$LABEL: the single run does not end with status $RC: $(tail -2 "$LABEL.err")"; continue; }
	PARTS=()
	FLAGS=()
	[ "${OPTION[0]}" = --gsmacthr ] && FLAGS=(-p)
	if [ "$CUT" = genes ]; then
		for i in 0 1; do sh "$CUTTER" mixed.genes $i 2 >"$LABEL.p$i.genes" && PARTS+=("$LABEL.p$i|--set $LABEL.p$i.genes"); done
	else
		FLAGS+=(-c)
		for c in 1 2; do PARTS+=("$LABEL.chr$c|--set mixed.genes --chr $c"); done
	fi
	prefixes=()
	for part in "${PARTS[@]}"; do
		# shellcheck disable=SC2046
		"$BIN" "${MIXED[@]}" "${OPTION[@]}" --est fit.poly.est.res $(cut -d'|' -f2 <<<"$part") --out "${part%%|*}" \
			>/dev/null 2>&1 || grep -q NULL_GENEDEF "${part%%|*}.log" || fail "$LABEL: the job ${part%%|*} failed"
		prefixes+=("${part%%|*}")
	done
	sh "$JOIN" "${FLAGS[@]}" mixed.genes "$LABEL.joined" "${prefixes[@]}" >"$LABEL.join" 2>&1
	JOINED=$?
	if [ "$RC" = 1 ]; then
		grep -q -- "No gene definition left after matching with dataset: no gene was tested.*below --gsmacthr \[1000\]" "$LABEL.err" ||
			fail "$LABEL: the single run does not name --gsmacthr: $(tail -2 "$LABEL.err")"
		[ ! -e "$LABEL.gene.res" ] || fail "$LABEL: the single run that tested no gene wrote a gene.res"
		if [ $JOINED = 0 ] || ! grep -q "No gene definition left" "$LABEL.join" || [ -e "$LABEL.joined.gene.res" ]; then
			fail "$LABEL: the join of parts that tested no gene does not stop as the single run: $(cat "$LABEL.join")"
		else
			echo "ok: $LABEL: the single run and the join stop alike"
		fi
	elif [ $JOINED != 0 ]; then
		fail "$LABEL: the parts do not join: $(cat "$LABEL.join")"
	elif ! cmp -s "$LABEL.joined.gene.res" "$LABEL.gene.res" || ! same_failures "$LABEL.joined.gene.fail.lst" "$LABEL.gene.fail.lst"; then
		fail "$LABEL: the joined tables are not the single run's"
	elif [ "$CUT" = genes ] && ! grep -q "the part \[$LABEL.p1\] tested no gene.*${OPTION[0]}" "$LABEL.join"; then
		fail "$LABEL: the join does not say why a part adds no row: $(cat "$LABEL.join")"
	else
		echo "ok: $LABEL: the parts join to the single run's tables"
	fi
done

# --- The recipe on every gene test --------------------------------------------------------
# name | data | study options | relatedness | tests | cut | job threads
#   data         example, example3 (the example with every third gene of
#                its list, for KBAC and the weighted sum, whose permutations
#                take their time gene by gene), examplex (the example with
#                the variants of its last five genes on the X chromosome: X
#                genes beside an estimated relatedness), or a shared dataset
#                of tests/cli/data
#   relatedness  kinship (the fit --makeblup, the jobs --est), estimated
#                (the fit also --makecor --makeev, the jobs --cor --ev),
#                cor:FILE (the jobs --est and the file) or corev:FILE (the
#                fit also --makeev, the jobs --ev too); ../genomic.cor is
#                the example's relatedness estimated from its genotypes
#   cut          genes:N (N parts of the gene list), chr (one job per
#                chromosome, each with the whole list), alone:G1,G2 (each
#                gene alone)
CASES=(
	"own_skat_pedgene|example|--bed study --sampvar study.pheno --pname TRAIT --cname AGE|kinship|--torvel --skat --pedgene|genes:3|2"
	"skato_continuous|example|--bed study --sampvar study.pheno --pname TRAIT --cname AGE|kinship|--skato --maketorvel|genes:2|2"
	"binary_permutation|example3|--bed study --sampvar study.pheno --pname STATUS --cname AGE --seed 5|kinship|--kbac --wsum --pedcmc --pedgene --skat --torvel|genes:2|3"
	"binary_top_genes|example3|--bed study --sampvar study.pheno --pname STATUS --cname AGE --seed 5|kinship|--kbac --wsum --pedcmc --pedgene --skat --torvel|alone:GENE007,GENE151,GENE298|1"
	"binary_chromosomes|example3|--bed study --sampvar study.pheno --pname STATUS --cname AGE --seed 5|kinship|--kbac --wsum --pedcmc --pedgene --skat --torvel|chr|2"
	"binary_estimated|example3|--bed study --sampvar study.pheno --pname STATUS --cname AGE --seed 5 --cormaf [0,1]|estimated|--kbac --wsum --skat --torvel|genes:2|2"
	"binary_estimated_chr|example3|--bed study --sampvar study.pheno --pname STATUS --cname AGE --seed 5 --cormaf [0,1]|estimated|--kbac --wsum --skat --torvel|chr|2"
	"genomic_cor_file|example3|--bed study --sampvar study.pheno --pname STATUS --cname AGE --seed 5|corev:../genomic.cor|--kbac --wsum --pedgene --skat --torvel|genes:2|2"
	"pedigree_cor_file|famgenes|--bed f --sampvar f.pheno --pname B --seed 3|cor:f.cor|--kbac --wsum --pedcmc --pedgene --torvel|genes:2|2"
	"x_form|famx|--bed x --sampvar x.pheno --pname Q --x2|kinship|--torvelx|genes:2|2"
	"x_genes_binary_chr|famx|--bed x --sampvar x.pheno --pname B --seed 3|kinship|--kbac --wsum --pedgene --skat --torvel|chr|2"
	"x_genes_binary|famx|--bed x --sampvar x.pheno --pname B --seed 3|kinship|--kbac --wsum --pedgene --skat --torvel|genes:3|2"
	"x_genes_estimated|examplex|--bed study --sampvar study.pheno --pname STATUS --cname AGE --seed 5 --cormaf [0,1]|estimated|--pedgene --skat|genes:2|2"
	"mthom|famx|--bed x --sampvar x.pheno --pname Q,Q2|kinship|--mthom|genes:2|2"
	"mthet|famx|--bed x --sampvar x.pheno --pname Q,Q2|kinship|--mthet|genes:2|2"
)

# Runs the program; a failure is told with its last lines.
run() { # <label> <options...>
	local label=$1
	shift
	"$BIN" "$@" >"$label.err" 2>&1 || { fail "$NAME: $label did not run: $(tail -3 "$label.err" | tr '\n' ' ')"; return 1; }
}

cd "$WORK" || exit 1
cp "$SRC"/example/study.bed "$SRC"/example/study.bim "$SRC"/example/study.fam .
"$BIN" --bed study --cormaf "[0,1]" --makecor --out genomic >genomic.err 2>&1 && mv genomic.empi.cor genomic.cor ||
	fail "the example's relatedness from its genotypes is not written: $(tail -2 genomic.err)"
declare -A RUN_OF # the folder of each study's single run and fit, which rows of one study share
for row in "${CASES[@]}"; do
	IFS='|' read -r NAME DATA STUDY REL TESTS CUT THREADS <<<"$row"
	case $REL in
	kinship) FIT="--kinship --makeblup" JOB="--kinship --est fit.poly.est.res" SINGLE=--kinship ;;
	estimated) FIT="--makeblup --makecor --makeev" JOB="--cor fit.empi.cor --ev fit --est fit.poly.est.res" SINGLE= ;;
	cor:*) FIT="--cor ${REL#cor:} --makeblup" JOB="--cor ${REL#cor:} --est fit.poly.est.res" SINGLE="--cor ${REL#cor:}" ;;
	corev:*)
		FIT="--cor ${REL#corev:} --makeblup --makeev" JOB="--cor ${REL#corev:} --ev fit --est fit.poly.est.res"
		SINGLE="--cor ${REL#corev:}"
		;;
	esac
	KEY="$DATA|$STUDY|$REL|$TESTS"
	if [ -n "${RUN_OF[$KEY]:-}" ]; then
		cp -r "${RUN_OF[$KEY]}" "$WORK/$NAME"
		cd "$WORK/$NAME" || exit 1
		rm -f part* chr* GENE* joined.* want.*
	else
		mkdir "$WORK/$NAME"
		cd "$WORK/$NAME" || exit 1
		if [ "$DATA" = example ]; then
			cp "$SRC"/example/study.* "$SRC"/example/genes.txt .
		elif [ "$DATA" = example3 ]; then
			cp "$SRC"/example/study.* .
			awk 'NR % 3 == 1' "$SRC"/example/genes.txt >genes.txt
		elif [ "$DATA" = examplex ]; then
			cp "$SRC"/example/study.* "$SRC"/example/genes.txt .
			tail -5 genes.txt | awk -v OFS='\t' 'NR == FNR { for (k = 2; k <= NF; k++) x[$k]; next } $2 in x { $1 = 23 } 1' - study.bim >x.bim
			mv x.bim study.bim
		else
			cp "$HERE/data/$DATA"/* .
		fi
		run single $STUDY $SINGLE --set genes.txt --genetest $TESTS --thread 1 --out single || continue
		run fit $STUDY $FIT --out fit || continue
		RUN_OF[$KEY]=$WORK/$NAME
	fi
	# The parts: each a gene list and further options.
	PARTS=()
	JOIN_BY=
	case $CUT in
	genes:*)
		n=${CUT#genes:}
		for ((i = 0; i < n; i++)); do
			sh "$CUTTER" genes.txt $i "$n" >part$i.genes
			PARTS+=("part$i|--set part$i.genes")
		done
		cp genes.txt want.genes
		;;
	chr)
		for c in $(cut -f1 ./*.bim | sort -u); do PARTS+=("chr$c|--set genes.txt --chr $c"); done
		cp genes.txt want.genes
		JOIN_BY=-c
		;;
	alone:*)
		IFS=, read -r -a GENES <<<"${CUT#alone:}"
		: >want.genes
		for g in "${GENES[@]}"; do
			grep "^$g[[:space:]]" genes.txt >"$g.genes"
			cat "$g.genes" >>want.genes
			PARTS+=("$g|--set $g.genes")
		done
		;;
	esac
	ok=1
	for part in "${PARTS[@]}"; do
		run "${part%%|*}" $STUDY $JOB ${part#*|} --genetest $TESTS --thread "$THREADS" --out "${part%%|*}" || ok=0
	done
	[ $ok = 1 ] || continue
	prefixes=()
	for part in "${PARTS[@]}"; do prefixes+=("${part%%|*}"); done
	if ! sh "$JOIN" $JOIN_BY want.genes joined "${prefixes[@]}" >join.err 2>&1; then
		fail "$NAME: the parts do not join: $(cat join.err)"
		continue
	fi
	rows_of 2 single.gene.res want.genes >want.gene.res
	[ "$(wc -l <want.gene.res)" -gt 1 ] || fail "$NAME: the single run has no row of the genes"
	if ! cmp -s joined.gene.res want.gene.res; then
		fail "$NAME: the joined table differs from the single run's rows"
		diff want.gene.res joined.gene.res | head -6
		continue
	fi
	# The single run's failures of the genes, if any.
	if [ -f single.gene.fail.lst ]; then
		rows_of 1 single.gene.fail.lst want.genes >want.gene.fail.lst
		[ "$(wc -l <want.gene.fail.lst)" -gt 1 ] || rm want.gene.fail.lst
	fi
	if ! same_failures joined.gene.fail.lst want.gene.fail.lst; then
		fail "$NAME: the joined gene.fail.lst differs from the single run's"
		continue
	fi
	echo "ok: $NAME: $((${#PARTS[@]})) parts ($CUT) join the single run's $(($(wc -l <want.gene.res) - 1)) rows"
done
exit $FAIL
