/*
 * Turns the JSON body of GET / back into the identity text. EnvelopeReader pulls the Base64 member
 * out of one fixed object shape. OpenEnvelope decodes that member and opens it with the settings.
 * Run drives the single-host command from its arguments to standard output. Every failure ends as
 * one "envelope-open: " line on `err`, and the fleet mode is handed off before any settings are
 * read here.
 */
#include "cmd/envelope-open/envelope_open.h"

#include <istream>
#include <ostream>
#include <string>

#include "cmd/envelope-open/fleet.h"
#include "cmd/envelope-open/input.h"
#include "cmd/envelope-open/options.h"
#include "encryption/base64.h"
#include "encryption/settings.h"

namespace tallyvane::envelope_open {
namespace {

// Hand-written: it takes one fixed object shape and names the offset of the
// first byte that does not fit, which a general JSON reader would not give.
class EnvelopeReader {
 public:
  explicit EnvelopeReader(std::string_view text) : text_(text) {}

  Result<std::string> Read() {
    SkipWhitespace();
    // Checked before '{' so that input holding only whitespace gets its own message instead of an
    // offset.
    if (pos_ == text_.size()) return Error("envelope is empty");
    if (!Eat('{')) return Expected("'{'");
    SkipWhitespace();
    if (!EatWord("\"encrypted\"")) return Expected("the member \"encrypted\"");
    SkipWhitespace();
    if (!Eat(':')) return Expected("':'");
    SkipWhitespace();
    if (!Eat('"')) return Expected("a string");
    Result<std::string> value = ReadStringBody();
    // A string-body error already carries its own offset text, so it is returned as it stands.
    if (!value) return value;
    SkipWhitespace();
    if (!Eat('}')) return Expected("'}'");
    SkipWhitespace();
    // Text after the closing brace is refused; `{"encrypted":"QQ=="}` followed by a line feed
    // passes, because the line feed is skipped first.
    if (pos_ != text_.size()) return Expected("the end of the input");
    return value;
  }

 private:
  void SkipWhitespace() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' ||
                                   text_[pos_] == '\n' || text_[pos_] == '\r')) {
      ++pos_;
    }
  }

  bool Eat(char c) {
    if (pos_ >= text_.size() || text_[pos_] != c) return false;
    ++pos_;
    return true;
  }

  bool EatWord(std::string_view word) {
    // substr clamps at the end of the text, so a word running past the end compares unequal
    // instead of throwing; pos_ never exceeds the size.
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  // pos_ is where reading stopped, the first byte that did not fit; for the input `[` the message
  // reads "expected '{' at offset 0".
  Error Expected(std::string_view what) const {
    return Error("envelope: expected " + std::string(what) + " at offset " + std::to_string(pos_));
  }

  // The string after its opening quote. Base64 needs no escapes; "\/" is
  // taken because some JSON writers escape every '/'.
  Result<std::string> ReadStringBody() {
    std::string value;
    while (pos_ < text_.size() && text_[pos_] != '"') {
      const unsigned char c = static_cast<unsigned char>(text_[pos_]);
      // Any other backslash escape falls through to the check below and is refused there.
      if (c == '\\' && text_.substr(pos_, 2) == "\\/") {
        value += '/';
        pos_ += 2;
        continue;
      }
      // Only printable ASCII is kept: control bytes, bytes from 0x7F up (so any UTF-8) and other
      // backslashes are errors, and the Base64 decoder sees plain text.
      if (c < 0x20 || c > 0x7E || c == '\\') {
        return Error("envelope: unexpected character in the encrypted text at offset " +
                     std::to_string(pos_));
      }
      value += static_cast<char>(c);
      ++pos_;
    }
    // Reached when the input ends before a closing quote.
    if (!Eat('"')) return Error("envelope: unterminated string");
    return value;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

int Fail(std::ostream& err, const Error& error, int status) {
  err << "envelope-open: " << error.message() << '\n';
  return status;
}

}  // namespace

Result<std::string> ReadEnvelope(std::string_view json_text) {
  return EnvelopeReader(json_text).Read();
}

Result<std::string> OpenEnvelope(std::string_view json_text, const encryption::Settings& settings) {
  Result<std::string> base64 = ReadEnvelope(json_text);
  if (!base64) return base64;
  Result<std::string> sealed = encryption::Base64Decode(*base64);
  // Each stage wraps its own cause, so the message says whether the JSON, the Base64 or the
  // decryption failed.
  if (!sealed) return Error::Wrap("envelope: the encrypted text is not Base64: ", sealed.error());
  Result<std::string> opened = encryption::Open(settings, *sealed);
  if (!opened) {
    return Error::Wrap("envelope does not open with these settings: ", opened.error());
  }
  return opened;
}

int Run(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
        std::ostream& err, bool err_is_terminal) {
  Result<Options> options = ParseArgs(args);
  if (!options) {
    err << "envelope-open: " << options.error().message() << '\n' << kUsage;
    // Usage errors print the message and then the usage text, and give status 2.
    return 2;
  }
  if (options->help) {
    out << kUsage;
    return 0;
  }
  // Fleet mode loads the settings itself, after its host list, so it is dispatched before any
  // settings are read here.
  if (options->hosts_path) return RunFleet(*options, in, out, err, err_is_terminal);
  Result<encryption::Settings> settings = encryption::LoadSettings(options->settings_path);
  if (!settings) return Fail(err, settings.error(), 1);
  Result<std::string> envelope =
      ReadInput(options->envelope_path, in, "envelope file", kMaxEnvelopeSize);
  if (!envelope) return Fail(err, envelope.error(), 1);
  Result<std::string> identity = OpenEnvelope(*envelope, *settings);
  if (!identity) return Fail(err, identity.error(), 1);
  out << *identity << '\n';
  // The flush makes a failed write show in the stream state before the status is chosen.
  out.flush();
  if (!out) return Fail(err, Error("cannot write standard output"), 1);
  return 0;
}

}  // namespace tallyvane::envelope_open
