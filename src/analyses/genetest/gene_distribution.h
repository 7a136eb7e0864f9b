// Distribution functions of the worker pool (frame/worker.h) over the genes
// and the kept samples of a gene-level test.  The gene loop of the run hands
// its genes out in batches of its own (gene_loop.h); these serve a job that
// takes the genes or the samples through cWorker::run.
#pragma once
#include <cstddef>
#include <cstdint>

// Shared argument: a GeneDefMap.  One batch of one WorkRange per thread:
// thread i gets the genes [round(i N / T), round((i + 1) N / T)) of the N
// genes in name order.  DIST_FINISH logs "<N>/<N> variants processed".
int forAllGene_equal(int N_cmd, int N_thread, void* Vp_items, size_t N_szItem, void* Vp_shared, int* Na_free);
// Shared argument: a GeneDefMap.  One 32-bit gene index (in name order) per
// thread and batch, from a cursor shared by the threads;
// "<index>/<N> gene-sets processed\r" on the console for every index
// divisible by 10.  An unknown command halts with SYST_INVL_DISTFUNC_CMD.
int forAllGene(int N_cmd, int N_thread, void* Vp_items, size_t N_szItem, void* Vp_shared, int* Na_free);
// Shared argument: a 32-bit unsigned sample count n (the kept samples).  One
// 32-bit sample index per thread and batch, in order;
// "<index>/<n> samples processed\r" on the console for every index divisible
// by 10, and "<n>/<n> samples processed" logged at DIST_FINISH.
int forAllKeptSample(int N_cmd, int N_thread, void* Vp_items, size_t N_szItem, void* Vp_shared, int* Na_free);
