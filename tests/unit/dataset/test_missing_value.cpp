// The missing code of phenotypes and covariates: only the code given by
// --mispheno (or the same number written otherwise) is missing, and a
// missing value is kept apart from every number, -9 included; a value is
// written with every digit it needs.
#include <gtest/gtest.h>

#include <cstdlib>

#include "dataset/missing_value.h"
#include "io/test_plink_fixture.h"

namespace TESSIR_TEST_FILE {

TEST(MissingValue, OnlyTheChosenCodeIsMissing) {
	struct Case {
		const char* S_code;
		const char* S_token;
		bool        B_anyCase, B_missing;
	} Xa_case[] = {
	    {"-9", "-9", false, true},      {"-9", "-9.0", false, true},  {"-9", "-9e0", true, true},
	    {"-9", "-90", false, false},    {"-9", "9", false, false},    {"-9", "NA", true, false},
	    {"NA", "NA", false, true},      {"NA", "na", true, true},     {"NA", "na", false, false},
	    {"NA", "-9", true, false},      {"NA", "-9.0", true, false},  {"0", "0.0", false, true},
	    {"0", "-0", false, true},       {"0", "0.5", false, false},   {"x", "X", true, true},
	};
	for (const Case& X : Xa_case) {
		plinktest::resetOptions();
		plinktest::setStr("mispheno", OPT.S_mispheno, X.S_code);
		EXPECT_EQ(isMissingCode(X.S_token, X.B_anyCase), X.B_missing) << X.S_code << " / " << X.S_token;
	}
	plinktest::resetOptions();
}

TEST(MissingValue, KeptApartFromEveryNumber) {
	EXPECT_TRUE(isMissingValue(R_MISSING_VALUE));
	for (double R : {-9.0, 0.0, -0.0, 1e308, -1e-308}) EXPECT_FALSE(isMissingValue(R)) << R;
	plinktest::resetOptions();
	EXPECT_EQ(sampleValueText(-9.0), "-9");
	EXPECT_EQ(sampleValueText(R_MISSING_VALUE), "-9");
	plinktest::setStr("mispheno", OPT.S_mispheno, "NA");
	EXPECT_EQ(sampleValueText(-9.0), "-9");
	EXPECT_EQ(sampleValueText(R_MISSING_VALUE), "NA");
	EXPECT_EQ(sampleValueText(2.5), "2.5");
	plinktest::resetOptions();
}

// The lists and matrices are read back (--sampvar of --makepheno and
// --makecov): every value as the double it is, short where it can be.
TEST(MissingValue, ValuesReadBackToTheSameDouble) {
	plinktest::resetOptions();
	EXPECT_EQ(sampleValueText(20000045.123), "20000045.123");
	EXPECT_EQ(sampleValueText(20000100.0), "20000100");
	EXPECT_EQ(sampleValueText(0.1), "0.1");
	for (double R : {1.0 / 3.0, 2e7 + 1.0 / 7.0, -1e-300, 123456789.98765432, 0.1 + 0.2})
		EXPECT_EQ(strtod(sampleValueText(R).c_str(), nullptr), R) << sampleValueText(R);
}

}  // namespace TESSIR_TEST_FILE
