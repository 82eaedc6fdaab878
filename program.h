// The lifecycle object of tallyvane, run by the service wrapper.
//
//   program p;                    // e is empty until Init
//   Status s = service::Run(p);   // Init, Start, wait for the stop, Stop
//
// Init builds the HTTP server instance in the working directory's context:
// it reads tallyvane.conf, opens errlog.log and accesslog.log for appending,
// points the server's levelled logger at errlog.log and installs the
// service's API (api.h) with its request logger writing to accesslog.log.
// Start binds port 18080 on every local address and serves in threads of
// its own. Stop does nothing: the process ends right after it without
// waiting for requests in progress.
#pragma once

#include <cstdint>
#include <memory>

#include "common/error.h"
#include "logs/output.h"
#include "service/service.h"
#include "web/app.h"

namespace tallyvane {

inline constexpr std::uint16_t kPort = 18080;
inline constexpr char kSettingsFile[] = "tallyvane.conf";
inline constexpr char kErrorLogFile[] = "errlog.log";
inline constexpr char kAccessLogFile[] = "accesslog.log";

class program : public service::Lifecycle {
 public:
  // `env` says whether the process runs as a service; the program serves
  // the same either way, so Init leaves it aside.
  Status Init(const service::Environment& env) override;
  Status Start() override;
  Status Stop() override;

 private:
  std::unique_ptr<web::App> e;  // the HTTP server instance, made by Init
  // Opened by Init and never closed: the system closes them at process exit.
  std::unique_ptr<logs::FileOutput> errLogfd;
  std::unique_ptr<logs::FileOutput> accLogfd;
};

}  // namespace tallyvane
