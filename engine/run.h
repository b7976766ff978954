#pragma once
// What one run owns, made by convert().

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "engine/destination/destination.h"
#include "engine/destination/output_file.h"
#include "engine/ihex/ihex_writer.h"
#include "engine/image/image_fill.h"
#include "engine/srec/line_reader.h"
#include "talvane/convert.h"

namespace talvane {

struct RunContext {
    explicit RunContext(const ConvertJob& job);
    // Whatever ends the run, its streams are closed.
    ~RunContext();
    RunContext(const RunContext&) = delete;
    RunContext& operator=(const RunContext&) = delete;

    std::string m_fname;                  // the run's copy of the source path
    std::string h_fname;                  // the run's copy of the destination path
    std::FILE* fps = nullptr;             // the source
    std::FILE* fph = nullptr;             // the destination's stream; none without a destination
    LineReader reader;                    // the source's lines
    IhexWriter writer;                    // the Intel HEX lines, on their way to fph
    Destination destination;              // resolved once the source is open
    OutputFile output;                    // the destination's file
    std::FILE* log = nullptr;             // where the log goes; chosen once the source is open
    ConvertOutcome outcome;               // the line counter, the first message, the image
    std::optional<ImageFill> image_fill;  // fills outcome.image from the writer's lines
};

}  // namespace talvane
