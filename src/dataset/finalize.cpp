// The post-load pipeline: takes a dataset as its reader left it to the state
// in which the analyses use it.  The steps run in a fixed order, numbered in
// cIO::_finalize as they run (the helpers below name their step); every step
// before the resize may flag samples and variants for removal, every step
// after it sees the final dataset.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "frame/common.h"
#include "dev/memmgr.h"
#include "frame/exporter.h"
#include "dataset/dataset.h"
#include "dataset/gene_region.h"
#include "frame/option.h"

namespace {

const char* S_FUNC = "_finalize";
const char* S_UNIT = "dataset/finalize";

bool _assigned(const char* S_name) { return OPT.isAssigned(S_name); }

// A zero-filled aligned block released on scope exit; failure halts (code 41).
struct cZeroBlock {
	void* P_data;
	cZeroBlock(size_t N_bytes, int N_line) : P_data(_sseAlloc(S_FUNC, N_bytes, S_UNIT, N_line)) {
		memset(P_data, 0, N_bytes);
	}
	~cZeroBlock() { free(P_data); }
	cZeroBlock(const cZeroBlock&)            = delete;
	cZeroBlock& operator=(const cZeroBlock&) = delete;
	template <typename T>
	T* as() {
		return (T*)P_data;
	}
};

void _logGenotypingRate(const char* S_fmt, uint32_t N_sample, uint32_t N_variant, uint32_t N_missGeno) {
	long long N_all  = (long long)N_sample * (long long)N_variant;
	long long N_have = N_all - (long long)N_missGeno;
	double    R_rate = N_all ? 100.0 * (1.0 - (double)N_missGeno / (double)N_all) : 0.0;
	logPrint(1, S_FUNC, S_fmt, R_rate, N_have, N_all);
}

// A two-column FID/IID list of the flagged samples; returns the line count.
int _exportSampleList(const std::vector<SampleRecord*>& Xa_sample, const uint8_t* Ba_flag, const char* S_ext) {
	std::unique_ptr<cExporter> X_out(createExporter(S_ext));
	X_out->put("FID\tIID\n");
	int N_line = 0;
	for (size_t i = 0; i < Xa_sample.size(); i++) {
		if (!Ba_flag[i]) continue;
		X_out->fmt("%s\t%s\n", Xa_sample[i]->S_FID.c_str(), Xa_sample[i]->S_IID.c_str());
		N_line++;
	}
	return N_line;
}

} // namespace

// --- Steps without a unit of their own ---------------------------------------------

// The reader protocol leaves one filter byte per sample and variant.
static void _checkLoadedShape(const cIO& X_io) {
	if (X_io.Na_sampFilter.size() != X_io.N_sample || X_io.Na_vrtFilter.size() != X_io.N_variant ||
	    X_io.Xa_sample.size() != X_io.N_sample || X_io.Xa_vrt.size() != X_io.N_variant)
		haltMsg(S_FUNC,
		        "SYSERR : Dataset shape is inconsistent (samples %u/%zu/%zu, variants %u/%zu/%zu)", X_io.N_sample,
		        X_io.Xa_sample.size(), X_io.Na_sampFilter.size(), X_io.N_variant, X_io.Xa_vrt.size(),
		        X_io.Na_vrtFilter.size());
	if (X_io.N_pheno && (!X_io.Ra_pheno || !X_io.Ba_contPheno))
		haltMsg(S_FUNC, "SYSERR : [%u] phenotypes declared without their values", X_io.N_pheno);
}

static bool _phenoFromSampVar() { return _assigned("sampvar") && _assigned("pname"); }

// Step 6: --filcase and --filcontrol on the first phenotype when it is a
// case/control status, wherever it was read; --filmispheno on the dataset
// file's phenotype (the sample-variable file's loading flags its own missing
// values, whose text may be any).  On a quantitative phenotype no sample is
// a case or a control: a WARNING says that the option changes nothing.
static void _filterByPhenotype(cIO& X_io) {
	const bool B_status  = OPT.B_filcase || OPT.B_filcontrol;
	const bool B_missing = OPT.B_filmispheno && !_phenoFromSampVar();
	if (!B_status && !B_missing) return;
	const bool B_none = X_io.N_pheno == 0 || !X_io.Ra_pheno;
	const bool B_cont = !B_none && X_io.Ba_contPheno && X_io.Ba_contPheno[0];
	// Several phenotypes are refused with these options a step later.
	if (B_status && (B_none || B_cont) && X_io.N_pheno <= 1) {
		std::string S_why = B_none ? "the dataset has no phenotype"
		                           : strFormat("the phenotype is quantitative (it holds values other than the case code "
		                                       "[%d], the control code [%d] and missing ones), so no sample is a case "
		                                       "or a control",
		                                       (int)OPT.N_phenoCase, (int)OPT.N_phenoCtrl);
		if (OPT.B_filcase) warnIdleOption(S_FUNC, "filcase", S_why.c_str());
		if (OPT.B_filcontrol) warnIdleOption(S_FUNC, "filcontrol", S_why.c_str());
	}
	if (B_none) return;
	const double* Ra_v = X_io.Ra_pheno[0];
	for (uint32_t i = 0; i < X_io.N_sample; i++) {
		if (X_io.Na_sampFilter[i]) continue;
		const double R_v    = Ra_v[i];
		const bool   B_flag = (B_missing && isMissingValue(R_v)) ||
		                    (!B_cont && ((OPT.B_filcase && R_v == (double)OPT.N_phenoCase) ||
		                                 (OPT.B_filcontrol && R_v == (double)OPT.N_phenoCtrl)));
		if (!B_flag) continue;
		X_io.Na_sampFilter[i] = 1;
		X_io.N_sampRemove++;
	}
}

// Step 7: default phenotype names.
static void _namePhenotypes(cIO& X_io) {
	if (_phenoFromSampVar()) return;
	for (uint32_t i = 0; i < X_io.N_pheno; i++) {
		PhenotypeInfo X_info;
		X_info.S_name = X_io.N_pheno == 1 ? std::string("PHENOTYPE") : "PHENOTYPE" + std::to_string(i + 1);
		X_io.Xa_phenoInfo.push_back(X_info);
	}
}

static const char* _phenoName(const cIO& X_io, uint32_t N_pheno) {
	return N_pheno < X_io.Xa_phenoInfo.size() ? X_io.Xa_phenoInfo[N_pheno].S_name.c_str() : "";
}

// Step 9: option and count consistency.
static void _checkConsistency(cIO& X_io) {
	if (_assigned("filsample") && _assigned("incsample")) halt(S_FUNC, CANT_EXCL_OPT, "--filsample", "--incsample");
	if (X_io.N_pheno > 1 && (OPT.B_filcase || OPT.B_filcontrol))
		halt(S_FUNC, CANT_OPT_W_SOMESTATE, "--filcase/--filcontrol", "multiple phenotype assignment");
	if (X_io.N_sampVarSample == 0 || X_io.N_sampVarSample == X_io.N_sample) return;
	for (uint32_t p = 0; p < X_io.N_pheno; p++)
		for (uint32_t i = 0; i < X_io.N_sample; i++)
			if (std::isnan(X_io.Ra_pheno[p][i]))
				logPrint(1, S_FUNC, "Sample [%s::%s] have incomplete phenotype data\n", X_io.Xa_sample[i]->S_FID.c_str(),
				         X_io.Xa_sample[i]->S_IID.c_str());
	haltMsg(S_FUNC, "# of samples in alternative phenotype file[%d] is not same with dataset[%d]!",
	        (int)X_io.N_sampVarSample, (int)X_io.N_sample);
}

// Step 10: an inline sample list whose names all matched.
static void _checkInlineSampleList(cIO& X_io) {
	if (X_io.N_sampListMode == LISTMODE_NONE) return;
	if (X_io.Xm_sampList["__LIST__"] != 127) return;
	for (const auto& X_pair : X_io.Xm_sampList) {
		if (X_pair.second != 1) continue;
		const char* S_opt = _assigned("remsamp") ? OPT.S_remsamp : OPT.S_selsamp;
		haltMsg(S_FUNC, "Sample filtering keyword [%s] looks invalid (stopped by [%s])", S_opt ? S_opt : "",
		        X_pair.first.c_str());
	}
}

// Step 11: from here on B_fullGenoSample is 1 exactly when no genotype is missing.
static void _settleSampleMissingness(cIO& X_io) {
	for (SampleRecord* Xp_rec : X_io.Xa_sample) {
		int8_t N_val = Xp_rec->B_fullGenoSample;
		if (N_val != 0 && N_val != -1)
			haltMsg(S_FUNC, "Missingness of sample [%s:%s] have invalid value [%d]", Xp_rec->S_FID.c_str(),
			        Xp_rec->S_IID.c_str(), (int)N_val);
		Xp_rec->B_fullGenoSample = N_val == 0 ? 1 : 0;
	}
}

// Step 12 (second half): file-list entries that matched no sample (step 10
// has halted on an inline list's).  An entry is a line's FID and IID joined
// by a comma: they are written as two tab-separated columns, so that the
// list reads back as a sample list and as a table.
static void _exportUnmatchedSamples(cIO& X_io) {
	std::unique_ptr<cExporter> X_out;
	int                        N_line = 0;
	for (const auto& X_pair : X_io.Xm_sampList) {
		if (X_pair.second != 1) continue;
		if (!X_out) {
			X_out.reset(createExporter("samplist.miss.lst"));
			X_out->put("FID\tIID\n");
			LOGOUTPUT(S_FUNC, "Samples in sample list but not in dataset are exported to [%s.samplist.miss.lst]\n",
			          OPT.S_out ? OPT.S_out : "");
		}
		logPrint(1, S_FUNC, "Sample [%s] listed in sample list, but not exists in dataset\n", X_pair.first.c_str());
		std::string S_line = X_pair.first;
		size_t      N_comma = S_line.find(',');
		if (N_comma != std::string::npos) S_line[N_comma] = '\t';
		X_out->fmt("%s\n", S_line.c_str());
		N_line++;
	}
	if (X_out) logPrint(1, S_FUNC, "[%d] samples from sample list are missing in dataset\n", N_line);
}

// Step 15: the resize runs when anything is flagged or a resize option asks
// for it; each sort option does, so that a sort asked alone is made.
static bool _needsResize(const cIO& X_io) {
	return X_io.N_vrtRemove || X_io.N_sampRemove || _assigned("sortvariant") || _assigned("sortsample") ||
	       _assigned("sortpos") || _assigned("sortiid") || _assigned("sampresize") || _assigned("nasamp") ||
	       _assigned("randnasamp");
}

// Step 16: dichotomous phenotypes to 1 (case) and 0 (control).
static void _recodeDichotomous(cIO& X_io) {
	const double R_case = OPT.N_phenoCase, R_ctrl = OPT.N_phenoCtrl;
	for (uint32_t p = 0; p < X_io.N_pheno; p++) {
		if (X_io.Ba_contPheno[p]) continue;
		for (uint32_t i = 0; i < X_io.N_sample; i++) {
			double& R_v = X_io.Ra_pheno[p][i];
			if (R_v == R_case)
				R_v = 1.0;
			else if (R_v == R_ctrl)
				R_v = 0.0;
		}
	}
}

// Step 17: every sample of the registry with its place in the dataset.
static void _exportSampleStatus(cIO& X_io) {
	std::unique_ptr<cExporter> X_out(createExporter("stat.sample.lst"));
	LOGOUTPUT(S_FUNC, "Sample imported status is exported to [%s.stat.sample.lst]\n", OPT.S_out ? OPT.S_out : "");
	X_out->put("IDX\tFILEIDX\tFID\tIID\tPHENO\n");
	for (const auto& X_pair : X_io.Xm_sample) {
		const SampleRecord& X_rec = X_pair.second;
		if (X_rec.N_idx == -1) {
			X_out->fmt("NA\t%d\t%s\t%s\tNA\n", X_rec.N_line, X_rec.S_FID.c_str(), X_rec.S_IID.c_str());
			continue;
		}
		X_out->fmt("%d\t%d\t%s\t%s\t", X_rec.N_idx, X_rec.N_line, X_rec.S_FID.c_str(), X_rec.S_IID.c_str());
		// Without a phenotype the column holds NA.
		if (X_io.N_pheno)
			X_out->fmt("%s\n", sampleValueText(X_io.Ra_pheno[0][X_rec.N_idx]).c_str());
		else
			X_out->put("NA\n");
	}
}

// A quantitative phenotype whose values are all 0 or 1 (both present) is
// most likely a binary trait as R writes one: analysed as quantitative it
// changes the tests without a word, so the run says how to read it.  True
// when it said so.
static bool _warnZeroOneTrait(const cIO& X_io, uint32_t p) {
	bool B_zero = false, B_one = false;
	for (uint32_t i = 0; i < X_io.N_sample; i++) {
		const double R_v = X_io.Ra_pheno[p][i];
		if (isMissingValue(R_v)) continue;
		if (R_v != 0.0 && R_v != 1.0) return false;
		(R_v == 0.0 ? B_zero : B_one) = true;
	}
	if (!B_zero || !B_one) return false;
	LOGWARN(S_FUNC,
	        "Phenotype [%s] holds only the values 0 and 1, as a binary trait coded 0/1, but it is taken as a "
	        "quantitative trait: the case/control codes are [%d] (case) and [%d] (control).  Give --1case to read it "
	        "as case/control (1 case, 0 control)\n",
	        _phenoName(X_io, p), (int)OPT.N_phenoCase, (int)OPT.N_phenoCtrl);
	return true;
}

// A phenotype read as quantitative whose values are few (the case and
// control codes, or some of them, and a few others) is most likely a status
// misread: merged from files that mark a missing status otherwise (-9 under
// --mispheno NA), or coded otherwise than the run reads it (1/2 under
// --1case).  Whichever codes it holds, and however many its other values
// are, the run names those values and what reads them as missing or as
// codes.  Under the default coding a trait of more values is quantitative;
// under a coding the user gave (--1case, --cact) any other value is told.
static const size_t N_FEW_OTHER_VALUES = 3;

static const char* _codingName() {
	if (_assigned("cact")) return "--cact";
	return OPT.N_phenoCase == 1 && OPT.N_phenoCtrl == 0 ? "--1case" : "the default coding";
}

// The codings the run does not read, as the options that give them.
static const char* _otherCodings() {
	if (_assigned("cact")) return "--1case for 1 and 0, no coding option for 2 and 1";
	if (OPT.B_1case) return "leave out --1case for 2 and 1, --cact for another pair";
	return "--1case for 1 and 0, --cact for another pair";
}

// Which of the two codes the phenotype holds.
static std::string _codesHeld(const uint32_t Na_code[2]) {
	const int N_case = (int)OPT.N_phenoCase, N_ctrl = (int)OPT.N_phenoCtrl;
	if (Na_code[0] && Na_code[1]) return strFormat("the case and control codes [%d] and [%d]", N_case, N_ctrl);
	if (Na_code[0]) return strFormat("the case code [%d] but not the control code [%d]", N_case, N_ctrl);
	if (Na_code[1]) return strFormat("the control code [%d] but not the case code [%d]", N_ctrl, N_case);
	return strFormat("neither the case code [%d] nor the control code [%d]", N_case, N_ctrl);
}

static void _warnNotCaseControl(const cIO& X_io, uint32_t p) {
	const double               R_case = OPT.N_phenoCase, R_ctrl = OPT.N_phenoCtrl;
	const bool                 B_given = OPT.B_1case || _assigned("cact");
	uint32_t                   Na_code[2] = {0, 0}, N_other = 0;
	std::map<double, uint32_t> Xm_other;
	for (uint32_t i = 0; i < X_io.N_sample; i++) {
		const double R_v = X_io.Ra_pheno[p][i];
		if (isMissingValue(R_v)) continue;
		if (R_v == R_case || R_v == R_ctrl) {
			Na_code[R_v == R_case ? 0 : 1]++;
			continue;
		}
		N_other++;
		// Under the default coding a trait of many values is quantitative;
		// a coding the user gave (--1case, --cact) says that it is a status.
		if (++Xm_other[R_v] == 1 && Xm_other.size() > N_FEW_OTHER_VALUES && !B_given) return;
	}
	if (!N_other) return;
	// The reader of a FAM, PED or TFAM file has warned of its 0s already.
	const bool B_sampVar = _phenoFromSampVar();
	if (!B_sampVar && Xm_other.size() == 1 && Xm_other.begin()->first == 0.0) return;
	std::string S_values;
	size_t      N_listed = 0;
	for (const auto& X_v : Xm_other)
		if (N_listed++ < N_FEW_OTHER_VALUES)
			S_values += strFormat("%s[%g] (%u times)", S_values.empty() ? "" : ", ", X_v.first, X_v.second);
	if (Xm_other.size() > N_FEW_OTHER_VALUES)
		S_values += strFormat(" and [%zu] other values", Xm_other.size() - N_FEW_OTHER_VALUES);
	const char* S_code = OPT.S_mispheno ? OPT.S_mispheno : "-9";
	std::string S_missing =
	    B_sampVar ? strFormat("write them as the missing code [%s] (--mispheno), the only one a sample-variable "
	                          "file is read with",
	                          S_code)
	              : strFormat("write them as -9 or as the missing code [%s] (--mispheno)", S_code);
	LOGWARN(S_FUNC,
	        "Phenotype [%s] holds %s (%s) and [%u] values that are neither, %s, so it is read as a quantitative trait, "
	        "not as a case/control status. If those values mark a missing status, %s; if the status is coded "
	        "otherwise, give its codes (%s)\n",
	        _phenoName(X_io, p), _codesHeld(Na_code).c_str(), _codingName(), N_other, S_values.c_str(),
	        S_missing.c_str(), _otherCodings());
}

// Step 18 for one phenotype: flags and counts of its missing values.
static void _summarisePhenotype(cIO& X_io, uint32_t p, uint8_t* Ba_missPheno, uint8_t* Ba_missSex, int32_t* Na_count) {
	int32_t&      N_case = Na_count[3 * p], &N_ctrl = Na_count[3 * p + 1], &N_miss = Na_count[3 * p + 2];
	const double* Ra_v   = X_io.Ra_pheno[p];
	bool          B_cont = X_io.Ba_contPheno[p] != 0;
	for (uint32_t i = 0; i < X_io.N_sample; i++) {
		if (X_io.Xa_sample[i]->N_sex == -9) Ba_missSex[i] = 1;
		if (isMissingValue(Ra_v[i])) {
			Ba_missPheno[i] = 1;
			N_miss++;
		} else if (B_cont)
			continue;
		else if (Ra_v[i] == 1.0)
			N_case++;
		else if (Ra_v[i] == 0.0)
			N_ctrl++;
		else
			haltMsg(S_FUNC, "Invalid phenotype value [%g] found", Ra_v[i]);
	}
	if (!B_cont)
		logPrint(1, S_FUNC, "Binary phenotype [%s] have [%d] cases, [%d] controls, and [%d] missings\n",
		         _phenoName(X_io, p), N_case, N_ctrl, N_miss);
	else if (N_miss)
		logPrint(1, S_FUNC, "Continuous phenotype [%s] have [%d] missings\n", _phenoName(X_io, p), N_miss);
	if (B_cont && !_warnZeroOneTrait(X_io, p)) _warnNotCaseControl(X_io, p);
}

// Step 18, under --phenostdize: divide every phenotype by its standard deviation.
static void _standardisePhenotypes(cIO& X_io) {
	std::vector<double> Ra_sd(X_io.N_pheno, 0.0);
	std::vector<int>    Na_n(X_io.N_pheno, 0);
	bool                B_est = _assigned("est");
	if (B_est) {
		logPrint(1, S_FUNC, "--est found, --phenostdize performs standardization using this file\n");
		X_io._phenoSdFromEstimates(Ra_sd);
	}
	for (uint32_t p = 0; p < X_io.N_pheno; p++) {
		double* Ra_v = X_io.Ra_pheno[p];
		if (!B_est) {
			double R_sum = 0.0, R_ss = 0.0;
			int    N_n   = 0;
			for (uint32_t i = 0; i < X_io.N_sample; i++)
				if (!isMissingValue(Ra_v[i])) R_sum += Ra_v[i], N_n++;
			double R_mean = N_n ? R_sum / N_n : 0.0;
			for (uint32_t i = 0; i < X_io.N_sample; i++)
				if (!isMissingValue(Ra_v[i])) R_ss += (Ra_v[i] - R_mean) * (Ra_v[i] - R_mean);
			Ra_sd[p] = N_n > 1 ? std::sqrt(R_ss / (N_n - 1)) : NAN;
			Na_n[p]  = N_n;
		}
		// A deviation that is not a positive number would turn every value into inf or NaN.
		if (!(Ra_sd[p] > 0.0) || !std::isfinite(Ra_sd[p]))
			haltMsg(S_FUNC,
			        "Phenotype [%s] cannot be standardized by --phenostdize: its s.d. [%g] is not a positive number "
			        "(it needs at least two different values)",
			        _phenoName(X_io, p), Ra_sd[p]);
		if (B_est)
			logPrint(1, S_FUNC, "Phenotype [%s] standardized by s.d.[%g] from --est\n", _phenoName(X_io, p), Ra_sd[p]);
		else
			logPrint(1, S_FUNC, "Phenotype [%s] standardized by s.d.[%g] from [%d] samples\n", _phenoName(X_io, p),
			         Ra_sd[p], Na_n[p]);
		for (uint32_t i = 0; i < X_io.N_sample; i++)
			if (!isMissingValue(Ra_v[i])) Ra_v[i] /= Ra_sd[p];
	}
}

// Step 18: summaries (and the standardisation), then the lists of samples with a missing
// phenotype or sex.
static void _summariseAndList(cIO& X_io, bool B_standardise) {
	cZeroBlock X_missPheno(X_io.N_sample, __LINE__), X_missSex(X_io.N_sample, __LINE__);
	cZeroBlock X_count((size_t)X_io.N_pheno * 3 * sizeof(int32_t), __LINE__);
	uint8_t*   Ba_missPheno = X_missPheno.as<uint8_t>();
	uint8_t*   Ba_missSex   = X_missSex.as<uint8_t>();
	for (uint32_t p = 0; p < X_io.N_pheno; p++) _summarisePhenotype(X_io, p, Ba_missPheno, Ba_missSex, X_count.as<int32_t>());
	if (B_standardise) _standardisePhenotypes(X_io);

	bool B_anyPheno = false, B_anySex = false;
	for (uint32_t i = 0; i < X_io.N_sample; i++) B_anyPheno |= Ba_missPheno[i] != 0, B_anySex |= Ba_missSex[i] != 0;
	if (B_anyPheno) {
		int N_line = _exportSampleList(X_io.Xa_sample, Ba_missPheno, "miss.pheno.lst");
		logPrint(1, S_FUNC, "Found that [%d] samples having at least one missing phenotype\n", N_line);
		LOGOUTPUT(S_FUNC, "List of them exported to [%s.miss.pheno.lst]\n", OPT.S_out ? OPT.S_out : "");
	}
	if (B_anySex) {
		int N_line = _exportSampleList(X_io.Xa_sample, Ba_missSex, "miss.sex.lst");
		logPrint(1, S_FUNC, "Found that [%d] samples having sex missing\n", N_line);
		LOGOUTPUT(S_FUNC, "List of them exported to [%s.miss.sex.lst]\n", OPT.S_out ? OPT.S_out : "");
	}
}

// Step 20: final counts and flags.
static void _finalCounts(cIO& X_io) {
	long long N_member = 0;
	for (const auto& X_pair : X_io.Xm_family) N_member += X_pair.second.N_member;
	logPrint(1, S_FUNC, "%d families read\n", (int)X_io.Xm_family.size());
	logPrint(1, S_FUNC, "%d individuals read\n", (int)N_member);
	if (X_io.N_sample && X_io.N_variant)
		_logGenotypingRate("Total genotyping rate : %.2f%% [%lld/%lld]\n", X_io.N_sample, X_io.N_variant, X_io.N_missGeno);
	else
		logPrint(1, S_FUNC, "No genotype detected\n");
	X_io.Xa_varSubset.clear();
	if (!X_io.X_sampWeight.empty() && X_io.X_sampWeight.size() != X_io.N_sample)
		haltMsg(S_FUNC, "Sample weight #[%d] is not match with final sample size[%d]", (int)X_io.X_sampWeight.size(),
		        (int)X_io.N_sample);
	if (X_io.N_missGeno == 0) {
		logPrint(1, S_FUNC, "This dataset have full genotypes, so analysis speed will be boosted!\n");
		X_io.B_fullGeno = 1;
	}
}

void cIO::_finalize() {
	// 1. The shape the reader left, and who the sample lists name.
	_checkLoadedShape(*this);
	_judgeSampleLists();
	_refuseListsLeavingNoSample();
	// 2. Genotype update, allele update and genotype masking are not enabled
	// by any option; the gene annotation runs under its setting, which no
	// option sets.
	annotateDataset(*this);
	// 3. No option gives the ranges of the Mendelian-error filter (nor, in
	// step 8, the settings of the missingness test): both steps leave the
	// dataset as it is.
	_mendelFilter();
	// 4, 5. The sample- and variant-variable files.
	if (_assigned("sampvar")) _loadSampVar();
	if (_assigned("variantvar")) _loadVariantVar();
	_filterByPhenotype(*this); // 6
	_namePhenotypes(*this);    // 7
	_mistest();                // 8
	_checkConsistency(*this);  // 9
	_checkInlineSampleList(*this);  // 10
	_settleSampleMissingness(*this); // 11
	// 12. Twin groups, then the selection-list entries that matched nothing: the
	// sample list's exported, every list's counted in a WARNING.
	_buildTwin();
	_exportUnmatchedSamples(*this);
	_warnUnmatchedLists();
	// 13. The frequencies, Hardy-Weinberg tests and call rates, and the
	// filters on them, describe the samples as the run leaves them: they come
	// once every sample is flagged and the resize's random choices are made.
	_drawSamples();
	const SampleFates X_fates = _sampleFates();
	_freq(X_fates);
	_hwe(X_fates);
	// 14. The genic filters run under their settings, which no option sets;
	// the sample-weight file is not enabled by any option.
	filterGeneRegion(*this);

	// 15. The resize.
	if (_needsResize(*this)) {
		if (N_variant == 0)
			LOGWARN(S_FUNC, "No variant found in the dataset\n");
		else
			_logGenotypingRate("Pre-resize genotyping rate : %.2f%% [%lld/%lld]\n", N_sample, N_variant, N_missGeno);
		_resizeData();
	}
	// A twin group that the selection left with one member is none.
	_settleTwinGroups();
	// 16. Phenotype masking, identifier checks and random phenotypes are not
	// enabled by any option.
	_recodeDichotomous(*this);
	if (OPT.B_verbose) _exportSampleStatus(*this);   // 17
	_summariseAndList(*this, OPT.B_phenostdize != 0); // 18
	// 19. The BLUP and variant-weight files.
	if (_assigned("blup")) _loadBlup();
	if (_assigned("weight")) _loadVariantWeight();
	// 20. Inbreeding report, variant-to-covariate conversion and --invnorm
	// are not enabled by any option.
	_finalCounts(*this);
}
