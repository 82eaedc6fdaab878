#include <iostream>
#include <string>
#include <vector>

#include "cmd/envelope-open/envelope_open.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return tallyvane::envelope_open::Run(args, std::cin, std::cout, std::cerr);
}
