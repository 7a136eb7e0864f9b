// Variant-variable files of --variantvar: headers checked, data lines matched
// to the dataset's variants.  Nothing read reaches the dataset.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "frame/common.h"
#include "dataset/dataset.h"
#include "frame/stream.h"
#include "dataset/auxfile.h"
#include "frame/option.h"
#include "utils/lists.h"

namespace {

const int N_VARVAR_HEADER = 65536;
const int N_VARVAR_LINE   = 1048576;

// Step 4 for one file: its header names join the shared name space.
void _variantVarHeader(cStrFile& X_file, const char* S_path, std::set<std::string>& Xa_name,
                       std::set<std::string>& Xa_found, const std::set<std::string>& Xa_required) {
	cAuxLineBuffer X_buf(N_VARVAR_HEADER);
	std::string    S_line;
	if (!readAuxLine(X_file, S_line, X_buf))
		haltMsg("_loadVariantVar", "Given variant variable file [%s] is invalid!", S_path);
	for (char* S_name : auxTokens(S_line)) {
		if (!Xa_name.insert(S_name).second)
			haltMsg("_loadVariantVar", "Header [%s] in variant variable file [%s] is duplicated!", S_name, S_path);
		if (Xa_required.count(S_name)) Xa_found.insert(S_name);
	}
}

// Step 6 for one file: every line that names a dataset variant is read.
void _variantVarRows(cStrFile& X_file, const VariantSlots& Xa_slot) {
	cAuxLineBuffer X_buf(N_VARVAR_LINE);
	std::string    S_line;
	while (readAuxLine(X_file, S_line, X_buf)) {
		std::vector<char*> Sa_tok = auxTokens(S_line);
		if (Sa_tok.empty() || findVariantInSlots(Xa_slot, Sa_tok[0]) < 0) continue;
		// The values are not kept: no step of the program consumes them.
	}
}

} // namespace

void cIO::_loadVariantVar(const std::vector<std::string>& Sa_required) {
	if (!OPT.isAssigned("variantvar")) return;
	int    N_file  = 0;
	char** Sa_path = loadStringValues(OPT.S_variantvar, N_file);
	// Every header is checked before the first data line is read.
	VariantSlots                           Xa_slot = buildVariantSlots(*this);
	std::vector<std::unique_ptr<cStrFile>> Xa_file;
	std::set<std::string>                  Xa_name, Xa_found, Xa_required(Sa_required.begin(), Sa_required.end());
	for (int i = 0; i < N_file; i++) {
		Xa_file.emplace_back(new cStrFile(Sa_path[i], "Variant variable file"));
		_variantVarHeader(*Xa_file.back(), Sa_path[i], Xa_name, Xa_found, Xa_required);
	}
	for (const std::string& S_req : Sa_required)
		if (!Xa_found.count(S_req)) haltMsg("_loadVariantVar", "Required variant variable [%s] is not found!", S_req.c_str());
	for (auto& X_file : Xa_file) _variantVarRows(*X_file, Xa_slot);
	for (auto& X_file : Xa_file) X_file->close();
	freeStringValues(Sa_path, N_file);
}

void cIO::_loadVariantVar() { _loadVariantVar(std::vector<std::string>()); }
