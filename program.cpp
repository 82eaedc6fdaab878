#include "program.h"

#include <utility>

#include "api.h"
#include "common/file.h"
#include "encryption/settings.h"

namespace tallyvane {
namespace {

// Both logs are opened the same way; a failure names the file and the reason.
Result<std::unique_ptr<logs::FileOutput>> OpenLog(const char* name) {
  Result<File> file = File::Open(name, File::Mode::kAppend);
  if (!file) return Error::Wrap("init failuer. :", std::move(file).error());
  return std::make_unique<logs::FileOutput>(std::move(*file));
}

}  // namespace

Status program::Init(const service::Environment& /*env*/) {
  e = std::make_unique<web::App>();

  Result<encryption::Settings> settings = encryption::LoadSettings(kSettingsFile);
  if (!settings) return std::move(settings).error();

  Result<std::unique_ptr<logs::FileOutput>> err_log = OpenLog(kErrorLogFile);
  if (!err_log) return std::move(err_log).error();
  errLogfd = std::move(*err_log);
  e->logger().SetOutput(*errLogfd);

  Result<std::unique_ptr<logs::FileOutput>> acc_log = OpenLog(kAccessLogFile);
  if (!acc_log) return std::move(acc_log).error();
  accLogfd = std::move(*acc_log);

  // The App prints no banner and no listening line, so starting it is silent.
  InstallApi(*e, SealWith(*std::move(settings)), *accLogfd);
  return Status::Ok();
}

Status program::Start() { return e->Start(kPort); }

Status program::Stop() { return Status::Ok(); }

}  // namespace tallyvane
