// The rank-based inverse-normal transform against R's
// qnorm((rank(x, ties.method = "first") - 0.5) / m) (tests/data/dormant).
#include "test_paths.h"
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "stat/normal_transform.h"
#include "stat/specfunc.h"

namespace TESSIR_TEST_FILE {

namespace {

TEST(InvNormTransform, MatchesRWithTiesInInputOrder) {
	std::ifstream X_in(std::string(testDataDir()) + "/dormant/invnorm.tsv");
	ASSERT_TRUE(X_in.good());
	std::string S_line;
	std::getline(X_in, S_line); // header
	std::vector<double> Ra_x, Ra_want;
	for (double x, y; X_in >> x >> y;) Ra_x.push_back(x), Ra_want.push_back(y);
	ASSERT_EQ(Ra_x.size(), 12u);
	invNormTransform(Ra_x.data(), Ra_x.size());
	for (size_t i = 0; i < Ra_x.size(); i++) EXPECT_NEAR(Ra_x[i], Ra_want[i], 1e-13) << i;
	// The three values 3.2 are tied: ranks in input order give three different values.
	EXPECT_LT(Ra_x[0], Ra_x[3]);
	EXPECT_LT(Ra_x[3], Ra_x[9]);
}

TEST(InvNormTransform, MissingValuesStay) {
	double Ra[] = {3, -9, 1};
	invNormTransform(Ra, 3);
	EXPECT_DOUBLE_EQ(Ra[0], qnorm(0.75, 0, 1, 1, 0));
	EXPECT_EQ(Ra[1], -9.0);
	EXPECT_DOUBLE_EQ(Ra[2], qnorm(0.25, 0, 1, 1, 0));
	double Ra_none[] = {-9, -9};
	invNormTransform(Ra_none, 2);
	EXPECT_EQ(Ra_none[0], -9.0);
	EXPECT_EQ(Ra_none[1], -9.0);
	double Ra_one[] = {42};
	invNormTransform(Ra_one, 1);
	EXPECT_EQ(Ra_one[0], 0.0); // qnorm(0.5)
	invNormTransform(nullptr, 0);
}

} // namespace

}  // namespace TESSIR_TEST_FILE
