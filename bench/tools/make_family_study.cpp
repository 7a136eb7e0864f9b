// Writes a family study of biobank shape into the current folder, fast
// enough for hundreds of thousands of variants (the R maker of the smaller
// benchmarks takes hours there):
//   g.bed/g.bim/g.fam  N_FAM nuclear families of four (two founders, two
//                      children), N_VAR variants of which a fraction COMMON
//                      have founder frequencies 0.05 to 0.5 and the rest
//                      0.005 to 0.05, dropped down the families; 1% of the
//                      calls missing; variant-major BED.
//   g.pheno            Q, a quantitative trait with a family effect.
//   genes.txt          N_VAR / K genes of K consecutive variants.
// Usage: make_family_study N_FAM N_VAR COMMON K [SEED]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

struct Study {
	uint32_t N_fam, N_var, N_gene, K;
	double   R_common;
};

void writeFam(const Study& X) {
	FILE* H = fopen("g.fam", "w");
	for (uint32_t f = 0; f < X.N_fam; f++) {
		fprintf(H, "F%06u F%06u_P 0 0 1 -9\n", f, f);
		fprintf(H, "F%06u F%06u_M 0 0 2 -9\n", f, f);
		fprintf(H, "F%06u F%06u_C1 F%06u_P F%06u_M 1 -9\n", f, f, f, f);
		fprintf(H, "F%06u F%06u_C2 F%06u_P F%06u_M 2 -9\n", f, f, f, f);
	}
	fclose(H);
}

void writeBim(const Study& X) {
	FILE* H = fopen("g.bim", "w");
	// Two chromosomes of equal length, positions 100 apart.
	for (uint32_t v = 0; v < X.N_var; v++)
		fprintf(H, "%u v%07u 0 %u C A\n", v < X.N_var / 2 ? 1u : 2u, v + 1, 100u * (v + 1));
	fclose(H);
}

void writeGenes(const Study& X) {
	FILE* H = fopen("genes.txt", "w");
	for (uint32_t g = 0; g < X.N_gene; g++) {
		fprintf(H, "G%06u", g + 1);
		for (uint32_t k = 0; k < X.K; k++) fprintf(H, " v%07u", g * X.K + k + 1);
		fputc('\n', H);
	}
	fclose(H);
}

void writePheno(const Study& X, std::mt19937_64& X_rng) {
	std::normal_distribution<double> X_norm(0.0, 1.0);
	FILE*                            H = fopen("g.pheno", "w");
	fprintf(H, "FID IID Q\n");
	const char* Sa_role[] = {"P", "M", "C1", "C2"};
	for (uint32_t f = 0; f < X.N_fam; f++) {
		double R_family = X_norm(X_rng);
		for (const char* S_role : Sa_role) fprintf(H, "F%06u F%06u_%s %.4f\n", f, f, S_role, R_family + X_norm(X_rng));
	}
	fclose(H);
}

// BED codes of 0, 1, 2 copies of A2 ("A"); 1 is missing.
const uint8_t Na_code[3] = {0, 2, 3};

void writeBed(const Study& X, std::mt19937_64& X_rng) {
	const uint32_t                         n = 4 * X.N_fam, N_byte = (n + 3) / 4;
	std::uniform_real_distribution<double> X_unit(0.0, 1.0);
	std::vector<uint8_t>                   Na_geno(n), Na_row(N_byte);
	FILE*                                  H = fopen("g.bed", "wb");
	const uint8_t                          Na_magic[3] = {0x6c, 0x1b, 0x01};
	fwrite(Na_magic, 1, 3, H);
	for (uint32_t v = 0; v < X.N_var; v++) {
		bool   B_common = X_unit(X_rng) < X.R_common;
		double q        = B_common ? 0.05 + 0.45 * X_unit(X_rng) : 0.005 + 0.045 * X_unit(X_rng);
		for (uint32_t f = 0; f < X.N_fam; f++) {
			int a[4];
			for (int& x : a) x = X_unit(X_rng) < q;
			uint8_t* g = &Na_geno[4 * f];
			g[0]       = a[0] + a[1];
			g[1]       = a[2] + a[3];
			for (int c = 2; c < 4; c++) g[c] = a[X_rng() & 1] + a[2 + (X_rng() & 1)];
		}
		std::fill(Na_row.begin(), Na_row.end(), 0);
		for (uint32_t i = 0; i < n; i++) {
			uint8_t N_bits = X_unit(X_rng) < 0.01 ? 1 : Na_code[Na_geno[i]];
			Na_row[i / 4] |= N_bits << (2 * (i % 4));
		}
		fwrite(Na_row.data(), 1, N_byte, H);
	}
	fclose(H);
}

} // namespace

int main(int N_argc, char** Sa_argv) {
	if (N_argc < 5) {
		fprintf(stderr, "usage: %s N_FAM N_VAR COMMON K [SEED]\n", Sa_argv[0]);
		return 2;
	}
	Study X;
	X.N_fam    = (uint32_t)atol(Sa_argv[1]);
	X.N_var    = (uint32_t)atol(Sa_argv[2]);
	X.R_common = atof(Sa_argv[3]);
	X.K        = (uint32_t)atol(Sa_argv[4]);
	X.N_gene   = X.N_var / X.K;
	std::mt19937_64 X_rng(N_argc > 5 ? strtoull(Sa_argv[5], nullptr, 10) : 1);
	writeFam(X);
	writeBim(X);
	writeGenes(X);
	writePheno(X, X_rng);
	writeBed(X, X_rng);
	return 0;
}
