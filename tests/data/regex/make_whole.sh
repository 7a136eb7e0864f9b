#!/bin/sh
# Expected whole-name matches of the regular-expression matcher, from GNU
# grep -xE (a POSIX extended expression matched against the whole line).
# Patterns use only the syntax both share: literals, ".", classes, groups,
# "|", "*", "+", "?" and "{n,m}".  Whether a whole name matches does not
# depend on which match a matcher prefers, so grep's answer is the answer.
# Writes whole.tsv: pattern, name, 1 when the whole name matches else 0.
# Run from this folder.
set -eu
cat > whole.in <<'ROWS'
v0|v01	v01
v0|v01	v0
v0|v01	v011
v01|v0	v01
v01|v0	v0
rs1|rs12	rs12
rs1|rs12	rs1
rs1|rs12	rs123
(rs1|rs12)(3|34)	rs1234
(rs1|rs12)(3|34)	rs123
(rs1|rs12)(3|34)	rs12345
a|ab|abc	abc
abc|ab|a	ab
(a|ab)(c|bcd)(d*)	abcd
(a|ab)(c|bcd)	abcd
(ab|a)(bc|c)	abc
x(a|ab)*y	xabaaby
x(a|ab)*y	xabbay
(a|b)*abb	aababb
(a|b)*abb	aababa
a*a	aaa
a*a	a
.*_A	x_A_A
.*_A	x_A_B
[0-9]+[0-9]	123
[0-9]+[0-9]	1
rs.*3	rs3
rs.*3	rs1033
rs.*3	rs1034
.*b	abab
a+a+a+	aaa
a+a+a+	aa
(a+)+b	aaab
(a|aa){2}	aaa
(a|aa){2}	aaaaa
a{2,3}a	aaaa
a{2,3}a	aa
[a-c]{1,2}[a-c]{1,2}	abca
[a-c]{1,2}[a-c]{1,2}	abcab
(x|xy)(yz|z)	xyz
(chr[0-9]+|chrX):[0-9]+	chr12:345
(chr[0-9]+|chrX):[0-9]+	chrX:7
(chr[0-9]+|chrX):[0-9]+	chrY:7
(ab)*(abab)*	abababab
(ab)*(abab)*	ababa
((a|b)(c|d))+	acbdad
((a|b)(c|d))+	acbda
ROWS
tab=$(printf '\t')
{
	printf 'pattern\tname\tmatch\n'
	while IFS="$tab" read -r pat name; do
		if printf '%s\n' "$name" | grep -qxE -- "$pat"; then m=1; else m=0; fi
		printf '%s\t%s\t%s\n' "$pat" "$name" "$m"
	done < whole.in
} > whole.tsv
rm -f whole.in
