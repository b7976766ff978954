#include "engine/abort.h"

#include <string>

#include "engine/log.h"

void xabort(std::int32_t level, std::string_view message) {
    log_text(message);
    log_text("\n\nOBJECT CONVERTER ABORT\n");
    throw RunAborted{level, std::string(message)};
}

void error(int index, std::string_view detail) {
    const err_tbl& e = e_tbl[index];
    std::string text(e.message);
    if (index != kErrParam) text.append("(").append(detail).append(")");
    xabort(e.level, text);
}
