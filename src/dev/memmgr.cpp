#include "dev/memmgr.h"

#include <malloc.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "frame/common.h"
#include "frame/exporter.h"

namespace {
// Source unit reported by the allocation halts.
const char* const S_UNIT = "dev/memmgr";

// Byte counts are reported through a signed conversion so that they print
// with the error table's "%d".
long long asCount(size_t N_bytes) {
	return (long long)N_bytes;
}

template <typename T>
T** _typedRowArray(const char* S_func, size_t N_row, int N_line) {
	return (T**)_rowArray(S_func, N_row, S_UNIT, N_line);
}

// Fills the rows of a freshly allocated row array; N_colOf(i) gives the
// element count of row i, so one routine serves rectangles and triangles.
template <typename T, typename F>
T** _fillRows(const char* S_func, size_t N_row, const T* const* Xa_src, F N_colOf, int N_line) {
	T** Xa_ret = _typedRowArray<T>(S_func, N_row, N_line);
	for (size_t i = 0; i < N_row; i++) {
		size_t N_col  = N_colOf(i);
		size_t N_byte = _checkedBytes(S_func, N_col, sizeof(T));
		Xa_ret[i]     = (T*)_sseAlloc(S_func, N_byte, S_UNIT, N_line);
		if (Xa_src && N_byte) memcpy(Xa_ret[i], Xa_src[i], N_byte);
	}
	return Xa_ret;
}
} // namespace

size_t sseBlockSize(size_t N_bytes) {
	if (N_bytes == 0) return SSE_ALIGN;
	return (N_bytes + SSE_ALIGN - 1) & ~(SSE_ALIGN - 1);
}

size_t _checkedBytes(const char* S_func, size_t N_count, size_t N_size) {
	// Leave room for the rounding to 16 as well.
	if (N_size && N_count > (SIZE_MAX - SSE_ALIGN) / N_size) _haltOverflow(S_func, N_count, N_size);
	return N_count * N_size;
}

void _haltOverflow(const char* S_func, size_t N_count, size_t N_size) {
	haltMsg(S_func, "Failed to allocate [%zu] elements of [%zu] bytes from [%s]: size overflow", N_count, N_size,
		S_UNIT);
}

void _haltRefused(const char* S_func, size_t N_bytes, const char* S_file, int N_line) {
	releaseHaltMemory();
	halt(S_func, FAIL_MEMALLOC, asCount(N_bytes), S_file, N_line);
}

void* _alignedAlloc(const char* S_func, size_t N_bytes, size_t N_align, const char* S_file, int N_line) {
	if (N_bytes > SIZE_MAX - N_align)
		haltMsg(S_func, "Failed to allocate [%zu] bytes from [%s] at [%d] line: size overflow", N_bytes, S_file, N_line);
	size_t N_block = N_bytes == 0 ? N_align : (N_bytes + N_align - 1) & ~(N_align - 1);
	void*  P_ret   = nullptr;
	if (posix_memalign(&P_ret, N_align, N_block) != 0 || !P_ret) _haltRefused(S_func, N_bytes, S_file, N_line);
	return P_ret;
}

void returnFreedMemory() {
#ifdef __GLIBC__
	malloc_trim(0);
#endif
}

void* _sseAlloc(const char* S_func, size_t N_bytes, const char* S_file, int N_line) {
	return _alignedAlloc(S_func, N_bytes, SSE_ALIGN, S_file, N_line);
}

void** _rowArray(const char* S_func, size_t N_row, const char* S_file, int N_line) {
	size_t N_bytes = _checkedBytes(S_func, N_row, sizeof(void*));
	errno          = 0;
	void** Pa_ret  = new (std::nothrow) void*[N_row == 0 ? 1 : N_row];
	if (!Pa_ret) halt(S_func, FAIL_MEMALLOC_W_SYSMSG, asCount(N_bytes), S_file, N_line, strerror(errno ? errno : ENOMEM));
	return Pa_ret;
}

double* _sseVector(size_t N_len) {
	return (double*)_sseAlloc("_sseVector", _checkedBytes("_sseVector", N_len, sizeof(double)), S_UNIT, __LINE__);
}

double* _sseVector(size_t N_len, const double* Ra_src) {
	size_t  N_bytes = _checkedBytes("_sseVector", N_len, sizeof(double));
	double* Ra_ret  = (double*)_sseAlloc("_sseVector", N_bytes, S_UNIT, __LINE__);
	if (N_bytes) memcpy(Ra_ret, Ra_src, N_bytes);
	return Ra_ret;
}

double* _sseEmptyVec(size_t N_len) {
	size_t  N_bytes = _checkedBytes("_sseEmptyVec", N_len, sizeof(double));
	double* Ra_ret  = (double*)_sseAlloc("_sseEmptyVec", N_bytes, S_UNIT, __LINE__);
	memset(Ra_ret, 0, N_bytes);
	return Ra_ret;
}

double* _dblVector(size_t N_len) {
	return (double*)_sseAlloc("_dblVector", _checkedBytes("_dblVector", N_len, sizeof(double)), S_UNIT, __LINE__);
}

double** _sseMatrix(size_t N_row, size_t N_col, const double* const* Ra_src) {
	return _fillRows<double>("_sseMatrix", N_row, Ra_src, [N_col](size_t) { return N_col; }, __LINE__);
}

double** _dblMatrix(size_t N_row, size_t N_col, const double* const* Ra_src) {
	return _fillRows<double>("_dblMatrix", N_row, Ra_src, [N_col](size_t) { return N_col; }, __LINE__);
}

double** _sseSymMat(size_t N_sz, const double* const* Ra_src) {
	return _fillRows<double>("_sseSymMat", N_sz, Ra_src, [](size_t i) { return i + 1; }, __LINE__);
}

uint32_t** _sseUmatrix(size_t N_row, size_t N_col, const uint32_t* const* Na_src) {
	return _fillRows<uint32_t>("_sseUmatrix", N_row, Na_src, [N_col](size_t) { return N_col; }, __LINE__);
}

double** allocateMatrix(size_t N_row, size_t N_col) {
	double** Ra_ret  = _typedRowArray<double>("allocateMatrix", N_row, __LINE__);
	size_t   N_bytes = _checkedBytes("allocateMatrix", N_col, sizeof(double));
	for (size_t i = 0; i < N_row; i++) {
		errno     = 0;
		Ra_ret[i] = new (std::nothrow) double[N_col];
		if (!Ra_ret[i])
			halt("allocateMatrix", FAIL_MEMALLOC_W_SYSMSG, asCount(N_bytes), S_UNIT, __LINE__,
				strerror(errno ? errno : ENOMEM));
	}
	return Ra_ret;
}

// ---------------------------------------------------------------------------
// Tracking allocator

cMemRegistry::~cMemRegistry() {
	_logList();
	for (size_t i = 0; i < N_count; i++) {
		free(Xa_rec[i].S_file);
		free(Xa_rec[i].S_varName);
	}
	free(Xa_rec);
}

void cMemRegistry::_append(int32_t N_kind, const char* S_varName, const char* S_file, int N_line, size_t N_bytes,
	void* P_addr) {
	if (N_count == N_cap) {
		size_t     N_new = N_cap ? N_cap * 2 : 16;
		MemRecord* Xa_new =
			(MemRecord*)realloc(Xa_rec, _checkedBytes("_append", N_new, sizeof(MemRecord)));
		if (!Xa_new) halt("_append", FAIL_MEMALLOC_W_PROC, asCount(N_new * sizeof(MemRecord)));
		Xa_rec = Xa_new;
		N_cap  = N_new;
	}
	MemRecord& X_rec = Xa_rec[N_count++];
	X_rec.N_kind     = N_kind;
	X_rec.S_file     = strdup(S_file ? S_file : "");
	X_rec.S_varName  = strdup(S_varName ? S_varName : "");
	X_rec.N_bytes    = N_bytes;
	X_rec.N_line     = N_line;
	X_rec.P_addr     = P_addr;
}

void* cMemRegistry::alloc(const char* S_varName, const char* S_file, int N_line, size_t N_bytes, bool B_zero) {
	void* P_ret = B_zero ? calloc(N_bytes ? N_bytes : 1, 1) : malloc(N_bytes ? N_bytes : 1);
	if (!P_ret) halt("alloc", FAIL_MEMALLOC_W_PROC, asCount(N_bytes));
	logVerbose(1, "alloc", "%p [%s] allocated %zu bytes to %s\n", P_ret, S_file, N_bytes, S_varName);
	_append(0, S_varName, S_file, N_line, N_bytes, P_ret);
	return P_ret;
}

void* cMemRegistry::alloc16(const char* S_varName, const char* S_file, int N_line, size_t N_bytes, bool B_zero) {
	void* P_ret = nullptr;
	if (N_bytes > SIZE_MAX - SSE_ALIGN || posix_memalign(&P_ret, SSE_ALIGN, sseBlockSize(N_bytes)) != 0 || !P_ret)
		halt("alloc16", FAIL_MEMALLOC_W_PROC, asCount(N_bytes));
	if (B_zero) memset(P_ret, 0, sseBlockSize(N_bytes));
	logVerbose(1, "alloc16", "%p [%s] allocated %zu SSE bytes to %s\n", P_ret, S_file, N_bytes, S_varName);
	_append(1, S_varName, S_file, N_line, N_bytes, P_ret);
	return P_ret;
}

void cMemRegistry::memfree(const char* S_file, int N_line, void* P_addr) {
	for (size_t i = 0; i < N_count; i++) {
		if (Xa_rec[i].P_addr != P_addr) continue;
		logVerbose(1, "memfree", "%p freed\n", P_addr);
		// Both kinds come from the C library allocator.
		if (Xa_rec[i].N_kind != 0 && Xa_rec[i].N_kind != 1) halt("memfree", SYST_INVL_MEMTYPE, Xa_rec[i].N_kind);
		free(P_addr);
		free(Xa_rec[i].S_file);
		free(Xa_rec[i].S_varName);
		memmove(Xa_rec + i, Xa_rec + i + 1, (N_count - i - 1) * sizeof(MemRecord));
		N_count--;
		return;
	}
	logPrint(1, "memfree", "[%s::%d] Address `%p` is not registered\n", S_file, N_line, P_addr);
}

void cMemRegistry::_logList() {
	logPrint(1, "_report", "---- A LIST OF NON-FREED MEMORIES ---\n");
	for (size_t i = 0; i < N_count; i++)
		logPrint(1, "_report", "%s(line %d)::%s : %zu bytes\n", Xa_rec[i].S_file, Xa_rec[i].N_line,
			Xa_rec[i].S_varName, Xa_rec[i].N_bytes);
}

void cMemRegistry::_report(const char* S_ext) {
	if (!S_ext) {
		_logList();
		return;
	}
	cExporter* X_out = createExporter(S_ext);
	X_out->put("FILE\tLINE\tVARNAME\tSZ\n");
	for (size_t i = 0; i < N_count; i++)
		X_out->fmt("%s\t%d\t%s\t%zu\n", Xa_rec[i].S_file, Xa_rec[i].N_line, Xa_rec[i].S_varName, Xa_rec[i].N_bytes);
	delete X_out;
}
