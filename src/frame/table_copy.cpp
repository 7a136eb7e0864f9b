// Repaired copies of input tables, written beside the output prefix.
#include "frame/table_copy.h"

#include <sys/stat.h>

#include <memory>

#include "frame/exporter.h"
#include "frame/stream.h"
#include "frame/text.h"

namespace {

// An empty field needs quotes because splitFields skips a run of tabs as one separator, so a bare
// one would vanish and shift the fields after it.
bool _needsQuotes(const std::string& S) {
	return S.empty() || S.find_first_of(" \t\"") != std::string::npos;
}

// A line of a copy: its fields joined by tabs, those that need it in quotes.
std::string _lineText(const TableLine& Sa_field) {
	std::string S_line;
	for (size_t k = 0; k < Sa_field.size(); k++) {
		if (k) S_line += '\t';
		const std::string& S = Sa_field[k];
		if (!_needsQuotes(S)) {
			S_line += S;
			continue;
		}
		S_line += '"';
		// A quote inside is doubled, which splitFields turns back into one: the field a"b is
		// written as "a""b".
		for (char c : S) S_line += c == '"' ? std::string("\"\"") : std::string(1, c);
		S_line += '"';
	}
	return S_line;
}

void _putLine(cExporter& X_out, const TableLine& Sa_field) { X_out.put((_lineText(Sa_field) + "\n").c_str()); }

} // namespace

std::vector<TableLine> readTableLines(const std::string& S_path, const char* S_desc) {
	cStrFile               X_in(S_path.c_str(), S_desc);
	std::vector<TableLine> Xa_line;
	std::string            S_line;
	while (X_in.nextLine(S_line)) Xa_line.push_back(splitFields(S_line.c_str()));
	return Xa_line;
}

std::string writeTableCopy(const char* S_ext, const std::vector<TableLine>& Xa_line) {
	std::unique_ptr<cExporter> X_out(createExporter(S_ext, false, false, 0));
	for (const TableLine& Sa_field : Xa_line) _putLine(*X_out, Sa_field);
	// The path has to be taken before reset(), which destroys the exporter and leaves the pointer
	// null.
	std::string S_path = X_out->getPath();
	X_out.reset();
	return S_path;
}

bool tableCopyReadsBack(const std::vector<TableLine>& Xa_line, size_t& N_line) {
	for (N_line = 0; N_line < Xa_line.size(); N_line++)
		if (splitFields(_lineText(Xa_line[N_line]).c_str()) != Xa_line[N_line]) return false;
	return true;
}

std::string copyTableRepaired(const std::string& S_path, const char* S_desc, const char* S_ext,
                              const std::function<bool(size_t N_line, TableLine& Sa_field)>& F_line) {
	cStrFile                   X_in(S_path.c_str(), S_desc);
	std::unique_ptr<cExporter> X_out(createExporter(S_ext, false, false, 0));
	std::string                S_line;
	// Dropped lines are counted too, so F_line sees the line numbers of the input, not of the
	// copy.
	for (size_t N_line = 1; X_in.nextLine(S_line); N_line++) {
		const TableLine Sa_read  = splitFields(S_line.c_str());
		TableLine       Sa_field = Sa_read;
		if (!F_line(N_line, Sa_field)) continue;
		if (Sa_field != Sa_read) {
			_putLine(*X_out, Sa_field);
			continue;
		}
		// A line left as it is keeps its own text: its separators, quotes and digits.
		X_out->put((S_line + "\n").c_str());
	}
	std::string S_out = X_out->getPath();
	X_out.reset();
	return S_out;
}

bool fileReadsAgain(const std::string& S_path) {
	struct stat X_st;
	// stat follows symbolic links, so a link to a regular file passes; a path that cannot be
	// examined gives false.
	return S_path != "." && stat(S_path.c_str(), &X_st) == 0 && S_ISREG(X_st.st_mode);
}

std::string shellWord(const std::string& S_text) {
	if (!S_text.empty() && S_text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
	                                                "_./+-,:=@%") == std::string::npos)
		return S_text;
	std::string S = "'";
	// A single quote cannot stand inside single quotes, so each one closes the word, adds an
	// escaped quote and opens it again: it's becomes 'it'\''s'. Empty text becomes '', which still
	// counts as an argument.
	for (char c : S_text) S += c == '\'' ? std::string("'\\''") : std::string(1, c);
	return S + "'";
}
