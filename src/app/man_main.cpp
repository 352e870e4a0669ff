// velmora-man: writes a manual page made from velmora-cli's option table, at build time.
//
//   velmora-man velmora-cli|velmora VERSION FILE

#include <cstdio>
#include <string>

#include "app/man_page.h"

int main(int argc, char** argv) {
  const std::string page = argc == 4 ? argv[1] : "";
  std::string text;
  if (page == "velmora-cli") text = velmora::CliManPage(argv[2]);
  if (page == "velmora") text = velmora::WindowManPage(argv[2]);
  if (text.empty()) {
    std::fputs("usage: velmora-man velmora-cli|velmora VERSION FILE\n", stderr);
    return 2;
  }
  std::FILE* file = std::fopen(argv[3], "wb");
  if (file == nullptr) {
    std::perror(argv[3]);
    return 1;
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  if (std::fclose(file) != 0 || !written) {
    std::perror(argv[3]);
    return 1;
  }
  return 0;
}
