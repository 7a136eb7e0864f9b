// Aligned allocation of vectors and row-pointer matrices.
//
// Every vector and every matrix row is a separate block that starts on a
// 16-byte boundary and spans a whole multiple of 16 bytes, so the SSE2
// kernels may load and store two doubles at a time with aligned moves,
// including the padding lane after an odd-length row.  A failing allocation
// halts the program (FAIL_MEMALLOC / FAIL_MEMALLOC_W_SYSMSG); nothing here
// ever returns null for a request it accepted.
//
// Ownership: the caller owns the result.  Aligned vectors are released with
// free(); row-pointer matrices with deallocMatrix(rows, rowCount, aligned).
// New code holds its buffers in the owning types of dev/buffers.h instead.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

// Alignment of every block, in bytes.
const size_t SSE_ALIGN = 16;

// Bytes actually reserved for a request of N_bytes: rounded up to a multiple
// of 16, at least 16 so that an empty request still yields a block of its own.
size_t sseBlockSize(size_t N_bytes);

// Aligned vector of N_len doubles, contents not cleared.
double* _sseVector(size_t N_len);
// Aligned vector holding a copy of the first N_len doubles of Ra_src.
double* _sseVector(size_t N_len, const double* Ra_src);
// Aligned vector of N_len doubles, all 0.0.
double* _sseEmptyVec(size_t N_len);
// Same as _sseVector(N_len).
double* _dblVector(size_t N_len);

// N_row x N_col matrix of aligned rows; row i copies the first N_col doubles
// of Ra_src[i] when a source is given, else the contents are not cleared.
double** _sseMatrix(size_t N_row, size_t N_col, const double* const* Ra_src = nullptr);
// Same as _sseMatrix.
double** _dblMatrix(size_t N_row, size_t N_col, const double* const* Ra_src = nullptr);
// Lower triangle of order N_sz: row i holds i+1 doubles, copied from the
// first i+1 doubles of Ra_src[i] when a source is given.
double** _sseSymMat(size_t N_sz, const double* const* Ra_src = nullptr);
// N_row x N_col matrix of aligned rows of 32-bit elements.
uint32_t** _sseUmatrix(size_t N_row, size_t N_col, const uint32_t* const* Na_src = nullptr);
// N_row x N_col matrix whose rows come from new[] (not aligned); release it
// with deallocMatrix(..., false).
double** allocateMatrix(size_t N_row, size_t N_col);

// Releases a row-pointer matrix of any element type: each non-null row with
// free() when B_aligned is set (rows from the allocators above) or delete[]
// otherwise, then the row array with delete[].  A null row array is a no-op.
template <typename T>
void deallocMatrix(T** Xa_mat, size_t N_row, bool B_aligned) {
	if (!Xa_mat) return;
	for (size_t i = 0; i < N_row; i++) {
		if (!Xa_mat[i]) continue;
		if (B_aligned)
			free((void*)Xa_mat[i]);
		else
			delete[] Xa_mat[i];
		Xa_mat[i] = nullptr;
	}
	delete[] Xa_mat;
}
inline void deallocMatrix(std::nullptr_t, size_t, bool) {}

// Gives heap memory freed so far back to the system where the C library
// allows it (glibc's malloc_trim): rows of a large matrix come from the heap
// once the allocator has raised its threshold for separate mappings, and
// freeing them alone would leave the resident size where it was.
void returnFreedMemory();

// Low-level pieces shared with the other allocators of the program (the
// zero-filled matrices of the linear algebra): an aligned block for N_bytes
// and a row array of N_row pointers, each halting on failure in the name of
// S_func.  N_line is the caller's source line, reported by the halt.
void*   _sseAlloc(const char* S_func, size_t N_bytes, const char* S_file, int N_line);
// The same on an N_align-byte boundary (a power of two, at least 16), the
// block rounded up to a whole multiple of N_align.
void*   _alignedAlloc(const char* S_func, size_t N_bytes, size_t N_align, const char* S_file, int N_line);
void**  _rowArray(const char* S_func, size_t N_row, const char* S_file, int N_line);
// N_count * N_size, halting in the name of S_func when it does not fit size_t.
size_t  _checkedBytes(const char* S_func, size_t N_count, size_t N_size);

// Halts with FAIL_MEMALLOC for a block of N_bytes the system refused.
[[noreturn]] void _haltRefused(const char* S_func, size_t N_bytes, const char* S_file, int N_line);
// Halts for N_count elements of N_size bytes that no block can hold.
[[noreturn]] void _haltOverflow(const char* S_func, size_t N_count, size_t N_size);

// Sizes X_vec to N_len copies of X_fill.  The standard containers throw when
// the system refuses the block, and an exception nobody catches aborts the
// run without saying what was asked: this halts instead, with the byte count.
template <typename V>
void _checkedAssign(const char* S_func, V& X_vec, size_t N_len, const typename V::value_type& X_fill,
                    const char* S_file, int N_line) {
	size_t N_bytes = _checkedBytes(S_func, N_len, sizeof(typename V::value_type));
	if (N_len > X_vec.max_size()) _haltOverflow(S_func, N_len, sizeof(typename V::value_type));
	try {
		X_vec.assign(N_len, X_fill);
	} catch (const std::bad_alloc&) {
		_haltRefused(S_func, N_bytes, S_file, N_line);
	}
}

// Tracking allocator with a leak report; a debugging aid.
class cMemRegistry {
public:
	cMemRegistry() = default;
	~cMemRegistry();
	cMemRegistry(const cMemRegistry&)            = delete;
	cMemRegistry& operator=(const cMemRegistry&) = delete;

	// Plain block of N_bytes, zero-filled when B_zero is set.
	void* alloc(const char* S_varName, const char* S_file, int N_line, size_t N_bytes, bool B_zero);
	// 16-byte-aligned block of N_bytes rounded up to 16, zero-filled on request.
	void* alloc16(const char* S_varName, const char* S_file, int N_line, size_t N_bytes, bool B_zero);
	// Frees a registered block; an unknown address is only logged.
	void  memfree(const char* S_file, int N_line, void* P_addr);
	// Lists the blocks still registered: into the result file with extension
	// S_ext when given, else to the log.
	void  _report(const char* S_ext = nullptr);
	size_t getCount() const { return N_count; }

private:
	struct MemRecord {
		int32_t N_kind; // 0 plain, 1 aligned
		char*   S_file;
		char*   S_varName;
		size_t  N_bytes;
		int32_t N_line;
		void*   P_addr;
	};
	void       _append(int32_t N_kind, const char* S_varName, const char* S_file, int N_line, size_t N_bytes, void* P_addr);
	void       _logList();
	MemRecord* Xa_rec   = nullptr;
	size_t     N_count  = 0;
	size_t     N_cap    = 0;
};
