// Distribution functions over the dataset of an analysis, for cWorker::run:
// the shared argument is the analysis (a cAnalysis*), whose dataset gives
// the count.  Both hand out one 32-bit index per thread and batch.
#pragma once
#include <cstddef>

// Variant indices; "<index>/<count> SNPs processed\r" on the console for every
// index divisible by 1000; DIST_FINISH also resets the cursor.
int forAllSNP_ana(int N_cmd, int N_thread, void* Vp_items, size_t N_szItem, void* Vp_shared, int* Na_free);
// Sample indices; "<index>/<count> samples processed\r" on the console for
// every index divisible by 10.
int forAllSample_ana(int N_cmd, int N_thread, void* Vp_items, size_t N_szItem, void* Vp_shared, int* Na_free);
