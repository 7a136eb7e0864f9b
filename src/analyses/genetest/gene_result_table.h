// The layout of the gene result table "gene.res": its header for the tests a
// run enables, and one row per gene from the gene's counts and test results.
// Tab-separated; a value that is not a number is written "NA".
#pragma once
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "analyses/genetest/burden_tests.h"
#include "analyses/genetest/pedgene.h"
#include "analyses/genetest/permutation_tests.h"
#include "analyses/genetest/variable_threshold.h"

// The column groups of a run.
struct GeneTableLayout {
	bool B_time       = false; // TIME
	bool B_kbac       = false; // P_KBAC
	bool B_wsum       = false; // STAT_WSUM, P_WSUM
	bool B_asum       = false; // P_ASUM
	bool B_famvt      = false; // P_FAMVT
	bool B_vt         = false; // STAT_VT, VTthr, P_VT
	bool B_ggemma     = false; // P_GGEMMA_LRT, P_GGEMMA_SCORE, P_GGEMMA_WALD
	bool B_pedgene    = false; // STAT_BDPG, P_BDPG, STAT_KNPG, P_KNPG
	bool B_skat       = false; // STAT_SKAT, P_SKAT, SKATliu
	bool B_pedcmc     = false; // the ten PEDCMC columns
	bool B_skato      = false; // the SKAT-O group (also the program's own test)
	bool B_maketorvel = false; // the TV_ columns after the SKAT-O group
	bool B_torvelx    = false; // the X-chromosome form: fixed columns, TIME and its own group only
	std::vector<double> Ra_xGrid; // grid of the X-chromosome form
};

// The header line, with its line end.
std::string geneResultHeader(const GeneTableLayout& X_layout);

// One gene's row.  The groups of the kernel tests (SKAT, SKAT-O, the meta
// columns, the X-chromosome form) come as finished texts, each beginning with
// a tab, from the code that computes them.
struct GeneRow {
	std::string S_chr, S_gene;
	uint32_t    N_sample = 0, N_listed = 0, N_selected = 0, N_singleton = 0, N_mac = 0, N_imputed = 0;
	uint32_t    N_start = 0, N_end = 0;
	std::string S_time; // readable time of the gene's computation (TIME)
	BurdenResult      X_cmc, X_clp;
	double            R_kbacP = std::numeric_limits<double>::quiet_NaN();
	PermutationResult X_wsum;
	PedgeneResult     X_pedgene;
	double            R_famvtP = std::numeric_limits<double>::quiet_NaN();
	VTResult          X_vt;
	double            Ra_gemmaP[3] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN(),
	                                  std::numeric_limits<double>::quiet_NaN()};
	PedcmcResult      X_pedcmc;
	std::string       S_skat, S_skato, S_meta, S_xform;
};

// The row with its line end.
std::string geneResultRow(const GeneTableLayout& X_layout, const GeneRow& X_row);

// "%g" of the value, or "NA" when it is not a number.
std::string geneValueText(double R_value);

// The columns of the header (its line end allowed) that hold a test's
// p-value: those named "P_" and more, counted from 0.
std::vector<size_t> pValueColumns(const std::string& S_header);
// True when the row (its line end allowed) holds a p-value, a value other
// than "NA", in one of the columns Na_pColumn.
bool rowHasPValue(const std::string& S_row, const std::vector<size_t>& Na_pColumn);
