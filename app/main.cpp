// Paginor: starts every module in order and runs the cataloger.
#include "app/cataloger.h"

int main() {
  RunPaginor();
  return 0;
}
