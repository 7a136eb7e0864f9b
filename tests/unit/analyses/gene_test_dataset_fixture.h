// A small dataset for the gene-level test object, read from
// tests/data/genetests/setup.*.tsv (make_setup.R): three nuclear families of
// four and four singletons, one phenotype and one covariate, a gene of four
// variants, the pedigree relatedness and a polygenic null model over the
// samples with phenotype and covariate.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "analyses/relatedness/corr.h"
#include "analyses/genetest/gstest.h"
#include "analyses/nullmodel/null_model_view.h"
#include "analyses/genetest/setmgr.h"
#include "dataset/test_geno_fixture.h"
#include "dev/memmgr.h"
#include "genetest_fixture.h"

// A relatedness source over fixed rows (both halves), or the identity.
class cFixedRelatedness : public cRelatednessSource {
public:
	cFixedRelatedness(cIO* X_io, const std::vector<std::vector<double>>& Ra_full) : cRelatednessSource(X_io) {
		Ra_rows = Ra_full;
		for (auto& Ra_r : Ra_rows) Ra_ptr.push_back(Ra_r.data());
	}
	void     run() override {}
	double** getCorr() override { return Ra_ptr.empty() ? nullptr : Ra_ptr.data(); }

private:
	std::vector<std::vector<double>> Ra_rows;
	std::vector<double*>             Ra_ptr;
};

// The sample rows of setup.samples.tsv.
struct SetupSample {
	std::string S_fid, S_iid, S_father, S_mother;
	int         N_sex = 0;
	double      R_y = 0, R_cov = 0;
	bool        B_model = false;
	double      R_fixed = 0, R_blup = 0, R_resid = 0;
};

class GeneTestDataset : public DatasetFreq {
protected:
	void SetUp() override {
		DatasetFreq::SetUp();
		for (const auto& r : genetest::readTable("setup.samples.tsv")) {
			SetupSample X;
			X.S_fid = r[0], X.S_iid = r[1], X.S_father = r[2], X.S_mother = r[3];
			X.N_sex = std::stoi(r[4]);
			X.R_y = genetest::num(r[5]), X.R_cov = genetest::num(r[6]);
			X.B_model = r[7] == "1";
			X.R_fixed = genetest::num(r[8]), X.R_blup = genetest::num(r[9]), X.R_resid = genetest::num(r[10]);
			Xa_sample.push_back(X);
		}
		for (const auto& r : genetest::readTable("setup.expected.tsv")) Xm_expect[r[0]] = genetest::num(r[1]);
		std::vector<std::vector<std::string>> Xa_geno = genetest::readTable("setup.geno.tsv", false);
		size_t                                n       = Xa_sample.size();
		std::vector<std::string>              Sa_line, Sa_geno(n);
		for (const SetupSample& X : Xa_sample)
			Sa_line.push_back(X.S_fid + " " + X.S_iid + " " + X.S_father + " " + X.S_mother + " " +
			                  std::to_string(X.N_sex));
		for (const auto& r : Xa_geno)
			for (size_t i = 0; i < n; i++) Sa_geno[i] += r[1 + i] == "-9" ? '.' : r[1 + i][0];
		buildPedigree(X_io, Sa_line, Sa_geno);
		for (size_t v = 0; v < Xa_geno.size(); v++) {
			delete[] X_io.Xa_vrt[v].S_name;
			X_io.Xa_vrt[v].S_name = dupText(Xa_geno[v][0].c_str());
		}
		// The table writes a missing phenotype -9, as a FAM file does.
		for (size_t i = 0; i < n; i++) X_io.Ra_pheno[0][i] = Xa_sample[i].R_y == -9.0 ? R_MISSING_VALUE : Xa_sample[i].R_y;
		X_io.Ba_contPheno[0] = 1;
		std::vector<double> Ra_cov;
		for (const SetupSample& X : Xa_sample) Ra_cov.push_back(X.R_cov);
		setCovariates(X_io, {Ra_cov}, {"cov"});

		std::vector<const double*> Ra_unused;
		genetest::readPhi("setup.phi.tsv", (uint32_t)n, Ra_phi, Ra_unused);
		X_corr.reset(new cFixedRelatedness(&X_io, Ra_phi));
		writeGenes("G\tv1\tv2\tv3\tv4\n");
		resetSettings();
	}
	// The gene-level test's settings as the program's defaults give them.
	void resetSettings() {
		X_set              = GeneTestSettings();
		X_set.S_out        = S_prefix;
		X_set.S_evPrefix   = S_prefix;
		X_set.N_maxAutoChr = OPT.N_maxAutoChr;
	}
	void TearDown() override {
		X_test.reset();
		X_setMgr.reset();
		X_corr.reset();
		DatasetFreq::TearDown();
	}

	// The gene definitions (list form) of the next object.
	void writeGenes(const std::string& S_text) {
		std::string S_path = S_dir + "/genes.txt";
		std::ofstream(S_path) << S_text;
		setStrOption("set", S_path.c_str(), OPT.S_set);
	}
	// Makes the phenotype binary: 1 for y above 1.2, 0 below, missing stays.
	void binaryPhenotype() {
		for (size_t i = 0; i < Xa_sample.size(); i++)
			if (Xa_sample[i].R_y != -9.0) X_io.Ra_pheno[0][i] = Xa_sample[i].R_y > 1.2 ? 1.0 : 0.0;
		X_io.Ba_contPheno[0] = 0;
	}
	// A second phenotype (a copy of the first).
	void secondPhenotype() {
		uint32_t n   = X_io.N_sample;
		double** Ra  = _sseMatrix(2, n);
		for (uint32_t i = 0; i < n; i++) Ra[0][i] = Ra[1][i] = X_io.Ra_pheno[0][i];
		deallocMatrix(X_io.Ra_pheno, X_io.N_pheno, true);
		X_io.Ra_pheno = Ra;
		X_io.N_pheno  = 2;
		uint8_t B_cont = X_io.Ba_contPheno[0];
		delete[] X_io.Ba_contPheno;
		X_io.Ba_contPheno = new uint8_t[2]{B_cont, B_cont};
	}
	// The null model of the fixture: the samples with phenotype and covariate.
	NullModelView nullModel() const {
		NullModelView             X;
		NullModelView::Phenotype X_p;
		X_p.Ra_estimate = {0.8, 0.6, 0, 0, 0, 0, 0, 0, Xm_expect.at("beta0"), 0, Xm_expect.at("beta1"), 0};
		for (uint32_t i = 0; i < Xa_sample.size(); i++) {
			if (!Xa_sample[i].B_model) continue;
			X.Na_sample.push_back(i);
			X_p.Ra_fixed.push_back(Xa_sample[i].R_fixed);
			X_p.Ra_blup.push_back(Xa_sample[i].R_blup);
		}
		X_p.B_failed = false;
		X.Xa_pheno.push_back(X_p);
		return X;
	}
	// The set manager (over the current options) and the test object (over
	// X_set); the log of the construction goes to S_log.
	cGSTestAnalysis& make(const NullModelView* X_null = nullptr) {
		testing::internal::CaptureStderr();
		build(X_null);
		S_log = testing::internal::GetCapturedStderr();
		return *X_test;
	}
	// The same without capturing the log (for the tests of a halt, whose
	// message goes to standard error).
	void build(const NullModelView* X_null = nullptr) {
		X_test.reset();
		X_setMgr.reset(new cSetManagerAnalysis(&X_io));
		X_setMgr->run();
		X_test.reset(new cGSTestAnalysis(&X_io, nullptr, X_corr.get(), X_setMgr.get(), X_null, X_set));
	}
	// Runs the test object; its log goes to S_log.
	void runTest() {
		testing::internal::CaptureStderr();
		X_test->run();
		S_log = testing::internal::GetCapturedStderr();
	}
	bool logHas(const std::string& S) const { return S_log.find(S) != std::string::npos; }
	uint32_t sampleIndex(const std::string& S_iid) const {
		for (uint32_t i = 0; i < Xa_sample.size(); i++)
			if (Xa_sample[i].S_iid == S_iid) return i;
		ADD_FAILURE() << S_iid;
		return 0;
	}
	// The rows of "gene.res" as name -> value per column.
	std::vector<std::map<std::string, std::string>> geneRes() const {
		std::vector<std::map<std::string, std::string>> Xa;
		std::ifstream                                   H_in(out("gene.res"));
		std::string                                     S_line;
		std::vector<std::string>                        Sa_head;
		while (std::getline(H_in, S_line)) {
			std::vector<std::string> Sa;
			std::stringstream        H(S_line);
			std::string              S;
			while (std::getline(H, S, '\t')) Sa.push_back(S);
			if (Sa_head.empty()) {
				Sa_head = Sa;
				continue;
			}
			std::map<std::string, std::string> Xm;
			for (size_t k = 0; k < Sa.size() && k < Sa_head.size(); k++) Xm[Sa_head[k]] = Sa[k];
			Xa.push_back(Xm);
		}
		return Xa;
	}

	cTestIO                            X_io;
	std::vector<SetupSample>           Xa_sample;
	std::map<std::string, double>      Xm_expect;
	std::vector<std::vector<double>>   Ra_phi;
	std::unique_ptr<cFixedRelatedness> X_corr;
	std::unique_ptr<cSetManagerAnalysis> X_setMgr;
	std::unique_ptr<cGSTestAnalysis>   X_test;
	GeneTestSettings                   X_set;
	std::string                        S_log;
};
