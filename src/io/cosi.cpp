// Readers of COSI coalescent-simulator output: one position file and one
// haplotype file per population, "<prefix>.pos-<pop>" and "<prefix>.hap-<pop>".
#include <dirent.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "frame/common.h"
#include "frame/stream.h"
#include "io/sim.h"

namespace {

// The folder and the file-name prefix of a path ("." for a bare name).
void _splitPath(const std::string& S_path, std::string& S_dir, std::string& S_base) {
	size_t N_slash = S_path.rfind('/');
	// The root folder needs its own case: in "/sim" the slash is at 0 and the text before it is
	// empty, which is no folder name. "out/sim" gives "out" and "sim".
	S_dir          = N_slash == std::string::npos ? "." : N_slash == 0 ? "/" : S_path.substr(0, N_slash);
	S_base         = N_slash == std::string::npos ? S_path : S_path.substr(N_slash + 1);
}

// The second and third whitespace-separated fields of a line.
std::string _keyFields(const char* S_line) {
	std::vector<std::string> Sa;
	const char*              p = S_line;
	while (*p && Sa.size() < 3) {
		while (*p == ' ' || *p == '\t') p++;
		const char* S_start = p;
		while (*p && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') p++;
		// An empty field means that only blanks or the line end were left. Without the break, a
		// line feed would hold p in place and the loop would never finish.
		if (p > S_start) Sa.emplace_back(S_start, p - S_start);
		else break;
	}
	// The first field is left out, so lines that differ only there give the same key. A field the
	// line lacks becomes empty text.
	return (Sa.size() > 1 ? Sa[1] : "") + "\t" + (Sa.size() > 2 ? Sa[2] : "");
}

} // namespace

// Scans the folder once and keeps the population names that have both a position and a haplotype
// file. The sets sort them as text, so "10" comes before "2" whatever order readdir gives.
std::vector<std::string> findCOSI(const char* S_path) {
	std::string S_dir, S_base;
	_splitPath(S_path ? S_path : "", S_dir, S_base);
	DIR* H_dir = opendir(S_dir.c_str());
	if (!H_dir) haltMsg("findCOSI", "Failed to open directory [%s]", S_dir.c_str());
	std::set<std::string> Ss_pos, Ss_hap;
	const std::string     S_pos = S_base + ".pos-", S_hap = S_base + ".hap-";
	while (struct dirent* X_ent = readdir(H_dir)) {
		std::string S_name = X_ent->d_name;
		// The strict size test skips a file that ends right after the dash and so names no
		// population.
		if (S_name.size() > S_pos.size() && S_name.compare(0, S_pos.size(), S_pos) == 0)
			Ss_pos.insert(S_name.substr(S_pos.size()));
		else if (S_name.size() > S_hap.size() && S_name.compare(0, S_hap.size(), S_hap) == 0)
			Ss_hap.insert(S_name.substr(S_hap.size()));
	}
	closedir(H_dir);
	std::vector<std::string> Sa_pop;
	for (const std::string& S : Ss_pos)
		if (Ss_hap.count(S)) Sa_pop.push_back(S);
	logPrint(1, "findCOSI", "[%d] COSI populations detected\n", (int)Sa_pop.size());
	return Sa_pop;
}

void loadCOSI(const char* S_path) {
	const char*                            S_fn   = "loadCOSI";
	std::vector<std::string>               Sa_pop = findCOSI(S_path);
	std::vector<std::unique_ptr<cStrFile>> Xa_pos;
	for (const std::string& S_pop : Sa_pop)
		Xa_pos.emplace_back(new cStrFile((std::string(S_path) + ".pos-" + S_pop).c_str(), "COSI result POS"));
	std::vector<char> Ca_buf(4096);
	// Reads all the position files in step, one line of each per pass, so that line N of one is
	// compared with line N of the others. Without a population the loop is not entered.
	for (int32_t N_line = 1; !Xa_pos.empty(); N_line++) {
		std::vector<std::string> Sa_key(Xa_pos.size());
		std::vector<char>        Ba_end(Xa_pos.size(), 0);
		size_t                   N_ended = 0;
		for (size_t k = 0; k < Xa_pos.size(); k++) {
			if (Xa_pos[k]->getLine(Ca_buf.data(), (int)Ca_buf.size()))
				Sa_key[k] = _keyFields(Ca_buf.data());
			else {
				Ba_end[k] = 1;
				N_ended++;
			}
		}
		// Ending together is the only good end. When just some files end on this pass, the loop
		// below halts on the first of them, before its empty key could be taken for a difference
		// in contents.
		if (N_ended == Xa_pos.size()) break;
		for (size_t k = 0; k < Xa_pos.size(); k++)
			if (Ba_end[k])
				haltMsg(S_fn, "File [%s.pos-%s] have different POS size with others!", S_path, Sa_pop[k].c_str());
		for (size_t k = 1; k < Xa_pos.size(); k++)
			if (Sa_key[k] != Sa_key[0]) haltMsg(S_fn, "Contents of POS file are different at line [%d]", N_line);
	}
	for (const std::string& S_pop : Sa_pop)
		cStrFile X_hap((std::string(S_path) + ".hap-" + S_pop).c_str(), "COSI result HAP");
}
