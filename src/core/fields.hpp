#pragma once
// Fast writers of the edit descriptors that long echo tables use most.  Each
// appends exactly the text FortranFormat gives for the same descriptor, at a
// fraction of its cost; cases outside the fast form go through FortranFormat.
#include <string>

namespace qwm {

// Iw: v right-aligned in w columns, w asterisks when it does not fit.
void put_int(std::string& line, int v, int w);

// D11.3 (0.ddd form, exponent letter D).
void put_d11_3(std::string& line, double v);

// 1P,D11.3 (d.ddd form, exponent letter D).
void put_1p_d11_3(std::string& line, double v);

// 1P,E11.3 (d.ddd form, exponent letter E).
void put_1p_e11_3(std::string& line, double v);

// The same fields written at `at`, which has room for them (w characters
// for Iw, at most 64 for the reals: the general format's text of a value
// outside the fast form is the field width); each returns the end.
char* put_int(char* at, int v, int w);
char* put_d11_3(char* at, double v);
char* put_1p_d11_3(char* at, double v);
char* put_1p_e11_3(char* at, double v);

}  // namespace qwm
