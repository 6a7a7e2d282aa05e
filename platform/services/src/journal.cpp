#include "services/journal.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "engine/log.h"
#include "engine/world.h"
#include "services/settings.h"

namespace svc {
namespace {

constexpr std::size_t kMaxFields = 32;
constexpr std::size_t kLineRoom = 512;

// A JSON string: escapes as the JSON library writes them, and invalid UTF-8
// replaced by U+FFFD, so one bad string cannot lose the line.
void appendString(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
          if (c < 0x20) {
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 15];
          } else {
            out += static_cast<char>(c);
          }
      }
      ++i;
      continue;
    }
    // A multi-byte sequence: its length and the range of its second byte.
    std::size_t n = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 3;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 4;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    }
    std::size_t good = n ? 1 : 0;
    while (good > 0 && good < n && i + good < s.size()) {
      const auto b = static_cast<unsigned char>(s[i + good]);
      if (b < (good == 1 ? lo : 0x80) || b > (good == 1 ? hi : 0xBF)) break;
      ++good;
    }
    if (n && good == n) {
      out.append(s.data() + i, n);
      i += n;
    } else {
      out += "\xEF\xBF\xBD";
      // The byte that broke the sequence is read again as a start of its own.
      i += std::max<std::size_t>(good, 1);
    }
  }
  out += '"';
}

// A number as the JSON library writes it: the shortest text that reads back
// the same value, a fraction shown on whole numbers, null for non-finite.
void appendDouble(std::string& out, double v) {
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  char buf[32];
  const auto* end = fmt::format_to(buf, "{}", v);
  const std::string_view text(buf, static_cast<std::size_t>(end - buf));
  out += text;
  if (text.find_first_of(".e") == std::string_view::npos) out += ".0";
}

}  // namespace

void JournalField::appendValue(std::string& out) const {
  switch (kind_) {
    case Kind::Null: out += "null"; return;
    case Kind::Bool: out += int_ ? "true" : "false"; return;
    case Kind::Int: out += fmt::format_int(int_).c_str(); return;
    case Kind::Unsigned: out += fmt::format_int(unsigned_).c_str(); return;
    case Kind::Float: appendDouble(out, float_); return;
    case Kind::Text: appendString(out, text_); return;
    case Kind::Json:
      // Rich values (arrays, nested objects) are rare and off the per-frame path.
      out += json_->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
      return;
  }
}

EventJournal::EventJournal(std::string service) : service_(std::move(service)) {
  if (!saveFolder().empty()) path_ = saveFolder() / (service_ + ".jsonl");
  // Room for the usual line, so lines a little longer than the last take no heap.
  line_.reserve(kLineRoom);
}

void EventJournal::record(std::string_view call, std::initializer_list<JournalField> fields) {
  compose(call, fields.begin(), fields.size());
  commit();
}

void EventJournal::recordJson(std::string_view call, const nlohmann::json& fields) {
  std::vector<JournalField> list;
  if (fields.is_object()) {
    list.reserve(fields.size());
    for (auto it = fields.begin(); it != fields.end(); ++it) list.emplace_back(it.key(), it.value());
  }
  compose(call, list.data(), list.size());
  commit();
}

void EventJournal::compose(std::string_view call, const JournalField* fields, std::size_t count) {
  // The world's fields, then the caller's; a caller's field of the same name
  // wins. Written in name order, as a JSON object of them would be.
  std::array<JournalField, 4 + kMaxFields> all{JournalField("call", call), JournalField("frame", nullptr),
                                               JournalField("time", nullptr), JournalField("wall", nullptr)};
  std::size_t n = 1;
  if (eng::World* w = eng::World::current()) {
    all[n++] = JournalField("frame", w->time().frameCount);
    all[n++] = JournalField("time", w->time().unscaledTime);
    all[n++] = JournalField("wall", w->clock().unixSeconds());
  }
  for (std::size_t i = 0; i < count && n < all.size(); ++i) {
    auto same = std::find_if(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(n),
                             [&](const JournalField& f) { return f.key() == fields[i].key(); });
    if (same != all.begin() + static_cast<std::ptrdiff_t>(n))
      *same = fields[i];
    else
      all[n++] = fields[i];
  }
  std::sort(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(n),
            [](const JournalField& a, const JournalField& b) { return a.key() < b.key(); });
  line_.clear();
  line_ += '{';
  for (std::size_t i = 0; i < n; ++i) {
    if (i) line_ += ',';
    appendString(line_, all[i].key());
    line_ += ':';
    all[i].appendValue(line_);
  }
  line_ += '}';
}

void EventJournal::commit() {
  if (!path_.empty() && !failed_) {
    std::error_code ec;
    // Never written through a symbolic link: it could point anywhere.
    if (!out_.is_open() && !std::filesystem::is_symlink(path_, ec)) out_.open(path_, std::ios::app);
    if (out_) {
      out_.write(line_.data(), static_cast<std::streamsize>(line_.size()));
      out_.put('\n');
      out_.flush();
    }
    if (!out_) {
      failed_ = true;
      eng::log::error("[SERVICES] Cannot write the {} journal to {}: its events are kept in memory only", service_,
                      path_.string());
    }
  }
  keep(line_);
}

// The ring of text is written front to back; the oldest entries are the
// ones just past the write position, so they are the ones given up when a
// new line needs their room.
void EventJournal::keep(std::string_view line) {
  if (line.size() > kMemoryBytes) return;
  if (!text_) {
    text_.reset(new char[kMemoryBytes]);
    spans_.reset(new Span[kMemoryLimit]);
  }
  auto dropOldest = [this] {
    first_ = (first_ + 1) % kMemoryLimit;
    --count_;
  };
  if (writeAt_ + line.size() > kMemoryBytes) {
    // Wrap: what is left at the end belongs to the oldest entries.
    while (count_ > 0 && spans_[first_].offset >= writeAt_) dropOldest();
    writeAt_ = 0;
  }
  const std::size_t end = writeAt_ + line.size();
  while (count_ > 0 && spans_[first_].offset < end && spans_[first_].offset + spans_[first_].length > writeAt_)
    dropOldest();
  if (count_ == kMemoryLimit) dropOldest();
  std::memcpy(text_.get() + writeAt_, line.data(), line.size());
  spans_[(first_ + count_) % kMemoryLimit] = {static_cast<std::uint32_t>(writeAt_),
                                              static_cast<std::uint32_t>(line.size())};
  ++count_;
  writeAt_ = end;
}

std::string_view EventJournal::entry(std::size_t i) const {
  const Span& s = spans_[(first_ + i) % kMemoryLimit];
  return {text_.get() + s.offset, s.length};
}

std::vector<nlohmann::json> EventJournal::entries() const {
  std::vector<nlohmann::json> out;
  out.reserve(count_);
  for (std::size_t i = 0; i < count_; ++i) out.push_back(nlohmann::json::parse(entry(i)));
  return out;
}

std::vector<std::string> EventJournal::calls() const {
  std::vector<std::string> out;
  out.reserve(count_);
  for (std::size_t i = 0; i < count_; ++i) out.push_back(nlohmann::json::parse(entry(i)).value("call", ""));
  return out;
}

std::vector<nlohmann::json> EventJournal::entriesOf(std::string_view call) const {
  std::vector<nlohmann::json> out;
  for (std::size_t i = 0; i < count_; ++i) {
    nlohmann::json e = nlohmann::json::parse(entry(i));
    if (e.value("call", "") == call) out.push_back(std::move(e));
  }
  return out;
}

}  // namespace svc
