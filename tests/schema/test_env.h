#pragma once
// setenv and unsetenv for the tests, on every system. Windows' C runtime spells them
// _putenv_s, where an empty value removes the variable: the tests treat both alike.
#include <cstdlib>

#ifdef _WIN32
inline int setenv(const char* name, const char* value, int) { return _putenv_s(name, value); }
inline int unsetenv(const char* name) { return _putenv_s(name, ""); }
#endif
