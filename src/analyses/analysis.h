// Base class of every analysis, and the analyses that are declared with the
// common interface but have no working body in this program.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "linalg/vector.h"

class cIO;

// An analysis is constructed with the dataset it works on, does its work in
// run() and is deleted through a base pointer.  The dataset is not owned.
class cAnalysis {
public:
	explicit cAnalysis(cIO* X_io) : X_io(X_io) {}
	cAnalysis(const cAnalysis&)            = delete;
	cAnalysis& operator=(const cAnalysis&) = delete;
	virtual ~cAnalysis() {}
	virtual void run() = 0;

	cIO* getIO() const { return X_io; }

protected:
	cIO* X_io;
};

// Analyses without a working body: run() returns at once and changes nothing.
#define TS_DECLARED_ANALYSIS(name)                      \
	class name : public cAnalysis {                     \
	public:                                             \
		explicit name(cIO* X_io) : cAnalysis(X_io) {}   \
		void run() override {}                          \
	};
TS_DECLARED_ANALYSIS(cWindowAnalysis)
TS_DECLARED_ANALYSIS(cMdrAnalysis)
TS_DECLARED_ANALYSIS(cBoostAnalysis)
TS_DECLARED_ANALYSIS(cLdAnalysis)
TS_DECLARED_ANALYSIS(cLodAnalysis)
TS_DECLARED_ANALYSIS(cFstAnalysis)
TS_DECLARED_ANALYSIS(cVariantAnalysis)
TS_DECLARED_ANALYSIS(cGRMAnalysis)
TS_DECLARED_ANALYSIS(cRegrAnalysis)
TS_DECLARED_ANALYSIS(cPowerCalcAnalysis)
TS_DECLARED_ANALYSIS(cPowerCalcAnalysisV2)
TS_DECLARED_ANALYSIS(cStudyAnalysis)
TS_DECLARED_ANALYSIS(cQlsAnalysis)
TS_DECLARED_ANALYSIS(cMFqlsAnalysis)
TS_DECLARED_ANALYSIS(cFamQlsAnalysis)
TS_DECLARED_ANALYSIS(cQtestAnalysis)
TS_DECLARED_ANALYSIS(cGscaAnalysis)
TS_DECLARED_ANALYSIS(cRvtdtAnalysis)
TS_DECLARED_ANALYSIS(cMendelAnalysis)
#undef TS_DECLARED_ANALYSIS

// Principal components: the containers are created empty and released by the
// destructor; nothing fills them in this program.
class cPcaAnalysisV2 : public cAnalysis {
public:
	explicit cPcaAnalysisV2(cIO* X_io) : cAnalysis(X_io) {}
	~cPcaAnalysisV2() override;
	void run() override {}

private:
	std::map<std::string, int> Xm_name;
	std::vector<std::string>   Sa_first;
	std::vector<std::string>   Sa_second;
	char*                      S_buf = nullptr;
};

// FEMMA: its vector is created empty and released with the analysis.
class cFemmaAnalysis : public cAnalysis {
public:
	explicit cFemmaAnalysis(cIO* X_io) : cAnalysis(X_io) {}
	void run() override {}

private:
	cVector X_result;
};
