// The process-wide job: a thin layer over convert().

#include "engine/job.h"

#include "engine/convert.h"

std::string sfilename;
std::string dfilename;
std::string cmesage;
std::int32_t g_m_nLineCount = 0;

namespace {

void run_job(ConvertMode mode) {
    cmesage.clear();
    const ConvertOutcome outcome = convert({sfilename, dfilename, mode, false});
    cmesage = outcome.message;
    if (outcome.lines_counted) g_m_nLineCount = outcome.lines;
}

}  // namespace

void mavo_mainrom() {
    run_job(ConvertMode::bit8);
}

void mavo_mainromEX() {
    run_job(ConvertMode::bit16);
}
