// Value filters on phenotypes and covariates: the item parser with its edge
// cases, the condition test, and the samples flagged on a small dataset.
#include <cmath>
#include <set>

#include "dataset/value_filter.h"
#include "test_console.h"
#include "dev/memmgr.h"
#include "test_dataset_fixture.h"
#include "test_geno_fixture.h"

namespace TESSIR_TEST_FILE {

namespace {

// Runs filter expressions through the value filter at three levels: the item parser, the test of
// one condition against one sample, and _filtVar, which takes a comma-separated list and flags
// samples on a six-sample dataset. The parser and condition tests share parse(), which does the
// sign search that process() expects from its caller. The fixture rebuilds its dataset in fresh(),
// since conditions add up on the variables they name. Input that halts goes through EXPECT_EXIT,
// so the exit happens in a child process and the test's own dataset stays as it was.
std::string literal(const std::string& S_text) {
	std::string S_out;
	for (char C : S_text) {
		if (strchr(".[]()*+?{}|^$\\", C)) S_out += '\\';
		S_out += C;
	}
	return S_out;
}

// Finds the signs the way process() takes them: the first '<' if there is one, otherwise the first
// '>', then the next sign of the same kind or npos. For 0.1<AGE<=0.5 that is 3 and 7. The item
// must hold at least one of the two signs.
ValueCondition parse(const std::string& S_item) {
	ValueCondition X;
	std::string    S = S_item;
	size_t         N_lt = S.find('<'), N_gt = S.find('>');
	char           C    = N_lt != std::string::npos ? '<' : '>';
	size_t         N_1  = C == '<' ? N_lt : N_gt;
	process(X, S, N_1, S.find(C, N_1 + 1), C);
	return X;
}

// An absent bound is expected as positive infinity on either side, the lower one included. It
// marks the side as open and cannot be compared as a number: AGE<3 has R_low = +infinity and still
// accepts -9 in the condition test below.
const double OPEN = INFINITY;

// Bounds are listed in numeric order, whichever way the item is written: 0.5>AGE>=0.1 has the low
// bound 0.1, inclusive, and the high bound 0.5, exclusive.
struct ParseCase {
	const char* S_item;
	const char* S_name;
	double      R_low, R_high;
	bool        B_lowIncl, B_highIncl;
};

TEST(ValueFilterParse, ItemsGiveTheirBounds) {
	const ParseCase Xa[] = {
		{"0.1<AGE<=0.5", "AGE", 0.1, 0.5, false, true},
		{"0.1=<AGE<0.5", "AGE", 0.1, 0.5, true, false},
		{"0.5>AGE>=0.1", "AGE", 0.1, 0.5, true, false},
		{"0.5>=AGE>0.1", "AGE", 0.1, 0.5, false, true},
		{"1<=AGE<=1", "AGE", 1, 1, true, true},
		{"AGE=<3", "AGE", OPEN, 3, false, true},
		{"AGE<=3", "AGE", OPEN, 3, false, true},
		{"AGE<3", "AGE", OPEN, 3, false, false},
		{"AGE>3", "AGE", 3, OPEN, false, false},
		{"AGE>=3", "AGE", 3, OPEN, true, false},
		{"3<AGE", "AGE", 3, OPEN, false, false},
		{"3=<AGE", "AGE", 3, OPEN, true, false},
		{"3>AGE", "AGE", OPEN, 3, false, false},
		{"-2.5e1<=BMI", "BMI", -25, OPEN, true, false},
	};
	for (const ParseCase& X : Xa) {
		SCOPED_TRACE(X.S_item);
		ValueCondition C = parse(X.S_item);
		EXPECT_EQ(C.S_name, X.S_name);
		EXPECT_EQ(C.R_low, X.R_low);
		EXPECT_EQ(C.R_high, X.R_high);
		EXPECT_EQ(C.B_lowIncl != 0, X.B_lowIncl);
		EXPECT_EQ(C.B_highIncl != 0, X.B_highIncl);
		EXPECT_EQ(C.N_lowVar, -1);
		EXPECT_EQ(C.N_highVar, -1);
	}
}

TEST(ValueFilterParse, FindEqualSignCutsTheAttachedSign) {
	// The second argument is the index of the '<', and the '=' may sit on either side of it: index
	// 4 in AGE=<3, index 3 in AGE<=3. The string is changed in place, so S is set anew for the
	// next case.
	std::string S = "AGE=<3";
	EXPECT_TRUE(findEqualSign(S, 4));
	EXPECT_EQ(S, "AGE<3");
	S = "AGE<=3";
	EXPECT_TRUE(findEqualSign(S, 3));
	EXPECT_EQ(S, "AGE<3");
	S = "AGE<3";
	EXPECT_FALSE(findEqualSign(S, 3));
	EXPECT_EQ(S, "AGE<3");
	S = "AGE=<=3";
	EXPECT_EXIT(findEqualSign(S, 4), ::testing::ExitedWithCode(1), literal("Double equal sign found at [AGE=<=3]"));
}

TEST(ValueFilterEval, BoundsAndEquality) {
	double   Ra_age[] = {0.1, 0.5, 0.3, 0.6, 3, 2.99, -9};
	double   Ra_var[] = {0.2, R_MISSING_VALUE, 0.2, 0.2, 0.2, 0.2, 0.2};
	double*  Ra_rows[] = {Ra_age, Ra_var};
	struct Case {
		const char* S_item;
		bool        Ba_want[7];
	} Xa[] = {
		{"0.1<AGE<=0.5", {false, true, true, false, false, false, false}},
		{"AGE=<3", {true, true, true, true, true, true, true}},
		{"AGE<3", {true, true, true, true, false, true, true}},
		{"AGE>=3", {false, false, false, false, true, false, false}},
		{"0.3<=AGE<=0.3", {false, false, true, false, false, false, false}},
	};
	for (const Case& X : Xa)
		for (uint32_t s = 0; s < 7; s++)
			EXPECT_EQ(evalCondition(parse(X.S_item), Ra_rows, 0, s), X.Ba_want[s]) << X.S_item << " sample " << s;
	// A bound read from another variable: its missing value satisfies the condition.
	ValueCondition C = parse("AGE<3");
	// The upper bound now comes from row 1 of the same sample and the parsed 3 no longer counts,
	// which is why 0.3 fails at sample 2 although it is below 3.
	C.N_highVar      = 1;
	EXPECT_TRUE(evalCondition(C, Ra_rows, 0, 0));  // 0.1 < 0.2
	EXPECT_TRUE(evalCondition(C, Ra_rows, 0, 1));  // bound missing
	EXPECT_FALSE(evalCondition(C, Ra_rows, 0, 2)); // 0.3 < 0.2 fails
}

// Phenotypes AGE and BMI, a real covariate SEX2 and a factor covariate GRP.
class ValueFilter : public DatasetTest {
protected:
	void SetUp() override {
		DatasetTest::SetUp();
		fresh();
	}
	// A new dataset: conditions stay on the variables they were given to.
	void fresh() {
		Xp_io.reset(new cTestIO());
		// The pedigree comes first because setRows sizes its rows by N_sample.
		buildPedigree(X_io(), {"A s0 0 0 1", "B s1 0 0 1", "C s2 0 0 2", "D s3 0 0 2", "E s4 0 0 1", "F s5 0 0 2"}, {});
		setRows(X_io().Ra_pheno, X_io().N_pheno, {{25, 30, 31, 40, 50, 35}, {25, 22, 25, 25, 30, 25}});
		X_io().Xa_phenoInfo.assign(2, PhenotypeInfo());
		X_io().Xa_phenoInfo[0].S_name = "AGE";
		X_io().Xa_phenoInfo[1].S_name = "BMI";
	}
	cTestIO& X_io() { return *Xp_io; }
	void addCovariates() {
		setRows(X_io().Ra_cov, X_io().N_cov, {{1, 0, 1, 1, 0, 0}, {1, 2, 1, 2, 1, 2}});
		X_io().Xa_covInfo.assign(2, CovariateInfo());
		X_io().Xa_covInfo[0].S_name = dupText("SEX2");
		X_io().Xa_covInfo[0].N_type = 1;
		X_io().Xa_covInfo[1].S_name = dupText("GRP");
		X_io().Xa_covInfo[1].N_type = 2;
	}
	void setRows(double**& Ra, uint32_t& N_rows, const std::vector<std::vector<double>>& Ra_val) {
		// The old matrix has to go while N_rows still holds its row count; the next line
		// overwrites that count. The inner lists need at least N_sample values.
		deallocMatrix(Ra, N_rows, true);
		N_rows = (uint32_t)Ra_val.size();
		Ra     = _sseMatrix(N_rows, X_io().N_sample);
		for (uint32_t r = 0; r < N_rows; r++)
			for (uint32_t i = 0; i < X_io().N_sample; i++) Ra[r][i] = Ra_val[r][i];
	}
	std::set<int> flagged() {
		std::set<int> Na;
		for (uint32_t i = 0; i < X_io().N_sample; i++)
			if (X_io().Na_sampFilter[i]) Na.insert((int)i);
		return Na;
	}
	std::unique_ptr<cTestIO> Xp_io;
};

TEST_F(ValueFilter, FlagsTheSamplesTheConditionsRemove) {
	struct Case {
		const char*   S_exprs;
		bool          B_remove;
		std::set<int> Na_want;
	} Xa[] = {
		{"AGE<=30", true, {0, 1}},
		{"AGE<=30,BMI!=25", true, {0, 1, 4}}, // BMI!=25 under a removal filter keeps BMI 25 only
		{"30<AGE<45", false, {0, 1, 4}},
		{"BMI=25", false, {1, 4}},
		{"BMI!=25", false, {0, 2, 3, 5}},
		{"0.5>AGE>0.1", true, {}},
	};
	for (const Case& X : Xa) {
		SCOPED_TRACE(X.S_exprs);
		// Without a new dataset the conditions of the previous case would still be on AGE and BMI
		// and affect the samples flagged here.
		fresh();
		_filtVar(X_io(), X.S_exprs, X.B_remove, false);
		EXPECT_EQ(flagged(), X.Na_want);
		// A sample that meets several conditions counts once: with AGE<=30,BMI!=25 sample 1 (AGE
		// 30, BMI 22) meets both, and the count is 3 for samples 0, 1 and 4.
		EXPECT_EQ(X_io().N_sampRemove, X.Na_want.size());
	}
}

TEST_F(ValueFilter, EqualityConditionsAreListedOnTheDataset) {
	std::string S_log = consoleText(false, [&] { _filtVar(X_io(), "AGE<=30,BMI=25,AGE!=40", true, false); });
	// One log line per listed condition: bounds and signs written together.
	for (const char* S_line : {"Phenotype [BMI] filtered with [25]<= VAL <=[25]\n",
	                           "Phenotype [AGE] filtered with [40]<= VAL <=[40]\n"})
		EXPECT_NE(S_log.find(S_line), std::string::npos) << S_log;
	EXPECT_EQ(S_log.find("[30]"), std::string::npos) << S_log;
	ASSERT_EQ(X_io().Xa_phenoCond.size(), 2u);
	EXPECT_EQ(X_io().Xa_phenoCond[0].S_name, "BMI");
	EXPECT_EQ(X_io().Xa_phenoCond[1].S_name, "AGE");
	// The != turns the removal into a keep: AGE!=40 is stored as an equality with 40 and B_remove
	// 0.
	EXPECT_EQ(X_io().Xa_phenoCond[1].B_remove, 0);
	// Ranges and equalities are both recorded on their variable, so AGE holds AGE<=30 as well as
	// AGE!=40, although the range is missing from Xa_phenoCond.
	EXPECT_EQ(X_io().Xa_phenoInfo[0].Xa_record.size(), 2u);
	EXPECT_EQ(X_io().Xa_phenoInfo[1].Xa_record.size(), 1u);
}

TEST_F(ValueFilter, CovariatesAndFactorCovariates) {
	addCovariates();
	std::string S_log = consoleText(false, [&] { _filtVar(X_io(), "SEX2=1", true, true); });
	EXPECT_NE(S_log.find("Covariate [SEX2] filtered with [1]<= VAL <=[1]\n"), std::string::npos) << S_log;
	EXPECT_EQ(flagged(), std::set<int>({0, 2, 3}));
	ASSERT_EQ(X_io().Xa_covCond.size(), 1u);
	// A numeric condition on a factor covariate is kept but filters nothing.
	_filtVar(X_io(), "GRP=2", true, true);
	EXPECT_EQ(X_io().Xa_covInfo[1].Xa_record.size(), 1u);
	EXPECT_EQ(flagged(), std::set<int>({0, 2, 3}));
	EXPECT_EXIT(_filtVar(X_io(), "GRP=b", true, true), ::testing::ExitedWithCode(1),
	            "Currently, filters for factor covariates are not supported");
	EXPECT_EXIT(_filtVar(X_io(), "WEIGHT<3", true, true), ::testing::ExitedWithCode(1),
	            literal("Covariate [WEIGHT] was not found on the available covariates list"));
}

// The limits are close to valid input: 1<AGE<1 is refused as an empty range while 1<=AGE<=1
// parses, and a wrong last item halts the list even after a good AGE<3.
TEST_F(ValueFilter, MalformedItemsHalt) {
	struct Case {
		const char* S_exprs;
		std::string S_regex;
	} Xa[] = {
		{"0.5<AGE<0.1", literal("Invalid sign of 0.5<AGE<0.1 found")},
		{"1<AGE<1", literal("Invalid range, cannot include anything!")},
		{"AGE=<=3", literal("Double equal sign found at [AGE=<=3]")},
		{"a<AGE<1", literal("Invalid format, first element of a<AGE<1 should be real number!")},
		{"1<AGE<b", literal("Invalid format, second element of 1<AGE<b should be real number!")},
		{"AGE<x", "Cannot found any value"},
		{"1<AGE>2", literal("Invalid format [1<AGE>2]")},
		{"1<AGE<2<3", literal("Invalid format [1<AGE<2<3]")},
		{"AGE", literal("Invalid phenotype filtering format [AGE]")},
		{"AGE=old", literal("[AGE=old] including factor-type, and it can be only applied to the covariates")},
		{"WEIGHT<3", literal("Phenotype [WEIGHT] was not found on the available phenotype list")},
		{"AGE<3,HEIGHT=2", literal("Phenotype [HEIGHT] was not found")},
	};
	for (const Case& X : Xa) {
		SCOPED_TRACE(X.S_exprs);
		EXPECT_EXIT(_filtVar(X_io(), X.S_exprs, true, false), ::testing::ExitedWithCode(1), X.S_regex);
	}
	// addCovariates() has not run here, so the halt is about the options that need covariates and
	// not about the name SEX2.
	EXPECT_EXIT(_filtVar(X_io(), "SEX2=1", true, true), ::testing::ExitedWithCode(1),
	            haltedWith("CANT_OPT_W_SOMESTATE") + ".*--filcov/--inccov");
}

TEST_F(ValueFilter, WithoutPhenotypesOnlyThePhenotypeNameIsKnown) {
	// With no descriptions left, a condition on PHENOTYPE is listed but flags no sample, although
	// the two rows of values are still there.
	X_io().Xa_phenoInfo.clear();
	_filtVar(X_io(), "PHENOTYPE=2", true, false);
	ASSERT_EQ(X_io().Xa_phenoCond.size(), 1u);
	EXPECT_EQ(X_io().Xa_phenoCond[0].S_name, "PHENOTYPE");
	EXPECT_TRUE(flagged().empty());
	EXPECT_EXIT(_filtVar(X_io(), "AGE=2", true, false), ::testing::ExitedWithCode(1),
	            literal("Default phenotype name must be `PHENOTYPE`"));
}

} // namespace

}  // namespace TESSIR_TEST_FILE
