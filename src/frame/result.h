// Typed result tables: a header line of column names, then one tab-separated
// record per write, each value written by its column's type letter:
//   'i' 32-bit integer (-1 is NA), 'r' double (NaN is NA), 's' text,
//   'u' unsigned 32-bit, 'z' 32-bit count (-1 is NA).
// A table may begin with the variant columns CHR, VARIANT, POS and ALT that
// writeVariant fills from their texts.
//
// Values are passed as typed arguments, so a value that does not suit its
// column halts instead of being read as garbage.
#pragma once
#include <cstdint>
#include <string>
#include <type_traits>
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

// The texts of the variant columns, as the dataset spells them.
struct TableVariant {
	std::string S_chr;
	std::string S_name;
	int32_t     N_pos;
	std::string S_alt;
};

class cTableExporter {
public:
	// Column names as further arguments, N_col of them.
	template <typename... N>
	cTableExporter(const char* S_ext, const char* S_types, const char* S_desc, bool B_variant, int N_col,
	               const N&... names)
		: cTableExporter(S_ext, _nameList(N_col, names...), S_types, S_desc, B_variant) {}
	// Column names as an array of N_col texts.
	cTableExporter(const char* S_ext, const char* const* Sa_names, int N_col, const char* S_types, const char* S_desc,
	               bool B_variant);
	// Column names as a list.
	cTableExporter(const char* S_ext, const std::vector<std::string>& Sa_names, const char* S_types,
	               const char* S_desc, bool B_variant);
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
	void _appendValue(std::string& S_line, uint32_t N_colIdx, const cTableValue& X_val, const char* S_func);

	std::string              S_types;
	cExporter*               X_writer = nullptr;
	std::vector<std::string> Sa_names;
	uint32_t                 N_col    = 0;
	int32_t                  N_cursor = 0;
	bool                     B_variantCols = false;
};
