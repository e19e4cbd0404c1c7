// pemko: the game on the desktop. See Program.h; the options are in Options.h and `pemko --help`.
#include <string>
#include <vector>

#include "host/desktop/Program.h"

int main(int argc, char** argv) {
    return desktop::runProgram(std::vector<std::string>(argv + 1, argv + argc));
}
