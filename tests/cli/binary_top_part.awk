# Binary traits B1..B20 from the quantitative traits Q1..Q20 of famgenes'
# f.pheno: among the samples that have a Q, 2 for its top part and 1 for
# the rest, the share "below" of them (-v below=0.7: a top 30%); -9 where Q
# is missing.
NR == 1 { printf "FID IID"; for (q = 1; q <= 20; q++) printf " B%d", q; print ""; next }
{ id[NR] = $1 " " $2; for (q = 1; q <= 20; q++) v[NR, q] = $(q + 2); n = NR }
END {
	for (q = 1; q <= 20; q++) {
		m = 0; for (i = 2; i <= n; i++) if (v[i, q] != -9) s[++m] = v[i, q]
		for (i = 2; i <= m; i++) { x = s[i]; j = i - 1; while (j > 0 && s[j] > x) { s[j + 1] = s[j]; j-- } s[j + 1] = x }
		cut[q] = s[int(below * m) + 1]
	}
	for (i = 2; i <= n; i++) {
		printf "%s", id[i]
		for (q = 1; q <= 20; q++) printf " %s", v[i, q] == -9 ? -9 : (v[i, q] >= cut[q] ? 2 : 1)
		print ""
	}
}
