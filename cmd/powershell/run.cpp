#include "cmd/powershell/run.h"

#include "text/quote.h"

namespace tallyvane::powershell {
namespace {

Outcome Failure(std::string_view message) {
  return Outcome{1, "", "powershell: " + std::string(message) + "\n"};
}

Outcome FromResult(Result<std::string> output) {
  if (!output) return Failure(output.error().message());
  return Outcome{0, std::move(*output), ""};
}

}  // namespace

Outcome RunCommandLine(const std::vector<std::string>& args, const Sources& sources) {
  if (args.size() != 1) {
    return Failure("expected exactly one argument, the command text (" +
                   std::to_string(args.size()) + " given)");
  }
  const std::string& command = args[0];
  if (command == kUuidCommand) {
    Result<std::string> file = ReadProductUuid(sources.sysfs_root);
    if (!file) return Failure(file.error().message());
    return FromResult(UuidOutput(*file));
  }
  if (command == kAdapterCommand) {
    Result<std::vector<LinkFacts>> links = ReadLinks(sources.sysfs_root, sources.kernel_driver);
    if (!links) return Failure(links.error().message());
    return Outcome{0, AdapterOutput(*links), ""};
  }
  return Failure("unsupported command " + text::Quote(command) +
                 ": this Linux stand-in answers only the system product UUID and network "
                 "adapter queries of tallyvane");
}

}  // namespace tallyvane::powershell
