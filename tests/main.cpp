// Test driver: loads the library named on the command line and runs the suites.
#include <stdlib.h>

#include <fstream>

#include "harness.hpp"

namespace {

// Reads the expected exports from a definition file, opens the library under test, then runs the
// registered cases whose suite was asked for. The path, export list and library sit in the shared
// t::target(), so they must be set before the first case runs.
bool read_def(const char* path, std::vector<std::pair<std::string, int>>* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        size_t q1 = line.find('"');
        if (q1 == std::string::npos || line.find_first_not_of(" \t") != q1) continue;
        size_t q2 = line.find('"', q1 + 1);
        // Searching from the closing quote skips an @ inside the name: "f@8" @3 yields f@8 and 3.
        size_t at = line.find('@', q2);
        if (q2 == std::string::npos || at == std::string::npos) continue;
        out->emplace_back(line.substr(q1 + 1, q2 - q1 - 1), atoi(line.c_str() + at + 1));
    }
    return true;
}

bool selected(const char* suite, int argc, char** argv) {
    if (argc <= 3) return true;
    for (int i = 3; i < argc; ++i)
        if (strcmp(argv[i], suite) == 0) return true;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: %s LIBRARY ARCUV.DEF [SUITE ...]\n", argv[0]);
        return 2;
    }
    t::Target& tg = t::target();
    tg.path = argv[1];
    tg.def_path = argv[2];
    if (!read_def(argv[2], &tg.def) || tg.def.empty()) {
        fprintf(stderr, "%s: cannot read any export line from %s\n", argv[0], argv[2]);
        return 2;
    }
    std::string error;
    // A failed open ends the run only if no library was loaded.
    if (!tg.lib.open(argv[1], &error) && !tg.lib.loaded()) {
        fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    int passed = 0, failed = 0;
    for (const t::Case& c : t::registry()) {
        if (!selected(c.suite, argc, argv)) continue;
        // The counter is shared, so it restarts for each case.
        t::failures() = 0;
        c.fn();
        if (t::failures() == 0) {
            ++passed;
            printf("[ ok ] %s.%s\n", c.suite, c.name);
        } else {
            ++failed;
            printf("[FAIL] %s.%s (%d failed checks)\n", c.suite, c.name, t::failures());
        }
        // Keeps finished results visible if a later case crashes.
        fflush(stdout);
    }
    printf("%d passed, %d failed\n", passed, failed);
    // Requiring a pass makes a misspelt suite name, which runs nothing, exit with 1.
    return failed == 0 && passed > 0 ? 0 : 1;
}
