#include "hostinfo/inventory_reader.h"

namespace tallyvane::hostinfo {

// Placeholder until the reader lands; keeps the library linkable.
Result<Inventory> ReadInventory(std::string_view) {
  return Error("inventory reader not built yet");
}

}  // namespace tallyvane::hostinfo
