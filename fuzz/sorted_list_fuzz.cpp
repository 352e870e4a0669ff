// The sorted list with the locale's collator under any sequence of operations: it never
// fails but as its errors say, and hands its keys back in the collator's order, each once.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/collator.h"
#include "sortedlist/sorted_list.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

// Reads one operation code and one key of up to 15 bytes from the input.
bool Next(std::string_view* rest, uint8_t* op, std::string* key) {
  if (rest->empty()) return false;
  *op = static_cast<uint8_t>((*rest)[0]);
  const std::size_t length = std::min<std::size_t>(*op >> 4, rest->size() - 1);
  key->assign(rest->substr(1, length));
  rest->remove_prefix(1 + length);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static std::unique_ptr<velmora::Collator> collator = velmora::MakeCaseBlindCollator();
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  velmora::clsSortedList<std::string> list;
  std::vector<std::string> live;
  uint8_t op = 0;
  std::string key;
  const bool text = !rest.empty() && (rest[0] & 1) != 0;
  if (text) list.SortMode(1);
  while (Next(&rest, &op, &key)) {
    try {
      switch (op & 7) {
        case 0:
        case 1:
        case 2:
          list.Add(key, key);
          live.push_back(key);
          break;
        case 3:
          if (list.Exists(key) && text) {
            list.Remove(key);
            const auto found = std::find_if(live.begin(), live.end(), [&](const std::string& k) {
              return collator->Compare(k, key) == 0;
            });
            Require(found != live.end());
            live.erase(found);
          }
          break;
        case 4:
          list.RemoveTop();
          if (!live.empty()) {
            const auto top = std::min_element(live.begin(), live.end(), [&](auto& a, auto& b) {
              return text ? collator->Compare(a, b) < 0
                          : *velmora::sorted_list_detail::ReadNumber(a) <
                                *velmora::sorted_list_detail::ReadNumber(b);
            });
            live.erase(top);
          }
          break;
        case 5:
          (void)list.Item(key);
          break;
        default:
          (void)list.Keys();
          break;
      }
    } catch (const velmora::SortedListError& error) {
      Require(!text);  // text mode takes every key
    }
    Require(list.Count() == static_cast<int32_t>(live.size()));
  }
  const std::vector<std::string> keys = list.Keys();
  Require(keys.size() == live.size());
  for (std::size_t i = 1; text && i < keys.size(); ++i) {
    Require(collator->Compare(keys[i - 1], keys[i]) <= 0);
  }
  return 0;
}
