// Writes a family study of biobank shape into the current folder, fast
// enough for hundreds of thousands of variants (the R maker of the smaller
// benchmarks takes hours there):
//   g.bed/g.bim/g.fam  N_FAM families of SHAPE and N_UNREL unrelated samples,
//                      N_VAR variants of which a fraction COMMON have founder
//                      frequencies 0.05 to 0.5 and the rest 0.005 to 0.05,
//                      dropped down the families; 1% of the calls missing;
//                      variant-major BED.
//   g.pheno            Q, a quantitative trait with a family effect.
//   genes.txt          genes of consecutive variants: K each ("nuclear"), or
//                      of 2 to K variants, log-uniform ("threegen").
// SHAPE "nuclear" (default): two founders and two children.  "threegen":
// three generations of ten, grandparents, their son and daughter with a
// spouse each, and two children of each couple.
// Usage: make_family_study N_FAM N_VAR COMMON K [SEED [SHAPE [N_UNREL]]]
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// One member of the family template: parents are indices of earlier members.
struct Member {
	const char* S_role;
	int         N_father, N_mother, N_sex;
};

const std::vector<Member> Xa_nuclear = {
	{"P", -1, -1, 1}, {"M", -1, -1, 2}, {"C1", 0, 1, 1}, {"C2", 0, 1, 2}};

const std::vector<Member> Xa_threegen = {
	{"GF", -1, -1, 1}, {"GM", -1, -1, 2}, {"S", 0, 1, 1},   {"D", 0, 1, 2},   {"SW", -1, -1, 2},
	{"DH", -1, -1, 1}, {"G1", 2, 4, 1},   {"G2", 2, 4, 2},  {"G3", 5, 3, 1},  {"G4", 5, 3, 2}};

struct Study {
	uint32_t                   N_fam, N_var, N_unrel, K;
	double                     R_common;
	bool                       B_threegen;
	const std::vector<Member>* Xp_tmpl;
	uint32_t                   samples() const { return N_fam * (uint32_t)Xp_tmpl->size() + N_unrel; }
};

void writeFam(const Study& X) {
	FILE* H = fopen("g.fam", "w");
	for (uint32_t f = 0; f < X.N_fam; f++)
		for (const Member& m : *X.Xp_tmpl) {
			std::string S_fa = "0", S_mo = "0";
			if (m.N_father >= 0) {
				char S_buf[64];
				snprintf(S_buf, sizeof S_buf, "F%06u_%s", f, (*X.Xp_tmpl)[m.N_father].S_role);
				S_fa = S_buf;
				snprintf(S_buf, sizeof S_buf, "F%06u_%s", f, (*X.Xp_tmpl)[m.N_mother].S_role);
				S_mo = S_buf;
			}
			fprintf(H, "F%06u F%06u_%s %s %s %d -9\n", f, f, m.S_role, S_fa.c_str(), S_mo.c_str(), m.N_sex);
		}
	for (uint32_t u = 0; u < X.N_unrel; u++) fprintf(H, "U%06u U%06u 0 0 %u -9\n", u, u, 1 + u % 2);
	fclose(H);
}

void writeBim(const Study& X) {
	FILE* H = fopen("g.bim", "w");
	// Two chromosomes of equal length, positions 100 apart.
	for (uint32_t v = 0; v < X.N_var; v++)
		fprintf(H, "%u v%07u 0 %u C A\n", v < X.N_var / 2 ? 1u : 2u, v + 1, 100u * (v + 1));
	fclose(H);
}

void writeGenes(const Study& X, std::mt19937_64& X_rng) {
	FILE*                                  H = fopen("genes.txt", "w");
	std::uniform_real_distribution<double> X_unit(0.0, 1.0);
	uint32_t                               N_gene = 0;
	for (uint32_t v = 0; v < X.N_var;) {
		uint32_t N_size = X.K;
		if (X.B_threegen) N_size = (uint32_t)std::floor(std::exp(std::log(2.0) + X_unit(X_rng) * std::log(X.K / 2.0)));
		if (N_size < 2) N_size = 2;
		if (v + N_size > X.N_var) {
			if (!X.B_threegen) break;
			N_size = X.N_var - v;
		}
		fprintf(H, "G%06u", ++N_gene);
		for (uint32_t k = 0; k < N_size; k++) fprintf(H, " v%07u", v + k + 1);
		fputc('\n', H);
		v += N_size;
	}
	fclose(H);
}

void writePheno(const Study& X, std::mt19937_64& X_rng) {
	std::normal_distribution<double> X_norm(0.0, 1.0);
	FILE*                            H = fopen("g.pheno", "w");
	fprintf(H, "FID IID Q\n");
	for (uint32_t f = 0; f < X.N_fam; f++) {
		double R_family = X_norm(X_rng);
		for (const Member& m : *X.Xp_tmpl) fprintf(H, "F%06u F%06u_%s %.4f\n", f, f, m.S_role, R_family + X_norm(X_rng));
	}
	for (uint32_t u = 0; u < X.N_unrel; u++) {
		double R_own = X_norm(X_rng);
		fprintf(H, "U%06u U%06u %.4f\n", u, u, R_own + X_norm(X_rng));
	}
	fclose(H);
}

// BED codes of 0, 1, 2 copies of A2 ("A"); 1 is missing.
const uint8_t Na_code[3] = {0, 2, 3};

// Founders draw two alleles of frequency q, children one from each parent,
// member by member in template order.
void dropFamily(const Study& X, double q, std::mt19937_64& X_rng, uint8_t* Np_geno) {
	std::uniform_real_distribution<double> X_unit(0.0, 1.0);
	int                                    a[32][2];
	for (size_t i = 0; i < X.Xp_tmpl->size(); i++) {
		const Member& m = (*X.Xp_tmpl)[i];
		if (m.N_father < 0) {
			a[i][0] = X_unit(X_rng) < q;
			a[i][1] = X_unit(X_rng) < q;
		}
		Np_geno[i] = 0;
	}
	for (size_t i = 0; i < X.Xp_tmpl->size(); i++) {
		const Member& m = (*X.Xp_tmpl)[i];
		if (m.N_father >= 0) {
			a[i][0] = a[m.N_father][X_rng() & 1];
			a[i][1] = a[m.N_mother][X_rng() & 1];
		}
		Np_geno[i] = (uint8_t)(a[i][0] + a[i][1]);
	}
}

void writeBed(const Study& X, std::mt19937_64& X_rng) {
	const uint32_t                         n = X.samples(), N_byte = (n + 3) / 4, N_size = (uint32_t)X.Xp_tmpl->size();
	std::uniform_real_distribution<double> X_unit(0.0, 1.0);
	std::vector<uint8_t>                   Na_geno(n), Na_row(N_byte);
	FILE*                                  H = fopen("g.bed", "wb");
	const uint8_t                          Na_magic[3] = {0x6c, 0x1b, 0x01};
	fwrite(Na_magic, 1, 3, H);
	for (uint32_t v = 0; v < X.N_var; v++) {
		bool   B_common = X_unit(X_rng) < X.R_common;
		double q        = B_common ? 0.05 + 0.45 * X_unit(X_rng) : 0.005 + 0.045 * X_unit(X_rng);
		for (uint32_t f = 0; f < X.N_fam; f++) dropFamily(X, q, X_rng, &Na_geno[N_size * f]);
		for (uint32_t u = 0; u < X.N_unrel; u++) {
			int a0 = X_unit(X_rng) < q, a1 = X_unit(X_rng) < q;
			Na_geno[N_size * X.N_fam + u] = (uint8_t)(a0 + a1);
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
		fprintf(stderr, "usage: %s N_FAM N_VAR COMMON K [SEED [nuclear|threegen [N_UNREL]]]\n", Sa_argv[0]);
		return 2;
	}
	Study X;
	X.N_fam      = (uint32_t)atol(Sa_argv[1]);
	X.N_var      = (uint32_t)atol(Sa_argv[2]);
	X.R_common   = atof(Sa_argv[3]);
	X.K          = (uint32_t)atol(Sa_argv[4]);
	X.B_threegen = N_argc > 6 && !strcmp(Sa_argv[6], "threegen");
	if (N_argc > 6 && !X.B_threegen && strcmp(Sa_argv[6], "nuclear")) {
		fprintf(stderr, "unknown family shape [%s]\n", Sa_argv[6]);
		return 2;
	}
	X.Xp_tmpl = X.B_threegen ? &Xa_threegen : &Xa_nuclear;
	X.N_unrel = N_argc > 7 ? (uint32_t)atol(Sa_argv[7]) : 0;
	std::mt19937_64 X_rng(N_argc > 5 ? strtoull(Sa_argv[5], nullptr, 10) : 1);
	writeFam(X);
	writeBim(X);
	writeGenes(X, X_rng);
	writePheno(X, X_rng);
	writeBed(X, X_rng);
	return 0;
}
