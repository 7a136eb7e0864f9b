// The FQLS adjustment: the base values, both forms on small pedigrees against
// tests/data/fqls/make_fqls.R (which also gives the exact sib-pair
// probabilities by bivariate normal integration), the family walk over a
// dataset, and the gene-level test set-up that reaches it.
#include <cmath>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "analyses/genetest/fqls.h"
#include "gene_test_dataset_fixture.h"
#include "io/plink.h"
#include "io/test_plink_fixture.h"
#include "test_paths.h"

namespace TESSIR_TEST_FILE {

namespace {

// The first line is dropped as a header, so each table read through here, the relatedness matrix
// included, must start with one. A file that cannot be opened only records a failure and gives an
// empty table, and the callers' checks on the row count then stop the test.
std::vector<std::vector<std::string>> readFqlsTable(const std::string& S_name) {
	std::ifstream H_in(std::string(testDataDir()) + "/fqls/" + S_name);
	EXPECT_TRUE(H_in.good()) << S_name;
	std::vector<std::vector<std::string>> Xa_rows;
	std::string                           S_line;
	std::getline(H_in, S_line);
	while (std::getline(H_in, S_line)) {
		std::vector<std::string> Sa;
		std::stringstream        H(S_line);
		std::string              S;
		while (std::getline(H, S, '\t')) Sa.push_back(S);
		Xa_rows.push_back(Sa);
	}
	return Xa_rows;
}

// Splits at commas. An empty text gives an empty list, and a piece that is no number becomes 0
// because strtod converts nothing.
std::vector<double> numbers(const std::string& S_list) {
	std::vector<double> Ra;
	std::stringstream   H(S_list);
	std::string         S;
	while (std::getline(H, S, ',')) Ra.push_back(std::strtod(S.c_str(), nullptr));
	return Ra;
}

// One family of the reference table: members 0..n-1 in walk order.
struct FqlsCase {
	std::string                      S_name, S_form;
	FqlsSamples                      X_samp;
	FqlsModel                        X_model;
	// The model borrows its matrix: X_model.Ra_rel points into Ra_rows, whose entries point into
	// the rows held by Ra_rel. A copied FqlsCase would still point into the object it was copied
	// from, so the tests build each case in place.
	std::vector<std::vector<double>> Ra_rel;
	std::vector<const double*>       Ra_rows;
	std::vector<double>              Ra_expected;

	// Columns in order: name, form, heritability, prevalences, phenotypes, sexes, proband flags,
	// relatedness, expected values. The phenotype count sets n, so the sex and proband lists need
	// n entries and the relatedness list n * n.
	explicit FqlsCase(const std::vector<std::string>& r) : S_name(r[0]), S_form(r[1]) {
		X_model.R_h2          = std::strtod(r[2].c_str(), nullptr);
		X_model.Ra_prevalence = numbers(r[3]);
		X_samp.Ra_y           = numbers(r[4]);
		// The table writes a missing phenotype -9, as the files do.
		for (double& R_y : X_samp.Ra_y)
			if (R_y == -9.0) R_y = R_MISSING_VALUE;
		for (double R : numbers(r[5])) X_samp.Na_sex.push_back((int8_t)R);
		for (double R : numbers(r[6])) X_samp.Ba_proband.push_back((uint8_t)R);
		size_t              n   = X_samp.Ra_y.size();
		std::vector<double> Ra  = numbers(r[7]);
		// The matrix is stored flat, row after row: with n = 3, row i = 1 takes entries 3 to 5.
		for (size_t i = 0; i < n; i++) Ra_rel.emplace_back(Ra.begin() + i * n, Ra.begin() + (i + 1) * n);
		for (auto& Ra_r : Ra_rel) Ra_rows.push_back(Ra_r.data());
		X_model.Ra_rel = Ra_rows.data();
		Ra_expected    = numbers(r[8]);
	}
	// Runs the case without a dataset: base values first, then the family step of the case's form.
	// A form text other than "I" is run as form II. A member the family step does not write stays
	// at 0 in the result.
	std::vector<double> run() const {
		size_t                n = X_samp.Ra_y.size();
		std::vector<uint32_t> Na_member, Na_proband;
		for (uint32_t i = 0; i < n; i++) {
			// Row numbers double as the walk order here, and the probands are listed in that same
			// order.
			Na_member.push_back(i);
			if (X_samp.Ba_proband[i]) Na_proband.push_back(i);
		}
		std::vector<double> Ra_w = genAdjPheno(X_samp, nullptr, X_model.Ra_prevalence);
		std::vector<double> Ra_out(n, 0.0);
		if (S_form == "I")
			buildFamI(S_name, Na_member, Ra_w, X_samp, X_model, Ra_out);
		else
			buildFamII(S_name, Na_member, Na_proband, Ra_w, X_samp, X_model, Ra_out);
		return Ra_out;
	}
};

TEST(Fqls, BothFormsMatchTheReferenceOnSmallPedigrees) {
	auto Xa_rows = readFqlsTable("fqls.cases.tsv");
	// Without a fixed row count, an unreadable or shortened table would leave the loop with
	// nothing to compare and the test would pass.
	ASSERT_EQ(Xa_rows.size(), 16u);
	for (const auto& r : Xa_rows) {
		FqlsCase            X(r);
		std::vector<double> Ra_out = X.run();
		// Fatal, because the loop below indexes the expected values by the output's length.
		ASSERT_EQ(Ra_out.size(), X.Ra_expected.size()) << X.S_name;
		for (size_t i = 0; i < Ra_out.size(); i++) EXPECT_NEAR(Ra_out[i], X.Ra_expected[i], 1e-12) << X.S_name << " " << i;
	}
}

// Without heritability the relatives say nothing: y - K for every phenotyped
// member, whatever the relatedness (in either form).
TEST(Fqls, NoHeritabilityGivesStatusMinusPrevalence) {
	for (const auto& r : readFqlsTable("fqls.cases.tsv")) {
		FqlsCase X(r);
		// Rows with a heritability are skipped. The exact comparison works because a 0 in the
		// table is parsed to exactly 0.
		if (X.X_model.R_h2 != 0.0) continue;
		std::vector<double> Ra_out = X.run();
		for (size_t i = 0; i < Ra_out.size(); i++) {
			if (isMissingValue(X.X_samp.Ra_y[i])) continue;
			// The first prevalence is used for every member, so this fits rows in which all
			// members share one prevalence.
			EXPECT_NEAR(Ra_out[i], X.X_samp.Ra_y[i] - X.X_model.Ra_prevalence[0], 1e-12) << X.S_name << " " << i;
		}
	}
}

// P(affected | sib's status) of the normal approximation against the exact
// bivariate normal probability of the liabilities.
TEST(Fqls, SibPairAgreesWithExactBivariateNormalIntegration) {
	// Relatedness of two full sibs: 1 with oneself, 0.5 with each other.
	std::vector<std::vector<double>> Ra_sib = {{1.0, 0.5}, {0.5, 1.0}};
	const double*                    Ra_rows[] = {Ra_sib[0].data(), Ra_sib[1].data()};
	auto                             Xa_rows   = readFqlsTable("fqls.sibpair.tsv");
	ASSERT_EQ(Xa_rows.size(), 8u);
	for (const auto& r : Xa_rows) {
		double      R_h2 = std::strtod(r[0].c_str(), nullptr), R_sib = std::strtod(r[1].c_str(), nullptr);
		FqlsSamples X_samp;
		X_samp.Ra_y   = {0.0, R_sib};
		X_samp.Na_sex = {1, 1};
		FqlsModel X_model;
		X_model.R_h2 = R_h2, X_model.Ra_prevalence = {0.1}, X_model.Ra_rel = Ra_rows;
		std::vector<double> Ra_out(2, 0.0);
		// The sib's status reaches the calculation through Ra_y; both base values are passed as 0.
		// The output is base value minus conditional probability, so for the first sib it is 0 -
		// P, and the sign is turned below to get P back.
		buildFamI("SIB", {0, 1}, {0.0, 0.0}, X_samp, X_model, Ra_out);
		double R_p = -Ra_out[0];
		// The third column holds the approximation itself, which must agree to rounding. The
		// fourth holds the exact probability, which the approximation only has to meet within
		// 0.001.
		EXPECT_NEAR(R_p, std::strtod(r[2].c_str(), nullptr), 1e-12) << R_h2 << " " << R_sib;
		EXPECT_NEAR(R_p, std::strtod(r[3].c_str(), nullptr), 1e-3) << R_h2 << " " << R_sib;
	}
}

TEST(Fqls, UnrelatedSamplesWithoutAMatrixGetThePrevalence) {
	FqlsSamples X_samp;
	X_samp.Ra_y   = {1.0, 0.0, 1.0};
	X_samp.Na_sex = {1, 2, 2};
	FqlsModel X_model;
	X_model.R_h2 = 0.8, X_model.Ra_prevalence = {0.2};
	std::vector<double> Ra_out(3, 0.0);
	// X_model.Ra_rel is never set, so the heritability of 0.8 has no relatedness to act through.
	// Each sample ends at status minus prevalence: 1 - 0.2 = 0.8 for the cases and 0 - 0.2 = -0.2
	// for the other.
	buildFamI("F", {0, 1, 2}, {1.0, 0.0, 1.0}, X_samp, X_model, Ra_out);
	EXPECT_NEAR(Ra_out[0], 0.8, 1e-12);
	EXPECT_NEAR(Ra_out[1], -0.2, 1e-12);
	EXPECT_NEAR(Ra_out[2], 0.8, 1e-12);
}

TEST(Fqls, BaseValues) {
	FqlsSamples X_samp;
	X_samp.Ra_y   = {1.0, 0.0, R_MISSING_VALUE, 0.0, R_MISSING_VALUE};
	X_samp.Na_sex = {1, 1, 1, 2, 2};
	std::vector<double> Ra_second;
	std::vector<double> Ra_w = genAdjPheno(X_samp, nullptr, {0.1}, &Ra_second);
	// A known status is kept as it is, and a missing phenotype is replaced by the prevalence.
	EXPECT_EQ(Ra_w, (std::vector<double>{1.0, 0.0, 0.1, 0.0, 0.1}));
	// The second set of values differs for unaffected samples, which get -K / (1 - K), here -0.1 /
	// 0.9 = -0.111. Cases stay 1 and missing phenotypes become 0.
	EXPECT_DOUBLE_EQ(Ra_second[1], -0.1 / 0.9);
	EXPECT_EQ(Ra_second[0], 1.0);
	EXPECT_EQ(Ra_second[2], 0.0);
	// Two prevalences, by sex.
	Ra_w = genAdjPheno(X_samp, nullptr, {0.1, 0.3}, &Ra_second);
	// Sex 1 takes the first prevalence and sex 2 the second, so the two missing phenotypes now get
	// 0.1 and 0.3.
	EXPECT_EQ(Ra_w, (std::vector<double>{1.0, 0.0, 0.1, 0.0, 0.3}));
	EXPECT_DOUBLE_EQ(Ra_second[3], -0.3 / 0.7);
	// The sex is read only where the prevalence is: a case of unknown sex is fine.
	X_samp.Na_sex[0] = -9;
	EXPECT_EQ(genAdjPheno(X_samp, nullptr, {0.1, 0.3})[0], 1.0);
	X_samp.Na_sex[2] = -9;
	// This sample has no phenotype, so its value must come from a prevalence that cannot be chosen
	// without a sex. EXPECT_EXIT runs the call in a child process, so the halt does not end the
	// test program.
	EXPECT_EXIT(genAdjPheno(X_samp, nullptr, {0.1, 0.3}), ::testing::ExitedWithCode(1),
	            "Missing sex found, two-prevalence assignment");
	// Without a prevalence: the model's residuals.
	std::vector<double> Ra_fit = {0.3, 0.2, 0.5, -0.1, 0.0};
	// An empty prevalence list selects the fitted values: 1 - 0.3 = 0.7, 0 - 0.2 = -0.2 and 0 -
	// (-0.1) = 0.1. The residual of a missing phenotype is 0, whatever its fit.
	Ra_w                       = genAdjPheno(X_samp, &Ra_fit, {});
	EXPECT_EQ(Ra_w, (std::vector<double>{0.7, -0.2, 0.0, 0.1, 0.0}));
	EXPECT_EXIT(genAdjPheno(X_samp, nullptr, {}), ::testing::ExitedWithCode(1),
	            "SYSERR: No appropriate object found for adjusting phenotype");
	EXPECT_EXIT(genAdjPheno(X_samp, nullptr, {0.1, 0.2, 0.3}), ::testing::ExitedWithCode(1),
	            "\\[3\\] prevalence values given");
}

TEST(Fqls, Halts) {
	FqlsSamples X_samp;
	X_samp.Ra_y       = {1.0, 0.0};
	X_samp.Na_sex     = {1, -9};
	X_samp.Ba_proband = {0, 0};
	FqlsModel X_model;
	X_model.R_h2 = 0.5, X_model.Ra_prevalence = {0.1, 0.2};
	std::vector<double> Ra_out(2, 0.0);
	EXPECT_EXIT(buildFamII("FAM7", {0, 1}, {}, {1.0, 0.0}, X_samp, X_model, Ra_out), ::testing::ExitedWithCode(1),
	            "Family \\[FAM7\\] does not have proband information!");
	// Only the second sample is walked: its sex of -9 selects neither of the two prevalences.
	EXPECT_EXIT(buildFamI("F", {1}, {1.0, 0.0}, X_samp, X_model, Ra_out), ::testing::ExitedWithCode(1),
	            "Invalid sex value\\[-9\\] for two-prevalence");
	X_samp.Ra_y[1] = 0.5;
	// A status of 0.5 is neither 0 nor 1. The sex is still -9 with two prevalences set, so
	// expecting this message also requires the phenotype to be checked before the sex.
	EXPECT_EXIT(getProbandStat({1}, X_samp, X_model), ::testing::ExitedWithCode(1),
	            "SYSERR: Continuous phenotype cannot be handled with this method");
}

// --- over a dataset ------------------------------------------------------------------------

class FqlsDataset : public GeneTestDataset {
protected:
	// Repeats the FQLS-I run over the dataset by hand, family by family into one shared output. It
	// reads the phenotype at the time of the call, so tests that need a binary one must call
	// binaryPhenotype() first.
	std::vector<double> expectedFamI() {
		FqlsSamples X_samp = fqlsSamples(&X_io);
		FqlsModel   X_model = model();
		std::vector<double> Ra_w = genAdjPheno(X_samp, nullptr, X_model.Ra_prevalence);
		std::vector<double> Ra_out(X_io.N_sample, 0.0);
		for (const auto& X_pair : X_io.Xm_family)
			buildFamI(X_pair.first, fqlsFamilyWalk(X_pair.second, false), Ra_w, X_samp, X_model, Ra_out);
		return Ra_out;
	}
	FqlsModel model() {
		FqlsModel X;
		X.R_h2 = 0.6, X.Ra_prevalence = {0.15};
		// Borrowed from the fixture's X_corr, so the model is usable only as long as that object
		// lives.
		X.Ra_rel = X_corr->getCorr();
		return X;
	}
};

TEST_F(FqlsDataset, TheWalkGoesFromTheFoundersDownByIIDAndLeavesTheDatasetAlone) {
	X_io.Xa_sample[sampleIndex("D1")]->B_proband = 1;
	X_io.Xa_sample[sampleIndex("M1")]->B_proband = 1;
	// The visit flags are shared state on the sample records, so they are noted here and compared
	// after the walks.
	std::vector<uint16_t> Na_visit;
	for (uint32_t i = 0; i < X_io.N_sample; i++) Na_visit.push_back(X_io.Xa_sample[i]->N_visit);
	const FamilyRecord& X_fam = X_io.Xm_family.at("F1");
	// Generation comes before name: C1 sorts ahead of M1 but follows both founders.
	EXPECT_EQ(fqlsFamilyWalk(X_fam, false),
	          (std::vector<uint32_t>{sampleIndex("M1"), sampleIndex("P1"), sampleIndex("C1"), sampleIndex("D1")}));
	// With the second argument true only the probands are listed, in the same order as the full
	// walk.
	EXPECT_EQ(fqlsFamilyWalk(X_fam, true), (std::vector<uint32_t>{sampleIndex("M1"), sampleIndex("D1")}));
	EXPECT_EQ(fqlsFamilyWalk(X_io.Xm_family.at("U2"), false), (std::vector<uint32_t>{sampleIndex("U2")}));
	for (uint32_t i = 0; i < X_io.N_sample; i++) EXPECT_EQ(X_io.Xa_sample[i]->N_visit, Na_visit[i]);
}

TEST_F(FqlsDataset, FamiliesOfTheDatasetAndTheContinuousCopy) {
	binaryPhenotype();
	FqlsModel           X_model = model();
	std::vector<double> Ra_w    = genAdjPheno(fqlsSamples(&X_io), nullptr, X_model.Ra_prevalence);
	std::vector<double> Ra_out(X_io.N_sample, 0.0);
	// Each output pointer asks for one form, and a null pointer leaves that form out.
	genFqlsPheno(&X_io, Ra_w, X_model, &Ra_out, nullptr);
	// Exact equality is meant: both sides make the same calls on the same numbers.
	EXPECT_EQ(Ra_out, expectedFamI());
	// A singleton: w - K.
	uint32_t u = sampleIndex("U1");
	EXPECT_DOUBLE_EQ(Ra_out[u], Ra_w[u] - 0.15);
	// Without proband information FQLS-II leaves its output alone.
	std::vector<double> Ra_two(X_io.N_sample, 7.0);
	// The fill of 7 is a value the adjustment would not give, so an untouched output can be told
	// from one written with zeros.
	genFqlsPheno(&X_io, Ra_w, X_model, nullptr, &Ra_two);
	EXPECT_EQ(Ra_two, std::vector<double>(X_io.N_sample, 7.0));
	// A continuous phenotype: w unchanged.
	X_io.Ba_contPheno[0] = 1;
	genFqlsPheno(&X_io, Ra_w, X_model, &Ra_out, nullptr);
	EXPECT_EQ(Ra_out, Ra_w);
}

TEST_F(FqlsDataset, TheSetUpAdjustsThePhenotypeWhenTheHeritabilityIsGiven) {
	binaryPhenotype();
	X_set.B_adjf1 = true;
	X_set.B_prevalence = true, X_set.S_prevalence = "0.15";
	EXPECT_EXIT(build(), ::testing::ExitedWithCode(1), "--adjf1/--adjf2 requires both --heri and --prevalence!");
	X_set.B_heritability = true, X_set.R_heritability = 1.5;
	EXPECT_EXIT(build(), ::testing::ExitedWithCode(1), "--heri \\[1.5\\] is not a heritability");
	X_set.R_heritability = 0.6;
	cGSTestAnalysis& X = make();
	// The loop below uses one index for kept samples and dataset rows, which holds only when no
	// sample was dropped.
	ASSERT_EQ(X.keptCount(), X_io.N_sample);
	std::vector<double> Ra_e = expectedFamI();
	for (uint32_t k = 0; k < X.keptCount(); k++) EXPECT_DOUBLE_EQ(X.testPhenotype()[k], Ra_e[k]) << k;
	// FQLS-II needs probands in the dataset.
	X_set.B_adjf1 = false, X_set.B_adjf2 = true;
	EXPECT_EXIT(build(), ::testing::ExitedWithCode(1), "--adjf2 requires proband information!");
	X_io.B_probandCol = 1;
	// The column flag alone passes the set-up's check, but no sample is marked yet, so the halt
	// now comes from the family step.
	EXPECT_EXIT(build(), ::testing::ExitedWithCode(1), "Family \\[F1\\] does not have proband information!");
	for (const char* S : {"C1", "C2", "C3", "U1", "U2", "U3", "U4"}) X_io.Xa_sample[sampleIndex(S)]->B_proband = 1;
	cGSTestAnalysis& X2 = make();
	uint32_t         p  = sampleIndex("C1");
	// C1 is a proband itself, and its expected value holds no term from relatives: 1 - 0.15 = 0.85
	// for a case, -0.15 for an unaffected sample, 0 when the phenotype is missing.
	EXPECT_DOUBLE_EQ(X2.testPhenotype()[p], isMissingValue(X_io.Ra_pheno[0][p]) ? 0.0 : X_io.Ra_pheno[0][p] - 0.15);
}

// FQLS-II of a PED whose probands come from the PROBAND column of a
// sample-variable file, read the way a run reads them: the adjusted values
// against make_fqls.R's port of the FQLS-II family step over the same
// pedigree (relatedness twice its kinship, h2 0.6, K 0.15).  Every sample with
// a phenotype gets its value; those without one keep 0.
TEST(FqlsProbandFile, FamiliesAdjustedFromTheProbandColumn) {
	plinktest::resetOptions();
	plinktest::cTempDir X_dir;
	plinktest::setStr("out", OPT.S_out, X_dir.path("res").c_str());
	// The lists the finalisation writes go to the test's folder, not the working one.
	cLayerSettingsScope X_settings;
	X_settings.outputPrefix(X_dir.path("res"));
	const std::string S_data = std::string(testDataDir()) + "/fqls/";
	// The option must be set before the loader is built, since the PROBAND column is taken from
	// this file while the dataset is read and finalised.
	plinktest::setStr("sampvar", OPT.S_sampvar, (S_data + "proband.sampvar.txt").c_str());
	testing::internal::CaptureStderr();
	cPlinkIO X_io((S_data + "proband.ped").c_str(), cPlinkIO::PLINK_PED);
	X_io._finalize();
	std::string S_log = testing::internal::GetCapturedStderr();
	EXPECT_NE(S_log.find("Proband column 'PROBAND' found"), std::string::npos) << S_log;
	// Without proband information the output would stay at 0, and with a continuous phenotype it
	// would be a copy of the base values, so neither run would test the family step.
	ASSERT_EQ(X_io.B_probandCol, 1);
	ASSERT_EQ(X_io.Ba_contPheno[0], 0);

	auto Xa_exp = readFqlsTable("fqls.proband.tsv"); // FID IID expected
	auto Xa_rel = readFqlsTable("fqls.proband.rel.tsv");
	const uint32_t N = X_io.N_sample;
	ASSERT_EQ(Xa_exp.size(), N);
	ASSERT_EQ(Xa_rel.size(), N);
	// The fixture's rows (PED order) to the dataset's sample rows.
	std::vector<uint32_t> Na_row(N, N);
	// Rows are matched by FID and IID together. N is no valid row, so a sample that was not found
	// keeps it and is caught by the ASSERT_LT below before it is used as an index.
	for (uint32_t k = 0; k < N; k++)
		for (uint32_t i = 0; i < N; i++)
			if (X_io.Xa_sample[i]->S_FID == Xa_exp[k][0] && X_io.Xa_sample[i]->S_IID == Xa_exp[k][1]) Na_row[k] = i;
	std::vector<std::vector<double>> Ra_rel(N, std::vector<double>(N));
	for (uint32_t k = 0; k < N; k++) {
		ASSERT_LT(Na_row[k], N) << Xa_exp[k][1];
		std::vector<std::string> Sa = Xa_rel[k];
		ASSERT_EQ(Sa.size(), N);
		// Rows and columns are both moved to dataset order. If fixture rows 0 and 1 are dataset
		// rows 2 and 0, entry (0, 1) goes to [2][0].
		for (uint32_t l = 0; l < N; l++) Ra_rel[Na_row[k]][Na_row[l]] = std::strtod(Sa[l].c_str(), nullptr);
	}
	std::vector<const double*> Ra_rows;
	for (auto& Ra : Ra_rel) Ra_rows.push_back(Ra.data());
	FqlsModel X_model;
	X_model.R_h2          = 0.6;
	X_model.Ra_prevalence = {0.15};
	X_model.Ra_rel        = Ra_rows.data();

	std::vector<double> Ra_w = genAdjPheno(fqlsSamples(&X_io), nullptr, X_model.Ra_prevalence);
	std::vector<double> Ra_two(N, 0.0);
	genFqlsPheno(&X_io, Ra_w, X_model, nullptr, &Ra_two);
	uint32_t N_phenotyped = 0;
	for (uint32_t k = 0; k < N; k++) {
		uint32_t i = Na_row[k];
		EXPECT_NEAR(Ra_two[i], std::strtod(Xa_exp[k][2].c_str(), nullptr), 1e-12) << Xa_exp[k][1];
		if (isMissingValue(X_io.Ra_pheno[0][i])) continue;
		N_phenotyped++;
		// 0 is the starting value, so this shows that the sample was really written.
		EXPECT_NE(Ra_two[i], 0.0) << Xa_exp[k][1];
	}
	// Guards the loop above: were phenotypes read as missing, the check for non-zero values would
	// be skipped without notice.
	EXPECT_EQ(N_phenotyped, 15u);
	// The options are global, so the output prefix and sample-variable file set here must not
	// reach later tests.
	OPT.resetForTesting();
}

// --- the binomial coefficient -------------------------------------------------------------------

TEST(FqlsBinomial, ClosedValuesAndPascalsTriangle) {
	// Values from the closed form a! / (b! (a - b)!) (computed with Python's
	// exact integers).
	const struct {
		uint32_t a, b;
		uint64_t N_c;
	} Xa_case[] = {
		{0, 0, 1}, {7, 0, 1}, {7, 7, 1}, {7, 1, 7}, {7, 6, 7}, {5, 2, 10}, {52, 5, 2598960}, {100, 5, 75287520},
		{60, 30, 118264581564861424ull}, {64, 32, 1832624140942590534ull},
		// The largest central coefficient within 64 bits.
		{67, 33, 14226520737620288370ull}, {67, 34, 14226520737620288370ull},
		{4294967295u, 2, 9223372030412324865ull}, {4294967295u, 4294967294u, 4294967295ull},
		// Fewer items than chosen.
		{3, 4, 0}, {0, 1, 0},
	};
	for (const auto& X : Xa_case) {
		// Starts at a wrong value, so that the cases expecting 0 show that the function wrote it.
		uint64_t N_c = 99;
		EXPECT_TRUE(binomialCoefficient(X.a, X.b, N_c)) << X.a << " " << X.b;
		EXPECT_EQ(N_c, X.N_c) << X.a << " " << X.b;
	}
	// Every coefficient of the first 68 rows of Pascal's triangle, built by
	// additions alone.
	std::vector<uint64_t> Na_row = {1};
	for (uint32_t a = 1; a <= 67; a++) {
		std::vector<uint64_t> Na_next(a + 1, 1);
		// The ends are already 1, so only the inner entries are summed. Row 67 is the last that
		// fits: its largest entry is 14226520737620288370, and the middle of row 68 is twice that,
		// above 2^64 - 1.
		for (uint32_t b = 1; b < a; b++) Na_next[b] = Na_row[b - 1] + Na_row[b];
		Na_row = Na_next;
		for (uint32_t b = 0; b <= a; b++) {
			uint64_t N_c = 0;
			ASSERT_TRUE(binomialCoefficient(a, b, N_c));
			ASSERT_EQ(N_c, Na_row[b]) << a << " " << b;
		}
	}
}

TEST(FqlsBinomial, CoefficientsBeyond64BitsAreRefused) {
	// C(68, 31) = 21912870037044995008 and C(2^32 - 1, 3) exceed 2^64 - 1;
	// C(68, 30) = 17876288714431443296 fits, and so does C(68, 38) = C(68, 30).
	const struct {
		uint32_t a, b;
		bool     B_fits;
	} Xa_case[] = {{68, 34, false}, {68, 31, false}, {68, 37, false}, {68, 30, true}, {68, 38, true}, {4294967295u, 3, false},
	               {4294967295u, 2147483647u, false}, {1000, 500, false}};
	for (const auto& X : Xa_case) {
		uint64_t N_c = 99;
		EXPECT_EQ(binomialCoefficient(X.a, X.b, N_c), X.B_fits) << X.a << " " << X.b;
		if (!X.B_fits) {
			// A refusal also clears the output: the 99 set above must be gone.
			EXPECT_EQ(N_c, 0u);
		}
	}
	uint64_t N_c = 0;
	// Checks the value as well as the acceptance. The result fits in 64 bits, but reaching it by
	// multiplying C(68, 29) by 39 before dividing by 30 would not.
	ASSERT_TRUE(binomialCoefficient(68, 38, N_c));
	EXPECT_EQ(N_c, 17876288714431443296ull);
}

} // namespace

}  // namespace TESSIR_TEST_FILE
