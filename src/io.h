// The dataset: base of every reader.
#pragma once

class cIO {
public:
	virtual ~cIO() {}
};
