#pragma once
// The lines mot2hex adds after the converter's own: the cause of a failure where it is known
// and what to do next, warnings about a source cut short, the option a mistyped one meant.

#include <optional>
#include <string>
#include <string_view>

#include "talvane/convert.h"

// One line without its end, or none when nothing is known beyond the message.
std::optional<std::string> failure_hint(const talvane::ConvertOutcome& outcome,
                                        const talvane::ConvertJob& job);

// Why a run was refused as the same file: a standard stream is the source, or the two paths
// name one file.
std::string same_file_hint(bool stream_is_source);

// A warning for a run that succeeded on a source with no end record or no data record.
std::optional<std::string> cut_off_warning(const talvane::ConvertOutcome& outcome);

// The known option nearest to an unknown one ("--16BIT", "-16bit", "--romsize"), if any is
// near enough.
std::optional<std::string_view> nearest_option(std::string_view given);

// "--8bit", "-8BIT", "--8-bit"...: the mode that needs no option.
bool is_eight_bit_option(std::string_view given);
