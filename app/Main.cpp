// The process entry. Linux hands main its arguments already split, so no
// command-line splitting (zv::splitCommandLine) happens here.
#include "app/Game.h"

int main(int argc, char* argv[]) {
    return zv::gameMain(argc, argv);
}
