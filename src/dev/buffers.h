// Owning buffers on the aligned allocators of dev/memmgr: an aligned array
// and a matrix of aligned rows, each freed by its destructor.  They move and
// do not copy, so ownership is in the type instead of in a comment.  The row
// matrix hands out the double** the kernels take.  A failing allocation halts,
// as every allocator of dev/memmgr does.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <utility>

#include "dev/memmgr.h"

// Alignment of a block that should start on its own cache line.
const size_t CACHE_ALIGN = 64;

// N_len elements of T, zero-filled, in one block that starts on an N_ALIGN
// boundary and spans a whole multiple of N_ALIGN bytes (so SSE2 kernels may
// touch the padding lane after an odd length).  A constructed array always
// owns a block, also for N_len 0; a default-constructed or moved-from one
// owns nothing and data() is null.
template <typename T, size_t N_ALIGN = SSE_ALIGN>
class cAlignedArray {
	static_assert(std::is_trivially_copyable<T>::value && std::is_trivially_destructible<T>::value,
	              "the block is raw memory: T must need no constructor or destructor");
	static_assert(N_ALIGN >= SSE_ALIGN && (N_ALIGN & (N_ALIGN - 1)) == 0, "alignment must be a power of two >= 16");

public:
	cAlignedArray() = default;
	explicit cAlignedArray(size_t N_len) : N_len(N_len) {
		size_t N_bytes = _checkedBytes("cAlignedArray", N_len, sizeof(T));
		Xa_data        = (T*)_alignedAlloc("cAlignedArray", N_bytes, N_ALIGN, "dev/buffers", __LINE__);
		memset((void*)Xa_data, 0, N_bytes);
	}
	cAlignedArray(cAlignedArray&& X_other) noexcept
	    : Xa_data(std::exchange(X_other.Xa_data, nullptr)), N_len(std::exchange(X_other.N_len, 0)) {}
	cAlignedArray& operator=(cAlignedArray&& X_other) noexcept {
		if (this != &X_other) {
			free(Xa_data);
			Xa_data = std::exchange(X_other.Xa_data, nullptr);
			N_len   = std::exchange(X_other.N_len, 0);
		}
		return *this;
	}
	cAlignedArray(const cAlignedArray&)            = delete;
	cAlignedArray& operator=(const cAlignedArray&) = delete;
	~cAlignedArray() { free(Xa_data); }

	T*       data() { return Xa_data; }
	const T* data() const { return Xa_data; }
	size_t   size() const { return N_len; }
	T&       operator[](size_t i) { return Xa_data[i]; }
	const T& operator[](size_t i) const { return Xa_data[i]; }
	T*       begin() { return Xa_data; }
	T*       end() { return Xa_data + N_len; }
	const T* begin() const { return Xa_data; }
	const T* end() const { return Xa_data + N_len; }

	// Gives the block up to code that frees it with free(); the array is empty after.
	T* release() {
		N_len = 0;
		return std::exchange(Xa_data, nullptr);
	}

private:
	T*     Xa_data = nullptr;
	size_t N_len   = 0;
};

// N_row x N_col doubles, zero-filled, each row its own block of the row
// allocators of dev/memmgr (16-byte aligned, a whole multiple of 16 bytes).
// rows() is the double** the kernels take; the row array itself belongs to
// the matrix, so the kernels must not replace or free its rows.  A
// default-constructed or moved-from matrix owns nothing and rows() is null.
class cRowMatrix {
public:
	cRowMatrix() = default;
	cRowMatrix(size_t N_row, size_t N_col);
	// Takes over Ra_rows, N_row rows of N_col doubles from the aligned
	// allocators (as the kernels return them; freed by deallocMatrix(rows,
	// N_row, true)).  A null Ra_rows gives an empty matrix.
	static cRowMatrix adopt(double** Ra_rows, size_t N_row, size_t N_col);
	cRowMatrix(cRowMatrix&& X_other) noexcept;
	cRowMatrix& operator=(cRowMatrix&& X_other) noexcept;
	cRowMatrix(const cRowMatrix&)            = delete;
	cRowMatrix& operator=(const cRowMatrix&) = delete;
	~cRowMatrix();

	double**            rows() { return Ra_rows; }
	const double* const* rows() const { return Ra_rows; }
	double*             operator[](size_t i) { return Ra_rows[i]; }
	const double*       operator[](size_t i) const { return Ra_rows[i]; }
	size_t              rowCount() const { return N_row; }
	size_t              colCount() const { return N_col; }

	// Gives the rows up to code that frees them with deallocMatrix(rows,
	// rowCount, true); the matrix is empty after.
	double** release();

private:
	double** Ra_rows = nullptr;
	size_t   N_row   = 0;
	size_t   N_col   = 0;
};
