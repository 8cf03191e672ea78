// Paginor: the command line, then the full screen or one command.
#include "app/cataloger.h"

int main(int argc, char** argv) { return PaginorMain(argc, argv); }
