// Runs the embedding example of docs/code-map.md (compiled beside this file as the page has it):
// a 16BIT conversion, then a source that is not there. Argument: a folder of its own to work in.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "talvane/convert.h"

int to_hex(const char* source, const char* destination);

namespace {

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool check(bool ok, const char* what) {
    if (!ok) std::fprintf(stderr, "code_map_embedding: %s\n", what);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        check(false, "usage: code_map_embedding FOLDER");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string source = (dir / "in.mot").string();
    const std::string destination = (dir / "out.HEX").string();
    std::ofstream(source, std::ios::binary) << "S107000001020304EE\nS9030000FC\n";

    bool ok = check(to_hex(source.c_str(), destination.c_str()) == 0, "the run failed");
    // 16BIT: the two bytes of each word exchanged.
    // Lines end the platform's text way.
#ifdef _WIN32
    const std::string eol = "\r\n";
#else
    const std::string eol = "\n";
#endif
    ok &= check(read_file(destination) == ":0400000002010403F2" + eol + ":00000001FF" + eol,
                "the Intel HEX differs");

    const std::string missing = (dir / "missing.mot").string();
    const int level = static_cast<int>(talvane::table_entry(talvane::ErrCode::not_found).level);
    ok &= check(level != 0 && to_hex(missing.c_str(), destination.c_str()) == level,
                "a missing source does not give its level");
    return ok ? 0 : 1;
}
