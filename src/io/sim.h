// Simulated datasets, built instead of read: families replicated from a
// pedigree template whose variants pass down by Mendelian transmission
// (cSimFamIO), and unrelated trios with random phenotypes (cSimTrioIO).
//
// Every variant of a family simulation draws from its own generator, seeded
// from the run's seed and the variant's index, so that the dataset does not
// depend on the number of threads that simulate it.  The draws that the whole
// dataset shares (frequencies, the phenotype, missing genotypes) come from the
// C library generator on the calling thread.
#pragma once
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "dataset/dataset.h"

class cSymMatrix;

// The N x N pedigree relatedness (twice the kinship coefficient), rows in
// sample-row order, row-major; filled by the caller's pedigree analysis.
typedef void (*SimKinshipFunc)(cIO* X_io, std::vector<double>& Ra_kin);

// What the simulation takes beyond the option table: no option sets any of
// these, so both switches stay off in a run.
struct SimulationSettings {
	bool        B_family = false;  // --simfam: build a cSimFamIO
	bool        B_trio   = false;  // the trio-simulation switch: build a cSimTrioIO
	int64_t     N_variant = -1;    // --szvar (-1 not given)
	int64_t     N_copy    = -1;    // --szfam (-1 not given)
	bool        B_trioTemplate   = false; // --trio
	bool        B_extFamTemplate = false; // --extfam
	bool        B_useMissingFounder = false; // --usemf
	std::string S_background;      // --simfreq (empty: not given)
	std::string S_mafFile;         // --mafvar (empty: not given)
	int64_t     N_sig = -1;        // --nsig (-1 not given)
	bool        B_maf = false;     // --maf
	double      R_maf = 0.0;
	std::string S_heri;            // --heri (empty: not given)
	bool        B_randPheno = false; // --randpheno
	bool        B_beta = false;    // --beta
	double      R_beta = 0.0;
	bool        B_nageno = false;  // --nageno
	double      R_nageno = 0.0;
	// The pedigree relatedness of the significant-variant simulation.
	SimKinshipFunc F_kinship = nullptr;
};
void                      setSimulationSettings(const SimulationSettings& X_set);
const SimulationSettings& simulationSettings();

// Appends the simulated variants 1 to N_count: chromosome 1, name "SNP<n>",
// alleles '1' and '2', position n, no genetic distance.
void appendSimulatedVariants(cIO& X_io, uint32_t N_count);

// Mendelian transmission: the child's copies of allele 2 from the father's
// genotype a and the mother's b, each random half from X_coin (0 or 1).
// A code 3a + b above 8 halts.
template <typename C>
int8_t transmitGenotype(int8_t a, int8_t b, C&& X_coin) {
	int N_code = 3 * a + b;
	switch (N_code) {
	case 0: return 0;
	case 1: case 3: return (int8_t)X_coin();
	case 2: case 6: return 1;
	case 4: return (int8_t)(X_coin() + X_coin());
	case 5: case 7: return (int8_t)(1 + X_coin());
	case 8: return 2;
	default: break;
	}
	haltMsg("doMendelianTransmission", "SYSERR : Errornous transmission value [%d]", N_code);
}

// The generator of one variant: the same draws for the same seed and index
// on every thread.
class cVariantDraws {
public:
	cVariantDraws(uint32_t N_seed, uint64_t N_variant);
	// A uniform in (0, 1).
	double uniform() { return ((double)X_gen() + 0.5) / 4294967296.0; }
	int    coin() { return (int)(X_gen() >> 31); }
	// Binomial(2, q): two Bernoulli(q) draws.
	int8_t twoCopies(double q) { return (int8_t)((uniform() < q) + (uniform() < q)); }

private:
	std::mt19937 X_gen;
};

class cSimFamIO : public cIO {
public:
	cSimFamIO(const char* S_pedPath, uint8_t B_dry);
	~cSimFamIO() override;
	const char* getType() const override { return "sim.fam"; }

	// The propagation path: level 0 the founders, level k the samples whose
	// parents lie in earlier levels (sample rows).
	const std::vector<std::vector<int32_t>>& levels() const { return Xa_level; }
	const std::vector<int32_t>& fatherRows() const { return Na_fatherRow; }
	const std::vector<int32_t>& motherRows() const { return Na_motherRow; }
	// Frequency of allele 2 chosen for each variant.
	const std::vector<double>& chosenFrequencies() const { return Ra_freq; }
	// The target effect size of the significant variants (NaN without them).
	double targetBeta() const { return R_beta; }

	// One variant: 1 on success, 0 when the founders' frequency came out above 0.5.
	int _sim(uint32_t N_vrt, double R_q, cVariantDraws& X_draw);
	int _simsig(uint32_t N_vrt, double R_f, cVariantDraws& X_draw);
	// Pool job over one WorkRange of variants (those from the significant count on).
	static int genMarker(int N_thread, void* Vp_shared, void* Vp_item, void* Vp_user);

private:
	void _readTemplate(const char* S_pedPath, std::vector<std::string>& Sa_line, std::string& S_desc);
	void _procFAM(SampleRecord* Xp_rec, uint32_t N_line, int32_t& N_row);
	void _insertMissingFounders();
	void _replicate(int64_t N_copy);
	void _logFamilies();
	void _buildPropagatePath();
	void _exportPath() const;
	void _chooseFrequencies();
	void _backgroundFrequencies(const std::string& S_path);
	void _listedFrequencies(const std::string& S_path);
	void _prepareSignificant();
	void _drawPhenotype();
	void _makeVariants();
	void _simulateAll();
	void _setMissing();
	// Genotypes of variant N_vrt for every sample of levels 1 and up.
	void _transmit(uint32_t N_vrt, cVariantDraws& X_draw);
	// Stores the frequency record; false when no sample carries allele 2.
	bool _storeCounts(uint32_t N_vrt, uint32_t N_founderMac);
	void _runVariant(uint32_t N_vrt);

	std::string                       S_pedPath;
	cSymMatrix*                       X_invCov = nullptr;
	std::vector<std::vector<int32_t>> Xa_level;
	std::vector<uint16_t>             Na_rowLevel;
	std::vector<double>               Ra_freq;
	std::vector<int32_t>              Na_fatherRow, Na_motherRow;
	uint32_t                          N_sig  = 0;
	double                            R_sigMaf = 0.0;
	double                            R_beta;
	uint32_t                          N_seed = 0;
	uint64_t                          N_phenoDraw = 0; // redraws of the phenotype under --nostop
};

class cSimTrioIO : public cIO {
public:
	cSimTrioIO(uint32_t N_trio, uint32_t N_variant);
	const char* getType() const override { return "sim.trio"; }
};

// COSI simulator output: the populations under the prefix S_path for which
// both "<prefix>.pos-<pop>" and "<prefix>.hap-<pop>" exist, in name order.
std::vector<std::string> findCOSI(const char* S_path);
// Opens every population's position file, checks that they agree line by
// line and end together, then opens the haplotype files.
void loadCOSI(const char* S_path);
