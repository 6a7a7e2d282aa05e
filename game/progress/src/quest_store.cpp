/*
 * Keeps quest counters as records of key, value and quest id in one list, and answers formulas
 * over them. Setting or adding a value changes the first matching record or appends a new one, and
 * either patches the cached JSON or marks its block stale. intResult puts values in place of keys
 * and keeps a trace, so a later call redoes only what a change affects; toJson likewise rewrites
 * only stale blocks before joining them. The indexes hold list positions, so records must not be
 * removed or reordered one by one.
 */
#include "progress/quest_store.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <climits>

#include "engine/json_limits.h"
#include "engine/log.h"

namespace game {
namespace {

// Formula results kept at most, over all quests; past it they are dropped and
// rebuilt on demand (formulas given by callers are not bounded in number).
constexpr std::size_t kMaxTraces = 8192;

std::string decimal(int v) {
  // The longest int, -2147483648, takes 11 characters, so to_chars cannot run out of room.
  char buf[16];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

void appendDecimal(std::string& out, int v) {
  char buf[16];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

// Two's-complement wrap, as the counters have always behaved on overflow.
int wrappingAdd(int a, int b) {
  // Done in unsigned arithmetic because signed overflow is undefined; 2147483647 plus 1 gives
  // -2147483648.
  return static_cast<int>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

}  // namespace

void QuestStore::append(QuestDataContainer record) {
  data_.list.push_back(std::move(record));
  // Needs the record in the list already, as index reads it back by position.
  index(static_cast<std::uint32_t>(data_.list.size() - 1));
  touched(static_cast<std::uint32_t>(data_.list.size() - 1));
}

void QuestStore::touched(std::uint32_t record) {
  std::size_t block = record / kBlock;
  if (block >= blockStale_.size()) {
    blockStale_.resize(block + 1, 1);
    blockText_.resize(block + 1);
  }
  // A stale block must go together with textStale_, or toJson would return early and never rebuild
  // it.
  blockStale_[block] = 1;
  textStale_ = true;
}

void QuestStore::valueChanged(std::uint32_t record) {
  std::size_t block = record / kBlock;
  // A stale block is written afresh by toJson, and its stored offsets may not be usable until
  // then.
  if (blockStale_[block]) return;
  char buf[16];
  auto r = std::to_chars(buf, buf + sizeof buf, data_.list[record].intValue);
  std::size_t n = static_cast<std::size_t>(r.ptr - buf);
  // 7 to 9 is patched in place. 9 to 10 is one character longer and would shift the offsets behind
  // it, so the block is rebuilt instead.
  if (n != valueLength_[record]) {
    blockStale_[block] = 1;
    textStale_ = true;
    return;
  }
  blockText_[block].replace(valueAt_[record], n, buf, n);
  // The joined text is patched only while it is current. Otherwise blockStart_ may be out of date,
  // and toJson will join the patched block anyway.
  if (!textStale_) text_.replace(blockStart_[block] + valueAt_[record], n, buf, n);
}

void QuestStore::index(std::uint32_t at) {
  const QuestDataContainer& r = data_.list[at];
  auto [it, fresh] = byKey_.try_emplace(r.key);
  KeyIndex& k = it->second;
  if (fresh) {
    // Counts distinct keys by length, not records; nextOccurring uses it to estimate its work.
    ++keyLengths_[r.key.size()];
    // Escaped once per key and reused by its records. The replace handler substitutes invalid
    // UTF-8, where the default would throw.
    k.escaped = nlohmann::json(r.key).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
  k.all.push_back(at);
  // Points into the map's value, so byKey_ must keep its values in place when it grows.
  escapedOf_.push_back(&k.escaped);
  valueAt_.push_back(0);
  valueLength_.push_back(0);
  // Keeps the earlier record when loaded data repeats a key for the same quest; later additions go
  // to that first one.
  k.firstOfQuest.try_emplace(r.questId, at);
  if (r.questId == -1)
    globals_.push_back(at);
  else
    ofQuest_[r.questId].push_back(at);
}

void QuestStore::setValue(std::string_view key, int value) {
  if (auto it = byKey_.find(key); it != byKey_.end()) {
    // Positions are added in ascending order, so the front is the oldest record with this key,
    // whichever quest it belongs to. Only a missing key creates a global record.
    std::uint32_t at = it->second.all.front();
    data_.list[at].intValue = value;
    valueChanged(at);
    return;
  }
  append({std::string(key), value, -1});
}

// Matches key and quest together: a global record with the same key is left alone and the quest
// gets its own.
void QuestStore::addValue(std::string_view key, int value, int questId) {
  if (auto it = byKey_.find(key); it != byKey_.end()) {
    if (auto q = it->second.firstOfQuest.find(questId); q != it->second.firstOfQuest.end()) {
      int& v = data_.list[q->second].intValue;
      v = wrappingAdd(v, value);
      valueChanged(q->second);
      return;
    }
  }
  append({std::string(key), value, questId});
}

void QuestStore::addValue(std::string_view key, int value, const std::vector<int>& questIds) {
  auto it = byKey_.find(key);
  KeyIndex* k = it != byKey_.end() ? &it->second : nullptr;
  for (int questId : questIds) {
    if (k)
      if (auto q = k->firstOfQuest.find(questId); q != k->firstOfQuest.end()) {
        int& v = data_.list[q->second].intValue;
        v = wrappingAdd(v, value);
        valueChanged(q->second);
        continue;
      }
    append({std::string(key), value, questId});
    // The first append creates the key's entry, so it is fetched now. For a new key, quests {3, 3}
    // and value 1, the second round then finds the record and raises it to 2.
    if (!k) k = &byKey_.find(key)->second;
  }
}

// ---- formulas ---------------------------------------------------------------
//
// The literal replacement walks every visible record in list order and
// replaces its key wherever it occurs in the text as changed so far. Records
// whose key does not occur leave the text alone, so the result is fixed by the
// records that did change it (the steps). A trace keeps those steps with the
// text before each one and the value it used:
// - a step whose record has a new value redoes the walk from that step (the
//   text before it is unchanged, since it depends only on earlier steps);
// - records appended since the last walk are walked on from the kept text;
// - a value change of any other record changes nothing.

std::int64_t QuestStore::nextOccurring(const std::string& text, int questId, std::int64_t after) const {
  // Looks for the lowest position above after whose key occurs in the text and which the quest can
  // see; -1 means there is none.
  std::int64_t best = -1;
  auto consider = [&](const KeyIndex& k) {
    auto it = std::upper_bound(k.all.begin(), k.all.end(), after,
                               [](std::int64_t a, std::uint32_t b) { return a < static_cast<std::int64_t>(b); });
    for (; it != k.all.end(); ++it) {
      // Positions ascend, so nothing further along this key can beat the best one found.
      if (best >= 0 && *it >= best) return;
      if (visible(*it, questId)) {
        best = *it;
        return;
      }
    }
  };
  // Either look up every substring of a length some key has, or look for
  // every distinct key in the text; whichever is fewer probes.
  std::size_t substrings = 0;
  for (const auto& [len, n] : keyLengths_)
    if (len > 0 && len <= text.size()) substrings += text.size() - len + 1;
  // A text of 10 characters with key lengths 3 and 5 needs 8 + 6 = 14 lookups. With 200 distinct
  // keys that is cheaper; with 12 the keys are searched for in the text instead.
  if (substrings < byKey_.size()) {
    std::string_view tv(text);
    for (const auto& [len, n] : keyLengths_) {
      if (len == 0 || len > text.size()) continue;
      for (std::size_t s = 0; s + len <= text.size(); ++s)
        if (auto it = byKey_.find(tv.substr(s, len)); it != byKey_.end()) consider(it->second);
    }
  } else {
    for (const auto& [key, k] : byKey_)
      if (!key.empty() && text.find(key) != std::string::npos) consider(k);
  }
  return best;
}

bool QuestStore::apply(Trace& t, std::uint32_t record) {
  const QuestDataContainer& r = data_.list[record];
  // Copies the text before replaceAll changes it, as intResult rewinds to this copy when the
  // record's value changes.
  Step step{record, r.intValue, t.text};
  if (!replaceAll(t.text, r.key, decimal(r.intValue))) return false;
  t.steps.push_back(std::move(step));
  t.evaluated = false;
  // Ends the walk; the overlong text is then turned into an error by the bounds check when it is
  // evaluated.
  if (t.text.size() > kMaxFormulaLength) t.overflow = true;
  return true;
}

void QuestStore::continueFrom(Trace& t, int questId, std::int64_t after) {
  if (t.text.size() > kMaxFormulaLength) t.overflow = true;
  while (!t.overflow) {
    std::int64_t next = nextOccurring(t.text, questId, after);
    if (next < 0) break;
    apply(t, static_cast<std::uint32_t>(next));
    // The position rises with each round, so the walk ends even if a replacement brings up the key
    // of an earlier record.
    after = next;
  }
  t.scanned = static_cast<std::uint32_t>(data_.list.size());
}

void QuestStore::evaluate(Trace& t) {
  FormulaResult r = evaluateFormulaText(t.text);
  t.value = r.value;
  t.error = r.error;
  t.message = std::move(r.message);
  t.evaluated = true;
}

// For "A+B" with A = 2 and B = 3 the trace holds "A+B" and "2+B" before its two steps. If B
// becomes 5, work resumes at "2+B" and gives "2+5"; if nothing relevant changed, the kept value is
// returned.
int QuestStore::intResult(const std::string& formula, int questId) {
  if (formula.empty()) return 0;
  auto* perQuest = &traces_[questId];
  auto it = perQuest->find(formula);
  if (it == perQuest->end()) {
    if (traceCount_ >= kMaxTraces) {
      traces_.clear();
      traceCount_ = 0;
      // Clearing the outer map destroyed the inner one, so the pointer must be fetched again.
      perQuest = &traces_[questId];
    }
    it = perQuest->emplace(formula, Trace{}).first;
    ++traceCount_;
  }
  Trace& t = it->second;
  const auto& list = data_.list;
  if (!t.built) {
    t.text = formula;
    continueFrom(t, questId, -1);
    t.built = true;
  } else {
    // The step count stands for "no step changed"; the first differing step is enough, since the
    // later ones are thrown away with it.
    std::size_t changed = t.steps.size();
    for (std::size_t j = 0; j < t.steps.size(); ++j)
      if (list[t.steps[j].record].intValue != t.steps[j].value) {
        changed = j;
        break;
      }
    if (changed < t.steps.size()) {
      std::uint32_t record = t.steps[changed].record;
      // The text must be moved out before resize drops the step that holds it.
      t.text = std::move(t.steps[changed].textBefore);
      t.steps.resize(changed);
      t.overflow = false;
      t.evaluated = false;
      apply(t, record);
      continueFrom(t, questId, record);
    } else if (t.scanned < list.size()) {
      // Only records appended since the last walk can join, in list order.
      auto fromG = std::lower_bound(globals_.begin(), globals_.end(), t.scanned);
      const std::vector<std::uint32_t>* own = nullptr;
      // Records of quest -1 are already in globals_, so they have no list of their own to merge.
      if (auto o = ofQuest_.find(questId); o != ofQuest_.end() && questId != -1) own = &o->second;
      auto fromQ =
          own ? std::lower_bound(own->begin(), own->end(), t.scanned) : std::vector<std::uint32_t>::const_iterator{};
      while (!t.overflow) {
        bool haveG = fromG != globals_.end();
        bool haveQ = own && fromQ != own->end();
        if (!haveG && !haveQ) break;
        std::uint32_t next;
        // Merges the two ascending lists by position, because the order of replacement decides the
        // result.
        if (haveG && (!haveQ || *fromG < *fromQ))
          next = *fromG++;
        else
          next = *fromQ++;
        // Tested against the text as changed so far, since an earlier replacement may have added
        // or removed the key.
        if (list[next].key.empty() || t.text.find(list[next].key) == std::string::npos) continue;
        apply(t, next);
      }
      t.scanned = static_cast<std::uint32_t>(list.size());
    }
  }
  if (!t.evaluated) evaluate(t);
  // Logged on each call, also when the error comes from the kept trace.
  if (t.error) eng::log::info(formulaErrorLine(t.text, t.message));
  return t.value;
}

// ---- saved form -------------------------------------------------------------

void QuestStore::appendRecordJson(std::string& out, std::uint32_t record) {
  const QuestDataContainer& r = data_.list[record];
  out += "{\"key\":";
  out += *escapedOf_[record];
  out += ",\"intValue\":";
  std::size_t at = out.size();
  appendDecimal(out, r.intValue);
  // The offset counts from the start of out, which must therefore be the block's own text, as
  // valueChanged adds it to blockStart_.
  valueAt_[record] = static_cast<std::uint32_t>(at);
  valueLength_[record] = static_cast<std::uint8_t>(out.size() - at);
  out += ",\"questId\":";
  appendDecimal(out, r.questId);
  out += '}';
}

const std::string& QuestStore::toJson() {
  // The returned reference is to the cached text, which later changes to the store alter in place.
  if (!textStale_) return text_;
  std::size_t total = 16;
  for (std::size_t b = 0; b < blockText_.size(); ++b) {
    if (blockStale_[b]) {
      std::string& out = blockText_[b];
      out.clear();
      std::size_t from = b * kBlock;
      // The last block may hold fewer than kBlock records.
      std::size_t to = std::min(data_.list.size(), from + kBlock);
      for (std::size_t i = from; i < to; ++i) {
        if (i != from) out += ',';
        appendRecordJson(out, static_cast<std::uint32_t>(i));
      }
      blockStale_[b] = 0;
    }
    total += blockText_[b].size() + 1;
  }
  blockStart_.resize(blockText_.size());
  text_.clear();
  text_.reserve(total);
  text_ += "{\"list\":[";
  for (std::size_t b = 0; b < blockText_.size(); ++b) {
    if (b) text_ += ',';
    // Noted while joining, so that valueChanged can patch the joined text directly.
    blockStart_[b] = text_.size();
    text_ += blockText_[b];
  }
  text_ += "]}";
  textStale_ = false;
  return text_;
}

bool QuestStore::loadJson(std::string_view text, std::string& error) {
  // Everything goes before parsing, so a failed load leaves an empty store and not the old one.
  data_.list.clear();
  byKey_.clear();
  keyLengths_.clear();
  globals_.clear();
  ofQuest_.clear();
  traces_.clear();
  traceCount_ = 0;
  blockText_.clear();
  blockStale_.clear();
  blockStart_.clear();
  escapedOf_.clear();
  valueAt_.clear();
  valueLength_.clear();
  textStale_ = true;
  // Records are collected here first, so an error in a late entry does not leave the earlier ones
  // in the store.
  std::vector<QuestDataContainer> records;
  try {
    nlohmann::json j;
    if (!eng::parseJsonBounded(text, j, error)) return false;
    if (!j.is_object()) {
      error = std::string("expected an object, found ") + j.type_name();
      return false;
    }
    auto list = j.find("list");
    if (list == j.end()) {
      error = "member \"list\" is missing";
      return false;
    }
    if (!list->is_array()) {
      error = std::string("\"list\" is not an array but ") + list->type_name();
      return false;
    }
    auto integer = [](const nlohmann::json& v, int& out) {
      if (!v.is_number_integer()) return false;
      long long x = v.get<long long>();
      // Large unsigned numbers need their own test: 18446744073709551615 would convert to -1 and
      // pass the range check below.
      if (v.is_number_unsigned() && v.get<unsigned long long>() > static_cast<unsigned long long>(INT_MAX))
        return false;
      if (x < INT_MIN || x > INT_MAX) return false;
      out = static_cast<int>(x);
      return true;
    };
    records.reserve(list->size());
    for (std::size_t i = 0; i < list->size(); ++i) {
      const nlohmann::json& e = (*list)[i];
      std::string where = "list[" + std::to_string(i) + "]";
      if (!e.is_object()) {
        error = where + " is not an object";
        return false;
      }
      QuestDataContainer r;
      auto k = e.find("key");
      if (k == e.end() || !k->is_string()) {
        error = where + ".key is missing or not a string";
        return false;
      }
      r.key = k->get<std::string>();
      auto v = e.find("intValue");
      if (v == e.end() || !integer(*v, r.intValue)) {
        error = where + ".intValue is missing or not a 32-bit integer";
        return false;
      }
      auto q = e.find("questId");
      if (q == e.end() || !integer(*q, r.questId)) {
        error = where + ".questId is missing or not a 32-bit integer";
        return false;
      }
      records.push_back(std::move(r));
    }
  } catch (const nlohmann::json::exception& e) {
    error = e.what();
    return false;
  }
  // Goes through append so that the indexes and block marks are rebuilt along with the list.
  for (QuestDataContainer& r : records) append(std::move(r));
  return true;
}

}  // namespace game
