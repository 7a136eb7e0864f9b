// Result accumulators: rows of 32-bit cells collected in memory.  A row has
// a number of leading cells and a number of following cells; the kinds keep
// every row, the best rows by one column, or (forbidden) rows that pass a
// condition.
//
// A store of capacity 0 is open: it starts with room for 2048 rows and grows
// when full.  A bounded store holds at most its capacity.
#pragma once
#include <cstddef>
#include <cstdint>

class cResult {
public:
	// Room for N_capacity rows of N_lead + N_follow cells (2048 rows when the
	// capacity is 0).
	cResult(uint32_t N_capacity, uint32_t N_lead, uint32_t N_follow);
	cResult(const cResult&)            = delete;
	cResult& operator=(const cResult&) = delete;
	// Kinds are deleted through the base.
	virtual ~cResult();

	// Adds N_count rows laid out one after another in Na_rows.
	virtual void update(const uint32_t* Na_rows, size_t N_count) = 0;

	const uint32_t* getRows() const { return Na_store; }
	size_t          getRowCount() const { return N_row; }
	uint32_t        getRowCells() const { return N_lead + N_follow; }

protected:
	uint32_t*       _rowAt(size_t N_idx) { return Na_store + N_idx * getRowCells(); }
	const uint32_t* _rowAt(size_t N_idx) const { return Na_store + N_idx * getRowCells(); }
	// True when one more row fits, growing an open store when it is full.
	bool _makeRoom();

	uint32_t* Na_store = nullptr;
	size_t    N_alloc  = 0; // rows the store has room for
	uint32_t  N_capacity;
	size_t    N_row = 0;
	uint32_t  N_lead;
	uint32_t  N_follow;
};

// Every row, in the order given.
class cAllResult : public cResult {
public:
	cAllResult(uint32_t N_capacity, uint32_t N_lead, uint32_t N_follow) : cResult(N_capacity, N_lead, N_follow) {}
	void update(const uint32_t* Na_rows, size_t N_count) override;
};

// The best rows by one following cell read as a 32-bit float: largest first
// when B_largest, else smallest first.  A NaN ranks below every number, so it
// never displaces one.
class cTopResult : public cResult {
public:
	cTopResult(uint32_t N_capacity, uint32_t N_lead, uint32_t N_follow, uint32_t N_rankCol, bool B_largest);
	void update(const uint32_t* Na_rows, size_t N_count) override;

private:
	float _rank(const uint32_t* Na_row) const;
	bool  _beats(float R_new, float R_kept) const;
	void  _insert(const uint32_t* Na_row);

	uint32_t N_rankCol; // counted after the leading cells
	bool     B_largest;
};

// Rows passing a threshold on one column; not allowed in this program, so
// every update halts.
class cCondResult : public cResult {
public:
	cCondResult(uint32_t N_lead, uint32_t N_follow, double R_threshold, uint32_t N_col, int32_t N_flag)
		: cResult(0, N_lead, N_follow), R_threshold(R_threshold), N_col(N_col), N_flag(N_flag) {}
	void update(const uint32_t* Na_rows, size_t N_count) override;

private:
	double   R_threshold;
	uint32_t N_col;
	int32_t  N_flag;
};
