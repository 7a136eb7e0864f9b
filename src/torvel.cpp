#include "torvel.h"
#include <cpuid.h>
#include <zlib.h>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <algorithm>
#include <string>
#include <vector>
#include "frame/common.h"
#include "frame/datastorage.h"
#include "frame/exporter.h"
#include "frame/ftp.h"
#include "frame/option.h"
#include "test.h"
#include "utils/lists.h"
#include "frame/worker.h"
#include "dataset/dataset.h"
#include "frame/stream.h"
#include "utils/chromosome.h"
#include "linalg/decomp.h"
#include "frame/log.h"
#include "utils/random.h"
#include "frame/timer.h"
#include "analyses/annot.h"
#include "frame/text.h"
#include "frame/process.h"
#include "frame/unfinished.h"
#include "frame/run_record.h"
#include "io/dataset_writer.h"
#include "io/plink.h"
#include "io/vcf.h"
#include "analyses/family/tdt.h"
#include "dispatch.h"
#include "dataset/merge.h"
#include "analyses/relatedness/cor_impute.h"

const char* const S_PROGRAM_NAME    = "TORVEL";
const char* const S_PROGRAM_VERSION = "1.0.12";

bool B_ssse3 = false;

namespace {

// The folder of the running program, filled at start-up.
char S_programDir[BINARY_DIR_MAX] = "";

const char* const S_DASH61  = "-------------------------------------------------------------";
const char* const S_CITATION =
	"TORVEL: family-based rare-variant association analysis, version 1.0.12 (cite the program by name and version)";

void _banner() {
	logPrint(1, nullptr, "%s\n", S_DASH61);
	logPrint(1, nullptr, " %s: Family-based rare-variant association test (v%s)\n", S_PROGRAM_NAME, S_PROGRAM_VERSION);
	logPrint(1, nullptr, " Made by the TORVEL developers\n");
	logPrint(1, nullptr, "%s\n", S_DASH61);
	logPrint(1, nullptr, " TORVEL runs under the TESSIR framework\n");
	logPrint(1, nullptr, "%s\n", S_DASH61);
	// A 32-bit build cannot address the matrices of a large run.
	if constexpr (sizeof(void*) == 4) {
		logPrint(1, nullptr, " WARNING : It is 32bit ver. so high-burden analysis can fail\n");
		logPrint(1, nullptr, "%s\n", S_DASH61);
	}
}

// The longest name after "<out>." that a run writes: a gene's SKAT
// eigenvalues under --verbose, "gs.EValue." and the gene's name, which is
// cut to fit the file system but keeps at least 16 characters.  Every fixed
// name (cor.inclusion.variant the longest) is shorter.
const size_t N_LONGEST_RESULT_NAME = 26;

// The names after "<out>." of the files that runs write (<GENE> a gene's
// name), as the manual's "Files a run writes" lists them: a folder under one
// of them is refused at the start, before the data are read, since the file
// of that name could take it only once complete.
const std::vector<std::string> SA_RESULT_NAMES = {
	"gene.res", "gene.fail.lst", "summary.gene.lst", "summary.gmap.lst", "gs.EValue.<GENE>", "poly.est.res",
	"AI.blup", "NR.blup", "SD.blup", "scoretest.res", "weight.lst", "empi.cor", "ibs.cor", "empi.med.cor",
	"ktau.cor", "empi.ktau.cor", "pearson.cor", "grm.bin", "grm.N", "grm.id", "kin", "theo.cor", "hybrid.cor",
	"alt.cor", "altcor.miss.lst", "altcor.lacked.lst", "altcor.selsamp.lst", "empi.corN", "cor.inclusion.variant",
	"ppp", "eigen.vect", "eigen.val", "founders.maf", "all.maf", "sample.maf", "estimated.maf", "founders.hwe", "all.hwe",
	"sample.miss.lst", "variant.miss.lst", "family.miss.lst", "variant.lst", "sample.lst", "founder.lst",
	"pheno.mat", "covar.mat", "miss.pheno.lst", "miss.sex.lst", "samplist.miss.lst", "filter.sample.lst",
	"allelic.excl.lst", "alleleic.excl", "allmiss.sample.lst", "structure.fam", "structure.nucl.fam",
	"stat.sample.lst", "variant.map.res", "final.cov", "<GENE>.geno", "nrm", "unique.fam", "unique.ped", "unique.raw",
	"unique.lgen", "ordered.fam", "pedigree.fam", "selfam.lst", "remfam.lst", "selsamp.lst", "remsamp.lst", "nasamp.lst",
	"sampvar<K>.mended.txt", "sampvar<K>.recoded.txt",
	S_RUN_RECORD_NAME,
};

bool _isQuietArg(int N_argc, char* Sa_argv[]) {
	for (int i = 0; i < N_argc; i++)
		if (Sa_argv[i] && strcasecmp(Sa_argv[i], "--quiet") == 0) return true;
	return false;
}

// The frame layers (log, writers, input streams, eigen cache) never read the
// option object: they get the few settings they use here, once.
void _layerSettings() {
	LogSettings X_log;
	X_log.B_verbose = OPT.B_verbose != 0;
	X_log.B_noFile  = OPT.B_version != 0;
	setLogSettings(X_log);

	OutputSettings X_out;
	if (OPT.S_out) X_out.S_prefix = OPT.S_out;
	X_out.B_gzip = OPT.B_gz != 0;
	setOutputSettings(X_out);

	StreamSettings X_stream;
	X_stream.B_passEmptyLine = OPT.B_passemptyline != 0;
	setStreamSettings(X_stream);

	EigenCacheSettings X_eigen;
	X_eigen.B_read = OPT.isAssigned("ev") && OPT.S_ev;
	if (X_eigen.B_read) X_eigen.S_readPrefix = OPT.S_ev;
	X_eigen.B_make = OPT.B_makeev != 0;
	setEigenCacheSettings(X_eigen);

	// No option of the table requests a whole-dataset writer: only the texts
	// they write and the allele form come from the options.
	DatasetWriterSettings X_writer;
	X_writer.B_missingPheno = OPT.isAssigned("outmispheno") && OPT.S_outmispheno;
	if (X_writer.B_missingPheno) X_writer.S_missingPheno = OPT.S_outmispheno;
	X_writer.B_indel  = OPT.B_indel != 0;
	X_writer.B_dosage = OPT.isAssigned("dosage");
	setDatasetWriterSettings(X_writer);

	// No option of the table runs the family tests; only what they write
	// and refuse comes from the options.
	FamilyTestSettings X_family;
	X_family.B_blup      = OPT.isAssigned("blup");
	X_family.B_indel     = OPT.B_indel != 0;
	X_family.B_pvalRange = OPT.isAssigned("pvalrange");
	X_family.X_pvalRange = OPT.X_pvalrange;
	X_family.N_thread    = OPT.N_thread;
	setFamilyTestSettings(X_family);

	// No option of the table names an FTP server or an anonymous password,
	// and none is built in: a missing reference file is then not downloaded.
	setFtpSettings(FtpSettings());

	// No option of the table asks the VCF reader for passing records only.
	setVcfReaderSettings(VcfReaderSettings());

	// No option of the table selects a self-test.
	setSelfTestSettings(SelfTestSettings());

	// No option of the table names a merge list or a merge mode: the merge
	// runs only when a table that has them assigns the list.
	MergeSettings X_merge;
	X_merge.B_indel = OPT.B_indel != 0;
	if (OPT.isAssigned("merge")) X_merge.S_list = OPT.getRecord(OPT.findOption("merge")).X_value.S_val;
	if (OPT.isAssigned("mergemode")) X_merge.N_mode = OPT.getRecord(OPT.findOption("mergemode")).X_value.N_val;
	setMergeSettings(X_merge);

	// No option of the table imputes genotypes; only how it would comes
	// from the options.
	ImputeSettings X_impute;
	X_impute.B_famInv = OPT.B_kinship != 0;
	X_impute.N_thread = OPT.N_thread;
	X_impute.B_indep  = OPT.B_indep != 0;
	setImputeSettings(X_impute);

	// No option of the table annotates the variants or filters them by
	// gene; the dataset's finalisation runs the annotation installed here.
	AnnotSettings X_annot;
	X_annot.B_variant  = OPT.isAssigned("annosnp");
	X_annot.F_annotate = [](cIO* X_io) { tsAnnot(X_io); };
	setAnnotSettings(X_annot);
}

// The command line as the VCF writer names the run in its header.
void _recordCommandLine(int N_argc, char* Sa_argv[]) {
	DatasetWriterSettings X_writer = datasetWriterSettings();
	for (int i = 0; i < N_argc; i++)
		if (Sa_argv[i]) X_writer.S_command += (X_writer.S_command.empty() ? "" : " ") + std::string(Sa_argv[i]);
	setDatasetWriterSettings(X_writer);
}

bool _isInt32(double R_v) { return R_v >= -2147483648.0 && R_v <= 2147483647.0 && R_v == (double)(int32_t)R_v; }

void _caseControlCoding() {
	if (OPT.B_1case) {
		if (OPT.isAssigned("cact")) halt("tsInit", CANT_EXCL_OPT, "--1case", "--cact");
		OPT.N_phenoCase = 1;
		OPT.N_phenoCtrl = 0;
	} else if (OPT.isAssigned("cact")) {
		int     N_val  = 0;
		double* Ra_val = loadRealValues(OPT.S_cact, N_val);
		bool    B_ok   = N_val == 2 && _isInt32(Ra_val[0]) && _isInt32(Ra_val[1]);
		if (!B_ok)
			haltMsg("tsInit", "Argument of --cact [%s] must be two integers divided by comma[,] with no whitespaces",
			        OPT.S_cact);
		OPT.N_phenoCase = (int32_t)Ra_val[0];
		OPT.N_phenoCtrl = (int32_t)Ra_val[1];
		free(Ra_val);
	} else {
		OPT.N_phenoCase = 2;
		OPT.N_phenoCtrl = 1;
	}
	// A code that is also a missing code would make the readers choose
	// between a status and a missing phenotype.
	for (int32_t N_code : {OPT.N_phenoCase, OPT.N_phenoCtrl})
		if (isPlinkMissingPhenotype(strFormat("%d", N_code).c_str()))
			haltMsg("tsInit",
			        "Phenotype [%d] is both a case/control code (case [%d], control [%d]) and a missing phenotype (-9, "
			        "PLINK's missing phenotype, or the --mispheno code [%s]); give other codes with --cact, or another "
			        "--mispheno",
			        N_code, OPT.N_phenoCase, OPT.N_phenoCtrl, OPT.S_mispheno ? OPT.S_mispheno : "-9");
	logPrint(1, "tsInit", "Case phenotype is [%d], control phenotype is [%d]\n", OPT.N_phenoCase, OPT.N_phenoCtrl);
}

void _sexCoding() {
	if (OPT.B_1sex) {
		if (OPT.isAssigned("mafe")) halt("tsInit", CANT_EXCL_OPT, "--1sex", "--mafe");
		OPT.N_sexMale   = '0';
		OPT.N_sexFemale = '1';
	} else if (OPT.isAssigned("mafe")) {
		int    N_val   = 0;
		char** Sa_val  = loadStringValues(OPT.S_mafe, N_val);
		bool   B_ok    = N_val == 2 && strlen(Sa_val[0]) == 1 && strlen(Sa_val[1]) == 1;
		if (!B_ok)
			haltMsg("tsInit",
			        "Argument of --mafe [%s] must be two single characters divided by comma[,] with no whitespaces",
			        OPT.S_mafe);
		OPT.N_sexMale   = Sa_val[0][0];
		OPT.N_sexFemale = Sa_val[1][0];
		freeStringValues(Sa_val, N_val);
	} else {
		OPT.N_sexMale   = '1';
		OPT.N_sexFemale = '2';
	}
	logPrint(1, "tsInit", "Male coding is [%c], female coding is [%c]\n", OPT.N_sexMale, OPT.N_sexFemale);
}

void _features() {
	logPrint(1, "tsInit", "Compiled features :");
	logPrint(1, nullptr, " zlib(ver. %s)", ZLIB_VERSION);
	logPrint(1, nullptr, " SSE");
	logPrint(1, nullptr, " precise");
	logPrint(1, nullptr, " symmetry");
	logPrint(1, nullptr, "\n");
	logPrint(1, "tsInit", "System features :");
	if (!OPT.B_nosysfeat) logPrint(1, nullptr, probeSSSE3() ? " SSSE3" : " <NONE>");
	logPrint(1, nullptr, "\n");
}

void _seed() {
	if (!OPT.isAssigned("seed")) OPT.N_seed = (int32_t)time(nullptr);
	uint32_t N_seed = (uint32_t)OPT.N_seed;
	srand(N_seed);
	cTessirRandom::setSeed(N_seed);
	report(REP_RANDSEED, N_seed);
	LOGNOTE("tsInit", "Random seed set to %u\n", N_seed);
}

void _logDate(const char* S_fmt) {
	time_t N_now = time(nullptr);
	tm     X_tm;
	localtime_r(&N_now, &X_tm);
	logPrint(1, "tsInit", S_fmt, S_PROGRAM_NAME, X_tm.tm_year + 1900, X_tm.tm_mon + 1, X_tm.tm_mday, X_tm.tm_hour,
	         X_tm.tm_min, X_tm.tm_sec);
}

void _versionAndCitation() {
	if (!OPT.B_version && !OPT.B_citation) return;
	logPrint(1, nullptr, "\n");
	if (OPT.B_version) logPrint(1, "tsInit", "%s version : %s\n", S_PROGRAM_NAME, S_PROGRAM_VERSION);
	if (OPT.B_citation) logPrint(1, "tsInit", "%s citation : %s\n", S_PROGRAM_NAME, S_CITATION);
	logClose();
	exit(1);
}

void _threads() {
	int N_granted = cWorker::init(OPT.N_thread);
	if (N_granted != OPT.N_thread) {
		char S_buf[32];
		snprintf(S_buf, sizeof(S_buf), "%d", N_granted);
		OPT.assign("thread", S_buf, true);
		OPT.N_thread = OPT.getRecord(OPT.findOption("thread")).X_value.N_val;
	}
}

void _exclusiveOptions() {
	if (OPT.isAssigned("sepallele")) {
		if (strlen(OPT.S_sepallele) != 1) haltMsg("tsInit", "--sepallele must be single character!");
		if (OPT.B_consecallele) halt("tsInit", CANT_EXCL_OPT, "--sepallele", "--consecallele");
	}
	static const char* const Sa_pairs[][2] = {
		{"filfreq", "incfreq"}, {"filmac", "incmac"},         {"filgind", "incgind"},     {"filhwe", "inchwe"},
		{"filgdist", "incgdist"}, {"filvariant", "incvariant"}, {"filgeno", "incgeno"},
	};
	for (const auto& Sa_pair : Sa_pairs)
		if (OPT.isAssigned(Sa_pair[0]) && OPT.isAssigned(Sa_pair[1]))
			halt("tsInit", CANT_EXCL_OPT, std::string("--") + Sa_pair[0], std::string("--") + Sa_pair[1]);
	// The autosomes and the chromosomes after them have no variant in common:
	// together the two would keep none.
	if (OPT.B_autoonly && OPT.B_sexonly) halt("tsInit", CANT_EXCL_OPT, "--autoonly", "--sexonly");
	// A BLUP file changes the phenotypes that --nolmm tests as they are: the
	// gene tables would not be those of the run that wrote the file.
	if (OPT.B_nolmm && OPT.isAssigned("blup") && (OPT.B_genetest || OPT.B_skato))
		haltMsg("tsInit",
		        "--blup subtracts a saved fit (its fixed part and BLUP) from the phenotypes, but under --nolmm the "
		        "gene-level tests take the phenotype as it is: they would test the residual of a model that a run "
		        "under --nolmm does not use, and a BLUP file written under --nolmm holds a fit that its gene tests "
		        "did not take.  Leave out --blup to test the phenotype as it is, or --nolmm to test the residual of "
		        "the saved fit");
	// The sample filter expressions are evaluated over the sample-variable
	// columns only; without them they would select nothing, silently.  So is
	// the twin column read: without it no MZ twin would be declared.
	for (const char* S_filter : {"filsample", "incsample", "twincol"})
		if (OPT.isAssigned(S_filter) && !OPT.isAssigned("sampvar"))
			halt("tsInit", CANT_DO_WO_SOMEOPT, std::string("--") + S_filter, "--sampvar");
}

// Options that the program accepts and that change nothing, with what the
// run does instead.
void _warnInertOptions() {
	static const char* const Sa_inert[][2] = {
#define TS_INERT(name, reason) {name, reason},
#include "frame/inert_options.h"
#undef TS_INERT
	};
	for (const auto& Sa_opt : Sa_inert)
		if (OPT.isAssigned(Sa_opt[0]))
			LOGWARN("tsInit", "Option [--%s] is accepted but changes nothing: %s\n", Sa_opt[0], Sa_opt[1]);
}

// --- Options that act only beside others ------------------------------------------

// Where the relatedness comes from, in the order in which it is looked for:
// a file, the pedigree, the identity of independent samples, the genotypes.
bool _relatednessFromFile() { return OPT.isAssigned("cor"); }
bool _relatednessFromPedigree() { return !_relatednessFromFile() && (OPT.B_kinship || OPT.B_hybrid); }
bool _samplesIndependent() { return !_relatednessFromFile() && !_relatednessFromPedigree() && OPT.B_indep; }

// An option whose effect depends on the others, the test that tells that it
// has none in this run, and why.  An option gets the first row that holds.
struct DependentOption {
	const char* S_name; // without its dashes
	bool (*F_idle)();
	const char* S_why;
};

const char* const S_NO_GENE_LOOP = "no gene-level test runs without --genetest";
const char* const S_NO_MAKECOR   = "it sets the form of the relatedness file that --makecor writes, and --makecor is not given";
const char* const S_FILE_FORM    = "a relatedness read with --cor is written (--makecor) as the text matrix alt.cor only";
const char* const S_PEDIGREE_FORM =
	"the pedigree kinship is written (--makecor) as a text matrix, or as pairs under --corpair, never in this form";
const char* const S_PEDIGREE_METHOD = "the pedigree kinship (--kinship, --hybrid) is not estimated from the genotypes";
const char* const S_PEDIGREE_HYBRID =
	"the pedigree kinship is not estimated from the genotypes; only --hybrid estimates the pairs of different families";

bool _noGeneLoop() { return !OPT.B_genetest && !OPT.B_skato; }

// Given by the user: assigned, and for a switch, on.
bool _given(const char* S_name) {
	int N_idx = OPT.findOption(S_name);
	const OptionRecord& X_rec = OPT.getRecord(N_idx);
	return X_rec.B_assigned && (X_rec.N_type != OPT_BOOL || X_rec.X_value.N_val != 0);
}

// Under --prevalence the gene-level tests take the case/control statuses
// minus the prevalence, without the covariates; the covariates then matter
// only to an analysis or a file that reads them (--verbose writes them).
bool _covariatesUnread() {
	if (_noGeneLoop() || !OPT.isAssigned("prevalence")) return false;
	for (const char* S_reader : {"logistic", "adjf1", "adjf2", "mthom", "mthet", "scoretest", "heritability",
	                             "makeblup", "makecov", "blup", "est", "gxecovs", "verbose"})
		if (_given(S_reader)) return false;
	return true;
}

const char* const S_PREVALENCE_COVARIATES =
	"under --prevalence the gene-level tests take the case/control statuses minus the prevalence and read no "
	"covariate, and no other analysis of this run reads them";

const char* const S_FREQ_BLUE =
	"the allele-frequency filters (--filfreq, --incfreq) do not apply under --freq blue (give --freq all or --freq "
	"founder to filter on those frequencies)";

const DependentOption Xa_DEPENDENT[] = {
	// The gene-level tests and their settings, read by the gene loop alone
	// (--skato alone runs it too).
	{"torvel", _noGeneLoop, S_NO_GENE_LOOP}, {"skat", _noGeneLoop, S_NO_GENE_LOOP},
	{"pedgene", _noGeneLoop, S_NO_GENE_LOOP}, {"pedcmc", _noGeneLoop, S_NO_GENE_LOOP},
	{"kbac", _noGeneLoop, S_NO_GENE_LOOP}, {"wsum", _noGeneLoop, S_NO_GENE_LOOP},
	{"asum", _noGeneLoop, S_NO_GENE_LOOP}, {"mthom", _noGeneLoop, S_NO_GENE_LOOP},
	{"mthet", _noGeneLoop, S_NO_GENE_LOOP}, {"torvelx", _noGeneLoop, S_NO_GENE_LOOP},
	{"maketorvel", _noGeneLoop, S_NO_GENE_LOOP}, {"makegeno", _noGeneLoop, S_NO_GENE_LOOP},
	{"adjf1", _noGeneLoop, S_NO_GENE_LOOP}, {"adjf2", _noGeneLoop, S_NO_GENE_LOOP},
	{"logistic", _noGeneLoop, S_NO_GENE_LOOP}, {"imputepheno", _noGeneLoop, S_NO_GENE_LOOP},
	{"nolmm", _noGeneLoop, S_NO_GENE_LOOP}, {"prevalence", _noGeneLoop, S_NO_GENE_LOOP},
	{"raremaf", _noGeneLoop, S_NO_GENE_LOOP}, {"genemiss", _noGeneLoop, S_NO_GENE_LOOP},
	{"gsmacthr", _noGeneLoop, S_NO_GENE_LOOP}, {"skatondiv", _noGeneLoop, S_NO_GENE_LOOP},
	{"skatodivs", _noGeneLoop, S_NO_GENE_LOOP}, {"time", _noGeneLoop, S_NO_GENE_LOOP},
	{"kbac2side", _noGeneLoop, S_NO_GENE_LOOP}, {"kbacalpha", _noGeneLoop, S_NO_GENE_LOOP},
	{"kbackernel", _noGeneLoop, S_NO_GENE_LOOP}, {"torvelxndiv", _noGeneLoop, S_NO_GENE_LOOP},
	{"torvelxd", _noGeneLoop, S_NO_GENE_LOOP},
	// No gene-level test filters its samples by their genotyping rate.
	{"genemiss", [] { return true; },
	 "no gene-level test filters the samples by their genotyping rate over a gene's variants"},
	// The covariates that nothing reads.
	{"cname", _covariatesUnread, S_PREVALENCE_COVARIATES},
	{"fname", _covariatesUnread, S_PREVALENCE_COVARIATES},
	// The p-value range filters the score test's table alone.
	{"pvalrange", [] { return !OPT.B_scoretest; },
	 "it keeps the rows of the score test's table (scoretest.res) whose p-value lies in its range, and --scoretest "
	 "is not given; gene.res and the other tables keep every row"},
	// The frequency filters under the frequencies estimated from the relatedness.
	{"filfreq", frequenciesFromRelatedness, S_FREQ_BLUE},
	{"incfreq", frequenciesFromRelatedness, S_FREQ_BLUE},
	// Settings of one test.
	{"kbac2side", [] { return !OPT.B_kbac; }, "it sets the KBAC test, which runs only under --kbac"},
	{"kbacalpha", [] { return !OPT.B_kbac; }, "it sets the KBAC test, which runs only under --kbac"},
	{"kbackernel", [] { return !OPT.B_kbac; }, "it sets the KBAC test, which runs only under --kbac"},
	{"torvelxndiv", [] { return !OPT.B_torvelx; }, "it sets the X-chromosome test, which runs only under --torvelx"},
	{"torvelxd", [] { return !OPT.B_torvelx; }, "it sets the X-chromosome test, which runs only under --torvelx"},
	// The forms of the relatedness file.
	{"corpair", [] { return !OPT.B_makecor; }, S_NO_MAKECOR},
	{"corgrm", [] { return !OPT.B_makecor; }, S_NO_MAKECOR},
	{"corepacts", [] { return !OPT.B_makecor; }, S_NO_MAKECOR},
	{"corpair", _relatednessFromFile, S_FILE_FORM},
	{"corgrm", _relatednessFromFile, S_FILE_FORM},
	{"corepacts", _relatednessFromFile, S_FILE_FORM},
	{"corgrm", _relatednessFromPedigree, S_PEDIGREE_FORM},
	{"corepacts", _relatednessFromPedigree, S_PEDIGREE_FORM},
	// What the pedigree kinship alone reads, and what it does not.
	{"x", [] { return !_relatednessFromPedigree() && OPT.B_x2; },
	 "only the pedigree kinship (--kinship or --hybrid, without --cor) has the X-chromosome form of --x; the "
	 "relatedness of this run takes the X-chromosome form of --x2 alone"},
	{"x", [] { return !_relatednessFromPedigree(); },
	 "only the pedigree kinship (--kinship or --hybrid, without --cor) has the X-chromosome form of --x"},
	// The X-chromosome form of --x2, which the X form of the own test alone reads.
	{"x2", [] { return _noGeneLoop() || !OPT.B_torvelx; },
	 "the X-chromosome form of the relatedness is read by the X-chromosome gene test (--torvelx) alone: the "
	 "polygenic model, the score test, --freq blue and the written relatedness take the autosomes' relatedness, "
	 "and the other gene tests build the X-chromosome relatedness of X-chromosome genes themselves"},
	{"founderonly", _relatednessFromPedigree, "the pedigree kinship is computed and written over every sample"},
	{"cordiag1", _relatednessFromPedigree, "the diagonal of the pedigree kinship is never below 1"},
	{"corpearson", _relatednessFromPedigree, S_PEDIGREE_METHOD},
	{"empktau", _relatednessFromPedigree, S_PEDIGREE_METHOD},
	{"medcor", [] { return _relatednessFromPedigree() && !OPT.B_hybrid; }, S_PEDIGREE_HYBRID},
	{"ktau", [] { return _relatednessFromPedigree() && !OPT.B_hybrid; }, S_PEDIGREE_HYBRID},
	// The identity of independent samples has a diagonal of 1.  (The ways
	// of estimating a relatedness still name its file there.)
	{"cordiag1", _samplesIndependent,
	 "the samples are taken as independent (--indep, or dosage input): the relatedness is the identity"},
};

// The options that the X-chromosome form of the own test drops, and when.
struct XFormDropped {
	const char* S_name;
	const char* S_when; // "", an option given too, or "!" and an option not given
	const char* S_why;
};

const XFormDropped Xa_XFORM_DROPPED[] = {
#define TS_XFORM_DROPS(name, when, why) {name, when, why},
#include "frame/xform_dropped_options.h"
#undef TS_XFORM_DROPS
};

bool _droppedByXForm(const XFormDropped& X) {
	if (!OPT.B_torvelx || _noGeneLoop()) return false;
	if (!*X.S_when) return true;
	return X.S_when[0] == '!' ? !_given(X.S_when + 1) : _given(X.S_when);
}

} // namespace

void warnDependentOptions() {
	std::vector<std::string> Sa_warned;
	for (const DependentOption& X : Xa_DEPENDENT) {
		if (std::find(Sa_warned.begin(), Sa_warned.end(), X.S_name) != Sa_warned.end()) continue;
		if (!_given(X.S_name) || !X.F_idle()) continue;
		Sa_warned.emplace_back(X.S_name);
		warnIdleOption("tsInit", X.S_name, X.S_why);
	}
	for (const XFormDropped& X : Xa_XFORM_DROPPED) {
		if (std::find(Sa_warned.begin(), Sa_warned.end(), X.S_name) != Sa_warned.end()) continue;
		if (!_given(X.S_name) || !_droppedByXForm(X)) continue;
		Sa_warned.emplace_back(X.S_name);
		warnIdleOption("tsInit", X.S_name, X.S_why);
	}
}

void settleDroppedInputs() {
	// The X form weighs the variants itself: a weight file that it drops is
	// not read, so that one made for other variants (the X-chromosome ones
	// alone) does not stop the run that said it changes nothing.
	for (const XFormDropped& X : Xa_XFORM_DROPPED)
		if (!strcmp(X.S_name, "weight") && _given(X.S_name) && _droppedByXForm(X)) OPT.unassign(X.S_name);
}

void settleRunWideOptions() {
	// Dosage input is analysed with the samples taken as independent.
	if (OPT.isAssigned("dosage") && OPT.B_indep != 1) {
		OPT.assign("indep", "1", true);
		OPT.B_indep = OPT.getRecord(OPT.findOption("indep")).X_value.N_val;
	}
	// The frequency range of the variants that the relatedness uses.
	if (!OPT.isAssigned("cormaf")) {
		OPT.assign("cormaf");
		OPT.X_cormaf = OPT.getRecord(OPT.findOption("cormaf")).X_value.X_range;
	}
}

void applySpecies(const char* S_name) {
	const SpeciesInfo* X_sp = S_name ? findSpecies(S_name) : &defaultSpecies();
	if (!X_sp) halt("applySpecies", INVL_OPTVAL_GENERAL_STR, S_name, "--species");
	OPT.N_maxAutoChr = X_sp->N_maxAutoChr;
	OPT.N_maxChr     = X_sp->N_maxChr;
	OPT.S_extraChr   = X_sp->S_extraChr;
}

bool probeSSSE3() {
	unsigned int N_eax = 0, N_ebx = 0, N_ecx = 0, N_edx = 0;
	if (!__get_cpuid(1, &N_eax, &N_ebx, &N_ecx, &N_edx)) return B_ssse3 = false;
	return B_ssse3 = (N_ecx & (1u << 9)) != 0;
}

const char* programDir() { return S_programDir; }

void tsClose(cTimer& X_timer) {
	// Every result file is complete by now; one still open would be lost
	// without a word when the process ends.
	const char* S_open = nullptr;
	if (size_t N_open = unfinishedCount(&S_open))
		haltMsg("tsClose", "SYSERR: [%zu] export files were never completed, such as [%s]", N_open, S_open);
	writeRunRecord();
	LOGOUTPUT("tsClose", "The files the run read and wrote, with their SHA-256 digests, are listed in [%s]\n",
	          exportPath(S_RUN_RECORD_NAME).c_str());
	const char* S_elapsed = X_timer.getReadable();
	report(REP_TOTEXECTIME, S_elapsed);
	report(REP_DATEEND);
	time_t N_now = time(nullptr);
	tm     X_tm;
	localtime_r(&N_now, &X_tm);
	logPrint(1, nullptr, "\n[%s] TORVEL successfully complete at [%d-%02d-%02d %02d:%02d:%02d]\n", S_elapsed,
	         X_tm.tm_year + 1900, X_tm.tm_mon + 1, X_tm.tm_mday, X_tm.tm_hour, X_tm.tm_min, X_tm.tm_sec);
	cWorker::terminate();
	report(REP_EXECRES, "Success");
	logClose();
	OPT.clearValues();
	releaseAnnot();
	cTessirRandom::destroyInstance();
}

void runJob(cTimer& X_timer) {
	if (OPT.B_chrwise && OPT.isAssigned("chr")) halt("main", CANT_OPT_W_OTHEROPT, "--chrwise", "--chr");
	cIO* X_io = tsInitData();
	analysis(X_io);
	releaseCache(X_io);
	tsClose(X_timer);
	installFatalSignalHandler(exitHandler);
}

void tsInit(int N_argc, char* Sa_argv[]) {
	if (_isQuietArg(N_argc, Sa_argv))
		logSet(LOG_MODE_QUIET, nullptr);
	else
		logSet(LOG_MODE_FILE, "");
	_banner();
	OPT.init(N_argc, Sa_argv);
	_layerSettings();
	_recordCommandLine(N_argc, Sa_argv);
	_caseControlCoding();
	_sexCoding();
	applySpecies(OPT.S_species);
	DataStorage::getInstance().init(OPT.S_data);
	_features();
	if (!getBinaryDir(S_programDir)) haltMsg("tsInit", "SYSERR: Failed to get the path of TORVEL");
	_seed();
	std::string S_logPath = std::string(OPT.S_out) + ".log";
	logSet(LOG_MODE_FILE, S_logPath.c_str());
	_versionAndCitation();
	checkResultNames(N_LONGEST_RESULT_NAME, "such as gs.EValue.<gene>", SA_RESULT_NAMES);
	armRunRecord();
	report(REP_DATESTART);
	_logDate("%s begins at : %d-%02d-%02d %02d:%02d:%02d\n");
	_threads();
	_exclusiveOptions();
	_warnInertOptions();
	settleRunWideOptions();
	warnDependentOptions();
	settleDroppedInputs();
	if (runSelfTests() != 0) haltMsg("tsInit", "Planned exit");
}

namespace {

// The fatal-error text of the handler, made before any fault: the handler
// itself formats nothing and allocates nothing.
const char* const S_FATAL_BANNER =
	"[handler] Fatal ###ERROR### occurred!!!!\n\n### FATAL ERROR \n TORVEL encountered error, please report this to "
	TORVEL_CONTACT "\n ### FATAL ERROR\n";

} // namespace

void handler(int N_sig, siginfo_t* X_info, void*) { endByFatalSignal(N_sig, X_info, S_FATAL_BANNER, !isQuiet()); }

void exitHandler(int N_sig, siginfo_t* X_info, void*) { endByFatalSignal(N_sig, X_info, nullptr, false); }
