// Options of the gene-level tests that the X-chromosome form of the own test
// (--torvelx) leaves without an effect: it writes its own columns in place
// of every other group, and weighs the variants by Beta(1, 25) densities at
// its own frequencies.  Read as an X-macro: TS_XFORM_DROPS(name without its
// dashes, when, why), "when" being "" (always beside --torvelx), an option
// ("genetest": only beside it too) or "!" and an option (only without it).
// The run warns of each one given where it is dropped (the driver), and the
// option reference (docs/options.md) lists them beside --torvelx, so that the two
// cannot disagree.  (--torvel, --indep, --autoonly, --skat, --kbac,
// --pedgene, --mthom and --mthet are refused beside --torvelx.)
TS_XFORM_DROPS("pedcmc", "", "--torvelx writes the X-chromosome test's columns alone, and no PEDCMC column")
TS_XFORM_DROPS("raremaf", "", "it sets the rare variants of PEDCMC, which --torvelx leaves out")
TS_XFORM_DROPS("wsum", "", "--torvelx writes the X-chromosome test's columns alone, and no STAT_WSUM or P_WSUM")
TS_XFORM_DROPS("asum", "", "--torvelx writes the X-chromosome test's columns alone, and no P_ASUM")
TS_XFORM_DROPS("skato", "genetest", "--torvelx writes the X-chromosome test's columns alone, and no SKAT-O column")
TS_XFORM_DROPS("maketorvel", "", "--torvelx writes the X-chromosome test's columns alone, and no TV_ column")
TS_XFORM_DROPS("noweight", "!makeweight", "--torvelx weighs the variants by Beta(1, 25) densities at its own frequencies")
TS_XFORM_DROPS("mafweight", "!makeweight", "--torvelx weighs the variants by Beta(1, 25) densities at its own frequencies")
TS_XFORM_DROPS("betaweight", "!makeweight", "--torvelx weighs the variants by Beta(1, 25) densities at its own frequencies")
TS_XFORM_DROPS("weight", "!makeweight", "--torvelx weighs the variants by Beta(1, 25) densities at its own frequencies")
