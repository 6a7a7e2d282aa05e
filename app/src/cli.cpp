// Command-line parsing. Kept apart from app.cpp: CLI11 is a heavy include.
#include <CLI/CLI.hpp>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <ostream>
#include <sstream>

#include "app.h"

namespace isle {

// Splits at the first three commas and gives the fourth part the rest of the text, so in
// "1,2,3,4,5" the last part is "4,5" and fails the number check. `error` is written only on
// failure.
std::optional<std::array<float, 4>> parseSafeArea(const std::string& text, std::string& error) {
  std::array<float, 4> out{};
  std::size_t at = 0;
  for (int i = 0; i < 4; ++i) {
    const std::size_t end = i < 3 ? text.find(',', at) : text.size();
    // Reached with fewer than three commas: "10,20" passes i = 0, then finds no comma at i = 1.
    if (end == std::string::npos) {
      error = "expected four numbers T,B,L,R (top, bottom, left, right), got '" + text + "'";
      return std::nullopt;
    }
    const std::string part = text.substr(at, end - at);
    float v = 0.f;
    const auto [ptr, ec] = std::from_chars(part.data(), part.data() + part.size(), v);
    // from_chars stops at the first character it can't use, so the `ptr` test rejects "12px". It
    // does read "inf" and "nan" as numbers, which is why isfinite is needed.
    if (ec != std::errc() || ptr != part.data() + part.size() || part.empty() || !std::isfinite(v) || v < 0.f) {
      error = "'" + part + "' in '" + text + "' is not a number of pixels (0 or more)";
      return std::nullopt;
    }
    out[static_cast<std::size_t>(i)] = v;
    // After a trailing comma, as in "1,2,3,", this equals the text's length; substr accepts that
    // and returns an empty part, which the check above rejects.
    at = end + 1;
  }
  return out;
}

// CLI11 writes plain options straight into `o`; those needing conversion or a check of their own
// go to locals first and reach `o` only once they pass. Failures found here after parsing return
// 2, while parse errors keep the code CLI11 gives them.
ParseResult parseCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  CLI::App cli{"Isleforge: survive, gather, build and trade on an island.", "isleforge"};
  AppOptions o;
  double seconds = 0.0;
  std::string seedText;
  std::string saveDir;

  cli.add_flag("--headless", o.headless, "Run without a window, as fast as possible");
  // The option pointer is kept because the value alone can't tell "not given" from a given 0.
  auto* secondsOpt = cli.add_option("--seconds", seconds, "Simulated seconds to run, then quit (headless default: 30)");
  cli.add_option("--save-dir", saveDir, "Save folder (default: $XDG_DATA_HOME/isleforge or ~/.local/share/isleforge)");
  auto* seedOpt =
      cli.add_option("--seed", seedText, "Seed of the random numbers (default: drawn and logged)")->type_name("UINT");
  cli.add_flag("--reset", o.reset, "Delete the save folder's contents before starting");
  cli.add_option("--scene", o.scene, "Scene file to load (default: scenes/island.json of the content folder)");
  std::string consent;
  auto* consentOpt =
      cli.add_option("--consent", consent, "Answer the consent popup by pressing its button once it is open")
          ->check(CLI::IsMember({"accept", "decline"}))
          ->type_name("accept|decline");
  cli.add_flag("--bot", o.bot, "Let the autopilot play (headless)");
  cli.add_option("--record", o.record, "Write every input of the run to FILE")->type_name("FILE");
  cli.add_option("--replay", o.replay, "Play back a recorded run from FILE (headless)")->type_name("FILE");
  cli.add_option("--report", o.report, "Write the playtest report (report.json, report.html, plots) to DIR")
      ->type_name("DIR");
  std::string safeArea;
  auto* safeAreaOpt = cli.add_option("--safe-area", safeArea,
                                     "Simulate a notch: pixels the safe area leaves out at the top, bottom, left and "
                                     "right (default: ISLE_SAFE_AREA, else none)")
                          ->type_name("T,B,L,R");
  cli.add_option("--screenshot", o.screenshot, "Write a PNG of the window to FILE after the first frames")
      ->type_name("FILE");

  try {
    cli.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // --help arrives here too, with a success exit code.
    std::ostringstream o2, e2;
    // exit() doesn't end the process: it writes the help or error text to the two streams and
    // returns the code.
    int code = cli.exit(e, o2, e2);
    out << o2.str();
    err << e2.str();
    return {std::nullopt, code};
  }
  if (o.headless && !o.screenshot.empty()) {
    err << "--screenshot: needs the window; drop --headless\n";
    return {std::nullopt, 2};
  }
  if (!o.replay.empty() && (o.bot || !o.record.empty())) {
    err << "--replay: plays a recorded run back; it takes neither --bot nor --record\n";
    return {std::nullopt, 2};
  }
  if ((o.bot || !o.replay.empty()) && !o.screenshot.empty()) {
    err << "--screenshot: needs the window; the autopilot and replays run headless\n";
    return {std::nullopt, 2};
  }
  // The command line wins over the environment, and an empty variable counts as unset. Text from
  // either source goes through the same parse below, so a malformed variable also stops the
  // program with 2.
  if (!*safeAreaOpt) {
    if (const char* env = std::getenv("ISLE_SAFE_AREA"); env && *env) safeArea = env;
  }
  if (!safeArea.empty()) {
    std::string why;
    o.safeArea = parseSafeArea(safeArea, why);
    if (!o.safeArea) {
      err << "--safe-area: " << why << "\n";
      return {std::nullopt, 2};
    }
  }
  // Set only after the screenshot checks; done earlier, --bot with --screenshot would be told to
  // drop a --headless that was not typed.
  if (o.bot || !o.replay.empty()) o.headless = true;
  // Left empty when the option is absent, which differs from false (decline). IsMember has already
  // limited the text to the two words.
  if (*consentOpt) o.consent = consent == "accept";
  if (*secondsOpt) {
    // NaN compares false with everything, so `<= 0.0` alone would let it through.
    if (!std::isfinite(seconds) || seconds <= 0.0) {
      err << "--seconds: expected a positive number of seconds, got " << seconds << "\n";
      return {std::nullopt, 2};
    }
    o.seconds = seconds;
  }
  if (*seedOpt) {
    // Parsed here: a plain unsigned conversion would turn "-1" into 2^64 - 1.
    std::uint64_t seed = 0;
    const char* end = seedText.data() + seedText.size();
    auto [p, ec] = std::from_chars(seedText.data(), end, seed);
    // `ec` catches overflow, such as 18446744073709551616, and `p != end` catches trailing text,
    // such as "12x".
    if (seedText.empty() || ec != std::errc{} || p != end) {
      err << "--seed: expected a whole number from 0 to 18446744073709551615, got '" << seedText << "'\n";
      return {std::nullopt, 2};
    }
    o.seed = seed;
  }
  if (!saveDir.empty()) o.saveDir = saveDir;
  return {std::move(o), 0};
}

}  // namespace isle
