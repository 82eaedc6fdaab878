// GetWindowsInterfaces against the fake powershell.
#include <gtest/gtest.h>

#include "hostinfo/hostinfo.h"
#include "tests/support/env.h"
#include "tests/support/fake_powershell_env.h"

namespace tallyvane::hostinfo {
namespace {

using tallyvane::testing::FakePowerShellEnv;
using tallyvane::testing::NativePath;

// Joins a file name to FIXTURE_DIR and passes it through NativePath, so the path is in the form
// this platform's file functions take.
std::string Fixture(std::string_view name) {
  return NativePath(std::string(FIXTURE_DIR) + "/" + std::string(name));
}

// The inventory comes back unfiltered: the Hyper-V adapter stays at index 1, and the Shift JIS
// name arrives as UTF-8.
TEST(GetWindowsInterfacesTest, ReadsTheShiftJisInventoryUnfiltered) {
  FakePowerShellEnv fake(FAKE_POWERSHELL_DIR);
  fake.Set("FAKE_PS_ADAPTERS_FILE", Fixture("adapters_two.json"));
  Result<Inventory> inv = GetWindowsInterfaces();
  ASSERT_TRUE(inv) << inv.error().message();
  ASSERT_TRUE(inv->has_value());
  ASSERT_EQ((*inv)->size(), 2u);
  EXPECT_EQ((**inv)[0].Name, "\u30a4\u30fc\u30b5\u30cd\u30c3\u30c8");  // イーサネット
  EXPECT_EQ((**inv)[0].MacAddress, "00-1A-2B-3C-4D-5E");
  EXPECT_EQ((**inv)[1].Description, "Hyper-V Virtual Ethernet Adapter");
}

TEST(GetWindowsInterfacesTest, WrapsRunnerAndReaderErrors) {
  FakePowerShellEnv fake(FAKE_POWERSHELL_DIR);
  const struct {
    const char* file;
    const char* exit_code;
    const char* message;
  } cases[] = {
      {"adapters_two.json", "1",
       "[getWindowsInterfaces]: failed to get interface information: exit status 1"},
      {"adapters_garbage.json", "0",
       "[getWindowsInterfaces]: failed to Unmarshal json: invalid character 'G' looking for "
       "beginning of value"},
      {"uuid_short.txt", "0",
       "[getWindowsInterfaces]: failed to Unmarshal json: unexpected end of JSON input"},
  };
  // Each ScopedEnv restores its variable when the iteration ends, so no case sees another's
  // settings. A nonzero exit fails even though its JSON is valid, and a text fixture fails as
  // JSON.
  for (const auto& c : cases) {
    tallyvane::testing::ScopedEnv file("FAKE_PS_ADAPTERS_FILE", Fixture(c.file));
    tallyvane::testing::ScopedEnv code("FAKE_PS_ADAPTERS_EXIT", c.exit_code);
    Result<Inventory> inv = GetWindowsInterfaces();
    ASSERT_FALSE(inv) << c.message;
    EXPECT_EQ(inv.error().message(), c.message);
  }
}

}  // namespace
}  // namespace tallyvane::hostinfo
