#pragma once
// The frame both conversion modes share: open, read lines, close, log.

#include <string>
#include <string_view>

#include "engine/hex_sink.h"

extern std::string m_fname;  // the run's copy of the source path
extern std::string h_fname;  // the run's copy of the destination path

class ConversionMode {
  public:
    virtual void start() = 0;  // resets the mode's run state
    virtual void lines() = 0;  // the mode's line loop
    virtual void scodeanal(int type, std::string_view line) = 0;
    virtual void unsupported(char type) = 0;  // reports 308 in the mode's wording

  protected:
    ~ConversionMode() = default;
};

// One whole run; never throws. The outcome is in cmesage and g_m_nLineCount.
void run_conversion(const char* banner, ConversionMode& mode);

// The line loop: counts lines, rejects lines that are not S-records, dispatches on type.
void read_lines(ConversionMode& mode);

// The destination of the run in progress.
HexSink& destination();
