/*
 * Keeps a recorded run as a text file with one JSON object per line, and supplies the clocks that
 * record and replay its time. A header with the seed comes first, then frames (f), times (c),
 * dates (D) and stored values (p), which read() tells apart by key. RecordingClock lists each
 * reading it passes on, and ReplayClock deals the list out again in the same order. The content
 * hash and the store functions let a replay check that it started from the same files and ended
 * with the same preferences.
 */
#include "bot/tape.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string_view>
#include <system_error>

#include "engine/log.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace bot {
namespace {

constexpr const char* kMagic = "isleforge-input-tape";

json dateJson(const eng::CalendarDate& d) { return json::array({d.year, d.month, d.day, d.hour, d.minute, d.second}); }

// These kinds carry the down flag in place of a point; eventJson() and eventFrom() must agree on
// the set, so both ask here.
bool hasFlag(InputEvent::Kind k) {
  using K = InputEvent::Kind;
  return k == K::Halt || k == K::Pause || k == K::Focus;
}

// Each event becomes an array of three, so eventFrom() has a single shape to check. Pressing key
// 65 gives ["k", 65, 1]; a flag kind fills its third place with 0.
json eventJson(const InputEvent& e) {
  // The enumerator's value is itself the letter on the tape, so changing one changes how existing
  // tapes are read.
  const std::string kind(1, static_cast<char>(e.kind));
  if (e.kind == InputEvent::Kind::Key) return json::array({kind, e.key, e.down ? 1 : 0});
  if (hasFlag(e.kind)) return json::array({kind, e.down ? 1 : 0, 0});
  return json::array({kind, e.at.x, e.at.y});
}

// The inverse of eventJson(). Gives nullopt for a wrong shape, letter or number type, which read()
// reports with the line number.
std::optional<InputEvent> eventFrom(const json& j) {
  if (!j.is_array() || j.size() != 3 || !j[0].is_string() || j[0].get<std::string>().size() != 1) return std::nullopt;
  InputEvent e;
  const char k = j[0].get<std::string>()[0];
  // Checked before the cast so that no unknown Kind gets through. A new kind needs its letter here
  // too, or read() will refuse tapes that contain it.
  if (std::string_view("sdmukrhpfezw").find(k) == std::string_view::npos) return std::nullopt;
  if (!j[1].is_number() || !j[2].is_number()) return std::nullopt;
  e.kind = static_cast<InputEvent::Kind>(k);
  if (e.kind == InputEvent::Kind::Key) {
    e.key = j[1].get<int>();
    e.down = j[2].get<int>() != 0;
  } else if (hasFlag(e.kind)) {
    e.down = j[1].get<int>() != 0;
  } else {
    e.at = {j[1].get<float>(), j[2].get<float>()};
  }
  return e;
}

}  // namespace

double Tape::seconds() const {
  double s = 0.0;
  for (const TapeFrame& f : frames) s += f.dt;
  return s;
}

bool Tape::write(const fs::path& file, std::string& error) const {
  // An existing file is emptied as soon as it opens, so a write that fails later does not leave
  // the earlier tape behind.
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) {
    error = fmt::format("cannot write the tape {}", file.string());
    return false;
  }
  json header{{"tape", kMagic}, {"version", kVersion}, {"seed", seed}, {"content", contentHash}, {"scene", scene}};
  // Left out when unset, so that read() can tell "no answer" from false.
  if (scriptedConsent) header["scripted_consent"] = *scriptedConsent;
  out << header.dump() << '\n';
  for (const TapeFrame& f : frames) {
    json j{{"f", f.dt}};
    if (!f.inputs.empty()) {
      json in = json::array();
      for (const InputEvent& e : f.inputs) in.push_back(eventJson(e));
      j["in"] = std::move(in);
    }
    out << j.dump() << '\n';
  }
  // Readings follow all the frames and keep only their order among themselves, which is all
  // ReplayClock goes by.
  for (const ClockReading& r : readings)
    out << (r.isDate ? json{{"D", dateJson(r.date)}} : json{{"c", r.nanoseconds}}).dump() << '\n';
  for (const StoredValue& v : store) out << json{{"p", json::array({v.key, v.type, v.value})}}.dump() << '\n';
  // Flushed before the check, because a full disk may show only when the buffer is written, and
  // the destructor would drop that error.
  out.flush();
  if (!out) {
    error = fmt::format("writing the tape {} failed (disk full?)", file.string());
    return false;
  }
  return true;
}

// Stops at the first malformed line and returns no partial tape; error then names the file, the
// line and what was expected.
std::optional<Tape> Tape::read(const fs::path& file, std::string& error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = fmt::format("cannot open the tape {}", file.string());
    return std::nullopt;
  }
  Tape t;
  std::string line;
  int number = 0;
  // Captures number by reference, so the message gives the line being read when it is called.
  auto fail = [&](const std::string& what) {
    error = fmt::format("tape {} line {}: {}", file.string(), number, what);
    return std::nullopt;
  };
  while (std::getline(in, line)) {
    ++number;
    if (line.empty()) continue;
    // With exceptions turned off, bad text comes back as a discarded value, which the next test
    // turns into an ordinary error.
    json j = json::parse(line, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return fail("not a JSON object");
    if (number == 1) {
      if (j.value("tape", "") != kMagic) return fail("not an input tape (no \"tape\": \"isleforge-input-tape\")");
      if (j.value("version", 0) != kVersion)
        return fail(fmt::format("version {} (this program reads version {})", j.value("version", 0), kVersion));
      // Only a non-negative whole number passes, which keeps the full 64-bit range of the seed
      // exact.
      if (!j.contains("seed") || !j["seed"].is_number_unsigned()) return fail("no seed");
      t.seed = j["seed"].get<std::uint64_t>();
      t.contentHash = j.value("content", "");
      t.scene = j.value("scene", "");
      if (j.contains("scripted_consent")) {
        if (!j["scripted_consent"].is_boolean()) return fail("\"scripted_consent\" is not true or false");
        t.scriptedConsent = j["scripted_consent"].get<bool>();
      }
      continue;
    }
    if (j.contains("f")) {
      // Zero and negative steps are refused, so each frame of a replay moves time forward.
      if (!j["f"].is_number() || !(j["f"].get<double>() > 0.0))
        return fail("a frame time that is not a positive number");
      TapeFrame f{j["f"].get<double>(), {}};
      if (j.contains("in")) {
        if (!j["in"].is_array()) return fail("\"in\" is not a list");
        for (const json& e : j["in"]) {
          auto ev = eventFrom(e);
          if (!ev)
            return fail(fmt::format("an input event that is not [kind, x, y] or [\"k\", key, down]: {}", e.dump()));
          f.inputs.push_back(*ev);
        }
      }
      t.frames.push_back(std::move(f));
    } else if (j.contains("c")) {
      // Fractions are refused because a double is exact only up to about 9e15, while present-day
      // times in nanoseconds since 1970 are above 1e18.
      if (!j["c"].is_number_integer()) return fail("a clock reading that is not whole nanoseconds");
      t.readings.push_back({false, j["c"].get<std::int64_t>(), {}});
    } else if (j.contains("D")) {
      const json& d = j["D"];
      if (!d.is_array() || d.size() != 6)
        return fail("a date reading that is not [year, month, day, hour, minute, second]");
      ClockReading r{true, 0, {}};
      r.date = {d[0].get<int>(), d[1].get<int>(), d[2].get<int>(), d[3].get<int>(), d[4].get<int>(), d[5].get<int>()};
      t.readings.push_back(r);
    } else if (j.contains("p")) {
      const json& p = j["p"];
      if (!p.is_array() || p.size() != 3 || !p[0].is_string() || !p[1].is_string() || !p[2].is_string())
        return fail("a stored value that is not [key, type, value]");
      t.store.push_back({p[0].get<std::string>(), p[1].get<std::string>(), p[2].get<std::string>()});
    } else {
      return fail("neither a frame, a clock reading nor a stored value");
    }
  }
  if (number == 0) {
    error = fmt::format("tape {} is empty", file.string());
    return std::nullopt;
  }
  return t;
}

// Folds the relative path and bytes of the regular files under dir into 16 hex digits, so renaming
// a file changes the result as much as editing it. Gives an empty string if dir is not a folder.
std::string contentHash(const fs::path& dir) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return {};
  std::vector<fs::path> files;
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->is_regular_file(ec)) files.push_back(it->path());
  // Directory iteration has no defined order, so without sorting the same content could hash
  // differently on two machines.
  std::sort(files.begin(), files.end());
  // The starting value and the multiplier below are part of the tape format in effect: changing
  // either makes earlier tapes look as if recorded on other content.
  std::uint64_t h = 1469598103934665603ull;
  auto mix = [&h](const char* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      h ^= static_cast<unsigned char>(p[i]);
      h *= 1099511628211ull;
    }
  };
  std::vector<char> buf(1 << 16);
  for (const fs::path& f : files) {
    const std::string rel = fs::relative(f, dir, ec).generic_string();
    // The extra byte is the string's closing zero, which parts name from content. Without it a
    // file "a" holding "bc" and a file "ab" holding "c" would both feed in "abc".
    mix(rel.data(), rel.size() + 1);
    std::ifstream in(f, std::ios::binary);
    while (in) {
      in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
      // The last read usually falls short and ends the loop, but gcount() still gives its bytes:
      // 70000 bytes go in as 65536 and then 4464.
      mix(buf.data(), static_cast<std::size_t>(in.gcount()));
    }
  }
  return fmt::format("{:016x}", h);
}

// Opens read-only, so a missing store is an error and is not created empty. Each value becomes a
// type tag and text, the form in which the tape keeps it.
std::optional<std::vector<StoredValue>> readStore(const fs::path& file, std::string& error) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.string().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    error = fmt::format("cannot open the store {}: {}", file.string(), db ? sqlite3_errmsg(db) : "out of memory");
    // SQLite usually hands back a handle even when opening fails, and it must be closed; closing
    // null does nothing.
    sqlite3_close(db);
    return std::nullopt;
  }
  sqlite3_stmt* st = nullptr;
  std::vector<StoredValue> out;
  if (sqlite3_prepare_v2(db, "SELECT key, value FROM prefs ORDER BY key", -1, &st, nullptr) != SQLITE_OK) {
    error = fmt::format("cannot read the store {}: {}", file.string(), sqlite3_errmsg(db));
    sqlite3_close(db);
    return std::nullopt;
  }
  while (sqlite3_step(st) == SQLITE_ROW) {
    StoredValue v;
    v.key = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    // The type is asked before the value is fetched, since fetching may convert the value and
    // leave its type undefined.
    switch (sqlite3_column_type(st, 1)) {
      case SQLITE_INTEGER:
        v.type = "i";
        v.value = std::to_string(sqlite3_column_int64(st, 1));
        break;
      case SQLITE_FLOAT:
        v.type = "f";
        // This format gives the shortest text that reads back as the same double, so comparing
        // texts is as strict as comparing numbers.
        v.value = fmt::format("{}", sqlite3_column_double(st, 1));
        break;
      case SQLITE_NULL: v.type = "null"; break;
      default: {
        v.type = "s";
        // Blobs come here as well as text. The result can be null, from which a std::string must
        // not be built.
        const unsigned char* text = sqlite3_column_text(st, 1);
        v.value = text ? reinterpret_cast<const char*>(text) : "";
      }
    }
    out.push_back(std::move(v));
  }
  // The statement has to go first: sqlite3_close() refuses to close a connection that still has
  // one open.
  sqlite3_finalize(st);
  sqlite3_close(db);
  return out;
}

// Returns one line for each key whose type, value or presence differs, expected side first, as in
// "score: i 3 / i 4". An integer 1 and a float 1 count as different. The maps point into the
// arguments and copy no values.
std::vector<std::string> compareStores(const std::vector<StoredValue>& expected, const std::vector<StoredValue>& got) {
  std::map<std::string, const StoredValue*> a, b;
  for (const StoredValue& v : expected) a[v.key] = &v;
  for (const StoredValue& v : got) b[v.key] = &v;
  auto show = [](const StoredValue* v) { return v ? v->type + " " + v->value : std::string("missing"); };
  std::vector<std::string> out;
  for (const auto& [key, v] : a) {
    auto it = b.find(key);
    const StoredValue* w = it == b.end() ? nullptr : it->second;
    if (!w || w->type != v->type || w->value != v->value) out.push_back(key + ": " + show(v) + " / " + show(w));
  }
  for (const auto& [key, w] : b)
    if (!a.count(key)) out.push_back(key + ": missing / " + show(w));
  return out;
}

std::chrono::system_clock::time_point RecordingClock::now() const {
  const auto t = inner_->now();
  out_.push_back({false, std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count(), {}});
  return t;
}

eng::CalendarDate RecordingClock::localDate() const {
  const eng::CalendarDate d = inner_->localDate();
  out_.push_back({true, 0, d});
  return d;
}

ReplayClock::ReplayClock(std::vector<ClockReading> readings) : readings_(std::move(readings)) {}

// Hands out the next reading if it is of the kind asked for. The first mismatch, or running out,
// sets diverged_ for good, so the error is logged once and each later call gets null.
const ClockReading* ReplayClock::take(bool date) const {
  if (diverged_) return nullptr;
  if (next_ >= readings_.size() || readings_[next_].isDate != date) {
    diverged_ = true;
    eng::log::error(
        "replay: the game read the {} as reading {} of the clock, but the tape holds {} there; the replay "
        "has gone another way than the recorded run",
        date ? "date" : "time", next_ + 1,
        next_ >= readings_.size() ? std::string("no more readings")
                                  : std::string(readings_[next_].isDate ? "a date" : "a time"));
    return nullptr;
  }
  return &readings_[next_++];
}

// After a divergence time stands still at the last reading served, so the game can run on without
// reading a real clock.
std::chrono::system_clock::time_point ReplayClock::now() const {
  if (const ClockReading* r = take(false)) last_ = r->nanoseconds;
  // The system clock's tick may be coarser than a nanosecond, so the conversion has to be
  // explicit.
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::nanoseconds(last_)));
}

eng::CalendarDate ReplayClock::localDate() const {
  if (const ClockReading* r = take(true)) return r->date;
  // A null from take() means diverged_ is set, so this now() uses up no reading and the date
  // follows from the last time served.
  eng::FakeClock utc(now());
  return utc.localDate();
}

}  // namespace bot
