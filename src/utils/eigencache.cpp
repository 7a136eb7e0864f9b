// The eigen cache: eigenvectors and eigenvalues of the relatedness matrix
// kept between runs in "<prefix>.eigen.vect" and "<prefix>.eigen.val".
#include <cstdlib>
#include <string>
#include <vector>

#include "common.h"
#include "dev/memmgr.h"
#include "exporter.h"
#include "io/stream.h"
#include "utils/decomp.h"
#include "utils/matrix_export.h"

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

// The cached pair when both files fit n; false (nothing kept) otherwise.
bool _loadCache(const char* S_prefix, uint32_t n, double*** Rp_vecs, double** Rp_vals) {
	std::string S_val = std::string(S_prefix) + ".eigen.val", S_vec = std::string(S_prefix) + ".eigen.vect";
	if (!_readable(S_val) || !_readable(S_vec)) return false;
	uint32_t N_r = 0, N_c = 0;
	double** V   = makeMatrixSSE(S_vec.c_str(), &N_r, &N_c);
	if (N_r != N_c || N_r != n) {
		deallocMatrix(V, N_r, true);
		return false;
	}
	uint32_t N_vr = 0, N_vc = 0;
	double** L    = makeMatrixSSE(S_val.c_str(), &N_vr, &N_vc);
	if (N_vr != 1 || N_vc != n) {
		deallocMatrix(L, N_vr, true);
		deallocMatrix(V, N_r, true);
		return false;
	}
	// Keep the single row; release only the row array around it.
	*Rp_vals = L[0];
	delete[] L;
	*Rp_vecs = V;
	return true;
}

} // namespace

void setEigenCacheSettings(const EigenCacheSettings& X_settings) { _settings() = X_settings; }

const EigenCacheSettings& eigenCacheSettings() { return _settings(); }

void getEigenPhi(double** Ra_mat, uint32_t N_sz, double*** Rp_vecs, double** Rp_vals, const int32_t* Na_labels) {
	const char* S_prefix = _cachePrefix();
	if (S_prefix && _loadCache(S_prefix, N_sz, Rp_vecs, Rp_vals)) {
		logPrint(1, "getEigenPhi", "Cached eigendecomposition [%s.eigen.vec] and [%s.eigen.val] loaded\n", S_prefix,
		         S_prefix);
		// Under --makeev a reused cache is neither recomputed nor written anew.
		if (_settings().B_make)
			LOGWARN("getEigenPhi",
			        "--makeev reuses the existing eigendecomposition [%s.eigen.vect] and [%s.eigen.val]; they are "
			        "not recomputed\n",
			        S_prefix, S_prefix);
		return;
	}
	double** V = nullptr;
	double*  d = nullptr;
	if (Na_labels) {
		std::vector<intptr_t> Na_keys(Na_labels, Na_labels + N_sz);
		d = famEIGENDECOMPOSITION(Ra_mat, N_sz, Na_keys.data(), &V, 0);
	} else
		d = EIGENDECOMPOSITION(Ra_mat, N_sz, &V, false, false);
	if (_settings().B_make) {
		exportMatrix("eigen.vect", V, N_sz, N_sz);
		exportVector("eigen.val", d, N_sz);
	}
	*Rp_vecs = V;
	*Rp_vals = d;
}
