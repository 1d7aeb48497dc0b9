#include <cstdio>
#include <cstring>

#include "main/version.h"

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("murla-tray %s\n", murla::tray_version);
        return 0;
    }
    std::fprintf(stderr, "usage: murla-tray [--open TAB | --probe [--conflicts] | --login on|off | --version]\n");
    return 64;
}
