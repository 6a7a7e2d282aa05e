#pragma once
// The counter store behind QuestsController: an ordered list of counter
// records (appended, never removed or reordered) with the lookups and the
// formula evaluation of the quest Part.
//
// Every lookup gives the same answer as a linear scan in list order where the
// first match wins; indexes only make it cheaper. Formula results are kept per
// (formula, quest) together with the record values they were computed from,
// so a counter change only re-evaluates the formulas whose text it changes.
// The saved text is kept in blocks of records, so writing it after a report
// rebuilds only the blocks whose records changed.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "progress/quest_formula.h"

namespace game {

// One counter record.
struct QuestDataContainer {
  std::string key;  // compared case-sensitively and exactly
  int intValue = 0;
  int questId = -1;  // -1: a global counter; otherwise the owning quest's id
  bool operator==(const QuestDataContainer&) const = default;
};

// The whole store as it is saved.
struct AllQuestDataContainers {
  std::vector<QuestDataContainer> list;
};

class QuestStore {
 public:
  QuestStore() = default;
  QuestStore(const QuestStore&) = delete;
  QuestStore& operator=(const QuestStore&) = delete;

  const AllQuestDataContainers& data() const { return data_; }
  const std::vector<QuestDataContainer>& list() const { return data_.list; }

  // Set mode: the first record with this key, whatever its quest, takes the
  // value; without one a global record is appended.
  void setValue(std::string_view key, int value);
  // Add mode for one quest: the record (key, questId) grows by value, or is
  // appended with it.
  void addValue(std::string_view key, int value, int questId);
  // The same for each quest in turn.
  void addValue(std::string_view key, int value, const std::vector<int>& questIds);

  // The quest Part's GetIntResult: every record visible to the quest (global
  // or its own), in list order, replaces its key in the formula text by its
  // value; the text is then evaluated. A text that does not evaluate writes
  // its debug line (on every call) and gives 0.
  int intResult(const std::string& formula, int questId);

  // The saved form: {"list":[{"key":..,"intValue":..,"questId":..},..]}.
  // The same text as a fresh serialisation of the list, record by record.
  const std::string& toJson();
  // Replaces the content with a saved form. On a text that is not one, the
  // store is left empty and error says what is wrong and where.
  bool loadJson(std::string_view text, std::string& error);
  // Appends records as they are (for loading).
  void append(QuestDataContainer record);

 private:
  struct KeyIndex {
    std::vector<std::uint32_t> all;                       // ascending
    std::unordered_map<int, std::uint32_t> firstOfQuest;  // questId -> first index
    std::string escaped;                                  // the key as a JSON string
  };
  struct Step {
    std::uint32_t record;
    int value;               // the record's value when it was applied
    std::string textBefore;  // the text the record was applied to
  };
  struct Trace {
    std::string text;  // after every visible record below `scanned`
    std::vector<Step> steps;
    std::uint32_t scanned = 0;
    bool overflow = false;  // the text outgrew the length bound
    bool built = false;
    bool evaluated = false;
    int value = 0;
    bool error = false;
    std::string message;
  };
  struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };

  void index(std::uint32_t at);
  // A record was appended: its block is rebuilt at the next write.
  void touched(std::uint32_t record);
  // A record's value changed: its digits are overwritten in the kept text
  // when their length stays, else its block is rebuilt at the next write.
  void valueChanged(std::uint32_t record);
  void appendRecordJson(std::string& out, std::uint32_t record);
  bool visible(std::uint32_t record, int questId) const {
    int q = data_.list[record].questId;
    return q == -1 || q == questId;
  }
  // Continues the replacement from the trace's text, applying every visible
  // record after `after` whose key occurs in the text, in list order.
  void continueFrom(Trace& t, int questId, std::int64_t after);
  bool apply(Trace& t, std::uint32_t record);
  // The smallest visible record index after `after` whose key occurs in text.
  std::int64_t nextOccurring(const std::string& text, int questId, std::int64_t after) const;
  void evaluate(Trace& t);

  AllQuestDataContainers data_;
  std::unordered_map<std::string, KeyIndex, StringHash, std::equal_to<>> byKey_;
  std::map<std::size_t, int> keyLengths_;  // distinct key length -> number of keys
  std::vector<std::uint32_t> globals_;     // ascending indices of global records
  std::unordered_map<int, std::vector<std::uint32_t>> ofQuest_;
  std::unordered_map<int, std::unordered_map<std::string, Trace>> traces_;
  std::size_t traceCount_ = 0;
  // Saved text of each block of kBlock records (records joined by commas),
  // whether a block must be rebuilt, and the whole text of the last build.
  static constexpr std::uint32_t kBlock = 256;
  std::vector<std::string> blockText_;
  std::vector<char> blockStale_;
  std::vector<std::size_t> blockStart_;        // offset of each block in text_
  std::vector<const std::string*> escapedOf_;  // per record: its key as a JSON string
  std::vector<std::uint32_t> valueAt_;         // per record: offset of its digits in its block
  std::vector<std::uint8_t> valueLength_;      // per record: number of those digits
  bool textStale_ = true;                      // some block is stale or not yet in text_
  std::string text_;
};

}  // namespace game
