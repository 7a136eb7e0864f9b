/*
 * Groups the variants of a dataset by chromosome slot and keeps each slot ordered by position. The
 * constructor counts the variants per slot, allocates arrays of that size, resets the counts and
 * inserts the variants one by one, so Na_count serves first as capacity and then as fill level.
 * The record pointers lead into the dataset's own variant list, so the map holds only while that
 * list is neither resized nor reordered.
 */
#include "dataset/variantmap.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "frame/common.h"
#include "frame/exporter.h"
#include "dataset/dataset.h"
#include "frame/option.h"
#include "frame/timer.h"

namespace {
const char* const S_UNIT = "data";

// A block of N_elem elements of T; halts when the system refuses it.
template <typename T>
T* _allocSlot(uint32_t N_elem) {
	// An empty slot still asks for one element, since malloc(0) may return null, which would read
	// as a failure here.
	size_t N_bytes = sizeof(T) * (N_elem ? N_elem : 1);
	T*     Xa_ret  = (T*)malloc(N_bytes);
	if (!Xa_ret) halt("init", FAIL_MEMALLOC_W_SYSMSG, (long long)N_bytes, S_UNIT, __LINE__, strerror(errno ? errno : ENOMEM));
	return Xa_ret;
}
} // namespace

cVariantMap::cVariantMap() {
	// _allocate fills only the slots of the current species; the null pointers left in the others
	// are what the destructor can pass to free.
	memset(Xa_vrtSlot, 0, sizeof(Xa_vrtSlot));
	memset(Na_idxSlot, 0, sizeof(Na_idxSlot));
	memset(Na_count, 0, sizeof(Na_count));
}

cVariantMap::cVariantMap(cIO* X_io) : cVariantMap() {
	this->X_io = X_io;
	_count();
	_allocate();
	cTimer X_timer;
	memset(Na_count, 0, sizeof(Na_count)); // counts now follow the placed entries
	for (uint32_t j = 0; j < (uint32_t)X_io->Xa_vrt.size(); j++) _place(&X_io->Xa_vrt[j], j);
	if (OPT.B_verbose == 1) _export();
	logVerbose(1, "init", "Variant categorization took [%s]\n", X_timer.getReadable());
}

cVariantMap::~cVariantMap() {
	// Every slot is released, whatever the species, so a map never leaks
	// when the species settings change after it was built.
	for (int32_t c = 0; c < N_SLOTS; c++) {
		free(Xa_vrtSlot[c]);
		free(Na_idxSlot[c]);
	}
}

int32_t cVariantMap::slotOf(int32_t N_chr) {
	// With N_maxChr 26, code 26 keeps its slot while 27 and -1 go to slot 0. _count and _place
	// must get the same answer for a variant, or a slot would outgrow its block.
	if (N_chr <= 0 || N_chr > OPT.N_maxChr || N_chr >= N_SLOTS) return 0;
	return N_chr;
}

VariantRecord*** cVariantMap::getVariantPointerLists(const uint32_t** Np_counts) {
	if (Np_counts) *Np_counts = Na_count;
	return Xa_vrtSlot;
}

uint32_t** cVariantMap::getVariantIndexLists(const uint32_t** Np_counts) {
	if (Np_counts) *Np_counts = Na_count;
	return Na_idxSlot;
}

void cVariantMap::_count() {
	for (const VariantRecord& X_vrt : X_io->Xa_vrt) Na_count[slotOf(X_vrt.N_chr)]++;
}

void cVariantMap::_allocate() {
	for (int32_t c = 0; c <= OPT.N_maxChr && c < N_SLOTS; c++) {
		Xa_vrtSlot[c] = _allocSlot<VariantRecord*>(Na_count[c]);
		Na_idxSlot[c] = _allocSlot<uint32_t>(Na_count[c]);
	}
}

// Insertion by a halving search over the entries already placed; an equal
// position is inserted right at the entry the search meets.
void cVariantMap::_place(VariantRecord* X_vrt, uint32_t N_idx) {
	int32_t         N_slot = slotOf(X_vrt->N_chr);
	VariantRecord** Xa_rec = Xa_vrtSlot[N_slot];
	uint32_t*       Na_idx = Na_idxSlot[N_slot];
	uint32_t        N_pos  = (uint32_t)X_vrt->N_pos;
	uint32_t        N_lo = 0, N_hi = Na_count[N_slot], N_ins = N_hi;
	// Placing 25 among 10, 20, 30 compares with 20, then 30, and ends with both bounds at 2, the
	// insertion point. Placing another 20 stops at index 1, ahead of the earlier one, so equal
	// positions need not keep dataset order.
	for (;;) {
		if (N_lo >= N_hi) {
			N_ins = N_lo;
			break;
		}
		uint32_t N_mid = (N_lo + N_hi) / 2;
		uint32_t N_cur = (uint32_t)Xa_rec[N_mid]->N_pos;
		if (N_pos > N_cur)
			N_lo = N_mid + 1;
		else if (N_pos < N_cur)
			N_hi = N_mid;
		else {
			N_ins = N_mid;
			break;
		}
	}
	uint32_t N_move = Na_count[N_slot] - N_ins;
	// Source and target overlap, hence memmove. Both arrays shift alike so that an entry and its
	// index stay at the same place.
	memmove(Xa_rec + N_ins + 1, Xa_rec + N_ins, N_move * sizeof(*Xa_rec));
	memmove(Na_idx + N_ins + 1, Na_idx + N_ins, N_move * sizeof(*Na_idx));
	Xa_rec[N_ins] = X_vrt;
	Na_idx[N_ins] = N_idx;
	Na_count[N_slot]++;
}

void cVariantMap::_export() {
	LOGOUTPUT("init", "Mapping status is exported to [%s.variant.map.res]\n", OPT.S_out ? OPT.S_out : "res");
	cExporter* X_out = createExporter("variant.map.res");
	for (int32_t c = 0; c <= OPT.N_maxChr && c < N_SLOTS; c++) {
		if (!Na_count[c]) continue;
		X_out->put(getChrStr(c));
		for (uint32_t i = 0; i < Na_count[c]; i++) {
			const VariantRecord* X_vrt = Xa_vrtSlot[c][i];
			uint32_t             N_idx = Na_idxSlot[c][i];
			// The bound is tested first, so a bad index halts without being used to reach a
			// record.
			if (N_idx >= X_io->Xa_vrt.size() || &X_io->Xa_vrt[N_idx] != X_vrt)
				haltMsg("init", "Variant [%s] have different index [%d]\n", exportText(X_vrt->S_name), (int)N_idx);
			X_out->fmt("\t%s[%d]", exportText(X_vrt->S_name), (int)X_vrt->N_pos);
		}
		X_out->put("\n");
	}
	delete X_out;
}
