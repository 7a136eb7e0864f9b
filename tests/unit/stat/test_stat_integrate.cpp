// Adaptive integration against R's integrate (QUADPACK QAGS / QAGI).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <string>

#include "stat/integrate.h"
#include "stat_fixture.h"

namespace TESSIR_TEST_FILE {

namespace {
// Runs integrate() on known integrands and compares value, error estimate, subinterval count and
// status code with a reference table or closed forms. Each test wraps an integrand in a Probe.
// run() hands its address to integrate() through the request, and the callback recovers it there,
// logs the batch size and replaces the abscissae by function values. Batch sizes pile up in a
// Probe across runs, so a test that counts batches for one run needs a fresh one. run() frees the
// evaluation buffer, while its caller deletes the returned result.
const double Inf = std::numeric_limits<double>::infinity();

// The integrands of make_fixtures.R, written with the same operations.
const std::map<std::string, std::function<double(double)>>& integrands() {
	// Built on the first call and then shared by reference; the keys must equal the name column of
	// integrate.tsv.
	static const std::map<std::string, std::function<double(double)>> X = {
	    {"square", [](double x) { return x * x; }},
	    {"expneg", [](double x) { return std::exp(-x); }},
	    {"normal", [](double x) { return 0.3989422804014327 * std::exp(-0.5 * x * x); }},
	    {"normal_left", [](double x) { return 0.3989422804014327 * std::exp(-0.5 * x * x); }},
	    {"invsqrt", [](double x) { return 1 / std::sqrt(x); }},
	    {"logx", [](double x) { return std::log(x); }},
	    {"pi_inf", [](double x) { return 1 / ((x + 1) * std::sqrt(x)); }},
	    {"osc", [](double x) { return std::sin(50 * x); }},
	    {"onepoint", [](double x) { return std::sin(50 * x); }},
	    {"pow09", [](double x) { return std::pow(x, -0.9); }},
	    {"peak", [](double x) { return 1 / ((x - 0.3) * (x - 0.3) + 1e-4); }},
	    {"chisq1_40",
	     [](double x) { return std::exp(-x / 2) / std::sqrt(2 * M_PI * x) * (1 - std::exp(-x / 3)); }},
	    {"lorentz", [](double x) { return 1 / (1 + x * x); }},
	    {"divergent", [](double x) { return 1 / x; }},
	    {"slowdecay", [](double x) { return 1 / (1 + x); }},
	    {"pow15", [](double x) { return std::pow(x, -1.5); }},
	    {"sin_inv", [](double x) { return std::sin(1 / x); }},
	    {"sqrt_pole", [](double x) { return std::pow(std::fabs(x - 1.0 / 3), -0.5); }},
	    {"sin_inf", [](double x) { return std::sin(x); }},
	    {"exp_tight", [](double x) { return std::exp(x); }},
	    {"log2sqrt",
	     [](double x) {
		     double l = std::log(x);
		     return std::pow(x, -0.5) * (l * l);
	     }},
	};
	return X;
}

struct Probe {
	std::function<double(double)> f;
	// A multiset keeps duplicates, so its size is the number of callback calls and count(15) the
	// number of calls with 15 points.
	std::multiset<int32_t>        Na_batch; // batch sizes seen
};

// Works in place: x holds n abscissae on entry and the n function values on return.
void probeIntegrand(double* x, int32_t n, IntegrationRequest* req) {
	Probe* P = (Probe*)req->X_data;
	P->Na_batch.insert(n);
	for (int32_t i = 0; i < n; i++) x[i] = P->f(x[i]);
}

// With stop 0 a failed integration comes back as a nonzero N_ier; with stop 1 the same failure
// ends the process, as the last death test expects.
IntegrationResult* run(Probe& P, double lo, double hi, int32_t limit, double epsAbs, double epsRel,
                       uint8_t stop = 0) {
	IntegrationRequest req{probeIntegrand, lo, hi, limit, epsAbs, epsRel, nullptr, &P};
	IntegrationResult* res = integrate(&req, stop);
	EXPECT_NE(req.Ra_eval, nullptr); // the last batch stays with the caller
	// The buffer is released with free, so it has to come from the malloc family, unlike the
	// result, which is deleted.
	free(req.Ra_eval);
	return res;
}
} // namespace

TEST(StatIntegrate, MatchesQuadpackReference) {
	auto Xa = loadStatFixture("integrate.tsv");
	ASSERT_EQ(Xa.size(), 21u);
	std::set<int32_t> Na_codes;
	for (const auto& r : Xa) {
		std::string S_name = r.str("name");
		// Must be fatal: at() on the next line would throw for a name without an integrand.
		ASSERT_TRUE(integrands().count(S_name)) << S_name;
		Probe              P{integrands().at(S_name), {}};
		IntegrationResult* res = run(P, r.num("lower"), r.num("upper"), (int32_t)r.num("limit"), r.num("epsabs"),
		                             r.num("epsrel"));
		EXPECT_EQ(res->N_ier, (int32_t)r.num("code")) << S_name;
		Na_codes.insert(res->N_ier);
		EXPECT_EQ(res->N_subdiv, (int32_t)r.num("subdivisions")) << S_name;
		EXPECT_TRUE(relClose(res->R_value, r.num("value"), 1e-13))
		    << S_name << " value " << res->R_value << " want " << r.str("value");
		EXPECT_TRUE(relClose(res->R_absErr, r.num("abserr"), 1e-9))
		    << S_name << " error " << res->R_absErr << " want " << r.str("abserr");
		delete res;
	}
	// The table covers every code that a run can return.
	EXPECT_EQ(Na_codes, std::set<int32_t>({0, 1, 2, 4, 5}));
}

TEST(StatIntegrate, BatchesAndInfiniteRanges) {
	Probe P{[](double x) { return x * x; }, {}};
	IntegrationResult* res = run(P, 0, 1, 100, 1e-8, 1e-8);
	EXPECT_NEAR(res->R_value, 1.0 / 3.0, 1e-15);
	EXPECT_EQ(res->N_ier, 0);
	EXPECT_EQ(res->N_subdiv, 1);
	// The 21-point rule is exact for x * x up to rounding, so the first application is accepted
	// and nothing is bisected.
	EXPECT_EQ(P.Na_batch, std::multiset<int32_t>({21}));
	delete res;

	// +inf and -inf upper bounds with a finite lower bound are the same integral.
	Probe Pe{[](double x) { return std::exp(-x); }, {}};
	IntegrationResult* up   = run(Pe, 0, Inf, 100, 1e-10, 1e-10);
	IntegrationResult* down = run(Pe, 0, -Inf, 100, 1e-10, 1e-10);
	EXPECT_NEAR(up->R_value, 1.0, 1e-12);
	EXPECT_EQ(up->R_value, down->R_value);
	EXPECT_EQ(up->N_subdiv, down->N_subdiv);
	// Pe served both runs, so this checks the batches of the two directions together.
	for (int32_t n : Pe.Na_batch) EXPECT_EQ(n, 15);
	delete up;
	delete down;

	// The whole line: two batches of 15 per rule application.
	Probe Pn{[](double x) { return 0.3989422804014327 * std::exp(-0.5 * x * x); }, {}};
	res = run(Pn, -Inf, Inf, 100, 1e-10, 1e-10);
	EXPECT_NEAR(res->R_value, 1.0, 1e-12);
	EXPECT_EQ(Pn.Na_batch.count(15), Pn.Na_batch.size());
	EXPECT_EQ(Pn.Na_batch.size() % 2, 0u);
	// Each bisection replaces one interval by two new rule applications, so s subintervals cost 1
	// + 2(s - 1) = 2s - 1 applications. For s = 3 that is 5 applications and 10 batches.
	EXPECT_EQ(Pn.Na_batch.size(), 2u * (2 * res->N_subdiv - 1));
	delete res;
}

TEST(StatIntegrate, ErrorCodesAndMessages) {
	Probe P{[](double x) { return std::sin(50 * x); }, {}};
	// A limit of 1 forbids any bisection, and one rule application cannot resolve the roughly 80
	// periods of sin(50x) on [0, 10].
	IntegrationResult* res = run(P, 0, 10, 1, 1e-10, 1e-10);
	EXPECT_EQ(res->N_ier, 1);
	EXPECT_EQ(res->N_subdiv, 1);
	delete res;
	const char* Sa_want[7] = {"OK",
	                          "maximum number of subdivisions reached",
	                          "roundoff error was detected",
	                          "extremely bad integrand behavior",
	                          "roundoff error is detected in the extrapolation table",
	                          "the integral is probably divergent",
	                          "the input is invalid"};
	for (int i = 0; i < 7; i++) EXPECT_STREQ(integrationMessage(i), Sa_want[i]);
	// A NaN integrand does not halt; the value is NaN.
	Probe Pnan{[](double x) { return x > 0.5 ? std::nan("") : x; }, {}};
	res = run(Pnan, 0, 1, 100, 1e-8, 1e-8);
	EXPECT_TRUE(std::isnan(res->R_value));
	delete res;
}

TEST(StatIntegrate, HaltsOnInvalidInputAndFailures) {
	Probe P{[](double x) { return x; }, {}};
	// EXPECT_EXIT runs the call in a child process, so the exit does not end the test program; the
	// text is matched against stderr.
	EXPECT_EXIT(run(P, 0, 1, 0, 1e-8, 1e-8), ::testing::ExitedWithCode(1), "invalid parameter values");
	EXPECT_EXIT(run(P, 0, 1, -5, 1e-8, 1e-8), ::testing::ExitedWithCode(1), "invalid parameter values");
	// With no absolute tolerance, QUADPACK refuses a relative one below 50 machine epsilons, about
	// 1.1e-14.
	EXPECT_EXIT(run(P, 0, 1, 100, 0.0, 1e-15), ::testing::ExitedWithCode(1), "invalid parameter values");
	Probe Pinf{[](double x) { return x < 0.5 ? x : Inf; }, {}};
	// Unlike the NaN integrand above, an infinite value halts even with stop 0.
	EXPECT_EXIT(run(Pinf, 0, 1, 100, 1e-8, 1e-8), ::testing::ExitedWithCode(1), "non-finite function value");
	Probe Posc{[](double x) { return std::sin(50 * x); }, {}};
	EXPECT_EXIT(run(Posc, 0, 10, 1, 1e-10, 1e-10, 1), ::testing::ExitedWithCode(1),
	            "Integration failed : maximum number of subdivisions reached");
}

}  // namespace TESSIR_TEST_FILE
