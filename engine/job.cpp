#include "engine/job.h"

std::string sfilename;
std::string dfilename;
std::string cmesage;
std::int32_t g_m_nLineCount = 0;
