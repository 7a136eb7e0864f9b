// The load-time genotyping-rate rule of a sample.  The readers apply it as
// each sample's calls are complete (the text readers once they know which
// variants they keep); the merger applies it again to the merged calls,
// since a sample's rate changes with every dataset merged in.
#pragma once
#include <cstdint>

class cIO;

// True when a sample with N_miss missing calls out of N_variant is removed:
// every call missing (unless --nodata), or a missing rate inside the range
// of --filgind, or outside that of --incgind.  Without variants (N_variant 0)
// no sample is removed.
bool genotypingRateRemoves(uint32_t N_miss, uint32_t N_variant);

// Flags row N_row of Xp_io as removed (Na_sampFilter, N_sampRemove) when the
// rule removes a sample with N_miss missing calls; true when it was flagged
// here, false when the rule keeps it or the row was flagged already.
bool applyGenotypingRate(cIO* Xp_io, uint32_t N_row, uint32_t N_miss);
// The rule over the calls of Na_data once a reader knows which loaded
// variants it removes (a third allele, the variant kind): each kept sample's
// rate counts only the variants that stay, as that of a reader that never
// loads the variants it drops.  Returns the number of samples it flagged.
uint32_t applyGenotypingRateOverKept(cIO* Xp_io);
