// Which line of one FAM file names which sample of another.  Two files name
// one sample alike by the same IDs, or through one rule for every line by
// which the IIDs of one carry those of the other (the FID joined, a prefix,
// a suffix).  A pairing is taken as proof of who a line holds only where it
// agrees with the families: the same family, or IIDs that join the family
// ID, or IDs that no count could give (an ID with a letter in it, found in
// a pairing of every line).  Numbers equal between different families
// prove nothing: two files that number their samples from 1 share every
// IID whoever their samples are.  Where the IDs share nothing, only what
// the own file says of its samples (families, parents, sexes) can be
// compared.
//
// The rules are found in time linear in the bytes of the IDs: a rule adds
// a bounded text to an IID (N_RULE_TEXT, and a family ID of at most
// N_RULE_FID bytes), so only the IIDs of the carried file whose length
// leaves at most that much of a carrier IID are looked for in it, at the
// few places where they can sit.
#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "io/plink.h"

namespace {

const char C_FID = '\x01';
const char C_IID = '\x02';
// A rule adds at most N_RULE_TEXT bytes of constant text to an IID, besides
// the family ID, which it joins when that holds at most N_RULE_FID bytes.
const size_t N_RULE_TEXT = 64;
const size_t N_RULE_FID  = 256;
// The carrier lines whose IIDs suggest the rules, spread over the file; the
// rules tried over the whole file, those most of them suggest.
const size_t N_SOURCES = 8;
const size_t N_RULES   = 16;
// The work that the search of rules may do, in look-ups of a text in an
// index (one more for every 64 bytes of the text): a bound on what an
// adversarial file can ask of it.
const size_t N_LOOKUPS = (size_t)1 << 22;
// The samples of one IID whose family IDs are sought one by one in the text
// around it; an IID of more families has its family found by look-up.
const size_t N_FAMILIES_WALKED = 16;

// Whether an ID holds what no count gives: a letter, or a byte beyond ASCII.
bool _distinctive(const std::string& S) {
	for (unsigned char c : S)
		if (std::isalpha(c) || c >= 0x80) return true;
	return false;
}

// How many times each text occurs: an open-addressed table of views of
// texts that outlive it.
class cTextCounts {
public:
	explicit cTextCounts(size_t N_texts) {
		size_t N_slots = 16;
		while (N_slots < 2 * N_texts) N_slots *= 2;
		Sa_key.resize(N_slots);
		Na_count.assign(N_slots, 0);
	}
	void add(std::string_view S) {
		size_t i = _slotOf(S);
		Na_count[i]++;
		Sa_key[i] = S;
	}
	size_t count(std::string_view S) const { return Na_count[_slotOf(S)]; }

private:
	size_t _slotOf(std::string_view S) const {
		const size_t N_mask = Na_count.size() - 1;
		size_t       i      = std::hash<std::string_view>()(S) & N_mask;
		while (Na_count[i] && Sa_key[i] != S) i = (i + 1) & N_mask;
		return i;
	}
	std::vector<std::string_view> Sa_key;
	std::vector<size_t>           Na_count;
};

// The lines of a file by IID (the lines of one IID chained in line order),
// and by FID and IID: open-addressed tables of line numbers, the keys read
// from the lines themselves, so that an index of a biobank's samples costs
// two arrays rather than a node and a copy of each ID.
class cIdIndex {
public:
	explicit cIdIndex(const std::vector<FamSample>& Xa_line) : Xa(Xa_line), Na_next(Xa_line.size(), -1) {
		size_t N_slots = 16;
		while (N_slots < 2 * Xa.size()) N_slots *= 2;
		Na_iid.assign(N_slots, -1);
		for (size_t k = Xa.size(); k-- > 0;) {
			long& N_slot = Na_iid[_slotOf(Xa[k].S_iid)];
			if (N_slot >= 0) {
				Na_next[k] = N_slot;
				B_repeats  = true;
			} else
				Ss_length.insert(Xa[k].S_iid.size());
			N_slot = (long)k;
		}
		if (!B_repeats) return;
		Na_pair.assign(N_slots, -1);
		for (size_t k = 0; k < Xa.size(); k++) {
			long& N_slot = Na_pair[_pairSlotOf(Xa[k].S_fid, Xa[k].S_iid)];
			if (N_slot < 0) N_slot = (long)k;
		}
	}
	size_t           size() const { return Xa.size(); }
	const FamSample& operator[](long k) const { return Xa[(size_t)k]; }
	// The first line of the IID, -1 for none; the next line of the same IID.
	long first(std::string_view S_iid) const { return Na_iid[_slotOf(S_iid)]; }
	long next(long k) const { return Na_next[(size_t)k]; }
	// The one line of the IID: -1 when none or several hold it.
	long unique(std::string_view S_iid) const {
		long k = first(S_iid);
		return k >= 0 && next(k) < 0 ? k : -1;
	}
	// The line of the FID and IID, -1 for none.
	long pair(std::string_view S_fid, std::string_view S_iid) const {
		if (!B_repeats) {
			long k = first(S_iid);
			return k >= 0 && Xa[(size_t)k].S_fid == S_fid ? k : -1;
		}
		return Na_pair[_pairSlotOf(S_fid, S_iid)];
	}
	// The lengths of the IIDs, each once, shortest first.
	const std::set<size_t>& lengths() const { return Ss_length; }

private:
	size_t _mask() const { return Na_iid.size() - 1; }
	// The slot of the IID: its line's, or the empty slot where it would go.
	size_t _slotOf(std::string_view S_iid) const {
		size_t i = std::hash<std::string_view>()(S_iid) & _mask();
		while (Na_iid[i] >= 0 && Xa[(size_t)Na_iid[i]].S_iid != S_iid) i = (i + 1) & _mask();
		return i;
	}
	size_t _pairSlotOf(std::string_view S_fid, std::string_view S_iid) const {
		std::hash<std::string_view> F_hash;
		size_t i = (F_hash(S_iid) ^ (F_hash(S_fid) * 0x9E3779B97F4A7C15ULL)) & _mask();
		while (Na_pair[i] >= 0 && (Xa[(size_t)Na_pair[i]].S_iid != S_iid || Xa[(size_t)Na_pair[i]].S_fid != S_fid))
			i = (i + 1) & _mask();
		return i;
	}

	const std::vector<FamSample>& Xa;
	std::vector<long>             Na_next, Na_iid, Na_pair;
	std::set<size_t>              Ss_length;
	bool                          B_repeats = false;
};

// --- The rules that carrier IIDs suggest ------------------------------------------------------

// The rules under which a carrier IID is the IID of a carried sample with a
// text before and after it, that sample's family ID maybe within them; the
// work of the search bounded by N_LOOKUPS.
class cRuleSearch {
public:
	explicit cRuleSearch(const cIdIndex& X_index) : X_carried(X_index) {}
	// The rules of one carrier IID.
	std::set<std::string> rulesOf(const std::string& S_carrier) {
		std::set<std::string> Ss;
		const size_t          N_size = S_carrier.size();
		const std::string_view S_view(S_carrier);
		for (size_t N_len : X_carried.lengths()) {
			if (N_len > N_size) break;
			if (N_size - N_len > N_RULE_TEXT + N_RULE_FID) continue;
			for (size_t p = 0; p + N_len <= N_size && _work(1 + N_len / 64); p++) {
				long k = X_carried.first(S_view.substr(p, N_len));
				if (k < 0) continue;
				std::string S_pre = S_carrier.substr(0, p), S_suf = S_carrier.substr(p + N_len);
				// A text that holds the marks cannot be written as a rule.
				if ((S_pre + S_suf).find_first_of(std::string{C_FID, C_IID}) != std::string::npos) continue;
				if (S_pre.size() + S_suf.size() <= N_RULE_TEXT) Ss.insert(S_pre + C_IID + S_suf);
				_familyRules(k, S_pre, S_suf, Ss);
			}
		}
		return Ss;
	}

private:
	bool _work(size_t N) {
		N_work += N;
		return N_work <= N_LOOKUPS;
	}
	// S_pre or S_suf with the family ID S_fid at q as the mark.
	static void _addFamily(const std::string& S_pre, const std::string& S_suf, const std::string& S_fid, bool B_inPre,
	                       size_t q, std::set<std::string>& Ss) {
		if (B_inPre)
			Ss.insert(S_pre.substr(0, q) + C_FID + S_pre.substr(q + S_fid.size()) + C_IID + S_suf);
		else
			Ss.insert(S_pre + C_IID + S_suf.substr(0, q) + C_FID + S_suf.substr(q + S_fid.size()));
	}
	bool _fits(const std::string& S_pre, const std::string& S_suf, size_t N_fid) const {
		return N_fid && N_fid <= N_RULE_FID && N_fid <= S_pre.size() + S_suf.size() &&
		       S_pre.size() + S_suf.size() - N_fid <= N_RULE_TEXT;
	}
	// The rules that join the family ID of a carried sample of the IID at
	// line k: its family ID within the text around the IID.
	void _familyRules(long k, const std::string& S_pre, const std::string& S_suf, std::set<std::string>& Ss) {
		size_t N_walked = 0;
		for (long c = k; c >= 0 && N_walked < N_FAMILIES_WALKED; c = X_carried.next(c), N_walked++) {
			const std::string& S_fid = X_carried[c].S_fid;
			if (!_fits(S_pre, S_suf, S_fid.size()) || !_work(1)) continue;
			size_t q = S_pre.find(S_fid);
			if (q != std::string::npos) _addFamily(S_pre, S_suf, S_fid, true, q, Ss);
			q = S_suf.find(S_fid);
			if (q != std::string::npos) _addFamily(S_pre, S_suf, S_fid, false, q, Ss);
		}
		if (N_walked < N_FAMILIES_WALKED) return;
		// An IID of many families (numbered within them): each text around
		// it that is the family ID of a sample of that IID.
		const std::string& S_iid = X_carried[k].S_iid;
		for (bool B_inPre : {true, false}) {
			const std::string& S_part = B_inPre ? S_pre : S_suf;
			for (size_t q = 0; q < S_part.size(); q++)
				for (size_t N_fid = 1; q + N_fid <= S_part.size(); N_fid++) {
					if (!_fits(S_pre, S_suf, N_fid)) continue;
					if (!_work(1)) return;
					const std::string S_fid = S_part.substr(q, N_fid);
					if (X_carried.pair(S_fid, S_iid) >= 0) _addFamily(S_pre, S_suf, S_fid, B_inPre, q, Ss);
				}
		}
	}

	const cIdIndex& X_carried;
	size_t          N_work = 0;
};

// A rule that carrier lines suggest, and whether every source line did (a
// rule that can pair every line) or more than half of them.
struct SuggestedRule {
	std::string S_template;
	bool        B_everySource;
};

// The rules that the carrier lines suggest for the carried file, from
// N_sources lines spread over the file among those whose IID the carried
// file lacks: those that more than half of them suggest, the most suggested
// first, at most N_RULES of them.
std::vector<SuggestedRule> _suggestedRules(const std::vector<FamSample>& Xa_carrier, const cIdIndex& X_carried) {
	std::vector<size_t> Na_renamed;
	for (size_t k = 0; k < Xa_carrier.size(); k++)
		if (X_carried.first(Xa_carrier[k].S_iid) < 0) Na_renamed.push_back(k);
	const size_t N_sources = std::min(N_SOURCES, Na_renamed.size());
	cRuleSearch  X_search(X_carried);
	std::map<std::string, size_t> Xm_support;
	for (size_t i = 0; i < N_sources; i++)
		for (const std::string& S_rule : X_search.rulesOf(Xa_carrier[Na_renamed[i * Na_renamed.size() / N_sources]].S_iid))
			Xm_support[S_rule]++;
	std::vector<std::pair<size_t, std::string>> Xa_ranked;
	for (const auto& X : Xm_support)
		if (2 * X.second > N_sources) Xa_ranked.push_back({X.second, X.first});
	// Most support first; among equals the rules that join the family ID (its mark sorts first).
	std::stable_sort(Xa_ranked.begin(), Xa_ranked.end(),
	                 [](const std::pair<size_t, std::string>& a, const std::pair<size_t, std::string>& b) {
		                 return a.first > b.first;
	                 });
	std::vector<SuggestedRule> Xa_rule;
	for (size_t i = 0; i < Xa_ranked.size() && i < N_RULES; i++)
		Xa_rule.push_back(SuggestedRule{Xa_ranked[i].second, Xa_ranked[i].first == N_sources});
	return Xa_rule;
}

// --- Readings: which given line each own line names ------------------------------------------

// One way of pairing the lines of the two files, one to one.
struct Reading {
	IidCarrier           X_rule;      // its rule; an empty template: by the same IDs alone
	std::vector<long>    Na_given;    // for each own line, its given line (-1: none)
	std::vector<uint8_t> Ba_byRule;   // for each own line, paired through the rule (not the same IDs)
	size_t               N_pairs = 0;
};

// The same IDs: the same FID and IID, else the same IID where each file
// holds it once.
Reading _sameIds(const cIdIndex& X_own, const cIdIndex& X_given) {
	Reading              X;
	std::vector<uint8_t> Ba_taken(X_given.size(), 0);
	X.Na_given.assign(X_own.size(), -1);
	X.Ba_byRule.assign(X_own.size(), 0);
	for (size_t j = 0; j < X_own.size(); j++) {
		const FamSample& X_o = X_own[(long)j];
		long             k   = X_given.pair(X_o.S_fid, X_o.S_iid);
		if (k < 0 && X_own.unique(X_o.S_iid) >= 0) k = X_given.unique(X_o.S_iid);
		if (k < 0 || Ba_taken[(size_t)k]++) continue;
		X.Na_given[j] = k;
		X.N_pairs++;
	}
	return X;
}

// The given line of each own line through the rule alone; false when the
// rule meets a repeated IID or is not one to one.
bool _throughRule(const IidCarrier& X_rule, const cIdIndex& X_own, const cIdIndex& X_given, std::vector<long>& Na) {
	Na.assign(X_own.size(), -1);
	const cIdIndex&      X_from = X_rule.B_reverse ? X_given : X_own;
	const cIdIndex&      X_to   = X_rule.B_reverse ? X_own : X_given;
	std::vector<uint8_t> Ba_taken(X_to.size(), 0);
	for (size_t i = 0; i < X_from.size(); i++) {
		long k = X_to.first(X_rule.apply(X_from[(long)i].S_fid, X_from[(long)i].S_iid));
		if (k < 0) continue;
		if (X_to.next(k) >= 0 || Ba_taken[(size_t)k]++) return false;
		if (X_rule.B_reverse)
			Na[(size_t)k] = (long)i;
		else
			Na[i] = k;
	}
	return true;
}

// The same IDs and the rule together, one of them first where both pair a
// line; false when they are not one to one together.
bool _mixed(const Reading& X_same, const std::vector<long>& Na_rule, bool B_ruleFirst, size_t N_given, Reading& X) {
	std::vector<uint8_t> Ba_taken(N_given, 0);
	X.Na_given.assign(Na_rule.size(), -1);
	X.Ba_byRule.assign(Na_rule.size(), 0);
	X.N_pairs = 0;
	for (size_t j = 0; j < Na_rule.size(); j++) {
		long k_same = X_same.Na_given[j], k_rule = Na_rule[j];
		bool B_rule = B_ruleFirst ? k_rule >= 0 : k_same < 0;
		long k      = B_rule ? k_rule : k_same;
		if (k < 0) continue;
		if (Ba_taken[(size_t)k]++) return false;
		X.Na_given[j]  = k;
		X.Ba_byRule[j] = B_rule;
		X.N_pairs++;
	}
	return true;
}

// Every reading of the two files, each pairing once: the same IDs first,
// then the rules found either way, each with the same IDs after it and
// before it.  The rules that only part of the sources suggest, which cannot
// pair every line, are tried only where no reading pairs every own line
// (B_everyOwn) or every given line.
std::vector<Reading> _readings(const cIdIndex& X_own, const cIdIndex& X_given, const std::vector<FamSample>& Xa_own,
                               const std::vector<FamSample>& Xa_given, bool B_everyOwn) {
	std::vector<Reading> Xa{_sameIds(X_own, X_given)};
	const size_t         N_whole = B_everyOwn ? X_own.size() : X_given.size();
	auto F_known = [&](const Reading& X) {
		for (const Reading& X_r : Xa)
			if (X_r.N_pairs == X.N_pairs && X_r.Na_given == X.Na_given) return true;
		return false;
	};
	auto F_whole = [&]() {
		return std::any_of(Xa.begin(), Xa.end(), [&](const Reading& X) { return X.N_pairs == N_whole; });
	};
	const std::vector<SuggestedRule> Xa_rule[2] = {_suggestedRules(Xa_given, X_own), _suggestedRules(Xa_own, X_given)};
	for (bool B_everySource : {true, false}) {
		if (!B_everySource && F_whole()) break;
		for (bool B_reverse : {false, true})
			for (const SuggestedRule& X_suggested : Xa_rule[B_reverse]) {
				if (X_suggested.B_everySource != B_everySource) continue;
				IidCarrier X_rule;
				X_rule.S_template = X_suggested.S_template;
				X_rule.B_reverse  = B_reverse;
				std::vector<long> Na_rule;
				if (!_throughRule(X_rule, X_own, X_given, Na_rule)) continue;
				// Without pairs of the same IDs, either order gives one reading.
				for (bool B_ruleFirst : {false, true}) {
					Reading X;
					X.X_rule = X_rule;
					if ((!B_ruleFirst || Xa[0].N_pairs) && _mixed(Xa[0], Na_rule, B_ruleFirst, X_given.size(), X) &&
					    X.N_pairs && !F_known(X))
						Xa.push_back(std::move(X));
				}
			}
	}
	return Xa;
}

// Whether the pair of own line X_o and given line X_g, paired through
// X_rule (B_byRule) or by the same IDs, proves them one sample, in a
// reading that pairs every line (B_whole) or not.
bool _proves(const FamSample& X_o, const FamSample& X_g, const IidCarrier& X_rule, bool B_byRule, bool B_whole) {
	if (B_byRule && X_rule.joinsFid()) return true;
	const std::string& S_carried    = B_byRule && X_rule.B_reverse ? X_g.S_iid : X_o.S_iid;
	const bool         B_sameFamily = !X_g.S_fid.empty() && X_g.S_fid == X_o.S_fid;
	if (B_sameFamily) return _distinctive(S_carried) || _distinctive(X_o.S_fid);
	return (B_whole || X_g.S_fid.empty()) && _distinctive(S_carried);
}

// The pairs of the reading that prove their samples one.
std::vector<uint8_t> _proofs(const Reading& X, const std::vector<FamSample>& Xa_own,
                             const std::vector<FamSample>& Xa_given, bool B_whole) {
	std::vector<uint8_t> Ba(Xa_own.size(), 0);
	for (size_t j = 0; j < Xa_own.size(); j++)
		if (X.Na_given[j] >= 0)
			Ba[j] = _proves(Xa_own[j], Xa_given[(size_t)X.Na_given[j]], X.X_rule, X.Ba_byRule[j], B_whole);
	return Ba;
}

size_t _count(const std::vector<uint8_t>& Ba) { return (size_t)std::count(Ba.begin(), Ba.end(), 1); }

// The readings of the two files, each judged.
struct JudgedReadings {
	std::vector<Reading> Xa;
	// Readings that pair every own line (B_everyOwn) or every given line,
	// those of them whose every pair proves its samples one, and those of
	// them that prove nothing of some pair.
	std::vector<size_t> Na_proven, Na_unproven;
	// The reading of the most pairs that prove their samples one, counted
	// as in a reading of part of the lines: the same IDs, or a rule that
	// pairs more than half of the own lines.
	size_t               N_best = 0;
	std::vector<uint8_t> Ba_bestProof;
};

JudgedReadings _judge(const std::vector<FamSample>& Xa_own, const std::vector<FamSample>& Xa_given,
                      const cIdIndex& X_own, const cIdIndex& X_given, bool B_everyOwn) {
	JudgedReadings X;
	X.Xa = _readings(X_own, X_given, Xa_own, Xa_given, B_everyOwn);
	for (size_t r = 0; r < X.Xa.size(); r++) {
		const Reading& X_r     = X.Xa[r];
		const bool     B_whole = X_r.N_pairs == (B_everyOwn ? Xa_own.size() : Xa_given.size());
		if (B_whole)
			(_count(_proofs(X_r, Xa_own, Xa_given, true)) == X_r.N_pairs ? X.Na_proven : X.Na_unproven).push_back(r);
		if (r && 2 * X_r.N_pairs <= Xa_own.size()) continue;
		std::vector<uint8_t> Ba = _proofs(X_r, Xa_own, Xa_given, false);
		if (!r || _count(Ba) > _count(X.Ba_bestProof)) {
			X.N_best       = r;
			X.Ba_bestProof = Ba;
		}
	}
	return X;
}

} // namespace

std::string IidCarrier::apply(const std::string& S_fid, const std::string& S_iid) const {
	std::string S;
	for (char c : S_template) S += c == C_FID ? S_fid : c == C_IID ? S_iid : std::string(1, c);
	return S;
}

std::string IidCarrier::text() const {
	std::string S;
	for (char c : S_template) S += c == C_FID ? "<FID>" : c == C_IID ? "<IID>" : std::string(1, c);
	return S;
}

bool IidCarrier::joinsFid() const { return S_template.find(C_FID) != std::string::npos; }

FamCorrespondence correspondFamSamples(const std::vector<FamSample>& Xa_own, const std::vector<FamSample>& Xa_given,
                                       bool B_everyOwn) {
	const cIdIndex    X_own(Xa_own), X_given(Xa_given);
	JudgedReadings    X_judged = _judge(Xa_own, Xa_given, X_own, X_given, B_everyOwn);
	FamCorrespondence X;
	if (X_judged.Na_proven.size() == 1) {
		const Reading& X_r = X_judged.Xa[X_judged.Na_proven[0]];
		X.B_found          = true;
		X.X_rule           = X_r.X_rule;
		X.Na_given         = X_r.Na_given;
		return X;
	}
	if (X_judged.Na_proven.size() > 1) {
		const Reading &X_a = X_judged.Xa[X_judged.Na_proven[0]], &X_b = X_judged.Xa[X_judged.Na_proven[1]];
		X.B_twoReadings    = true;
		X.X_rule           = X_a.X_rule;
		X.Na_given         = X_a.Na_given;
		X.X_otherRule      = X_b.X_rule;
		X.Na_otherGiven    = X_b.Na_given;
		return X;
	}
	if (!X_judged.Na_unproven.empty()) {
		const Reading& X_r = X_judged.Xa[X_judged.Na_unproven[0]];
		X.B_unproven       = true;
		X.X_otherRule      = X_r.X_rule;
		X.Na_otherGiven    = X_r.Na_given;
	}
	// What the IDs prove of part of the lines.
	const Reading& X_best = X_judged.Xa[X_judged.N_best];
	X.X_rule              = X_best.X_rule;
	X.Na_given.assign(Xa_own.size(), -1);
	for (size_t j = 0; j < Xa_own.size(); j++)
		if (X_judged.Ba_bestProof[j]) X.Na_given[j] = X_best.Na_given[j];
	return X;
}

namespace {

// --- Lines that share no ID: what the own file says of its samples ------------------------------

// The parents that a file's lines name: a line of the file (found in the
// line's family first, then by IID as the samples are keyed), a sample
// without a line (its family and ID, "\t"-joined), or none.
class cFamParents {
public:
	cFamParents(const cIdIndex& X_lines, std::vector<std::string> Sa_missingCodes)
		: Sa_missing(std::move(Sa_missingCodes)), X_index(X_lines) {}
	struct Ref {
		long        N_line = -1; // a line of the file
		std::string S_absent;    // else a parent without a line; both empty: no parent
	};
	bool isParent(const std::string& S_name) const {
		return std::find(Sa_missing.begin(), Sa_missing.end(), S_name) == Sa_missing.end();
	}
	Ref find(const std::string& S_fid, const std::string& S_name) const {
		Ref X;
		if (!isParent(S_name)) return X;
		X.N_line = S_fid.empty() ? -1 : X_index.pair(S_fid, S_name);
		if (X.N_line < 0) X.N_line = X_index.unique(S_name);
		if (X.N_line < 0) X.S_absent = S_fid + "\t" + S_name;
		return X;
	}

private:
	std::vector<std::string> Sa_missing;
	const cIdIndex&          X_index;
};

// A renaming that must stay one to one: a name paired with a second partner,
// either way, breaks it.
// Names are held as T: views of the lines' own IDs, or texts made of them.
template <class T>
class cRenaming {
public:
	bool pair(const T& S_a, const T& S_b) {
		auto X_to   = Xm_to.emplace(S_a, S_b);
		auto X_from = Xm_from.emplace(S_b, S_a);
		return X_to.first->second == S_b && X_from.first->second == S_a;
	}

private:
	std::unordered_map<T, T> Xm_to, Xm_from;
};

// Whether two parents are the same under the renamings: the same line, or
// parents without a line renamed one to one.
bool _sameParent(const cFamParents::Ref& X_own, const cFamParents::Ref& X_given, cRenaming<std::string>& X_absent) {
	if (X_own.N_line >= 0 || X_given.N_line >= 0) return X_own.N_line == X_given.N_line;
	if (X_own.S_absent.empty() || X_given.S_absent.empty()) return X_own.S_absent.empty() && X_given.S_absent.empty();
	return X_absent.pair(X_own.S_absent, X_given.S_absent);
}

// Two files' lines that share no ID, compared by what the own file says of
// its samples: a family of several members, parents, a known sex.  A
// founder, a family of one and an unknown sex say nothing, so that a
// pedigree of study IDs may give the samples of a laboratory's FAM file of
// founders their families, parents and sexes.
class cStatedFacts {
public:
	cStatedFacts(const cIdIndex& X_own, const cIdIndex& X_given, const FamColumns& X_givenCols,
	             const std::string& S_missingParent)
		: X_own(X_own), X_given(X_given), X_cols(X_givenCols), X_ownParents(X_own, {"0", S_missingParent}),
		  X_givenParents(X_given, {S_missingParent}), X_members(X_own.size()) {
		for (size_t k = 0; k < X_own.size(); k++) X_members.add(X_own[(long)k].S_fid);
	}
	// What line k says otherwise of its sample ("family", "father",
	// "mother", "sex"), or null; the lines before it were compared already.
	const char* differs(size_t k) {
		const FamSample& X_o = X_own[(long)k];
		const FamSample& X_g = X_given[(long)k];
		// A family renamed to the name of another family of the own file is
		// that family, misplaced.
		bool B_otherFamily = X_o.S_fid != X_g.S_fid && X_members.count(X_g.S_fid);
		bool B_family      = X_members.count(X_o.S_fid) > 1;
		if (X_cols.B_fid && (B_otherFamily || (B_family && !X_families.pair(X_o.S_fid, X_g.S_fid)))) return "family";
		bool B_parents = X_ownParents.isParent(X_o.S_father) || X_ownParents.isParent(X_o.S_mother);
		if (X_cols.B_parents && B_parents && !_parent(X_o.S_fid, X_o.S_father, X_g.S_fid, X_g.S_father)) return "father";
		if (X_cols.B_parents && B_parents && !_parent(X_o.S_fid, X_o.S_mother, X_g.S_fid, X_g.S_mother)) return "mother";
		if (X_cols.B_sex && X_o.N_sex && X_g.N_sex && X_o.N_sex != X_g.N_sex) return "sex";
		return nullptr;
	}

private:
	bool _parent(const std::string& S_ownFid, const std::string& S_own, const std::string& S_givenFid,
	             const std::string& S_given) {
		return _sameParent(X_ownParents.find(S_ownFid, S_own), X_givenParents.find(S_givenFid, S_given), X_absent);
	}
	const cIdIndex &                        X_own, &X_given;
	const FamColumns                        X_cols;
	const cFamParents                       X_ownParents, X_givenParents;
	cRenaming<std::string_view>                  X_families;
	cRenaming<std::string>                       X_absent;
	cTextCounts                                  X_members;
};

// The given line of each own line as the per-given-line own lines.
std::vector<long> _ownLines(const std::vector<long>& Na_given, size_t N_given) {
	std::vector<long> Na_own(N_given, -1);
	for (size_t j = 0; j < Na_given.size(); j++)
		if (Na_given[j] >= 0) Na_own[(size_t)Na_given[j]] = (long)j;
	return Na_own;
}

// The first given line that a pairing puts at another own line, with that
// line; false when every pair is in its place.
bool _firstMoved(const std::vector<long>& Na_own, size_t& N_line, size_t& N_ownLine) {
	for (size_t k = 0; k < Na_own.size(); k++)
		if (Na_own[k] >= 0 && Na_own[k] != (long)k) {
			N_line    = k;
			N_ownLine = (size_t)Na_own[k];
			return true;
		}
	return false;
}

// A reorder that a pairing shows: by the same IID at the line, else through its rule.
void _moved(const Reading& X_r, const std::vector<long>& Na_own, FamMatch& X) {
	X.X_rule = X_r.X_rule;
	X.N_kind = X_r.Ba_byRule[(size_t)Na_own[X.N_line]] ? FAM_CARRIED_MOVED : FAM_MOVED;
}

// Files that every line of which a pairing names: two pairings that prove
// their samples one and differ, or one that proves nothing and is no
// reading in order, are two readings; one alone tells the order.
bool _wholeReading(const JudgedReadings& X_judged, size_t N_line, FamMatch& X) {
	if (X_judged.Na_proven.size() > 1) {
		const Reading &X_a = X_judged.Xa[X_judged.Na_proven[0]], &X_b = X_judged.Xa[X_judged.Na_proven[1]];
		const std::vector<long> Na_a = _ownLines(X_a.Na_given, N_line), Na_b = _ownLines(X_b.Na_given, N_line);
		size_t k = 0;
		while (Na_a[k] == Na_b[k]) k++;
		X.N_kind      = FAM_TWO_READINGS;
		X.N_line      = k;
		X.N_ownLine   = (size_t)Na_a[k];
		X.X_rule      = X_a.X_rule;
		X.N_otherLine = (size_t)Na_b[k];
		X.X_otherRule = X_b.X_rule;
		return true;
	}
	const bool     B_proven = !X_judged.Na_proven.empty();
	if (!B_proven && X_judged.Na_unproven.empty()) return false;
	const Reading& X_r = X_judged.Xa[B_proven ? X_judged.Na_proven[0] : X_judged.Na_unproven[0]];
	const std::vector<long> Na_own = _ownLines(X_r.Na_given, N_line);
	if (!_firstMoved(Na_own, X.N_line, X.N_ownLine)) {
		// In order: the rule and the order say the same.
		X.X_rule = X_r.X_rule;
		X.N_kind = FAM_CARRIED;
		return true;
	}
	if (B_proven) {
		_moved(X_r, Na_own, X);
		return true;
	}
	X.N_kind         = FAM_TWO_READINGS;
	X.B_unproven     = true;
	X.X_rule         = X_r.X_rule;
	X.N_otherLine    = X.N_line;
	X.B_otherInOrder = true;
	return true;
}

} // namespace

FamMatch matchFamSamples(const std::vector<FamSample>& Xa_own, const std::vector<FamSample>& Xa_given,
                         const FamColumns& X_givenCols, const std::string& S_missingParent) {
	FamMatch     X;
	const size_t N_line = std::min(Xa_own.size(), Xa_given.size());
	size_t       i      = 0;
	while (i < N_line && Xa_own[i].S_iid == Xa_given[i].S_iid) i++;
	if (i == N_line) return X;
	X.N_line = i;
	const cIdIndex       X_own(Xa_own), X_given(Xa_given);
	const JudgedReadings X_judged = _judge(Xa_own, Xa_given, X_own, X_given, true);
	if (Xa_own.size() == Xa_given.size() && _wholeReading(X_judged, Xa_given.size(), X)) {
		if (X.N_kind == FAM_CARRIED) X.N_line = i;
		return X;
	}
	// The pairs that prove their samples one: one at another line is that
	// sample misplaced; all in their places, a line that is not its own
	// line's sample holds another.
	const Reading&          X_best = X_judged.Xa[X_judged.N_best];
	std::vector<long>       Na_proven(Xa_own.size(), -1);
	for (size_t j = 0; j < Xa_own.size(); j++)
		if (X_judged.Ba_bestProof[j]) Na_proven[j] = X_best.Na_given[j];
	const std::vector<long> Na_own = _ownLines(Na_proven, Xa_given.size());
	if (_firstMoved(Na_own, X.N_line, X.N_ownLine)) {
		_moved(X_best, Na_own, X);
		return X;
	}
	if (_count(X_judged.Ba_bestProof)) {
		// The first line that the pairing does not give its own line's sample
		// (a pair in its place, proven or not, agrees with the order).
		const std::vector<long> Na_ownAll = _ownLines(X_best.Na_given, Xa_given.size());
		size_t                  k         = 0;
		while (k < N_line && Na_ownAll[k] == (long)k) k++;
		X.N_kind     = FAM_OTHER;
		X.N_line     = k;
		X.N_diffLine = k;
		X.S_differs  = "IID";
		X.X_rule     = X_best.X_rule;
		return X;
	}
	// IDs that prove nothing: only what the own file says can be compared.
	cStatedFacts X_facts(X_own, X_given, X_givenCols, S_missingParent);
	X.N_kind = FAM_UNCHECKED;
	for (size_t k = 0; k < N_line; k++)
		if (const char* S_differs = X_facts.differs(k)) {
			X.N_kind     = FAM_OTHER;
			X.N_diffLine = k;
			X.S_differs  = S_differs;
			return X;
		}
	return X;
}
