// The command line's options on any arguments: parsing never fails, reports bad usage in one
// line, and valid options set the headless window's controls without breaking its rules.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/cli.h"
#include "platform/system.h"
#include "ui/headless_window.h"
#include "ui/main_window.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::vector<std::string> args;
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  while (!rest.empty() && args.size() < 64) {
    const std::size_t cut = rest.find('\0');
    args.emplace_back(rest.substr(0, cut));
    rest.remove_prefix(cut == std::string_view::npos ? rest.size() : cut + 1);
  }
  const velmora::CliParse parse = velmora::ParseCliOptions(args);
  if (!parse.error.empty()) {
    if (parse.error.find_first_of("\r\n") != std::string::npos) std::abort();  // one line
    return 0;
  }
  velmora::HeadlessWindow headless;
  velmora::MainWindow window(headless, velmora::RealSystem());
  velmora::ApplyCliOptions(parse.options, window);
  int selected = 0;
  for (const velmora::Control& c : window.form().controls()) {
    selected += c.kind == velmora::ControlKind::kOptionButton && c.group == "Frame7" && c.selected;
  }
  if (selected != 1) std::abort();  // one log level, always
  return 0;
}
