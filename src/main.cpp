// Nuvrel desktop: the remote application in a native window.
#include "run.h"

int main() {
  // Command-line arguments are not read.
  nuvrel::set_current_thread_name("main");
  return nuvrel::run_sequence();
}
