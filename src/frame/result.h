// Typed result tables: a header, then one record per write, each value
// written by its column's type letter:
//   'i' 32-bit integer (-1 is NA), 'r' double (NaN is NA), 's' text,
//   'u' unsigned 32-bit, 'z' 32-bit count (-1 is NA).
// A table may begin with the variant columns CHR, VARIANT, POS and ALT (and
// ANNOT when its format asks for it) that writeVariant fills from their texts.
//
// Four styles, chosen by the caller: tab-separated text (every table of the
// program), XML, JSON and CSV.  Each writes a document that its usual reader
// accepts: XML texts escaped and column names made valid element names, JSON
// names and texts double-quoted and escaped with null for a missing value,
// CSV texts quoted with their double quotes doubled.
//
// Values are passed as typed arguments, so a value that does not suit its
// column halts instead of being read as garbage.
#pragma once
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "frame/exporter.h"

// One value of a record, tagged with its kind.
struct cTableValue {
	char        C_kind; // 'n' integer, 'r' real, 's' text
	long long   N_val;
	double      R_val;
	const char* S_val;
	template <typename T, typename std::enable_if<std::is_integral<T>::value, int>::type = 0>
	cTableValue(T v) : C_kind('n'), N_val((long long)v), R_val(0), S_val(nullptr) {}
	template <typename T, typename std::enable_if<std::is_floating_point<T>::value, int>::type = 0>
	cTableValue(T v) : C_kind('r'), N_val(0), R_val((double)v), S_val(nullptr) {}
	cTableValue(const char* s) : C_kind('s'), N_val(0), R_val(0), S_val(s) {}
	cTableValue(const std::string& s) : C_kind('s'), N_val(0), R_val(0), S_val(s.c_str()) {}
};

// How allele 2 of a variant is known.
enum eTableAllele : uint8_t {
	TABLE_ALLELE_GIVEN,  // S_alt holds its character or, under --indel, its text
	TABLE_ALLELE_NOCHAR, // no character: NA (XML), null (JSON)
	TABLE_ALLELE_NOTEXT, // under --indel, no text: "<NA>" as a text, null in JSON beside ANNOT
};

// The texts of the variant columns, as the dataset spells them.
struct TableVariant {
	TableVariant(std::string S_chr, std::string S_name, int32_t N_pos, std::string S_alt,
	             eTableAllele N_alt = TABLE_ALLELE_GIVEN, std::string S_annot = "")
		: S_chr(std::move(S_chr)), S_name(std::move(S_name)), N_pos(N_pos), S_alt(std::move(S_alt)), N_alt(N_alt),
		  S_annot(std::move(S_annot)) {}
	std::string  S_chr;
	std::string  S_name;
	int32_t      N_pos;
	std::string  S_alt; // as the tab style writes it, "<NA>" when absent
	eTableAllele N_alt;
	std::string  S_annot; // the ANNOT column, when the table has it
};

enum eTableStyle : int32_t { TABLE_TAB = 0, TABLE_XML = 1, TABLE_JSON = 2, TABLE_CSV = 3 };

// How a table is written: its style, and whether its variant columns end
// with ANNOT.
struct TableFormat {
	eTableStyle N_style = TABLE_TAB;
	bool        B_annot = false;
};

// One field of a record, ready for any style.
struct TableField {
	char        C_kind; // 'n' number, 's' text, 'm' missing number, 'R' missing real, 'a' missing allele
	std::string S_text;
};

class cTableExporter {
public:
	// Column names as further arguments, N_col of them.
	template <typename... N>
	cTableExporter(const char* S_ext, const char* S_types, const char* S_desc, bool B_variant, int N_col,
	               const N&... names)
		: cTableExporter(TableFormat{}, S_ext, _nameList(N_col, names...), S_types, S_desc, B_variant) {}
	// Column names as an array of N_col texts.
	cTableExporter(const char* S_ext, const char* const* Sa_names, int N_col, const char* S_types, const char* S_desc,
	               bool B_variant);
	// Column names as a list.
	cTableExporter(const char* S_ext, const std::vector<std::string>& Sa_names, const char* S_types,
	               const char* S_desc, bool B_variant);
	// The same three forms in the style and with the variant columns of X_format.
	template <typename... N>
	cTableExporter(const TableFormat& X_format, const char* S_ext, const char* S_types, const char* S_desc,
	               bool B_variant, int N_col, const N&... names)
		: cTableExporter(X_format, S_ext, _nameList(N_col, names...), S_types, S_desc, B_variant) {}
	cTableExporter(const TableFormat& X_format, const char* S_ext, const char* const* Sa_names, int N_col,
	               const char* S_types, const char* S_desc, bool B_variant);
	cTableExporter(const TableFormat& X_format, const char* S_ext, const std::vector<std::string>& Sa_names,
	               const char* S_types, const char* S_desc, bool B_variant);
	cTableExporter(const cTableExporter&)            = delete;
	cTableExporter& operator=(const cTableExporter&) = delete;
	~cTableExporter();

	// One whole record of N_count values, one per column.
	template <typename... A>
	void write(int N_count, const A&... args) {
		const cTableValue Xa_val[] = {cTableValue(args)..., cTableValue(0)};
		_write(N_count, Xa_val, sizeof...(A));
	}
	// Adds N_count values to the record in progress.
	template <typename... A>
	void put(int N_count, const A&... args) {
		const cTableValue Xa_val[] = {cTableValue(args)..., cTableValue(0)};
		_put(N_count, Xa_val, sizeof...(A));
	}
	// Ends a record built with put.
	void next();
	// The variant columns, then one value for each further column.
	template <typename... A>
	void writeVariant(const TableVariant& X_vrt, const A&... args) {
		const cTableValue Xa_val[] = {cTableValue(args)..., cTableValue(0)};
		_writeVariant(X_vrt, Xa_val, sizeof...(A));
	}
	// One record (FID, IID, value) per sample of the dataset's final sample list.
	template <class D>
	void writeSampleValues(const D* X_io, const double* Ra_value) {
		size_t N_idx = 0;
		for (const auto* X_samp : X_io->Xa_sample)
			write(3, exportText(X_samp->S_FID), exportText(X_samp->S_IID), Ra_value[N_idx++]);
	}

	const char* getPath() const { return X_writer ? X_writer->getPath() : ""; }
	uint32_t    getColumnCount() const { return N_col; }

private:
	template <typename... N>
	static std::vector<std::string> _nameList(int N_col, const N&... names) {
		std::vector<std::string> Sa_names{std::string(names)...};
		if ((int)Sa_names.size() != N_col) _nameCountMismatch((int)Sa_names.size(), N_col);
		return Sa_names;
	}
	[[noreturn]] static void _nameCountMismatch(int N_given, int N_col);

	void _build(const char* S_ext, const std::vector<std::string>& Sa_names, const char* S_types,
	            const char* S_desc, bool B_variant);
	void _init(const char* S_ext, const char* S_desc);
	void _write(int N_count, const cTableValue* Xa_val, size_t N_given);
	void _put(int N_count, const cTableValue* Xa_val, size_t N_given);
	void _writeVariant(const TableVariant& X_vrt, const cTableValue* Xa_val, size_t N_given);
	// The field of a value in its column, halting from S_func on a letter
	// other than the five.
	TableField _valueField(uint32_t N_colIdx, const cTableValue& X_val, const char* S_func) const;
	// Halts from S_func unless the style is one of the four.
	void        _checkStyle(const char* S_func) const;
	const char* _formatFunc() const;
	// A record's opening and closing, and one field in column N_colIdx with
	// what follows it (a separator, or the end of the record's last field).
	void _openRecord(std::string& S_out);
	void _closeRecord(std::string& S_out) const;
	void _appendField(std::string& S_out, uint32_t N_colIdx, const TableField& X_field, bool B_tabNull) const;

	TableFormat              X_format;
	std::vector<std::string> Sa_xmlNames;  // the names as XML elements
	uint64_t                 N_record = 0; // records begun
	std::string              S_types;
	cExporter*               X_writer = nullptr;
	std::vector<std::string> Sa_names;
	uint32_t                 N_col    = 0;
	int32_t                  N_cursor = 0;
	bool                     B_variantCols = false;
};
