// The eigen cache: eigenvectors and eigenvalues of the relatedness matrix
// kept between runs in "<prefix>.eigen.vect" and "<prefix>.eigen.val".
//
// A cache is written with 17 significant digits, so that a pair read back
// gives the estimates of the pair computed, and each file ends, after a
// blank line, in the record of the relatedness it decomposes ("#RELATEDNESS",
// a tab, its order and a fingerprint of every bit of its cells): a reader
// of tables stops at the blank line (R's read.table takes the record for a
// comment), and a cache is used only for the very matrix it was made from.
// A cache of another relatedness, even one that agrees with it to six
// digits, would give other tables; so would one of another program, or a
// file that happens to sit at the cache's name.  Whatever the files hold,
// nothing halts: a cache that cannot be read, holds another size, no record
// or another relatedness's is not used and the pair is computed anew.  The
// pair read is also checked to reproduce the matrix.  Its values keep their
// signs (the null model takes them zeroed, the inverse of the relatedness
// with their signs), so a cache of an indefinite matrix reproduces that
// matrix; one written with the zeroed values does not, and is computed anew.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

#include "frame/common.h"
#include "dev/memmgr.h"
#include "frame/exporter.h"
#include "frame/run_record.h"
#include "frame/text.h"
#include "linalg/decomp.h"
#include "linalg/kernel_algebra.h"
#include "linalg/matrix_export.h"
#include "utils/random.h"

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

// True when the file is there to be read (what it holds is read later).
bool _readable(const std::string& S_path) { return access(S_path.c_str(), R_OK) == 0; }

const char* const S_RECORD_TAG = "#RELATEDNESS";

// What follows the values in each file of a cache: a blank line, then the
// record of its relatedness.
std::string _trailer(const std::string& S_record) { return "\n" + std::string(S_RECORD_TAG) + "\t" + S_record + "\n"; }

// What a file type is, for the reason a cache is not read from it.
const char* _fileKind(mode_t N_mode) {
	if (S_ISFIFO(N_mode)) return "a named pipe (FIFO)";
	if (S_ISCHR(N_mode)) return "a character device";
	if (S_ISBLK(N_mode)) return "a block device";
	if (S_ISSOCK(N_mode)) return "a socket";
	return "a file of another kind";
}

// Why S_path is no regular file to read a cache from, or empty when it is
// one: a named pipe would block the run until something wrote to it, and a
// device such as /dev/zero is one endless line.  Judged on a descriptor
// opened without blocking.
std::string _notRegular(const std::string& S_path, int N_fd) {
	struct stat X_stat;
	if (fstat(N_fd, &X_stat) != 0) return strFormat("[%s] cannot be read (%s)", S_path.c_str(), strerror(errno));
	if (S_ISDIR(X_stat.st_mode)) return "[" + S_path + "] is a folder";
	if (!S_ISREG(X_stat.st_mode))
		return strFormat("[%s] is %s, not a regular file", S_path.c_str(), _fileKind(X_stat.st_mode));
	return std::string();
}

// The lines of a plain or gzip-compressed regular file, read in blocks, each
// of at most N_maxLine characters; a read error or corrupt compressed data
// is told, not halted on.  What is not a regular file is not read, and not
// entered in the run's record: it is looked at first without blocking.  The
// file is then opened through the run's record (without blocking, and judged
// again, so that nothing put at its name meanwhile is read), which takes the
// digest of a plain file from the blocks read.
class cCacheLines {
public:
	cCacheLines(const std::string& S_path, size_t N_maxLine) : N_maxLine(N_maxLine) {
		int N_look = ::open(S_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
		if (N_look < 0) {
			S_error = strFormat("[%s] cannot be opened (%s)", S_path.c_str(), strerror(errno));
			return;
		}
		S_error = _notRegular(S_path, N_look);
		::close(N_look);
		if (!S_error.empty()) return;
		int N_fd = openRecordedInput(S_path.c_str(), N_entry, O_NONBLOCK);
		if (N_fd < 0) {
			S_error = strFormat("[%s] cannot be opened (%s)", S_path.c_str(), strerror(errno));
			return;
		}
		S_error = _notRegular(S_path, N_fd);
		if (!S_error.empty()) {
			::close(N_fd);
			return;
		}
		// A regular file reads alike with or without the flag; cleared all the same.
		fcntl(N_fd, F_SETFL, fcntl(N_fd, F_GETFL) & ~O_NONBLOCK);
		unsigned char Na_sig[2];
		if (pread(N_fd, Na_sig, 2, 0) == 2 && Na_sig[0] == 0x1F && Na_sig[1] == 0x8B) {
			H_gz = gzdopen(N_fd, "rb");
			if (!H_gz) close(N_fd);
			return;
		}
		// The stream takes the descriptor and the record's entry.
		H_plain = followedStream(N_fd, N_entry, "rb");
		N_entry = -1;
		if (!H_plain) S_error = strFormat("[%s] cannot be opened (%s)", S_path.c_str(), strerror(errno));
	}
	~cCacheLines() {
		if (H_gz) gzclose(H_gz);
		if (H_plain) fclose(H_plain);
		endRecordedInput(N_entry);
	}
	cCacheLines(const cCacheLines&)            = delete;
	cCacheLines& operator=(const cCacheLines&) = delete;
	bool opened() const { return H_gz || H_plain; }
	// The next line without its line end: LINE when it ended, UNENDED when
	// the file ends inside it, TOO_LONG when it holds more than N_maxLine
	// characters, END after the last line, FAILED on an error (S_error tells).
	enum eLine { END, LINE, UNENDED, TOO_LONG, FAILED };
	eLine next(std::string& S_line) {
		S_line.clear();
		bool B_any = false;
		for (;;) {
			if (N_at == N_len && !_fill()) return !S_error.empty() ? FAILED : B_any ? UNENDED : END;
			const char* S_from = Sa_block.data() + N_at;
			const char* S_lf   = (const char*)memchr(S_from, '\n', N_len - N_at);
			size_t      N_take = S_lf ? (size_t)(S_lf - S_from) : N_len - N_at;
			if (S_line.size() + N_take > N_maxLine) return TOO_LONG;
			S_line.append(S_from, N_take);
			N_at += N_take;
			B_any = true;
			if (S_lf) {
				N_at++;
				return LINE;
			}
		}
	}
	std::string  S_error;
	const size_t N_maxLine;

private:
	bool _fill() {
		if (B_end) return false;
		Sa_block.resize((size_t)1 << 20);
		long N_read = H_plain ? _readPlain() : _readGzip();
		if (N_read < 0) {
			B_end = true;
			return false;
		}
		N_at  = 0;
		N_len = (size_t)N_read;
		B_end = N_read == 0;
		return N_read > 0;
	}
	long _readPlain() {
		size_t N_read = fread(Sa_block.data(), 1, Sa_block.size(), H_plain);
		if (ferror(H_plain)) {
			S_error = strerror(errno);
			return -1;
		}
		return (long)N_read;
	}
	long _readGzip() {
		int         N_read = gzread(H_gz, Sa_block.data(), (unsigned)Sa_block.size());
		int         N_err  = Z_OK;
		const char* S_msg  = gzerror(H_gz, &N_err);
		if (N_read < 0 || (N_err != Z_OK && N_err != Z_STREAM_END)) {
			S_error = N_err == Z_ERRNO ? strerror(errno) : std::string(S_msg ? S_msg : "read error");
			return -1;
		}
		return N_read;
	}
	gzFile            H_gz    = nullptr;
	FILE*             H_plain = nullptr;
	int               N_entry = -1; // the record's, while zlib reads the file
	std::vector<char> Sa_block;
	size_t            N_at = 0, N_len = 0;
	bool              B_end = false;
};

// One file of a cache as read: the values of the table up to its first
// blank line (kept when it has the rows and columns wanted), and the record
// after it.
struct CacheTable {
	double**    Ra_rows = nullptr; // N_want rows when kept
	uint32_t    N_want  = 0;
	uint32_t    N_rows = 0, N_cols = 0;
	std::string S_record;          // the record's text, empty when none
	bool        B_foreign = false; // text after the values that is not one record
	std::string S_why;             // why the file cannot be read; empty when it can
	CacheTable()                  = default;
	CacheTable(const CacheTable&) = delete;
	CacheTable& operator=(const CacheTable&) = delete;
	~CacheTable() {
		if (Ra_rows) deallocMatrix(Ra_rows, N_want, true);
	}
	double** take() {
		double** Ra = Ra_rows;
		Ra_rows     = nullptr;
		return Ra;
	}
};

// The fields of a line, cut in place at blanks, tabs and carriage returns.
std::vector<char*> _cacheFields(std::string& S_line) {
	std::vector<char*> Sa;
	char*              p = &S_line[0];
	while (*p) {
		while (*p == ' ' || *p == '\t' || *p == '\r') p++;
		if (!*p) break;
		Sa.push_back(p);
		while (*p && *p != ' ' && *p != '\t' && *p != '\r') p++;
		if (*p) *p++ = '\0';
	}
	return Sa;
}

// Line N_line, a row of values, into X: kept as row X.N_rows while the
// table fits N_wantRows x N_wantCols, only counted once it does not (but for
// the first row, which must hold numbers).  False (X.S_why) for a value that
// is not a number or a row of another length.
bool _cacheRow(std::vector<char*>& Sa_field, int N_line, const std::string& S_path, uint32_t N_wantRows,
               uint32_t N_wantCols, CacheTable& X) {
	if (!X.N_rows) {
		X.N_cols = (uint32_t)Sa_field.size();
		if (X.N_cols == N_wantCols) {
			X.N_want  = N_wantRows;
			X.Ra_rows = _sseMatrix(N_wantRows, N_wantCols);
		}
	}
	const bool B_keep = X.Ra_rows && X.N_rows < N_wantRows;
	if (!B_keep && X.Ra_rows) deallocMatrix(X.take(), X.N_want, true);
	if (!B_keep && X.N_rows) {
		// A table of another size: not used, whatever the values of its
		// further rows.
		X.N_rows++;
		return true;
	}
	// The first row, kept or not, tells a table of numbers from a text.
	std::vector<double> Ra_first(B_keep ? 0 : Sa_field.size());
	double*             Ra_row = B_keep ? X.Ra_rows[X.N_rows] : Ra_first.data();
	if (Sa_field.size() != X.N_cols) {
		X.S_why = strFormat("line %d of [%s] holds [%d] values, but its first line holds [%d]", N_line, S_path.c_str(),
		                    (int)Sa_field.size(), (int)X.N_cols);
		return false;
	}
	for (uint32_t c = 0; c < X.N_cols; c++) {
		double& R = Ra_row[c];
		if (!strcmp(Sa_field[c], "NA"))
			R = -9.0;
		else if (readNumber(Sa_field[c], R) == NUMBER_INVALID) {
			X.S_why = strFormat("line %d of [%s] holds [%s] at column %d, which is not a number", N_line,
			                    S_path.c_str(), Sa_field[c], (int)c + 1);
			return false;
		}
	}
	X.N_rows++;
	return true;
}

// A line after the values: blank, or the one record of the relatedness.
void _cacheTrailer(std::vector<char*>& Sa_field, CacheTable& X) {
	if (Sa_field.empty()) return;
	if (Sa_field.size() == 2 && !strcmp(Sa_field[0], S_RECORD_TAG) && X.S_record.empty() && !X.B_foreign)
		X.S_record = Sa_field[1];
	else
		X.B_foreign = true;
}

// The longest line read from a cache of N_cols values a line: a value
// written with every digit takes at most 25 characters with its tab, and a
// cache of a study some times larger is still read far enough to tell its
// size.  A longer line is no cache of this run's.
size_t _longestCacheLine(uint32_t N_cols) { return 256 * (size_t)N_cols + 65536; }

// The file S_path of a cache, expected to hold N_wantRows x N_wantCols
// values, into X; nothing halts.
void _readCacheTable(const std::string& S_path, uint32_t N_wantRows, uint32_t N_wantCols, CacheTable& X) {
	cCacheLines X_in(S_path, _longestCacheLine(N_wantCols));
	if (!X_in.opened()) {
		X.S_why = X_in.S_error.empty() ? strFormat("[%s] cannot be opened", S_path.c_str()) : X_in.S_error;
		return;
	}
	std::string S_line;
	bool        B_values = true;
	for (int N_line = 1;; N_line++) {
		cCacheLines::eLine N_got = X_in.next(S_line);
		if (N_got == cCacheLines::END) break;
		if (N_got == cCacheLines::FAILED) {
			X.S_why = strFormat("[%s] cannot be read (%s)", S_path.c_str(), X_in.S_error.c_str());
			return;
		}
		if (N_got == cCacheLines::TOO_LONG) {
			X.S_why = strFormat("line %d of [%s] is longer than [%zu] characters, more than [%u] values take",
			                    N_line, S_path.c_str(), X_in.N_maxLine, N_wantCols);
			return;
		}
		// A cache is written whole: a last line without its line end is a
		// file cut short.
		if (N_got == cCacheLines::UNENDED) {
			X.S_why = strFormat("line %d of [%s] has no line end: the file was cut short", N_line, S_path.c_str());
			return;
		}
		std::vector<char*> Sa_field = _cacheFields(S_line);
		if (!B_values)
			_cacheTrailer(Sa_field, X);
		else if (Sa_field.empty())
			B_values = false;
		else if (!_cacheRow(Sa_field, N_line, S_path, N_wantRows, N_wantCols, X))
			return;
	}
	if (!X.N_rows) X.S_why = "[" + S_path + "] holds no values (it is empty, or begins with a blank line)";
}

// True when the file of X holds the table wanted and the record; else X_use
// says why not.
bool _cacheFileFits(const CacheTable& X, uint32_t N_wantRows, uint32_t N_wantCols, const std::string& S_record,
                    EigenCacheUse& X_use) {
	if (!X.S_why.empty()) {
		X_use.N_state = EigenCacheUse::UNREADABLE;
		X_use.S_why   = X.S_why;
		return false;
	}
	if (X.N_rows != N_wantRows || X.N_cols != N_wantCols) {
		X_use.N_state = EigenCacheUse::OTHER_SIZE;
		X_use.N_rows  = X.N_rows;
		X_use.N_cols  = X.N_cols;
		return false;
	}
	if (X.S_record.empty() || X.B_foreign) {
		X_use.N_state = EigenCacheUse::NO_RECORD;
		return false;
	}
	if (X.S_record != S_record) {
		X_use.N_state = EigenCacheUse::STALE;
		return false;
	}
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

void cRelatednessFingerprint::add(uint32_t i, uint32_t j, double R_cell) {
	if (R_cell == 0.0) return; // 0 and -0 alike, as the cells left out
	if (j > i) std::swap(i, j);
	uint64_t N_bits = 0x7FF8000000000000ull; // every not-a-number alike
	if (!std::isnan(R_cell)) memcpy(&N_bits, &R_cell, sizeof(N_bits));
	// A sum of the cells' mixed bits: the same in any order of the cells.
	N_sum += splitmixFinal(N_bits ^ splitmixFinal((((uint64_t)i << 32) | j) + 0x9E3779B97F4A7C15ull));
}

std::string cRelatednessFingerprint::record() const {
	return strFormat("samples=%u;cells=%016llx", N_order, (unsigned long long)N_sum);
}

std::string relatednessFingerprint(double** Ra_mat, uint32_t n) {
	cRelatednessFingerprint X(n);
	for (uint32_t i = 0; i < n; i++)
		for (uint32_t j = 0; j <= i; j++) X.add(i, j, Ra_mat[i][j]);
	return X.record();
}

std::string relatednessFingerprint(const FamilyBlockMatrix& X_mat) {
	cRelatednessFingerprint X(X_mat.order());
	for (uint32_t i = 0; i < X_mat.order(); i++)
		if (X_mat.blockOf(i) < 0) X.add(i, i, X_mat.cell(i, i));
	for (const FamilyBlockMatrix::Block& X_b : X_mat.blocks())
		for (uint32_t a = 0; a < X_b.size(); a++)
			for (uint32_t c = 0; c <= a; c++) X.add(X_b.Na_member[a], X_b.Na_member[c], X_b.at(a, c));
	return X.record();
}

std::string relatednessFingerprint(const SymmetricOperator& X_op) {
	const uint32_t          n = X_op.N_n;
	cRelatednessFingerprint X(n);
	for (uint32_t i = 0; i < n; i++) switch (X_op.N_kind) {
		case SymmetricOperator::IDENTITY: X.add(i, i, 1.0); break;
		case SymmetricOperator::DIAGONAL: X.add(i, i, X_op.Ra_diag[i]); break;
		case SymmetricOperator::DENSE:
			for (uint32_t j = 0; j <= i; j++) X.add(i, j, X_op.denseAt(i, j));
			break;
		case SymmetricOperator::SPARSE:
			for (size_t c = X_op.Na_start[i]; c < X_op.Na_start[i + 1]; c++)
				if (X_op.Na_col[c] <= i) X.add(i, X_op.Na_col[c], X_op.Ra_cell[c]);
			break;
		}
	return X.record();
}

bool readEigenCache(const std::string& S_prefix, bool B_named, uint32_t n, const std::string& S_record,
                    double*** Rp_vecs, double** Rp_vals, EigenCacheUse& X_use) {
	X_use          = EigenCacheUse();
	X_use.S_prefix = S_prefix;
	X_use.N_order  = n;
	X_use.B_named  = B_named;
	if (!eigenCacheComplete(S_prefix, B_named, X_use)) return false;
	// The values first: a cache of another size or relatedness is told by
	// its small file, before n^2 values are read.
	CacheTable X_val, X_vec;
	_readCacheTable(S_prefix + ".eigen.val", 1, n, X_val);
	if (!_cacheFileFits(X_val, 1, n, S_record, X_use)) return false;
	_readCacheTable(S_prefix + ".eigen.vect", n, n, X_vec);
	if (!_cacheFileFits(X_vec, n, n, S_record, X_use)) return false;
	// Keep the values' single row; release only the row array around it.
	double** Ra_val = X_val.take();
	*Rp_vals        = Ra_val[0];
	Ra_val[0]       = nullptr;
	deallocMatrix(Ra_val, 1, true);
	*Rp_vecs = X_vec.take();
	return true;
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

// The pair of the cache named by S_prefix when it is of the matrix at
// hand (S_record its record) and reproduces it; the values as the file
// holds them.  False (nothing kept) otherwise; X_use tells which.
template <typename CELL>
bool _usableCacheOf(const char* S_prefix, const std::string& S_record, CELL X_cell, uint32_t n, double*** Rp_vecs,
                    double** Rp_vals, EigenCacheUse& X_use) {
	X_use         = EigenCacheUse();
	X_use.N_order = n;
	if (!S_prefix || !readEigenCache(S_prefix, _settings().B_read, n, S_record, Rp_vecs, Rp_vals, X_use)) return false;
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

// The record that a cache of the matrix holds, when a cache is read or
// written (its n^2 cells are read once); empty otherwise.
template <typename FINGERPRINT>
std::string _recordFor(FINGERPRINT F_record) {
	return _cachePrefix() ? F_record() : std::string();
}

// Writes the pair as the cache under --makeev: the eigenvectors as rows, the
// signed values, each file followed by the record of the matrix.
void _exportPair(double** V, const double* Ra_vals, uint32_t N_sz, const std::string& S_record) {
	if (!_settings().B_make) return;
	exportMatrix("eigen.vect", V, N_sz, N_sz, 16, _trailer(S_record));
	exportVector("eigen.val", Ra_vals, N_sz, 16, _trailer(S_record));
}

// Writes the family-block pair as the cache under --makeev.
void _exportFamilyPair(const FamilyEigenvectors& X_family, const double* Ra_vals, uint32_t N_sz,
                       const std::string& S_record) {
	if (!_settings().B_make) return;
	double** V = X_family.rows();
	_exportPair(V, Ra_vals, N_sz, S_record);
	deallocMatrix(V, N_sz, true);
}

// The family-block pair: from the cache when it fits, else computed by
// family and written under --makeev.
template <typename CELL, typename DECOMPOSE>
void _familyPair(CELL X_cell, const std::string& S_record, uint32_t n, double*** Rp_vecs,
                 FamilyEigenvectors* Xp_family, double** Rp_vals, double** Rp_signed, EigenCacheUse* Xp_use,
                 DECOMPOSE F_decompose) {
	*Rp_vecs = nullptr;
	EigenCacheUse X_use;
	if (_usableCacheOf(_cachePrefix(), S_record, X_cell, n, Rp_vecs, Rp_vals, X_use)) {
		// A cache that reproduces the matrix holds its values with their signs.
		if (Rp_signed) *Rp_signed = _copyValues(*Rp_vals, n);
	} else {
		*Rp_vals = F_decompose(Rp_signed);
		_exportFamilyPair(*Xp_family, *Rp_vals, n, S_record);
	}
	if (Xp_use) *Xp_use = X_use;
}

} // namespace

void getFamilyEigenPhi(double** Ra_mat, uint32_t N_sz, const int32_t* Na_labels, double*** Rp_vecs,
                       FamilyEigenvectors* Xp_family, double** Rp_vals, double** Rp_signed, EigenCacheUse* Xp_use) {
	std::vector<intptr_t> Na_keys(Na_labels, Na_labels + N_sz);
	const std::string     S_record = _recordFor([&] { return relatednessFingerprint(Ra_mat, N_sz); });
	_familyPair([Ra_mat](uint32_t i, uint32_t j) { return Ra_mat[i][j]; }, S_record, N_sz, Rp_vecs, Xp_family,
	            Rp_vals, Rp_signed, Xp_use, [&](double** Rp_s) {
		            return famSignedEIGENDECOMPOSITION(Ra_mat, N_sz, Na_keys.data(), Xp_family, Rp_s);
	            });
}

void getFamilyEigenPhi(const FamilyBlockMatrix& X_mat, const int32_t* Na_labels, double*** Rp_vecs,
                       FamilyEigenvectors* Xp_family, double** Rp_vals, double** Rp_signed, EigenCacheUse* Xp_use) {
	const uint32_t        n = X_mat.order();
	std::vector<intptr_t> Na_keys(Na_labels, Na_labels + n);
	const std::string     S_record = _recordFor([&] { return relatednessFingerprint(X_mat); });
	_familyPair([&X_mat](uint32_t i, uint32_t j) { return X_mat.cell(i, j); }, S_record, n, Rp_vecs, Xp_family,
	            Rp_vals, Rp_signed, Xp_use,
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
	double**          V        = nullptr;
	double*           d        = nullptr; // as the cache holds them
	const std::string S_record = _recordFor([&] { return relatednessFingerprint(Ra_mat, N_sz); });
	EigenCacheUse     X_use;
	if (!_usableCacheOf(_cachePrefix(), S_record, [Ra_mat](uint32_t i, uint32_t j) { return Ra_mat[i][j]; }, N_sz,
	                    &V, &d, X_use)) {
		d = signedEIGENDECOMPOSITION(Ra_mat, N_sz, &V, false);
		_exportPair(V, d, N_sz, S_record);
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
