// Encrypt of a two-address HostInfo, the work of every GET /: compact JSON,
// then AES-256-GCM with a fresh cipher context.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "encryption/encryption.h"
#include "hostinfo/hostinfo.h"

namespace tallyvane::encryption {
namespace {

const Settings kSettings{"0123456789abcdef0123456789ABCDEF", "nonce-012345",
                         "associated-data-for-tests-0123456"};
const hostinfo::HostInfo kInfo{std::vector<std::string>{"00:1a:2b:3c:4d:5e", "f0:de:f1:12:34:56"},
                               "6b1f3c2a-9d4e-4f60-8a7b-1c2d3e4f5a6b"};

void BM_EncryptTwoAddressHostInfo(benchmark::State& state) {
  for (auto _ : state) {
    Result<std::string> sealed = Encrypt(kSettings, kInfo);
    if (!sealed) {
      state.SkipWithError(sealed.error().message().c_str());
      break;
    }
    benchmark::DoNotOptimize(sealed->data());
  }
}
BENCHMARK(BM_EncryptTwoAddressHostInfo);

// The same with the envelope's Base64 JSON, the whole body of GET /.
void BM_EncryptAndEnvelope(benchmark::State& state) {
  for (auto _ : state) {
    Result<std::string> sealed = Encrypt(kSettings, kInfo);
    std::string body = json::ToJson(EncryptEnvelope{std::move(sealed).value()});
    benchmark::DoNotOptimize(body.data());
  }
}
BENCHMARK(BM_EncryptAndEnvelope);

}  // namespace
}  // namespace tallyvane::encryption
