// Enumerator of the k-element combinations of n items in lexicographic order.
#pragma once
#include <cstdint>

class cComb {
public:
	// Without a combination; get() halts until one is set up.
	cComb();
	// Positioned at the first combination 0, 1, ..., k-1 of n items.
	cComb(uint32_t N_k, int32_t N_n);
	~cComb();
	cComb(const cComb&)            = delete;
	cComb& operator=(const cComb&) = delete;

	// Writes up to N_count further combinations, row by row, into Na_out (row
	// r at Na_out + r * N_stride; a stride of 0 means k) and returns how many
	// it wrote; 0 once the enumeration is over.
	int32_t get(int32_t N_count, int32_t* Na_out, uint32_t N_stride = 0);

private:
	void     init(uint32_t N_k, int32_t N_n);
	bool     _hasCurrent() const;
	void     _advance();
	int32_t  N_counter = 0;
	int32_t  N_n       = 0;
	uint32_t N_k       = 0;
	int32_t* Na_cur    = nullptr;
	// Set once the only combination of k = 0 has been handed out.
	bool     B_doneEmpty = false;
};
