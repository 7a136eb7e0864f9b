// Options that the program accepts and that change nothing, read as an
// X-macro: TS_INERT(name without its dashes, what the run does instead).
// The run warns of each one given (the driver), and the option reference
// (docs/options.md) says it beside the option's description, so that the two
// cannot disagree.
TS_INERT("filnf", "non-founders stay in the dataset")
TS_INERT("nopos", "variant files are read as if they had a position column")
TS_INERT("nogdist", "variant files are read as if they had a genetic distance column")
TS_INERT("makeclgeno", "no collapsed genotypes are exported")
TS_INERT("sampmajor", "no BED file is written in sample-major order")
TS_INERT("geneset", "its gene sets are read and counted, and no analysis reads them (the gene tests test genes, not gene sets)")
TS_INERT("gsetconsec", "its gene sets are formed and counted, and no analysis reads them (the gene tests test genes, not gene sets)")
TS_INERT("outmispheno", "the result tables write NA for a missing value, and the lists and matrices of the dataset the --mispheno code")
TS_INERT("filvariant", "its expression is read and never applied, and every variant stays: it filters the records of VCF input, which the program does not read")
TS_INERT("incvariant", "its expression is read and never applied, and every variant stays: it filters the records of VCF input, which the program does not read")
TS_INERT("filgeno", "its expression is read and never applied, and every genotype stays: it filters the calls of VCF input, which the program does not read")
TS_INERT("incgeno", "its expression is read and never applied, and every genotype stays: it filters the calls of VCF input, which the program does not read")
TS_INERT("variantvar", "its files are read and checked, and nothing of them reaches the dataset or an analysis")
