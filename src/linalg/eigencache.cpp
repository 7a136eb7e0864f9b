// The eigen cache: eigenvectors and eigenvalues of the relatedness matrix
// kept between runs in "<prefix>.eigen.vect" and "<prefix>.eigen.val".
//
// A cache is written with 17 significant digits, so that a pair read back
// gives the estimates of the pair computed, and it is used only when it
// reproduces the matrix at hand: a cache of the right size made from another
// relatedness (other samples, another method) would silently give wrong fits.
// Its values keep their signs (the null model takes them zeroed, the inverse
// of the relatedness with their signs), so a cache of an indefinite matrix
// reproduces that matrix; one written with the zeroed values does not, and
// is computed anew.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "frame/common.h"
#include "dev/memmgr.h"
#include "frame/exporter.h"
#include "frame/stream.h"
#include "linalg/decomp.h"
#include "linalg/matrix_export.h"

namespace {

EigenCacheSettings& _settings() {
	static EigenCacheSettings X_settings;
	return X_settings;
}

// The cache prefix, or null when no cache is to be read.
const char* _cachePrefix() {
	const EigenCacheSettings& X = _settings();
	if (X.B_read) return X.S_readPrefix.c_str();
	return X.B_make ? outputSettings().S_prefix.c_str() : nullptr;
}

// True when the file opens for reading through the input stream (plain or
// gzip-compressed).
bool _readable(const std::string& S_path) {
	cStrFile X_in(S_path.c_str(), nullptr, true);
	return !X_in.failed();
}

// The cached pair when both files fit n; false (nothing kept) otherwise, a
// cache of another size (a cache of other samples) told in X_use.
bool _loadCache(const char* S_prefix, uint32_t n, double*** Rp_vecs, double** Rp_vals, EigenCacheUse& X_use) {
	std::string S_val = std::string(S_prefix) + ".eigen.val", S_vec = std::string(S_prefix) + ".eigen.vect";
	if (!eigenCacheComplete(S_prefix, _settings().B_read, X_use)) return false;
	auto X_otherSize = [&](uint32_t N_r, uint32_t N_c) {
		X_use.N_state = EigenCacheUse::OTHER_SIZE;
		X_use.N_rows  = N_r;
		X_use.N_cols  = N_c;
		return false;
	};
	uint32_t N_r = 0, N_c = 0;
	double** V   = makeMatrixSSE(S_vec.c_str(), &N_r, &N_c, true);
	if (N_r != N_c || N_r != n) {
		deallocMatrix(V, N_r, true);
		return X_otherSize(N_r, N_c);
	}
	uint32_t N_vr = 0, N_vc = 0;
	double** L    = makeMatrixSSE(S_val.c_str(), &N_vr, &N_vc, true);
	if (N_vr != 1 || N_vc != n) {
		deallocMatrix(L, N_vr, true);
		deallocMatrix(V, N_r, true);
		return X_otherSize(N_vr, N_vc);
	}
	// Keep the single row; release only the row array around it.
	*Rp_vals = L[0];
	delete[] L;
	*Rp_vecs = V;
	return true;
}

// Largest relative disagreement allowed between the matrix and U' diag(d) U.
const double R_CACHE_TOL = 1e-6;

// Probe values in [-1, 1): a fixed sequence, the same in every run.
double _probe(uint32_t i) {
	uint64_t x = (uint64_t)i * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull;
	x ^= x >> 29;
	x *= 0xBF58476D1CE4E5B9ull;
	x ^= x >> 32;
	return (double)(x >> 11) / 4503599627370496.0 - 1.0;
}

// True when U' diag(d) U (U's rows the eigenvectors) reproduces the matrix
// (lower triangle read): on the whole diagonal, and on the product with a
// probe vector, which any change of an off-diagonal cell moves.  Both are
// compared relative to the matrix's own scale (its largest cell, and the
// largest sum of the product's terms), so that a cache of another matrix is
// stale at any scale, a matrix of small cells included.
template <typename CELL>
bool _reproduces(CELL X_cell, uint32_t n, double** U, const double* d) {
	std::vector<double> Ra_diag(n, 0.0), Ra_z(n), Ra_kz(n, 0.0), Ra_scale(n, 0.0), Ra_t(n, 0.0), Ra_w(n, 0.0);
	for (uint32_t i = 0; i < n; i++) Ra_z[i] = _probe(i);
	for (uint32_t k = 0; k < n; k++) {
		double R_t = 0.0;
		for (uint32_t i = 0; i < n; i++) {
			Ra_diag[i] += d[k] * U[k][i] * U[k][i];
			R_t += U[k][i] * Ra_z[i];
		}
		Ra_t[k] = d[k] * R_t;
	}
	for (uint32_t k = 0; k < n; k++)
		for (uint32_t i = 0; i < n; i++) Ra_w[i] += U[k][i] * Ra_t[k];
	double R_cellMax = 0.0;
	for (uint32_t i = 0; i < n; i++)
		for (uint32_t j = 0; j <= i; j++) R_cellMax = std::max(R_cellMax, std::fabs(X_cell(i, j)));
	for (uint32_t i = 0; i < n; i++) {
		if (!(std::fabs(Ra_diag[i] - X_cell(i, i)) <= R_CACHE_TOL * R_cellMax)) return false;
		for (uint32_t j = 0; j <= i; j++) {
			double a = X_cell(i, j);
			Ra_kz[i] += a * Ra_z[j];
			Ra_scale[i] += std::fabs(a * Ra_z[j]);
			if (j < i) {
				Ra_kz[j] += a * Ra_z[i];
				Ra_scale[j] += std::fabs(a * Ra_z[i]);
			}
		}
	}
	double R_scaleMax = 0.0;
	for (uint32_t i = 0; i < n; i++) R_scaleMax = std::max(R_scaleMax, Ra_scale[i]);
	for (uint32_t i = 0; i < n; i++)
		if (!(std::fabs(Ra_kz[i] - Ra_w[i]) <= R_CACHE_TOL * R_scaleMax)) return false;
	return true;
}

} // namespace

void setEigenCacheSettings(const EigenCacheSettings& X_settings) { _settings() = X_settings; }

bool eigenCacheComplete(const std::string& S_prefix, bool B_named, EigenCacheUse& X_use) {
	const std::string S_vec = S_prefix + ".eigen.vect", S_val = S_prefix + ".eigen.val";
	const bool        B_vec = _readable(S_vec), B_val = _readable(S_val);
	if (B_vec && B_val) return true;
	// A stop between the two files' renames leaves one of them; a misspelt
	// --ev neither.  Either way the run decomposes anew, and says why.
	if (B_named || B_vec || B_val) {
		X_use.N_state   = EigenCacheUse::MISSING;
		X_use.S_prefix  = S_prefix;
		X_use.S_missing = B_vec ? "[" + S_val + "]" : B_val ? "[" + S_vec + "]" : "[" + S_vec + "] and [" + S_val + "]";
	}
	return false;
}

double meanEigenvalue(const double* Ra_vals, uint32_t n) {
	double R_sum = 0.0;
	for (uint32_t k = 0; k < n; k++) R_sum += Ra_vals[k];
	return n ? R_sum / n : 0.0;
}

const EigenCacheSettings& eigenCacheSettings() { return _settings(); }

namespace {

// A new copy of the n values.
double* _copyValues(const double* Ra_val, uint32_t n) {
	double* Ra = _sseVector(n);
	std::copy(Ra_val, Ra_val + n, Ra);
	return Ra;
}

// The pair of the cache named by S_prefix when it fits the matrix; the
// values as the file holds them.  False (nothing kept) otherwise; X_use
// tells which.
template <typename CELL>
bool _usableCacheOf(const char* S_prefix, CELL X_cell, uint32_t n, double*** Rp_vecs, double** Rp_vals,
                    EigenCacheUse& X_use) {
	X_use         = EigenCacheUse();
	X_use.N_order = n;
	if (S_prefix) X_use.S_prefix = S_prefix;
	if (!S_prefix || !_loadCache(S_prefix, n, Rp_vecs, Rp_vals, X_use)) return false;
	if (_reproduces(X_cell, n, *Rp_vecs, *Rp_vals)) {
		X_use.N_state     = EigenCacheUse::LOADED;
		X_use.B_reused    = _settings().B_make;
		X_use.R_meanValue = meanEigenvalue(*Rp_vals, n);
		return true;
	}
	X_use.N_state = EigenCacheUse::STALE;
	deallocMatrix(*Rp_vecs, n, true);
	free(*Rp_vals);
	*Rp_vecs = nullptr;
	*Rp_vals = nullptr;
	return false;
}

bool _usableCache(const char* S_prefix, double** Ra_mat, uint32_t n, double*** Rp_vecs, double** Rp_vals,
                  EigenCacheUse& X_use) {
	return _usableCacheOf(S_prefix, [Ra_mat](uint32_t i, uint32_t j) { return Ra_mat[i][j]; }, n, Rp_vecs, Rp_vals,
	                      X_use);
}

// Writes the family-block pair as the cache under --makeev.
void _exportFamilyPair(const FamilyEigenvectors& X_family, const double* Ra_vals, uint32_t N_sz) {
	if (!_settings().B_make) return;
	double** V = X_family.rows();
	exportMatrix("eigen.vect", V, N_sz, N_sz, nullptr, nullptr, 16, nullptr);
	exportVector("eigen.val", Ra_vals, N_sz, 16);
	deallocMatrix(V, N_sz, true);
}

// The family-block pair: from the cache when it fits, else computed by
// family and written under --makeev.
template <typename CELL, typename DECOMPOSE>
void _familyPair(CELL X_cell, uint32_t n, double*** Rp_vecs, FamilyEigenvectors* Xp_family, double** Rp_vals,
                 double** Rp_signed, EigenCacheUse* Xp_use, DECOMPOSE F_decompose) {
	*Rp_vecs = nullptr;
	EigenCacheUse X_use;
	if (_usableCacheOf(_cachePrefix(), X_cell, n, Rp_vecs, Rp_vals, X_use)) {
		// A cache that reproduces the matrix holds its values with their signs.
		if (Rp_signed) *Rp_signed = _copyValues(*Rp_vals, n);
	} else {
		*Rp_vals = F_decompose(Rp_signed);
		_exportFamilyPair(*Xp_family, *Rp_vals, n);
	}
	if (Xp_use) *Xp_use = X_use;
}

} // namespace

void getFamilyEigenPhi(double** Ra_mat, uint32_t N_sz, const int32_t* Na_labels, double*** Rp_vecs,
                       FamilyEigenvectors* Xp_family, double** Rp_vals, double** Rp_signed, EigenCacheUse* Xp_use) {
	std::vector<intptr_t> Na_keys(Na_labels, Na_labels + N_sz);
	_familyPair([Ra_mat](uint32_t i, uint32_t j) { return Ra_mat[i][j]; }, N_sz, Rp_vecs, Xp_family, Rp_vals,
	            Rp_signed, Xp_use, [&](double** Rp_s) {
		            return famSignedEIGENDECOMPOSITION(Ra_mat, N_sz, Na_keys.data(), Xp_family, Rp_s);
	            });
}

void getFamilyEigenPhi(const FamilyBlockMatrix& X_mat, const int32_t* Na_labels, double*** Rp_vecs,
                       FamilyEigenvectors* Xp_family, double** Rp_vals, double** Rp_signed, EigenCacheUse* Xp_use) {
	const uint32_t        n = X_mat.order();
	std::vector<intptr_t> Na_keys(Na_labels, Na_labels + n);
	_familyPair([&X_mat](uint32_t i, uint32_t j) { return X_mat.cell(i, j); }, n, Rp_vecs, Xp_family, Rp_vals,
	            Rp_signed, Xp_use,
	            [&](double** Rp_s) { return famSignedEIGENDECOMPOSITION(X_mat, Na_keys.data(), Xp_family, Rp_s); });
}

void getEigenPhi(double** Ra_mat, uint32_t N_sz, double*** Rp_vecs, double** Rp_vals, const int32_t* Na_labels,
                 double** Rp_signed, EigenCacheUse* Xp_use) {
	if (Na_labels) {
		FamilyEigenvectors X_family;
		getFamilyEigenPhi(Ra_mat, N_sz, Na_labels, Rp_vecs, &X_family, Rp_vals, Rp_signed, Xp_use);
		if (!*Rp_vecs) *Rp_vecs = X_family.rows();
		return;
	}
	double**      V = nullptr;
	double*       d = nullptr; // as the cache holds them
	EigenCacheUse X_use;
	if (!_usableCache(_cachePrefix(), Ra_mat, N_sz, &V, &d, X_use)) {
		d = signedEIGENDECOMPOSITION(Ra_mat, N_sz, &V, false);
		if (_settings().B_make) {
			exportMatrix("eigen.vect", V, N_sz, N_sz, nullptr, nullptr, 16, nullptr);
			exportVector("eigen.val", d, N_sz, 16);
		}
	}
	if (Xp_use) *Xp_use = X_use;
	// Zeroed as EIGENDECOMPOSITION zeroes them.
	*Rp_vecs = V;
	*Rp_vals = _copyValues(d, N_sz);
	zeroNegligibleEigenvalues(*Rp_vals, N_sz);
	if (Rp_signed)
		*Rp_signed = d;
	else
		free(d);
}
