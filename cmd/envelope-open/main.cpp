/*
 * Passes the arguments after the program name, the standard streams and standard error's terminal
 * state to Run, and returns its status.
 */
#include <iostream>
#include <string>
#include <vector>

#include "cmd/envelope-open/envelope_open.h"
#include "cmd/envelope-open/platform.h"

int main(int argc, char** argv) {
  using namespace tallyvane::envelope_open;
  const std::vector<std::string> args(argv + 1, argv + argc);
  return Run(args, std::cin, std::cout, std::cerr, StandardErrorIsTerminal());
}
