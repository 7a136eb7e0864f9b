// What the digits of a printed number say of its precision: the power of ten
// of its last digit, its significant digits, and whether a double holds it.
// A "%g" writer prints six significant digits and drops trailing zeros
// ("0.9999996" as "1", 1.00000e-05 as "1e-05"): a value of fewer digits
// stands for its sixth significant digit.
#pragma once
#include <cstdint>
#include <string>

struct PrintedDigits {
	int16_t N_last  = 0; // the power of ten of the last printed digit ("0.125" -3, "2e-05" -5, "1500" 0)
	uint8_t N_sig   = 0; // significant digits, trailing zeros included ("0.500" 3, "0" 0), at most 255
	uint8_t N_flags = 0;

	// A value without digits after its point or exponent's shift ("1", "2e-05").
	bool whole() const { return N_flags & WHOLE; }
	// A double holds the printed value exactly.
	bool held() const { return N_flags & HELD; }
	// Exact by its own digits: a 0, or 15 significant digits or more.
	bool exact() const { return N_sig == 0 || N_sig >= 15; }
	// Its digits show a writer that rounds: fewer than 10 significant
	// digits, and no double holds the value.
	bool showsRounding() const { return N_sig > 0 && N_sig < 10 && !held(); }
	// The power of ten of its rounding unit where its writer rounded: its
	// last digit, or its sixth significant digit where that is finer; within
	// [-127, 127].
	int8_t roundingExp() const;
	// The unit of the last printed digit, for the agreement of the two
	// values of a pair: positive for a value with digits after its point
	// ("0.1235" 1e-4); negative for a whole number, which stands for six
	// significant digits (the value of its sixth, "1" -1e-5); 0 for "0".
	double unit() const;
	// Half the unit of its rounding, 0.5 x 10^roundingExp(): how far the
	// value it stands for may lie from it; 0 for "0", which is exact.
	double halfUnit() const;

	static constexpr uint8_t WHOLE = 1, HELD = 2;
};

// The digits of a number token (a sign, digits with a point, an exponent).
PrintedDigits printedDigits(const std::string& S_tok);
