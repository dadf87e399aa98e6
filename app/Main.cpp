// The process entry. Linux hands main its arguments already split, so the
// command-line splitting of the original platform entry (zv::splitCommandLine)
// is not needed here.
#include "app/Game.h"

int main(int argc, char* argv[]) {
    return zv::gameMain(argc, argv);
}
