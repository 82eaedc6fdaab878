// collection: writes collection.txt in the working directory with the
// host's adapter inventory, its identity and the build's commit. Prints one
// message and exits with status 1 when something fails; prints nothing on
// success.
#include <cstdio>
#include <string>

#include "cmd/collection/report.h"
#include "common/commit_hash.h"
#include "common/error.h"
#include "common/file.h"
#include "hostinfo/hostinfo.h"

namespace {

using tallyvane::Error;

// Prints `context` and the error's text, without a line feed.
int fail(const std::string& context, const Error& error) {
  const std::string message = context + error.message();
  std::fwrite(message.data(), 1, message.size(), stdout);
  std::fflush(stdout);
  return 1;
}

}  // namespace

int main() {
  namespace hostinfo = tallyvane::hostinfo;
  namespace collection = tallyvane::collection;
  hostinfo::init();  // exits with status 2 when the identity cannot be found

  // The inventory is queried anew: the identity holds only the physical
  // adapters' addresses, the report lists every adapter as the query shows it.
  tallyvane::Result<hostinfo::Inventory> inventory = hostinfo::GetWindowsInterfaces();
  if (!inventory) return fail("failed to get host interface: ", inventory.error());
  // Formatting records of texts cannot fail, so the whole text is ready
  // before the file is touched.
  const std::string report =
      collection::BuildReport(*inventory, hostinfo::GetHostInfo(), tallyvane::commitHash);

  tallyvane::Result<tallyvane::File> file =
      tallyvane::File::Open(collection::kReportFile, tallyvane::File::Mode::kRewrite);
  if (!file) return fail("failed to create output text: ", file.error());
  if (tallyvane::Status written = file->Write(report); !written) {
    return fail("failed to write output: ", written.error());
  }
  return 0;
}
