// Whitespace-separated numeric text files into row-pointer matrices, and two
// diagnostics that compare a matrix in memory with one on disk.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frame/common.h"
#include "dev/memmgr.h"
#include "frame/stream.h"
#include "frame/text.h"
#include "linalg/decomp.h"

namespace {

// How a reader names itself and fails.
struct MatReader {
	const char* S_func;
	bool        B_na;      // "NA" reads as -9
	bool        B_errCode; // error-table messages instead of free text
	bool        B_written = false; // a file written whole by a run: its last line must end
};

bool _isSep(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The fields of line N_line of S_path, converted; "NA" gives -9 when
// allowed.  A field that is not a number as a whole (readNumber: "e5", "1e",
// "0x10") halts naming the file, the line and the column; "inf", "nan" and a
// number beyond the range are read as the non-finite values they stand for.
std::vector<double> _fields(const MatReader& X, char* S_line, const char* S_path, int N_line) {
	std::vector<double> Ra;
	char*               p = S_line;
	while (*p) {
		while (*p && _isSep(*p)) p++;
		if (!*p) break;
		char* S_tok = p;
		while (*p && !_isSep(*p)) p++;
		char c = *p;
		*p     = '\0';
		double R_val = -9.0;
		if (!(X.B_na && !strcmp(S_tok, "NA")) && readNumber(S_tok, R_val) == NUMBER_INVALID)
			haltMsg(X.S_func, "Line [%d] of matrix file [%s] holds [%s] at column [%d], which is not a number", N_line,
			        S_path, S_tok, (int)Ra.size() + 1);
		Ra.push_back(R_val);
		*p = c;
	}
	return Ra;
}

// Every row up to the end of the file or the first line without a field.
// Lines come whole through the input stream, whatever their length, plain
// or gzip-compressed.
std::vector<std::vector<double>> _readRows(const MatReader& X, const char* S_path) {
	cStrFile X_in(S_path, "source matrix", true);
	if (X_in.failed()) {
		if (X.B_errCode) halt(X.S_func, FAIL_OPEN_FILEWITHDESC, "source matrix", S_path);
		haltMsg(X.S_func, "Can't open matrix file [%s]", S_path);
	}
	if (X.B_written) X_in.requireLineEnd();
	std::vector<std::vector<double>> Xa;
	int                              N_line = 0;
	while (char* S_line = X_in.readLine()) {
		std::vector<double> Ra = _fields(X, S_line, S_path, ++N_line);
		free(S_line);
		if (Ra.empty()) break;
		Xa.push_back(std::move(Ra));
	}
	if (Xa.empty()) {
		if (X.B_errCode) halt(X.S_func, NULL_FILEWITHDESC, "source matrix", S_path);
		haltMsg(X.S_func, "Failed to read matrix content, maybe this file is empty?");
	}
	return Xa;
}

double** _makeDense(const MatReader& X, const char* S_path, uint32_t* Np_row, uint32_t* Np_col) {
	std::vector<std::vector<double>> Xa = _readRows(X, S_path);
	uint32_t N_row = (uint32_t)Xa.size(), N_col = (uint32_t)Xa[0].size();
	if (!strcmp(X.S_func, "makeMatrix")) logPrint(1, "makeMatrix", "[%d*%d matrix]\n", (int)N_row, (int)N_col);
	for (uint32_t i = 0; i < N_row; i++)
		if (Xa[i].size() != N_col)
			haltMsg(X.S_func, "Line %d of matrix file [%s] holds [%d] values, but its first line holds [%d]", (int)i + 1,
			        S_path, (int)Xa[i].size(), (int)N_col);
	double** R = _sseMatrix(N_row, N_col);
	for (uint32_t i = 0; i < N_row; i++) memcpy(R[i], Xa[i].data(), sizeof(double) * N_col);
	if (Np_row) *Np_row = N_row;
	if (Np_col) *Np_col = N_col;
	return R;
}

} // namespace

double** makeMatrixSSE(const char* S_path, uint32_t* Np_row, uint32_t* Np_col, bool B_written) {
	return _makeDense({"makeMatrixSSE", true, false, B_written}, S_path, Np_row, Np_col);
}

double** makeMatrix(const char* S_path, uint32_t* Np_row, uint32_t* Np_col) {
	return _makeDense({"makeMatrix", false, true}, S_path, Np_row, Np_col);
}

double** makeSymMatSSE(const char* S_path, uint32_t* Np_row) {
	std::vector<std::vector<double>> Xa = _readRows({"makeSymMatSSE", true, false}, S_path);
	uint32_t N_row = (uint32_t)Xa.size(), N_col = (uint32_t)Xa[0].size();
	// Row i needs i+1 columns: a first line shorter than the row count cannot
	// hold the triangle.
	if (N_col < N_row)
		haltMsg("makeSymMatSSE", "Matrix file [%s] has [%d] rows but only [%d] columns", S_path, (int)N_row,
		        (int)N_col);
	double** R = _sseMatrix(N_row, N_col);
	for (uint32_t i = 0; i < N_row; i++) {
		if (Xa[i].size() < i + 1)
			haltMsg("makeSymMatSSE", "Too few values at %d line[%d get, %d Expected]", (int)i + 1, (int)Xa[i].size(),
			        (int)i + 1);
		memcpy(R[i], Xa[i].data(), sizeof(double) * (i + 1));
	}
	if (Np_row) *Np_row = N_row;
	return R;
}

void compareMatrix(double** M, uint32_t N_row, uint32_t N_col, const char* S_path, const char* S_title) {
	uint32_t N_fr = 0, N_fc = 0;
	double** F = makeMatrix(S_path, &N_fr, &N_fc);
	if (N_fr != N_row) haltMsg("compareMatrix", "Unmatch row [mem %d, file %d]", (int)N_row, (int)N_fr);
	if (N_fc != N_col) haltMsg("compareMatrix", "Unmatch column [mem %d, file %d]", (int)N_col, (int)N_fc);
	if (S_title) printf("\n%s\n", S_title);
	for (uint32_t i = 0; i < N_row; i++) {
		for (uint32_t j = 0; j < N_col; j++) printf("%g\t", M[i][j] - F[i][j]);
		printf("\n");
	}
	deallocMatrix(F, N_fr, true);
}

void dumpMatrixDiff(double** A, uint32_t N_row, uint32_t N_col, double** B, const char* S_path) {
	FILE* H = fopen(S_path, "w+");
	if (!H) halt("dumpMatrixDiff", FAIL_OPEN_FILE, S_path);
	double R_sum = 0.0;
	for (uint32_t i = 0; i < N_row; i++) {
		for (uint32_t j = 0; j < N_col; j++) {
			double d = A[i][j] - B[i][j];
			if (d != 0.0) fprintf(H, "%g(%d,%d)\t", d, (int)i, (int)j);
			R_sum += d;
		}
		fprintf(H, "\n");
	}
	fclose(H);
	printf("Error sum : %g\n", R_sum);
	printf("Error mean : %g\n", R_sum / ((double)N_row * N_col));
}
