#!/usr/bin/env python3
"""Expected results of the regular-expression matcher, from Python's re.

For each pattern and text: the whole-text match (re.fullmatch), the search
(re.search) with its span, and the spans of the capturing groups after each.
Patterns are compiled with re.ASCII | re.DOTALL, where the classes \\d \\w \\s
and "." mean what the matcher's mean; the texts hold no line ends, and word
boundaries are only tested on letters and blanks, where Python's word/non-word
boundary and the matcher's blank/non-blank boundary coincide.

Rows whose expected result is the matcher's own, not Python's, are listed in
OWN with the reason; the script checks that Python really answers otherwise
and writes its answer into the note column.

Writes matches.tsv (tab-separated, one header line):
  pattern text full full_groups search search_span search_groups note
full and search are 1 or 0; a span is begin:end; groups are the spans of
groups 1.. joined by ";" with "-" for a group that took no part, "." when
there was no match.  Run from this folder."""
import re

ROWS = [
    # pattern, text
    (r"a+b", "aab"),
    (r"a+b", "aabx"),
    (r"^rs[0-9]+$", "rs123"),
    (r"^rs[0-9]+$", "rs12a"),
    (r"[^a-c]", "d"),
    (r"[^a-c]", "b"),
    (r"\d{2,3}", "1"),
    (r"\d{2,3}", "12"),
    (r"\d{2,3}", "123"),
    (r"\d{2,3}", "1234"),
    (r"(a|b)(c)", "bc"),
    (r"b+", "aabbc"),
    (r"(ab)+", "abab"),
    (r"(a*)(b)", "aab"),
    (r"(a|ab)(c|bcd)(d*)", "abcd"),
    (r"x*", "abc"),
    (r"a|b|c", "c"),
    (r"a|b|c", "d"),
    (r"colou?r", "color"),
    (r"colou?r", "colour"),
    (r"colou?r", "colouur"),
    (r"[a-z]+@[a-z]+\.com", "joe@mail.com"),
    (r"[a-z]+@[a-z]+\.com", "joe@mailxcom"),
    (r"\w+\s\w+", "hello world"),
    (r"\bcd", "ab cd"),
    (r"a\bb", "ab"),
    (r"\Bb", "ab"),
    (r"a\b", "a b"),
    (r"\b", "ab cd"),
    (r"b\b", "ab"),
    (r"\Bc", "ab cd"),
    (r"\d+", "ab123cd"),
    (r"(?:ab)+c", "ababc"),
    (r"((a)(b))c", "abc"),
    (r"(a)|(b)", "b"),
    (r"(a)x|(a)y", "ay"),
    (r"(?:(a)|b)+", "ab"),
    (r"a{3}", "aaa"),
    (r"a{3}", "aa"),
    (r"a{2,}", "aaaa"),
    (r"a{2,}", "a"),
    (r"a{1,2}", "aaa"),
    (r"a{0}b", "b"),
    (r"a?b", "b"),
    (r"a?b", "ab"),
    (r".", ""),
    (r"[.]", "."),
    (r"[.]", "x"),
    (r"\.", "."),
    (r"a.c", "abc"),
    (r"a.c", "a c"),
    (r"[A-Fa-f0-9]+", "1aF"),
    (r"[A-Fa-f0-9]+", "1aG"),
    (r"[^\s]+", "ab c"),
    (r"\S+", "ab cd"),
    (r"\D\W", "a-"),
    (r"[\d_]+", "1_2"),
    (r"[a\-z]+", "-az"),
    (r"[-a]+", "a-a"),
    (r"[a-]+", "a-a"),
    (r"^ab", "ab"),
    (r"^ab", "cab"),
    (r"ab$", "cab"),
    (r"ab$", "abc"),
    (r"^a|^b", "b"),
    (r"(a+)+b", "aaab"),
    (r"x(a|b)*y", "xabay"),
    (r"((a*)*)*b", "ccc"),
    (r"(?:a|b)*c", "ababc"),
    (r"[a-c]*d", "abcabcd"),
    (r"(\d+)-(\d+)", "tel 12-345 x"),
    (r"rs\d+", "chr1:rs42"),
    (r"a\+", "a+"),
    (r"a\*b", "a*b"),
    # Every count of a repetition and every branch of an alternation is tried.
    (r"a*a", "aaa"),
    (r".*_A", "x_A_A"),
    (r"[0-9]+[0-9]", "123"),
    (r".*b", "abab"),
    (r"a|ab", "ab"),
    (r"v0|v01", "v01"),
    (r"(rs1|rs12)(3|34)", "rs1234"),
    (r"(a|ab)(c|bcd)", "abcd"),
    (r"(x|xy)(yz|z)", "xyz"),
]

# Rows where the matcher answers otherwise: (pattern, text) -> (reason, full,
# groups after the match, search span or None, groups after the search); "."
# leaves the groups unchecked.
OWN = {
    # A loop whose round matched nothing is not entered again at the same
    # place: Python takes one more, empty, round of the outer loops.
    (r"((a*)*)*b", "aab"): ("empty-round", 1, "0:2;0:2", (0, 3), "0:2;0:2"),
    # A search never starts at the end of the range.
    (r"$", "abc"): ("search-end", 0, ".", None, "."),
    (r"a{0}", ""): ("search-end", 1, ".", None, "."),
}

FLAGS = re.ASCII | re.DOTALL


def span(m):
    return "%d:%d" % m.span()


def groups(m):
    if m is None:
        return "."
    return ";".join("-" if m.start(i + 1) < 0 else "%d:%d" % m.span(i + 1) for i in range(m.re.groups))


def python_answer(pattern, text):
    full = re.fullmatch(pattern, text, FLAGS)
    found = re.search(pattern, text, FLAGS)
    return full, found


def main():
    out = ["pattern\ttext\tfull\tfull_groups\tsearch\tsearch_span\tsearch_groups\tnote"]
    for pattern, text in ROWS + list(OWN):
        assert "\n" not in text and "\n" not in pattern and "\t" not in pattern
        full, found = python_answer(pattern, text)
        py_full, py_search = int(full is not None), (found.span() if found else None)
        if (pattern, text) in OWN:
            reason, own_full, own_fgroups, own_search, own_sgroups = OWN[(pattern, text)]
            python = (str(py_full), groups(full), py_search, groups(found))
            own = (str(own_full), own_fgroups if own_fgroups != "." else python[1], own_search,
                   own_sgroups if own_sgroups != "." else python[3])
            assert own != python, (pattern, text)
            note = "%s; python: full %d%s search %s%s" % (
                reason, py_full, " groups " + python[1] if own_fgroups != "." else "",
                "%d:%d" % py_search if found else "none", " groups " + python[3] if own_sgroups != "." else "")
            row = [pattern, text, str(own_full), own_fgroups, str(int(own_search is not None)),
                   "%d:%d" % own_search if own_search else ".", own_sgroups, note]
        else:
            row = [pattern, text, str(py_full), groups(full), str(int(found is not None)),
                   span(found) if found else ".", groups(found), ""]
        out.append("\t".join(row))
    with open("matches.tsv", "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
