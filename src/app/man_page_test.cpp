#include "app/man_page.h"

#include <cstdio>
#include <string>
#include <vector>

#include "app/cli.h"
#include "app/window_arguments.h"
#include "gtest/gtest.h"
#include "testing/temp_dir.h"

namespace velmora {
namespace {

TEST(RoffTextTest, EscapesWhatRoffWouldReadAsItsOwn) {
  struct Case {
    const char* text;
    const char* roff;
  };
  const Case cases[] = {
      {"plain words", "plain words"},
      {"--sort", "\\-\\-sort"},
      {"C:\\Musik", "C:\\eMusik"},
      {".m3u8 files", "\\&.m3u8 files"},
      {"'quoted", "\\&'quoted"},
      {"one\n.two", "one\n\\&.two"},
      {"a . in the middle", "a . in the middle"},
  };
  for (const Case& c : cases) EXPECT_EQ(RoffText(c.text), c.roff) << c.text;
}

// The option's tag in a page: ".B --flag", ".B -f, --flag" or ".BI "--option " VALUE".
std::string Tag(const CliOptionHelp& option) {
  std::string tag = option.value.empty() ? ".B " : ".BI \"";
  if (!option.short_name.empty()) tag.append(RoffText(option.short_name)).append(", ");
  tag.append(RoffText(option.name));
  if (!option.value.empty()) tag.append(" \" ").append(RoffText(option.value));
  return tag + "\n";
}

// velmora-cli's page lists every option of its table; the window's page describes the window
// and lists its own two options, none of velmora-cli's.
TEST(ManPageTest, EachPageListsItsProgramsOptions) {
  const std::string pages[] = {CliManPage("0.9.7"), WindowManPage("0.9.7")};
  for (const std::string& page : pages) {
    EXPECT_NE(page.find("\"Velmora 0.9.7\""), std::string::npos);
  }
  for (const CliOptionHelp& option : CliOptionHelps()) {
    EXPECT_NE(pages[0].find(Tag(option)), std::string::npos) << option.name;
    if (option.name != "--help" && option.name != "--version") {
      EXPECT_EQ(pages[1].find(Tag(option)), std::string::npos) << option.name;
    }
  }
  for (const WindowOption& option : WindowOptions()) {
    EXPECT_NE(pages[1].find(".TP\n.B " + RoffText(option.name) + "\n" + RoffText(option.help)),
              std::string::npos)
        << option.name;
  }
  EXPECT_NE(pages[1].find("velmora\\-cli(1)"), std::string::npos) << "points to velmora-cli";
  const std::string cli = CliManPage("0.9.7");
  for (const CliExitStatus& status : CliExitStatuses()) {
    EXPECT_NE(cli.find(".TP\n.B " + std::to_string(status.code) + "\n"), std::string::npos)
        << status.code;
  }
}

// Runs `command`, giving back its standard output and standard error.
std::string Output(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen((command + " 2>&1").c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
      out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

// groff's plain text of a page: no bold or underline, one long line per paragraph, no
// hyphenation, so that a phrase is found whole.
constexpr const char* kPlainText = "-Tascii -P-cbou -rLL=2000n -rHY=0";

// What groff with `options` makes of the page `file`.
std::string Groff(const std::string& options, const std::string& file) {
  std::string command = "groff -man ";
  command.append(options).append(" '").append(file).append("'");
  return Output(command);
}

// The pages as man shows them: groff reads them without a warning, and every option of each
// program, the files and the exit statuses come out as plain text.
TEST(ManPageTest, GroffFormatsThePagesWithoutAWarning) {
  if (Output("command -v groff").empty()) GTEST_SKIP() << "groff is not installed";
  testing::TempDir dir;
  const std::pair<const char*, std::string> pages[] = {
      {"velmora-cli.1", CliManPage("0.9.7")},
      {"velmora.1", WindowManPage("0.9.7")},
  };
  for (const auto& [name, page] : pages) {
    dir.WriteFile(name, page);
    const std::string file = dir / name;
    EXPECT_EQ(Groff("-Tutf8 -ww -z", file), "") << name;
    const std::string text = Groff(kPlainText, file);
    std::vector<std::string> options;
    if (name == std::string("velmora.1")) {
      for (const WindowOption& option : WindowOptions()) options.emplace_back(option.name);
    } else {
      for (const CliOptionHelp& option : CliOptionHelps()) {
        std::string shown(option.name);
        if (!option.short_name.empty()) shown = std::string(option.short_name) + ", " + shown;
        if (!option.value.empty()) shown.append(" ").append(option.value);
        options.push_back(shown);
      }
    }
    for (const std::string& shown : options) {
      EXPECT_NE(text.find(shown), std::string::npos) << name << ": " << shown << "\n" << text;
    }
    EXPECT_NE(text.find("${XDG_CONFIG_HOME:-$HOME/.config}/velmora"), std::string::npos) << name;
  }
  const std::string cli = Groff(kPlainText, dir / "velmora-cli.1");
  EXPECT_NE(cli.find("velmora-cli.LOG"), std::string::npos);
  EXPECT_NE(cli.find("EXIT STATUS"), std::string::npos);
  EXPECT_NE(cli.find("Generation aborted by user after N."), std::string::npos);
}

}  // namespace
}  // namespace velmora
