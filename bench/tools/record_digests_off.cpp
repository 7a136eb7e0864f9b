// The record without its digests, for bench/bench_run_record.sh: linked
// before the library into torvel_nohash, this definition takes the place of
// src/frame/record_digests_taken.cpp, and every file of the record is NA.
#include "frame/record_digests.h"

bool recordDigests() { return false; }
