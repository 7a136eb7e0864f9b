#include "analyses/relatedness/printed_digits.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "utils/disjoint_sets.h"

namespace {

// Whether a double holds the decimal M * 10^k (M > 0, at most 17 digits)
// exactly: an integer below 2^53, or, for k < 0, M / 10^-k = (M / 5^-k) /
// 2^-k, which needs 5^-k to divide M and the quotient below 2^53.
bool _heldByDouble(uint64_t M, int k) {
	const uint64_t N_TWO53 = 9007199254740992ULL;
	if (k >= 0) return k <= 22 && (double)M * std::pow(10.0, k) <= (double)N_TWO53;
	if (k < -27) return false; // 5^28 exceeds any M of 17 digits
	uint64_t N_five = 1;
	for (int q = 0; q < -k; q++) N_five *= 5;
	return M % N_five == 0 && M / N_five <= N_TWO53;
}

} // namespace

int8_t PrintedDigits::roundingExp() const {
	int e = N_last + std::min(0, N_sig - 6);
	return (int8_t)std::max(-127, std::min(127, e));
}

double PrintedDigits::unit() const {
	if (!whole()) return std::pow(10.0, N_last);
	if (!N_sig) return 0.0;
	return -std::pow(10.0, N_last + std::min(0, N_sig - 6));
}

PrintedDigits printedDigits(const std::string& S_tok) {
	PrintedDigits X;
	size_t        p = 0;
	if (p < S_tok.size() && (S_tok[p] == '-' || S_tok[p] == '+')) p++;
	std::string S_mantissa;
	int         N_frac  = 0;
	bool        B_point = false;
	for (; p < S_tok.size(); p++) {
		char c = S_tok[p];
		if (isdigit((unsigned char)c)) {
			S_mantissa += c;
			N_frac += B_point;
		} else if (c == '.' && !B_point)
			B_point = true;
		else
			break;
	}
	long N_exp10 = 0;
	if (p < S_tok.size() && (S_tok[p] == 'e' || S_tok[p] == 'E')) N_exp10 = strtol(S_tok.c_str() + p + 1, nullptr, 10);
	N_exp10             = std::max(-9999L, std::min(9999L, N_exp10));
	size_t      N_first = S_mantissa.find_first_not_of('0');
	std::string S_sig   = N_first == std::string::npos ? std::string() : S_mantissa.substr(N_first);
	X.N_last            = (int16_t)(N_exp10 - N_frac);
	X.N_sig             = (uint8_t)std::min<size_t>(255, S_sig.size());
	X.N_flags           = N_frac ? 0 : PrintedDigits::WHOLE;
	if (S_sig.empty()) {
		X.N_flags |= PrintedDigits::HELD;
		return X;
	}
	size_t      N_zeros = S_sig.size() - 1 - S_sig.find_last_not_of('0');
	std::string S_m     = S_sig.substr(0, S_sig.size() - N_zeros);
	// No double holds more than 17 significant digits.
	if (S_m.size() <= 17 && _heldByDouble(std::stoull(S_m), X.N_last + (int)N_zeros)) X.N_flags |= PrintedDigits::HELD;
	return X;
}

TextRounding textRounding(const double* const* R, uint32_t n,
                          const std::function<PrintedDigits(uint32_t i, uint32_t j)>& F_digits) {
	TextRounding  X;
	cDisjointSets X_family(n);
	for (uint32_t i = 0; i < n; i++)
		for (uint32_t j = 0; j < i; j++)
			if (R[i][j] != 0.0 || R[j][i] != 0.0) X_family.join(i, j);
	// A family with a cell whose digits show rounding is rounded whole.
	std::vector<uint8_t> Ba_rounded(n, 0);
	X.N_minDigits = 255;
	for (uint32_t i = 0; i < n; i++)
		for (uint32_t j = 0; j <= i; j++)
			for (uint32_t k = 0; k < (i == j ? 1u : 2u); k++) {
				PrintedDigits D = k ? F_digits(j, i) : F_digits(i, j);
				if (D.showsRounding()) Ba_rounded[X_family.root(i)] = 1;
				if (!D.N_sig) continue;
				X.N_minDigits = std::min<int>(X.N_minDigits, D.N_sig);
				X.N_maxDigits = std::max<int>(X.N_maxDigits, D.N_sig);
			}
	if (X.N_minDigits > X.N_maxDigits) X.N_minDigits = X.N_maxDigits;
	std::vector<int8_t> Na_exp((size_t)n * (n + 1) / 2, cCellRounding::EXACT);
	std::vector<double> Ra_sum(n, 0.0); // the squared rounding of each family's cells
	for (uint32_t i = 0; i < n; i++) {
		const uint32_t N_root = X_family.root(i);
		if (!Ba_rounded[N_root]) continue;
		for (uint32_t j = 0; j <= i; j++) {
			int8_t& e = Na_exp[(size_t)i * (i + 1) / 2 + j];
			for (uint32_t k = 0; k < (i == j ? 1u : 2u); k++) {
				PrintedDigits D = k ? F_digits(j, i) : F_digits(i, j);
				if (!D.exact()) e = std::max(e, D.roundingExp());
			}
			if (e == cCellRounding::EXACT) continue;
			double r = cCellRounding::ofExponent(e);
			Ra_sum[N_root] += (i == j ? 1.0 : 2.0) * r * r;
		}
	}
	for (uint32_t i = 0; i < n; i++) {
		if (X_family.root(i) != i) continue;
		X.N_families++;
		X.N_rounded += Ba_rounded[i];
		X.R_largest = std::max(X.R_largest, std::sqrt(Ra_sum[i]));
	}
	X.X_cells = cCellRounding::decimal(n, std::move(Na_exp));
	return X;
}
