#include "frame/result.h"

#include <cmath>


static const char* S_NA = "NA";

void cTableExporter::_nameCountMismatch(int N_given, int N_col) {
	haltMsg("cTableExporter", "SYSERR: TableExporter given [%d] column names for [%d] columns", N_given, N_col);
}

cTableExporter::cTableExporter(const char* S_ext, const char* const* Sa_name, int N_count, const char* S_types,
                               const char* S_desc, bool B_variant) {
	std::vector<std::string> Sa_list;
	for (int i = 0; i < N_count; i++) Sa_list.push_back(exportText(Sa_name[i]));
	_build(S_ext, Sa_list, S_types, S_desc, B_variant);
}

cTableExporter::cTableExporter(const char* S_ext, const std::vector<std::string>& Sa_list, const char* S_types,
                               const char* S_desc, bool B_variant) {
	_build(S_ext, Sa_list, S_types, S_desc, B_variant);
}

void cTableExporter::_build(const char* S_ext, const std::vector<std::string>& Sa_list, const char* S_typeGiven,
                            const char* S_desc, bool B_variant) {
	std::string S_given = exportText(S_typeGiven);
	if (Sa_list.size() != S_given.size())
		haltMsg("cTableExporter", "Header size[%d] does not match with format size[%d]", (int)Sa_list.size(),
		        (int)S_given.size());
	N_col = (uint32_t)Sa_list.size();
	B_variantCols = B_variant;
	if (B_variant) {
		Sa_names = {"CHR", "VARIANT", "POS", "ALT"};
		S_types  = "ssis";
		N_col += 4;
	}
	S_types += S_given;
	Sa_names.insert(Sa_names.end(), Sa_list.begin(), Sa_list.end());
	_init(S_ext, S_desc);
}

void cTableExporter::_init(const char* S_ext, const char* S_desc) {
	if (Sa_names.size() != S_types.size())
		haltMsg("_init", "SYSERR: TableExporter #header[%d] != #format[%d]", (int)Sa_names.size(),
		        (int)S_types.size());
	X_writer = createExporter(S_ext, false, false, 255);
	if (S_desc) LOGOUTPUT("_init", "%s is exported to [%s]\n", S_desc, X_writer->getPath());
	std::string S_header;
	for (size_t i = 0; i < Sa_names.size(); i++) {
		if (i) S_header += '\t';
		S_header += Sa_names[i];
	}
	S_header += '\n';
	X_writer->put(S_header.c_str());
}

cTableExporter::~cTableExporter() {
	// Deleting the writer closes the file, and halts when the close fails.
	delete X_writer;
}

// The text of one value in its column, "NA" for a missing one.
void cTableExporter::_appendValue(std::string& S_line, uint32_t N_colIdx, const cTableValue& X_val,
                                  const char* S_func) {
	char C_type = S_types[N_colIdx];
	char Sa_num[64];
	bool B_text = X_val.C_kind == 's', B_real = X_val.C_kind == 'r';
	if ((C_type == 's') != B_text || (B_real && C_type != 'r'))
		haltMsg(S_func, "SYSERR: TableExporter column [%s] of type [%c] given a value of another type",
		        Sa_names[N_colIdx].c_str(), C_type);
	switch (C_type) {
	case 'i':
	case 'z': {
		int32_t N_val = (int32_t)X_val.N_val;
		if (N_val == -1) {
			S_line += S_NA;
			return;
		}
		snprintf(Sa_num, sizeof(Sa_num), "%d", N_val);
		break;
	}
	case 'r': {
		double R_val = B_real ? X_val.R_val : (double)X_val.N_val;
		if (std::isnan(R_val)) {
			S_line += S_NA;
			return;
		}
		snprintf(Sa_num, sizeof(Sa_num), "%g", R_val);
		break;
	}
	case 'u': snprintf(Sa_num, sizeof(Sa_num), "%u", (uint32_t)X_val.N_val); break;
	case 's': S_line += X_val.S_val ? X_val.S_val : S_NA; return;
	default: haltMsg("_writeTabCsv", "TableExporter format error!");
	}
	S_line += Sa_num;
}

void cTableExporter::_write(int N_count, const cTableValue* Xa_val, size_t N_given) {
	if (N_count < 0 || (uint32_t)N_count != N_col || N_given != (size_t)N_count)
		haltMsg("write", "TableExporter # element error!");
	std::string S_line;
	for (uint32_t i = 0; i < N_col; i++) {
		if (i) S_line += '\t';
		_appendValue(S_line, i, Xa_val[i], "_writeTabCsv");
	}
	S_line += '\n';
	X_writer->put(S_line.c_str());
}

void cTableExporter::_put(int N_count, const cTableValue* Xa_val, size_t N_given) {
	if (N_count < 0 || (uint32_t)N_count > N_col - (uint32_t)N_cursor)
		haltMsg("put", "Misaligned internal position");
	if (N_given != (size_t)N_count) haltMsg("put", "TableExporter # element error!");
	std::string S_text;
	for (int i = 0; i < N_count; i++) {
		uint32_t N_colIdx = (uint32_t)N_cursor++;
		_appendValue(S_text, N_colIdx, Xa_val[i], "_writeTabCsv");
		if (N_colIdx + 1 < N_col) S_text += '\t';
	}
	if ((uint32_t)N_cursor == N_col) S_text += '\n';
	X_writer->put(S_text.c_str());
}

void cTableExporter::next() {
	if ((uint32_t)N_cursor != N_col) haltMsg("next", "Invalid position");
	N_cursor = 0;
}

void cTableExporter::_writeVariant(const TableVariant& X_vrt, const cTableValue* Xa_val, size_t N_given) {
	const uint32_t N_lead = 4;
	if (!B_variantCols || N_given != N_col - N_lead)
		haltMsg("writeVariant", "TableExporter # element error!");
	std::string S_line = strFormat("%s\t%s\t%d\t", X_vrt.S_chr.c_str(), X_vrt.S_name.c_str(), X_vrt.N_pos);
	S_line += X_vrt.S_alt;
	for (uint32_t i = N_lead; i < N_col; i++) {
		S_line += '\t';
		_appendValue(S_line, i, Xa_val[i - N_lead], "writeVariant");
	}
	S_line += '\n';
	X_writer->put(S_line.c_str());
}
