// Per-chromosome index of a dataset's variants, sorted by position without
// touching the dataset's own variant order.
#pragma once
#include <cstdint>

#include "utils/chromosome.h"

class cIO;
struct VariantRecord;

class cVariantMap {
public:
	// One slot per chromosome code; slot 0 also takes the unplaced variants.
	static const int32_t N_SLOTS = MAX_CHR_ANY_SPECIES + 1;

	// An empty map without a dataset.
	cVariantMap();
	// Sorts the variants of X_io; under --verbose 1 writes "variant.map.res".
	explicit cVariantMap(cIO* X_io);
	cVariantMap(const cVariantMap&)            = delete;
	cVariantMap& operator=(const cVariantMap&) = delete;
	~cVariantMap();

	// Per-slot arrays of record pointers, indexed by chromosome code; when
	// Np_counts is given it receives the per-slot counts.
	VariantRecord*** getVariantPointerLists(const uint32_t** Np_counts = nullptr);
	// Per-slot arrays of indices into the dataset's variant list, parallel
	// to the record arrays.
	uint32_t** getVariantIndexLists(const uint32_t** Np_counts = nullptr);

	// The slot of a chromosome code: unplaced codes (0, negative) and codes
	// beyond the species go to slot 0.
	static int32_t slotOf(int32_t N_chr);

private:
	void _count();
	void _allocate();
	void _place(VariantRecord* X_vrt, uint32_t N_idx);
	void _export();

	cIO*            X_io = nullptr;
	VariantRecord** Xa_vrtSlot[N_SLOTS];
	uint32_t*       Na_idxSlot[N_SLOTS];
	uint32_t        Na_count[N_SLOTS];
};
