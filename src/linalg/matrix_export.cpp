// Text export of matrices and vectors.
#include "linalg/matrix_export.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "frame/common.h"
#include "frame/exporter.h"
#include "frame/worker.h"

namespace {

// Writes matrices and vectors as text files. The public functions differ mainly in how they find
// the cells of a row: dense rows go through _exportRows, the other shapes build their lines
// directly on a cMatWriter. The writer opens the file when constructed and closes it when the
// function returns, so the order of calls within a function is the order of the text: header,
// rows, trailer. A precision of 0 means "%g" throughout. Structural zeros are written as repeated
// text instead of being formatted one at a time.
const char* _prefix() { return outputSettings().S_prefix.c_str(); }

// The format of one cell at the precision of a call.
std::string _cellFormat(int N_prec) {
	// EXPORT_EVERY_DIGIT is -1 and has to be tested first, since any nonzero precision falls into
	// the exponent form below. The doubled percent sign survives the first formatting: a precision
	// of 3 gives "%.3e\t", and 0 gives "%g\t".
	if (N_prec == EXPORT_EVERY_DIGIT) return "%.17g\t";
	return N_prec ? strFormat("%%.%de\t", N_prec) : "%g\t";
}

// A cell written "NA": equal to the missing marker, or not-a-number when the
// marker is (the missing value of a phenotype or covariate).
bool _isMissing(double x, const double* Rp_missing) {
	// A NaN never compares equal to anything, itself included, so a NaN marker needs the second
	// test. A null marker turns the check off, and a NaN cell is then formatted like any number.
	return Rp_missing && (x == *Rp_missing || (std::isnan(*Rp_missing) && std::isnan(x)));
}

// One open text file with the cell format of a call.  Closing happens when
// the writer goes out of scope.
class cMatWriter {
public:
	cMatWriter(const char* S_name, int N_prec)
		: H_out(createExporter(S_name, false, false)), S_cell(_cellFormat(N_prec)) {}
	// The writer owns the exporter, and this delete is what ends the file. A pointer obtained from
	// get() must not outlive the writer.
	~cMatWriter() { delete H_out; }
	// A copy would hold the same H_out, and both destructors would delete it.
	cMatWriter(const cMatWriter&)            = delete;
	cMatWriter& operator=(const cMatWriter&) = delete;

	void cell(double x) { H_out->fmt(S_cell.c_str(), x); }
	void cell(double x, const double* Rp_missing) {
		if (_isMissing(x, Rp_missing))
			H_out->put("NA\t");
		else
			cell(x);
	}
	void text(const char* S) { H_out->put(S); }
	void repeat(const char* S, uint32_t N) {
		// A count of zero writes nothing, so callers can pass the computed width of a gap without
		// testing it first.
		if (N) H_out->put(S, (int)N);
	}
	void endLine() { H_out->put("\n"); }
	// "%s\t" per name and a line end; nothing without names.
	void header(const NameList* Sa_names, uint32_t N_cnt) {
		if (!Sa_names) return;
		// Stops at the shorter of the column count and the list, so a short list gives a short
		// header line and surplus names are ignored.
		for (uint32_t i = 0; i < N_cnt && i < Sa_names->size(); i++) H_out->fmt("%s\t", (*Sa_names)[i].c_str());
		endLine();
	}
	cExporter* get() { return H_out; }

private:
	cExporter*  H_out;
	std::string S_cell;
};

// Used by the diagonal, identity and constant exports, which demand exactly one name per column.
// They call it before constructing the writer, so the lengths are compared before the file is
// opened.
void _checkNames(const char* S_func, const NameList* Sa_names, uint32_t N_sz) {
	if (Sa_names && Sa_names->size() != N_sz)
		haltMsg(S_func, "Column names given but length[%d] is not expected[%d]", (int)Sa_names->size(), (int)N_sz);
}

// The text of row i: its name when given, then its cells, then the line end.
template <class T>
void _formatRow(std::string& S_out, T** M, uint32_t i, uint32_t N_col, const NameList* Sa_rowNames,
                const char* S_cell, const double* Rp_missing) {
	char S_buf[64];
	if (Sa_rowNames) {
		// A row beyond the end of the name list gets an empty name but keeps its tab, so its cells
		// stay in the same columns as those of the named rows.
		S_out += i < Sa_rowNames->size() ? (*Sa_rowNames)[i] : std::string();
		S_out += '\t';
	}
	for (uint32_t j = 0; j < N_col; j++) {
		// The cell is widened to double before it is compared with the marker. For float input, a
		// marker matches only if it has an exact float value: -9 does, 0.1 does not.
		double x = (double)M[i][j];
		if (_isMissing(x, Rp_missing)) {
			S_out += "NA\t";
			continue;
		}
		int N_len = snprintf(S_buf, sizeof(S_buf), S_cell, x);
		// snprintf returns the length the full text would need, which can exceed the buffer, so
		// the append is capped at the 63 characters that fit.
		S_out.append(S_buf, (size_t)N_len < sizeof(S_buf) ? (size_t)N_len : sizeof(S_buf) - 1);
	}
	S_out += '\n';
}

// Rows are formatted in blocks, the rows of a block side by side on the
// worker pool when one runs (formatting, not writing, is what takes the
// time of a large matrix), and each block is written in row order: the file
// is the same whatever the thread count.
template <class T>
void _exportRows(const char* S_name, T** M, uint32_t N_row, uint32_t N_col, const NameList* Sa_colNames,
                 const NameList* Sa_rowNames, int N_prec, const double* Rp_missing,
                 const std::string& S_trailer = std::string()) {
	LOGOUTPUT("exportMatrix", "Export matrix [%s.%s] [%d * %d]\n", _prefix(), S_name, (int)N_row, (int)N_col);
	cMatWriter        X_w(S_name, N_prec);
	// The workers format into strings without touching the writer, so they need their own copy of
	// the cell format.
	const std::string S_cell = _cellFormat(N_prec);
	X_w.header(Sa_colNames, N_col);
	const uint32_t           N_block = 256;
	std::vector<std::string> Sa_text(N_block);
	// The pool is used from 65536 cells on, for example 256 x 256, and not when this call already
	// runs on a pool thread. The product is taken in 64 bits because 70000 x 70000 would wrap in
	// 32.
	const bool               B_pool  = !cWorker::onPoolThread() && (uint64_t)N_row * N_col >= 65536;
	for (uint32_t N_first = 0; N_first < N_row; N_first += N_block) {
		// The last block may be short: 600 rows are handled as 256, 256 and 88.
		uint32_t N_len    = std::min(N_block, N_row - N_first);
		// b and e count rows within the block, so r picks the text slot and N_first + r the matrix
		// row. Each slot belongs to one row, which lets ranges run side by side without locking.
		auto     X_format = [&](uint32_t b, uint32_t e, int) {
            for (uint32_t r = b; r < e; r++) {
                Sa_text[r].clear();
                _formatRow(Sa_text[r], M, N_first + r, N_col, Sa_rowNames, S_cell.c_str(), Rp_missing);
            }
		};
		if (B_pool)
			parallelRanges(N_len, 1, X_format);
		else
			X_format(0, N_len, 0);
		// Writing stays on the calling thread, and this loop alone sets the row order. The slots
		// are reused by the next block, so they must be written out before it starts.
		for (uint32_t r = 0; r < N_len; r++) X_w.text(Sa_text[r].c_str());
	}
	if (!S_trailer.empty()) X_w.text(S_trailer.c_str());
}

// The n x n square with Ra_diag on the diagonal and "0 " elsewhere; a null
// diagonal writes "1 " (the identity).
void _diagSquare(cMatWriter& X_w, const double* Ra_diag, uint32_t N_sz) {
	// Row 1 of order 4 is one "0 ", the diagonal cell, then two "0 ". Since i stays below N_sz,
	// the unsigned N_sz - 1 - i cannot wrap.
	for (uint32_t i = 0; i < N_sz; i++) {
		X_w.repeat("0 ", i);
		if (Ra_diag)
			X_w.cell(Ra_diag[i]);
		else
			X_w.text("1 ");
		X_w.repeat("0 ", N_sz - 1 - i);
		X_w.endLine();
	}
}

} // namespace

void exportMatrix(const char* S_name, double** M, uint32_t N_row, uint32_t N_col) {
	_exportRows(S_name, M, N_row, N_col, nullptr, nullptr, 0, nullptr);
}

void exportMatrix(const char* S_name, double** M, uint32_t N_row, uint32_t N_col, const NameList* Sa_colNames) {
	_exportRows(S_name, M, N_row, N_col, Sa_colNames, nullptr, 0, nullptr);
}

void exportMatrix(const char* S_name, double** M, uint32_t N_row, uint32_t N_col, const NameList* Sa_colNames,
                  const NameList* Sa_rowNames, const double* Rp_missing) {
	_exportRows(S_name, M, N_row, N_col, Sa_colNames, Sa_rowNames, 0, Rp_missing);
}

void exportMatrix(const char* S_name, double** M, uint32_t N_row, uint32_t N_col, const NameList* Sa_colNames,
                  const NameList* Sa_rowNames, int N_prec, const double* Rp_missing) {
	_exportRows(S_name, M, N_row, N_col, Sa_colNames, Sa_rowNames, N_prec, Rp_missing);
}

// The trailer is written exactly as given after the last row, so it has to bring its own line
// ends.
void exportMatrix(const char* S_name, double** M, uint32_t N_row, uint32_t N_col, int N_prec,
                  const std::string& S_trailer) {
	_exportRows(S_name, M, N_row, N_col, nullptr, nullptr, N_prec, nullptr, S_trailer);
}

void exportMatrix(const char* S_name, float** M, uint32_t N_row, uint32_t N_col, const NameList* Sa_colNames,
                  const NameList* Sa_rowNames, int N_prec, const double* Rp_missing) {
	_exportRows(S_name, M, N_row, N_col, Sa_colNames, Sa_rowNames, N_prec, Rp_missing);
}

// Codes are written as integers on the calling thread, without the block formatting of
// _exportRows. The missing code is fixed at -9 and cannot be chosen by the caller.
void exportMatrix(const char* S_name, signed char** M, uint32_t N_row, uint32_t N_col) {
	LOGOUTPUT("exportMatrix", "Export matrix [%s.%s] (%d * %d)\n", _prefix(), S_name, (int)N_row, (int)N_col);
	cMatWriter X_w(S_name, 0);
	for (uint32_t i = 0; i < N_row; i++) {
		for (uint32_t j = 0; j < N_col; j++) {
			if (M[i][j] == -9)
				X_w.text("NA\t");
			else
				X_w.get()->fmt("%d\t", (int)M[i][j]);
		}
		X_w.endLine();
	}
}

void exportSymMat(const char* S_name, double** S, uint32_t N_sz, const NameList* Sa_colNames, int N_prec) {
	LOGOUTPUT("exportSymMat", "Export symmetric matrix [%s.%s] [%d]\n", _prefix(), S_name, (int)N_sz);
	cMatWriter X_w(S_name, N_prec);
	X_w.header(Sa_colNames, N_sz);
	for (uint32_t i = 0; i < N_sz; i++) {
		// Row i stores only columns 0 to i. The cells right of the diagonal are read down column i
		// of the later rows, so nothing beyond a stored row's end is touched.
		for (uint32_t j = 0; j <= i; j++) X_w.cell(S[i][j]);
		for (uint32_t j = i + 1; j < N_sz; j++) X_w.cell(S[j][i]);
		X_w.endLine();
	}
}

void exportSymMat(const char* S_name, const FamilyBlockMatrix& X_S, const NameList* Sa_colNames, int N_prec) {
	const uint32_t n = X_S.order();
	LOGOUTPUT("exportSymMat", "Export symmetric matrix [%s.%s] [%d]\n", _prefix(), S_name, (int)n);
	cMatWriter X_w(S_name, N_prec);
	X_w.header(Sa_colNames, n);
	// The cells between families, written as any 0 would be.
	const std::string S_zero = strFormat(_cellFormat(N_prec).c_str(), 0.0);
	for (uint32_t i = 0; i < n; i++) {
		int32_t b = X_S.blockOf(i);
		// A negative block number marks an index outside every block: its only stored cell is the
		// diagonal one, and the rest of the line is zeros.
		if (b < 0) {
			X_w.repeat(S_zero.c_str(), i);
			X_w.cell(X_S.cell(i, i));
			X_w.repeat(S_zero.c_str(), n - 1 - i);
		} else {
			const FamilyBlockMatrix::Block& X_b = X_S.blocks()[b];
			uint32_t                        a = X_S.positionOf(i), N_at = 0;
			// N_at is the next column to be written. With n = 6 and members 1 and 4, a line is one
			// zero, a cell, two zeros, a cell, one zero. The members must ascend, or the unsigned
			// gap would wrap to a huge count.
			for (uint32_t c = 0; c < X_b.size(); c++) {
				X_w.repeat(S_zero.c_str(), X_b.Na_member[c] - N_at);
				X_w.cell(X_b.at(a, c));
				N_at = X_b.Na_member[c] + 1;
			}
			X_w.repeat(S_zero.c_str(), n - N_at);
		}
		X_w.endLine();
	}
}

void exportSpsMat(const char* S_name, const double* Ra_val, uint32_t N_row, uint32_t N_col, const uint32_t* Na_rowEnd,
                  const uint32_t* Na_colIdx, const NameList* Sa_colNames, int N_prec) {
	LOGOUTPUT("exportSpsMat", "Export sparse matrix [%s.%s] [%d * %d]\n", _prefix(), S_name, (int)N_row, (int)N_col);
	cMatWriter X_w(S_name, N_prec);
	X_w.header(Sa_colNames, N_col);
	// v runs on across the rows and is not reset, because Na_rowEnd holds cumulative ends: each
	// row starts where the previous one stopped. A row whose end equals v is empty and becomes all
	// zeros.
	uint32_t v = 0;
	for (uint32_t i = 0; i < N_row; i++) {
		uint32_t N_cur = 0;
		for (; v < Na_rowEnd[i]; v++) {
			// A column at or before the cursor (out of order) gets no padding.
			if (Na_colIdx[v] > N_cur) X_w.repeat("0\t", Na_colIdx[v] - N_cur);
			X_w.cell(Ra_val[v]);
			// N_cur is the next unwritten column. With 5 columns and values at 1 and 3, the line
			// is a zero, a value, a zero, a value and a closing zero.
			N_cur = Na_colIdx[v] + 1 > N_cur ? Na_colIdx[v] + 1 : N_cur;
		}
		if (N_cur < N_col) X_w.repeat("0\t", N_col - N_cur);
		X_w.endLine();
	}
}

void exportBlkMat(const char* S_name, double** Ra_block, uint32_t N_bs, uint32_t N_rep, int N_prec) {
	LOGOUTPUT("exportBlkMat", "Export block matrix [%s.%s] [%d*%d * %d*%d]\n", _prefix(), S_name, (int)N_bs,
	          (int)N_rep, (int)N_bs, (int)N_rep);
	cMatWriter X_w(S_name, N_prec);
	for (uint32_t k = 0; k < N_rep; k++)
		for (uint32_t i = 0; i < N_bs; i++) {
			// Copy k is shifted right by k blocks. With a block size of 2 and 3 copies, the rows
			// of copy 1 are two zeros, two cells, two zeros, so each line has N_bs * N_rep cells.
			X_w.repeat("0 ", k * N_bs);
			for (uint32_t j = 0; j < N_bs; j++) X_w.cell(Ra_block[i][j]);
			X_w.repeat("0 ", (N_rep - 1 - k) * N_bs);
			X_w.endLine();
		}
}

void exportBlkMat(const char* S_name, double** Ra_block, uint32_t N_bs, uint32_t N_rep, const NameList* Sa_colNames,
                  int N_prec) {
	logPrint(1, "exportBlkMat", "colNames will be ignored\n");
	exportBlkMat(S_name, Ra_block, N_bs, N_rep, N_prec);
}

void exportDiagMat(const char* S_name, const double* Ra_diag, uint32_t N_sz, int N_prec) {
	exportDiagMat(S_name, Ra_diag, N_sz, nullptr, N_prec);
}

// A null Ra_diag is not rejected: _diagSquare then writes ones on the diagonal.
void exportDiagMat(const char* S_name, const double* Ra_diag, uint32_t N_sz, const NameList* Sa_colNames, int N_prec) {
	_checkNames("exportDiagMat", Sa_colNames, N_sz);
	cMatWriter X_w(S_name, N_prec);
	X_w.header(Sa_colNames, N_sz);
	_diagSquare(X_w, Ra_diag, N_sz);
}

void exportIdtMat(const char* S_name, uint32_t N_sz, const NameList* Sa_colNames) {
	_checkNames("exportIdtMat", Sa_colNames, N_sz);
	cMatWriter X_w(S_name, 0);
	X_w.header(Sa_colNames, N_sz);
	_diagSquare(X_w, nullptr, N_sz);
}

void exportValMat(double R_val, const char* S_name, uint32_t N_sz, const NameList* Sa_colNames) {
	_checkNames("exportValMat", Sa_colNames, N_sz);
	cMatWriter  X_w(S_name, 0);
	// All cells are equal, so the value is formatted once and the text repeated N_sz times per
	// line.
	std::string S_cell = strFormat("%g ", R_val);
	X_w.header(Sa_colNames, N_sz);
	for (uint32_t i = 0; i < N_sz; i++) {
		X_w.repeat(S_cell.c_str(), N_sz);
		X_w.endLine();
	}
}

void exportVector(const char* S_name, const double* Ra_v, uint32_t N_sz, int N_prec) {
	exportVector(S_name, Ra_v, N_sz, N_prec, std::string());
}

void exportVector(const char* S_name, const double* Ra_v, uint32_t N_sz, int N_prec, const std::string& S_trailer) {
	// A null vector halts before the file is opened, even when N_sz is 0.
	if (!Ra_v) halt("exportVector", SYST_NULL_DATA, "Exported vector");
	LOGOUTPUT("exportVector", "Export vector [%s.%s] (size %d)\n", _prefix(), S_name, (int)N_sz);
	cMatWriter X_w(S_name, N_prec);
	for (uint32_t i = 0; i < N_sz; i++) X_w.cell(Ra_v[i]);
	X_w.endLine();
	if (!S_trailer.empty()) X_w.text(S_trailer.c_str());
}

void exportVector(const char* S_name, const std::vector<int32_t>& Na_v, uint32_t N_sz) {
	LOGOUTPUT("exportVector", "Export vector [%s.%s] (size %d)\n", _prefix(), S_name, (int)N_sz);
	cMatWriter X_w(S_name, 0);
	// Ends at the shorter of N_sz and the vector, so a short vector gives a short line without
	// padding.
	for (uint32_t i = 0; i < N_sz && i < Na_v.size(); i++) X_w.get()->fmt("%d\t", (int)Na_v[i]);
	X_w.endLine();
}

// Unlike the numeric vectors, names go one to a line, and an empty list writes no line at all.
void exportVector(const char* S_name, const NameList& Sa_v, uint32_t N_sz) {
	LOGOUTPUT("exportVector", "Export vector [%s.%s] (size %d)\n", _prefix(), S_name, (int)N_sz);
	cMatWriter X_w(S_name, 0);
	for (uint32_t i = 0; i < N_sz && i < Sa_v.size(); i++) X_w.get()->fmt("%s\n", Sa_v[i].c_str());
}

void exportUnitVector(const char* S_name, uint32_t N_sz) {
	LOGOUTPUT("exportUnitVector", "Export unit vector [%s.%s] (size %d)\n", _prefix(), S_name, (int)N_sz);
	cMatWriter X_w(S_name, 0);
	// The text is fixed, so no cell format applies. A size of 0 still leaves one empty line.
	X_w.repeat("1.0\t", N_sz);
	X_w.endLine();
}

void exportValVector(const char* S_name, double R_val, uint32_t N_sz, int N_prec) {
	LOGOUTPUT("exportValVector", "Export value[%g] vector [%s.%s] (size %d)\n", R_val, _prefix(), S_name, (int)N_sz);
	cMatWriter X_w(S_name, N_prec);
	for (uint32_t i = 0; i < N_sz; i++) X_w.cell(R_val);
	X_w.endLine();
}
