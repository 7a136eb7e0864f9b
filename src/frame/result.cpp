/*
 * Writes result tables as tab-separated text, CSV, XML or JSON, one record after another. The
 * constructors settle the column names with one type letter per column, open the output and write
 * the header; the destructor adds the closing text and closes the file. A record comes whole
 * through _write or _writeVariant, or in pieces through _put followed by next. A given value
 * passes through _valueField, which checks it against its column and yields text with a one-letter
 * kind, and then _appendField, which lays that pair out in the chosen style. N_record and N_cursor
 * carry the position between calls.
 */
#include "frame/result.h"

#include <cctype>
#include <cmath>


static const char* S_NA = "NA";

namespace {

// Text between double quotes, a double quote inside it doubled.
std::string csvQuoted(const std::string& S_text) {
	std::string S_out = "\"";
	for (char C : S_text) {
		// The extra quote goes in before the character itself, so a"b becomes "a""b".
		if (C == '"') S_out += '"';
		S_out += C;
	}
	return S_out + '"';
}

std::string xmlEscaped(const std::string& S_text) {
	std::string S_out;
	// One pass over the input, so the ampersand of an inserted entity is not escaped again. Quotes
	// stay as they are, since the result is used as element content and not in an attribute.
	for (char C : S_text) {
		switch (C) {
		case '&': S_out += "&amp;"; break;
		case '<': S_out += "&lt;"; break;
		case '>': S_out += "&gt;"; break;
		default: S_out += C;
		}
	}
	return S_out;
}

// A column name as an element name: letters, digits, "_", "-" and "." kept,
// every other character made "_", and a "_" before a name that cannot begin one.
std::string xmlElementName(const std::string& S_name) {
	std::string S_out;
	for (char C : S_name) {
		// The cast keeps a byte above 127 from reaching isalnum as a negative number, which is
		// undefined. Such bytes become "_", at least in the "C" locale.
		bool B_kept = isalnum((unsigned char)C) || C == '_' || C == '-' || C == '.';
		S_out += B_kept ? C : '_';
	}
	// The empty test comes first because S_out[0] is read after it. "2nd" becomes "_2nd", and an
	// empty name becomes "_".
	if (S_out.empty() || !(isalpha((unsigned char)S_out[0]) || S_out[0] == '_')) S_out.insert(0, 1, '_');
	return S_out;
}

std::string jsonQuoted(const std::string& S_text) {
	std::string S_out = "\"";
	for (char C : S_text) {
		unsigned char N = (unsigned char)C;
		if (C == '"' || C == '\\')
			S_out += '\\', S_out += C;
		else if (N < 0x20)
			S_out += strFormat("\\u%04x", N);
		else
			S_out += C;
	}
	return S_out + '"';
}

// JSON has no infinity; a number too large for any double reads back as one.
std::string jsonNumber(const std::string& S_num) {
	// The two spellings are those "%g" gives for infinities. A NaN does not come here: _valueField
	// has already made it a null kind.
	if (S_num == "inf") return "1e999";
	if (S_num == "-inf") return "-1e999";
	return S_num;
}

} // namespace

void cTableExporter::_nameCountMismatch(int N_given, int N_col) {
	haltMsg("cTableExporter", "SYSERR: TableExporter given [%d] column names for [%d] columns", N_given, N_col);
}

cTableExporter::cTableExporter(const char* S_ext, const char* const* Sa_name, int N_count, const char* S_types,
                               const char* S_desc, bool B_variant)
	: cTableExporter(TableFormat{}, S_ext, Sa_name, N_count, S_types, S_desc, B_variant) {}

cTableExporter::cTableExporter(const char* S_ext, const std::vector<std::string>& Sa_list, const char* S_types,
                               const char* S_desc, bool B_variant)
	: cTableExporter(TableFormat{}, S_ext, Sa_list, S_types, S_desc, B_variant) {}

cTableExporter::cTableExporter(const TableFormat& X_format, const char* S_ext, const char* const* Sa_name,
                               int N_count, const char* S_types, const char* S_desc, bool B_variant)
	: X_format(X_format) {
	std::vector<std::string> Sa_list;
	for (int i = 0; i < N_count; i++) Sa_list.push_back(exportText(Sa_name[i]));
	// _build holds the number of names against the length of S_types, one letter for each name.
	_build(S_ext, Sa_list, S_types, S_desc, B_variant);
}

cTableExporter::cTableExporter(const TableFormat& X_format, const char* S_ext,
                               const std::vector<std::string>& Sa_list, const char* S_types, const char* S_desc,
                               bool B_variant)
	: X_format(X_format) {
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
	// ANNOT exists only beside the variant columns, so the flag is cleared without them.
	if (!B_variant) X_format.B_annot = false;
	if (B_variant) {
		// These leading columns must agree in number and order with what _writeVariant appends, 4
		// or 5 with ANNOT. Three given columns with ANNOT make N_col 8.
		Sa_names = {"CHR", "VARIANT", "POS", "ALT"};
		S_types  = "ssis";
		if (X_format.B_annot) {
			Sa_names.push_back("ANNOT");
			S_types += 's';
		}
		N_col += (uint32_t)Sa_names.size();
	}
	// Names and types are extended in the same order, so that one index serves both, and
	// Sa_xmlNames as well.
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
	for (const std::string& S_name : Sa_names) Sa_xmlNames.push_back(xmlElementName(S_name));
	std::string S_header;
	switch (X_format.N_style) {
	case TABLE_XML: S_header = "<?xml version=\"1.0\"?>\n<tessirResult>\n"; break;
	case TABLE_JSON: S_header = "[\n"; break;
	default:
		for (size_t i = 0; i < Sa_names.size(); i++) {
			if (i) S_header += X_format.N_style == TABLE_CSV ? ',' : '\t';
			S_header += X_format.N_style == TABLE_CSV ? csvQuoted(Sa_names[i]) : Sa_names[i];
		}
		S_header += '\n';
	}
	// The header goes out at once, so a table without records still has one.
	X_writer->put(S_header.c_str());
}

cTableExporter::~cTableExporter() {
	if (X_format.N_style == TABLE_XML) X_writer->put("</tessirResult>\n");
	// The last record was left without its line end, which is supplied here; with no record the
	// header's line end already stands before the bracket.
	if (X_format.N_style == TABLE_JSON) X_writer->put(N_record ? "\n]\n" : "]\n");
	// Deleting the writer closes the file, and halts when the close fails.
	delete X_writer;
}

void cTableExporter::_checkStyle(const char* S_func) const {
	// The test relies on the order of the style values: one added outside TABLE_TAB to TABLE_CSV
	// halts here.
	if (X_format.N_style < TABLE_TAB || X_format.N_style > TABLE_CSV)
		haltMsg(S_func, "TableExporter exportType error!");
}

const char* cTableExporter::_formatFunc() const {
	switch (X_format.N_style) {
	case TABLE_XML: return "_writeXml";
	case TABLE_JSON: return "_writeJson";
	default: return "_writeTabCsv";
	}
}

// The field of one value in its column, its text for a number or a text.
TableField cTableExporter::_valueField(uint32_t N_colIdx, const cTableValue& X_val, const char* S_func) const {
	char C_type = S_types[N_colIdx];
	bool B_text = X_val.C_kind == 's', B_real = X_val.C_kind == 'r';
	// Text goes only into an 's' column and a real only into an 'r' column, but an integer may go
	// into an 'r' column: 3 is written as "3", while 2.5 for an 'i' column halts.
	if ((C_type == 's') != B_text || (B_real && C_type != 'r'))
		haltMsg(S_func, "SYSERR: TableExporter column [%s] of type [%c] given a value of another type",
		        Sa_names[N_colIdx].c_str(), C_type);
	switch (C_type) {
	case 'i':
	case 'z': {
		int32_t N_val = (int32_t)X_val.N_val;
		// In 'i' and 'z' columns -1 means missing, so it cannot be written there as a number.
		if (N_val == -1) return TableField{'m', S_NA};
		return TableField{'n', strFormat("%d", N_val)};
	}
	case 'r': {
		double R_val = B_real ? X_val.R_val : (double)X_val.N_val;
		// Kind 'R' keeps a missing real apart from the other missing values ('m'), because CSV
		// quotes the one and not the other.
		if (std::isnan(R_val)) return TableField{'R', S_NA};
		return TableField{'n', strFormat("%g", R_val)};
	}
	// No value means missing here: -1 comes out as 4294967295.
	case 'u': return TableField{'n', strFormat("%u", (uint32_t)X_val.N_val)};
	case 's': return X_val.S_val ? TableField{'s', X_val.S_val} : TableField{'m', S_NA};
	default: haltMsg(S_func, "TableExporter format error!");
	}
}

void cTableExporter::_openRecord(std::string& S_out) {
	if (X_format.N_style == TABLE_XML) S_out += "  <tessirRecord>\n";
	if (X_format.N_style == TABLE_JSON) S_out += N_record ? ",\n  {\n" : "  {\n";
	// Counted at the opening, after the comma was decided: the first JSON record gets none, and
	// the destructor sees that a record exists.
	N_record++;
}

void cTableExporter::_closeRecord(std::string& S_out) const {
	// A JSON record's line end waits for the comma of the next record.
	if (X_format.N_style == TABLE_XML) S_out += "  </tessirRecord>\n";
	if (X_format.N_style == TABLE_JSON) S_out += "  }";
	if (X_format.N_style == TABLE_TAB || X_format.N_style == TABLE_CSV) S_out += '\n';
}

// B_tabNull: a JSON null member begins with a tab instead of four blanks.
void cTableExporter::_appendField(std::string& S_out, uint32_t N_colIdx, const TableField& X_field,
                                  bool B_tabNull) const {
	const bool   B_last = N_colIdx + 1 == N_col;
	const char   C_kind = X_field.C_kind;
	const bool   B_null = C_kind == 'm' || C_kind == 'R' || C_kind == 'a';
	switch (X_format.N_style) {
	case TABLE_TAB:
		S_out += C_kind == 'a' ? "<NA>" : B_null ? S_NA : X_field.S_text.c_str();
		if (!B_last) S_out += '\t';
		break;
	case TABLE_CSV:
		// Numbers and kind 'm' stand bare; text, a NaN's NA and kind 'a' are quoted.
		if (C_kind == 'n' || C_kind == 'm')
			S_out += X_field.S_text;
		else
			S_out += csvQuoted(C_kind == 'a' ? "<NA>" : X_field.S_text);
		if (!B_last) S_out += ',';
		break;
	case TABLE_XML: {
		const std::string& S_elem = Sa_xmlNames[N_colIdx];
		S_out += "    <" + S_elem + ">";
		// Only kind 'a' gets a text for its null; 'm' and 'R' leave the element empty.
		if (C_kind == 'a') S_out += S_NA;
		if (!B_null) S_out += xmlEscaped(X_field.S_text);
		S_out += "</" + S_elem + ">\n";
		break;
	}
	case TABLE_JSON:
		// Only white space differs, so a JSON reader gets the same null.
		S_out += B_null && B_tabNull ? "\t" : "    ";
		S_out += jsonQuoted(Sa_names[N_colIdx]) + ":";
		if (B_null)
			S_out += "null";
		else
			S_out += C_kind == 's' ? jsonQuoted(X_field.S_text) : jsonNumber(X_field.S_text);
		S_out += B_last ? "\n" : ",\n";
		break;
	}
}

void cTableExporter::_write(int N_count, const cTableValue* Xa_val, size_t N_given) {
	// The sign is tested before the cast, which would turn -1 into 4294967295.
	if (N_count < 0 || (uint32_t)N_count != N_col || N_given != (size_t)N_count)
		haltMsg("write", "TableExporter # element error!");
	_checkStyle("write");
	std::string S_line;
	// N_cursor is neither read nor moved here, so a record begun with _put has to be completed
	// before this is called.
	_openRecord(S_line);
	for (uint32_t i = 0; i < N_col; i++) {
		TableField X_field = _valueField(i, Xa_val[i], _formatFunc());
		_appendField(S_line, i, X_field, S_types[i] == 'z');
	}
	_closeRecord(S_line);
	X_writer->put(S_line.c_str());
}

void cTableExporter::_put(int N_count, const cTableValue* Xa_val, size_t N_given) {
	// The cursor stays at N_col after a full record, so further values halt until next is called.
	// With 5 columns, 2 values and then 3 complete the record; a sixth halts.
	if (N_count < 0 || (uint32_t)N_count > N_col - (uint32_t)N_cursor)
		haltMsg("put", "Misaligned internal position");
	if (N_given != (size_t)N_count) haltMsg("put", "TableExporter # element error!");
	_checkStyle("put");
	std::string S_text;
	for (int i = 0; i < N_count; i++) {
		if (N_cursor == 0) _openRecord(S_text);
		uint32_t   N_colIdx = (uint32_t)N_cursor++;
		TableField X_field  = _valueField(N_colIdx, Xa_val[i], _formatFunc());
		_appendField(S_text, N_colIdx, X_field, S_types[N_colIdx] == 'z');
	}
	// Without the N_count test, an empty call after a full record would close it twice.
	if (N_count > 0 && (uint32_t)N_cursor == N_col) _closeRecord(S_text);
	X_writer->put(S_text.c_str());
}

void cTableExporter::next() {
	// A record cannot be left short: next is accepted only after its last column.
	if ((uint32_t)N_cursor != N_col) haltMsg("next", "Invalid position");
	N_cursor = 0;
}

void cTableExporter::_writeVariant(const TableVariant& X_vrt, const cTableValue* Xa_val, size_t N_given) {
	const uint32_t N_lead = X_format.B_annot ? 5 : 4;
	if (!B_variantCols || N_given != N_col - N_lead) haltMsg("writeVariant", "TableExporter # element error!");
	_checkStyle("writeVariant");
	// A missing allele text is written as "<NA>", but as null beside ANNOT in JSON.
	bool B_altNull = X_vrt.N_alt == TABLE_ALLELE_NOCHAR ||
	                 (X_vrt.N_alt == TABLE_ALLELE_NOTEXT && X_format.B_annot && X_format.N_style == TABLE_JSON);
	// The kinds part in XML, where 'a' gives NA and the text form gives the escaped angle
	// brackets.
	TableField X_alt = B_altNull ? TableField{'a', ""}
	                   : TableField{'s', X_vrt.N_alt == TABLE_ALLELE_NOTEXT ? "<NA>" : X_vrt.S_alt};
	std::string S_line;
	_openRecord(S_line);
	_appendField(S_line, 0, TableField{'s', X_vrt.S_chr}, false);
	_appendField(S_line, 1, TableField{'s', X_vrt.S_name}, false);
	_appendField(S_line, 2, TableField{'n', strFormat("%d", X_vrt.N_pos)}, false);
	_appendField(S_line, 3, X_alt, false);
	if (X_format.B_annot) _appendField(S_line, 4, TableField{'s', X_vrt.S_annot}, false);
	// Xa_val holds only the columns after the leading ones: with ANNOT, column 5 takes Xa_val[0].
	for (uint32_t i = N_lead; i < N_col; i++)
		_appendField(S_line, i, _valueField(i, Xa_val[i - N_lead], "writeVariant"), false);
	_closeRecord(S_line);
	X_writer->put(S_line.c_str());
}
