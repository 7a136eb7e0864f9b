#include "utils/printed_digits.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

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

double PrintedDigits::halfUnit() const { return N_sig ? 0.5 * std::pow(10.0, roundingExp()) : 0.0; }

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
