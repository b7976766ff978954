#pragma once
// Whether two streams show on one terminal, where what is written to both is seen twice.

#include <cstdio>

bool same_terminal(std::FILE* a, std::FILE* b);
