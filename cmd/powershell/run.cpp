#include "cmd/powershell/run.h"

#include "cmd/powershell/machine_id.h"
#include "cmd/powershell/standin.h"
#include "cmd/powershell/sysfs.h"
#include "hostinfo/queries.h"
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

// One line that names both sources of the UUID. `machine_id_state` says what
// is wrong with the second.
Error NoHostUuid(const Sources& sources, const std::string& machine_id_state) {
  return Error("no host UUID: there is no DMI product record (" +
               ProductUuidPath(sources.sysfs_root).string() +
               " does not exist) and no machine ID (" + machine_id_state +
               "; systemd-machine-id-setup creates one)");
}

Result<std::string> MachineIdUuid(const Sources& sources) {
  const std::string file = sources.machine_id_file.string();
  Result<std::optional<std::string>> contents = ReadMachineId(sources.machine_id_file);
  if (!contents) return contents.error();
  // A missing machine ID and one that is not yet set give the same message with a different
  // reason, naming both sources the UUID could have come from.
  if (!*contents) return NoHostUuid(sources, file + " does not exist");
  Result<std::optional<Id128>> id = ParseMachineId(**contents);
  if (!id) return Error::Wrap(file + " ", id.error());
  if (!*id) return NoHostUuid(sources, file + " holds none yet");
  Result<Id128> uuid = DeriveHostUuid(**id);
  if (!uuid) return uuid.error();
  return UuidLine(*uuid);
}

// The DMI product record's UUID, or where the system has none, the UUID
// derived from the machine ID.
Outcome AnswerUuid(const Sources& sources) {
  Result<std::optional<std::string>> dmi = ReadProductUuid(sources.sysfs_root);
  // A product record that exists but cannot be read fails here instead of falling back, so the
  // host never answers with a second identity.
  if (!dmi) return Failure(dmi.error().message());
  if (*dmi) return FromResult(UuidOutput(**dmi));
  return FromResult(MachineIdUuid(sources));
}

Outcome AnswerAdapters(const Sources& sources) {
  Result<std::vector<LinkFacts>> adapters = ReadAdapters(sources.sysfs_root, sources.kernel);
  if (!adapters) return Failure(adapters.error().message());
  return Outcome{0, AdapterOutput(*adapters), ""};
}

}  // namespace

Outcome RunCommandLine(const std::vector<std::string>& args, const Sources& sources) {
  // Zero or several arguments are refused before any source is read, with the count given in the
  // message.
  if (args.size() != 1) {
    return Failure("expected exactly one argument, the command text (" +
                   std::to_string(args.size()) + " given)");
  }
  const std::string& command = args[0];
  if (command == hostinfo::kUuidQuery) return AnswerUuid(sources);
  if (command == hostinfo::kAdapterQuery) return AnswerAdapters(sources);
  return Failure("unsupported command " + text::Quote(command) +
                 ": this Linux stand-in answers only the system product UUID and network "
                 "adapter queries of tallyvane");
}

}  // namespace tallyvane::powershell
