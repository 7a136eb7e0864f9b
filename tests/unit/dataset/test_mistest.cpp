// The missingness test by a dichotomous trait: p-values against R's
// fisher.test on each table (tests/data/dormant), the report's rows under
// --pvalrange and the filter's reason 11.
#include "test_paths.h"
#include <cmath>
#include <set>

#include "dataset/mistest.h"
#include "dev/memmgr.h"
#include "io/test_plink_fixture.h"
#include "test_dataset_fixture.h"
#include "test_geno_fixture.h"

namespace TESSIR_TEST_FILE {

namespace {

std::string dormantFixture(const std::string& S_name) { return std::string(testDataDir()) + "/dormant/" + S_name; }

struct Expected {
	int    N_cell[4];
	double R_p;
};

class MisTest : public DatasetTest {
protected:
	// Sample columns are name, phenotype 1, phenotype 2 and genotype string; the loop starts at 1
	// to pass over the header. Expected rows are appended in file order, so Xa_exp[p][v] is right
	// only while the file lists the variants of each phenotype in the order of the genotype
	// columns.
	void SetUp() override {
		DatasetTest::SetUp();
		auto Xa_rows = plinktest::splitTable(readText(dormantFixture("mistest.samples.tsv")));
		std::vector<std::string> Sa_line, Sa_geno;
		for (size_t i = 1; i < Xa_rows.size(); i++) {
			Sa_line.push_back("F" + Xa_rows[i][0] + " " + Xa_rows[i][0] + " 0 0 1");
			Sa_geno.push_back(Xa_rows[i][3]);
			Ra_y[0].push_back(std::stod(Xa_rows[i][1]));
			Ra_y[1].push_back(std::stod(Xa_rows[i][2]));
		}
		buildPedigree(X_io, Sa_line, Sa_geno);
		for (const auto& Sa : plinktest::splitTable(readText(dormantFixture("mistest.expected.tsv")))) {
			if (Sa[0] == "variant") continue;
			Expected X{{std::stoi(Sa[2]), std::stoi(Sa[3]), std::stoi(Sa[4]), std::stoi(Sa[5])}, std::stod(Sa[6])};
			Xa_exp[std::stoi(Sa[1]) - 1].push_back(X);
		}
		ASSERT_EQ(Xa_exp[0].size(), X_io.N_variant);
	}
	// The dataset's phenotypes: the first N of the fixture's two.
	void usePhenotypes(uint32_t N) {
		// The old matrix is freed with its own row count, so this must run before N_pheno changes.
		// Some tests call this several times on one dataset.
		deallocMatrix(X_io.Ra_pheno, X_io.N_pheno, true);
		X_io.Ra_pheno = _sseMatrix(N, X_io.N_sample);
		for (uint32_t p = 0; p < N; p++)
			for (uint32_t i = 0; i < X_io.N_sample; i++) X_io.Ra_pheno[p][i] = fileValue(Ra_y[p][i]);
		X_io.N_pheno = N;
		delete[] X_io.Ba_contPheno;
		// The zeroed flags mark each phenotype as dichotomous; under a continuous one alone no
		// report is written.
		X_io.Ba_contPheno = new uint8_t[N]();
		X_io.Xa_phenoInfo.assign(N, PhenotypeInfo());
		for (uint32_t p = 0; p < N; p++) X_io.Xa_phenoInfo[p].S_name = "Y" + std::to_string(p + 1);
	}
	// Report rows by variant name, header apart.
	std::map<std::string, std::vector<std::string>> report() {
		std::map<std::string, std::vector<std::string>> Xm;
		auto Xa = plinktest::splitTable(readText(out("mistest.res")));
		EXPECT_FALSE(Xa.empty());
		for (size_t i = 1; i < Xa.size(); i++) Xm[Xa[i][1]] = Xa[i];
		return Xm;
	}
	std::string name(uint32_t v) const { return X_io.Xa_vrt[v].S_name; }
	// True as soon as one of the first N_pheno expected p-values lies in the range. It reads the
	// fixture and not the report, so it can judge what the report should hold.
	bool        inside(const RangeValue& X_r, uint32_t v, uint32_t N_pheno) const {
		for (uint32_t p = 0; p < N_pheno; p++)
			if (isInRange(X_r, Xa_exp[p][v].R_p)) return true;
		return false;
	}

	cTestIO               X_io;
	std::vector<double>   Ra_y[2];
	std::vector<Expected> Xa_exp[2];
};

TEST_F(MisTest, PValuesMatchFisherTest) {
	usePhenotypes(2);
	double Ra_p[2];
	for (uint32_t v = 0; v < X_io.N_variant; v++) {
		_mistest_sub(X_io.N_sample, v, X_io.Na_data, 2, X_io.Ra_pheno, 2.0, Ra_p);
		// The tolerance is relative: an expected p-value of 0.001 allows a difference of 1e-12, so
		// small p-values are checked as strictly as those near 1.
		for (int p = 0; p < 2; p++) EXPECT_NEAR(Ra_p[p], Xa_exp[p][v].R_p, 1e-9 * Xa_exp[p][v].R_p) << v << " " << p;
	}
	// The tables hold informative p-values, not only 1.
	EXPECT_LT(Xa_exp[1][2].R_p, 0.01);
}

TEST_F(MisTest, ReportOfOnePhenotype) {
	usePhenotypes(1);
	MisTestSettings X_set;
	X_set.B_run = true;
	X_io._mistest(&X_set);
	auto Xa = plinktest::splitTable(readText(out("mistest.res")));
	ASSERT_EQ(Xa.size(), X_io.N_variant + 1);
	EXPECT_EQ(Xa[0], std::vector<std::string>({"CHR", "VARIANT", "POS", "ALT", "Y1"}));
	for (uint32_t v = 0; v < X_io.N_variant; v++) {
		EXPECT_EQ(Xa[v + 1][1], name(v));
		EXPECT_EQ(Xa[v + 1][3], "C");
		EXPECT_NEAR(std::stod(Xa[v + 1][4]), Xa_exp[0][v].R_p, 1e-5 * Xa_exp[0][v].R_p);
	}
	EXPECT_EQ(X_io.N_vrtRemove, 0u); // no range: no filter
}

TEST_F(MisTest, PvalrangeKeepsRowsInsideIt) {
	setRangeOption("pvalrange", "[0,0.5]", OPT.X_pvalrange);
	for (uint32_t N_pheno : {1u, 2u}) {
		SCOPED_TRACE(N_pheno);
		usePhenotypes(N_pheno);
		MisTestSettings X_set;
		X_set.B_run = true;
		X_io._mistest(&X_set);
		std::set<std::string> Sa_got, Sa_want;
		for (const auto& X_row : report()) {
			Sa_got.insert(X_row.first);
			// CHR, VARIANT, POS and ALT come first, then one p-value for each phenotype: 6 columns
			// under two phenotypes, even where only one value is inside the range.
			EXPECT_EQ(X_row.second.size(), 4 + N_pheno);
		}
		for (uint32_t v = 0; v < X_io.N_variant; v++)
			if (inside(OPT.X_pvalrange, v, N_pheno)) Sa_want.insert(name(v));
		EXPECT_EQ(Sa_got, Sa_want);
		// The range has to keep some variants and drop others, or the comparison above could hold
		// without testing the selection.
		EXPECT_FALSE(Sa_want.empty());
		EXPECT_LT(Sa_want.size(), X_io.N_variant);
	}
}

TEST_F(MisTest, FilterFlagsWithReasonEleven) {
	RangeValue X_range{true, true, 0.0, 0.5};
	struct Case {
		uint32_t N_pheno;
		bool     B_fil;
	} Xa[] = {{1, true}, {1, false}, {2, true}, {2, false}};
	for (const Case& X : Xa) {
		SCOPED_TRACE(std::to_string(X.N_pheno) + (X.B_fil ? " fil" : " inc"));
		usePhenotypes(X.N_pheno);
		// The four cases share one dataset, so the flags and the count of the case before are
		// cleared first.
		X_io.resetFilters();
		X_io.N_vrtRemove     = 1;
		X_io.Na_vrtFilter[0] = VRTFILT_HWE_TEST; // removed before: keeps its reason
		MisTestSettings X_set;
		(X.B_fil ? X_set.Xp_fil : X_set.Xp_inc) = &X_range;
		X_io._mistest(&X_set);
		uint32_t N_flag = 1;
		for (uint32_t v = 1; v < X_io.N_variant; v++) {
			// Xp_fil removes what is inside the range and Xp_inc what is outside; one comparison
			// covers both. For a p-value of 0.3, inside is true: it equals B_fil under Xp_fil, so
			// the variant is flagged, and differs under Xp_inc, so the variant stays.
			bool B_flag = inside(X_range, v, X.N_pheno) == X.B_fil;
			EXPECT_EQ(X_io.Na_vrtFilter[v], B_flag ? VRTFILT_MISSING_TEST : 0) << v;
			N_flag += B_flag;
		}
		EXPECT_EQ(X_io.Na_vrtFilter[0], VRTFILT_HWE_TEST);
		EXPECT_EQ(X_io.N_vrtRemove, N_flag);
		EXPECT_GT(N_flag, 1u);
	}
}

// Under several phenotypes only the variants the report wrote are filtered.
TEST_F(MisTest, SeveralPhenotypesFilterOnlyWrittenRows) {
	usePhenotypes(2);
	setRangeOption("pvalrange", "[0,0.2]", OPT.X_pvalrange);
	RangeValue      X_fil{true, true, 0.4, 1.0};
	MisTestSettings X_set;
	// B_run stays unset: a filter range alone makes the test run and write its report.
	X_set.Xp_fil = &X_fil;
	X_io._mistest(&X_set);
	auto Xm_rows = report();
	for (uint32_t v = 0; v < X_io.N_variant; v++) {
		// With p-values 0.1 and 0.7 a variant is written for the first and flagged for the second;
		// with 0.6 and 0.7 it is not written and so keeps its 0.
		bool B_written = inside(OPT.X_pvalrange, v, 2);
		EXPECT_EQ(Xm_rows.count(name(v)) != 0, B_written) << v;
		EXPECT_EQ(X_io.Na_vrtFilter[v] != 0, B_written && inside(X_fil, v, 2)) << v;
	}
	EXPECT_GT(X_io.N_vrtRemove, 0u);
}

TEST_F(MisTest, NothingRunsWithoutSettingsOrDichotomousPhenotypes) {
	usePhenotypes(1);
	X_io._mistest();
	MisTestSettings X_idle;
	X_io._mistest(&X_idle);
	EXPECT_FALSE(fileThere(out("mistest.res")));
	MisTestSettings X_set;
	X_set.B_run = true;
	// A continuous phenotype alone leaves nothing to test. The flag goes back to 0 below, so that
	// the last call is stopped by the lack of phenotypes and nothing else.
	X_io.Ba_contPheno[0] = 1;
	X_io._mistest(&X_set);
	EXPECT_FALSE(fileThere(out("mistest.res")));
	X_io.Ba_contPheno[0] = 0;
	deallocMatrix(X_io.Ra_pheno, X_io.N_pheno, true);
	X_io.Ra_pheno = nullptr;
	X_io.N_pheno  = 0;
	X_io._mistest(&X_set);
	EXPECT_FALSE(fileThere(out("mistest.res")));
	EXPECT_EQ(X_io.N_vrtRemove, 0u);
}

} // namespace

}  // namespace TESSIR_TEST_FILE
