/*
 * Checks ParseSettings, which reads three fixed-length values from Name=value text and reports the
 * first problem with the file name, line number and setting, and LoadSettings, which reads the
 * same format from disk. Each failing case also asserts that the message repeats no part of any
 * value, so the planted marker stays out of errors.
 */
#include "encryption/settings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace tallyvane::encryption {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Every value below contains "SECRET"; no error text may.
const std::string kKey = "HostInfoAesKey=SECRETkey0SECRETkey0SECRETkey012";
// The nonce value is 12 bytes and the key above is 32 (three runs of 10 plus 2), the lengths the
// parser demands.
const std::string kNonce = "HostInfoNonce=SECRETnonce0";
// The value is 33 bytes, three 10-byte runs plus 3, which is the required associated-data length.
const std::string kAad = "HostInfoAssociatedData=SECRETaad0SECRETaad0SECRETaad0SEC";

// Comment lines, empty lines and lines of blanks are skipped, lines may end in CRLF, LF or
// nothing, and setting order does not matter.
TEST(ParseSettingsTest, ReadsTheThreeValuesByteForByte) {
  const std::string content =
      "# settings\r\n"
      "\r\n"
      "   \t\n"
      "HostInfoNonce=a=b #c d e f\r\n"  // '=', '#' and blanks belong to the value
      "#HostInfoNonce=ignored\n"
      "HostInfoAssociatedData= !\"#$%&'()*+,-./0123456789:;<=>?@\n"
      "HostInfoAesKey=ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`";  // no line end at all
  Result<Settings> s = ParseSettings(content, "t.conf");
  ASSERT_TRUE(s) << s.error().message();
  EXPECT_EQ(s->HostInfoAesKey, "ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`");
  // Only the first '=' splits name from value, and nothing is trimmed: the 12 bytes kept are
  // exactly the nonce length.
  EXPECT_EQ(s->HostInfoNonce, "a=b #c d e f");
  // Printable ASCII from blank to '@' gives 33 bytes, and the key covers 'A' to a backquote in 32,
  // so the two values span the allowed characters.
  EXPECT_EQ(s->HostInfoAssociatedData, " !\"#$%&'()*+,-./0123456789:;<=>?@");
}

TEST(ParseSettingsTest, MalformedFilesNameFileLineAndSettingButNoValue) {
  const std::string known = " (known: HostInfoAesKey, HostInfoNonce, HostInfoAssociatedData)";
  // Positions count bytes from 1: the tab after six letters is position 7, the first non-ASCII
  // byte after ten letters is 11, and the extra carriage return in a 13-byte value is 13, reported
  // instead of a length error, so characters are checked before length.
  const std::pair<std::string, std::string> cases[] = {
      {"", "settings file t.conf: HostInfoAesKey is missing"},
      {kNonce + "\n" + kAad + "\n", "settings file t.conf: HostInfoAesKey is missing"},
      {kKey + "\n" + kAad + "\n", "settings file t.conf: HostInfoNonce is missing"},
      {kKey + "\n" + kNonce + "\n", "settings file t.conf: HostInfoAssociatedData is missing"},
      {kKey + "\n" + kNonce + "\n" + kAad + "\n" + kNonce + "\n",
       "settings file t.conf, line 4: HostInfoNonce is set again (first set on line 2)"},
      {"# c\nColour=SECRETblue\n",
       "settings file t.conf, line 2: unknown setting \"Colour\"" + known},
      {"hostinfoaeskey=SECRET\n",
       "settings file t.conf, line 1: unknown setting \"hostinfoaeskey\"" + known},
      {"SECRET value=x\n", "settings file t.conf, line 1: malformed setting name" + known},
      {"=SECRETkey0SECRETkey0SECRETkey012\n",
       "settings file t.conf, line 1: malformed setting name" + known},
      {"SECRETkey0SECRETkey0SECRETkey012\n", "settings file t.conf, line 1: not a Name=value line"},
      {"  # SECRET comment\n", "settings file t.conf, line 1: not a Name=value line"},
      {"HostInfoNonce = SECRETnonce\n",
       "settings file t.conf, line 1: blanks around the setting name HostInfoNonce; write "
       "Name=value without blanks"},
      {"\xEF\xBB\xBF" + kKey + "\n",
       "settings file t.conf, line 1: starts with a byte order mark; save the file as plain "
       "ASCII"},
      {"HostInfoAesKey=SECRETkey0SECRETkey0SECRETkey01\n",
       "settings file t.conf, line 1: HostInfoAesKey must be 32 bytes long, not 31"},
      {kKey + "\nHostInfoNonce=\n",
       "settings file t.conf, line 2: HostInfoNonce must be 12 bytes long, not 0"},
      {kKey + "\n" + kNonce + "\n" + kAad + "x\n",
       "settings file t.conf, line 3: HostInfoAssociatedData must be 33 bytes long, not 34"},
      {"HostInfoNonce=SECRET\tnonce\n",
       "settings file t.conf, line 1: HostInfoNonce holds a character that is not printable "
       "ASCII at position 7"},
      {"HostInfoNonce=SECRETnonc\xC3\xA9\n",
       "settings file t.conf, line 1: HostInfoNonce holds a character that is not printable "
       "ASCII at position 11"},
      // Only one carriage return is taken off the end.
      {"HostInfoNonce=SECRETnonce0\r\r\n",
       "settings file t.conf, line 1: HostInfoNonce holds a character that is not printable "
       "ASCII at position 13"},
  };
  // Each message must match exactly and must also not contain the planted marker.
  for (const auto& [content, message] : cases) {
    Result<Settings> s = ParseSettings(content, "t.conf");
    ASSERT_FALSE(s) << message;
    EXPECT_EQ(s.error().message(), message);
    EXPECT_THAT(s.error().message(), Not(HasSubstr("SECRET")));
  }
}

// EXAMPLE_SETTINGS_FILE is a path supplied by the build, and each value in that file starts with
// EXAMPLE, so it parses yet stays easy to recognise.
TEST(LoadSettingsTest, ReadsTheShippedExample) {
  Result<Settings> s = LoadSettings(EXAMPLE_SETTINGS_FILE);
  ASSERT_TRUE(s) << s.error().message();
  EXPECT_THAT(s->HostInfoAesKey, StartsWith("EXAMPLE"));
  EXPECT_THAT(s->HostInfoNonce, StartsWith("EXAMPLE"));
  EXPECT_THAT(s->HostInfoAssociatedData, StartsWith("EXAMPLE"));
}

TEST(LoadSettingsTest, MissingFileNamesTheFile) {
  // A suffix on the example path names a file that does not exist; the expected text ends with the
  // system's error description.
  const std::string path = std::string(EXAMPLE_SETTINGS_FILE) + ".missing";
  Result<Settings> s = LoadSettings(path);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().message(),
            "settings file " + path + ": cannot open: No such file or directory");
}

}  // namespace
}  // namespace tallyvane::encryption
