#include "util/file_uri.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace velmora {
namespace {

TEST(FileUriTest, EncodesAbsolutePathsAndRefusesTheRest) {
  using S = PathSyntax;
  struct Case {
    const char* path;
    S syntax;
    std::optional<std::string> uri;
  };
  const Case cases[] = {
      // POSIX: "#", blanks and every other reserved byte encoded; "/" kept.
      {"/srv/music/AC DC/01 Hells Bells #1.mp3", S::kPosix,
       "file:///srv/music/AC%20DC/01%20Hells%20Bells%20%231.mp3"},
      {"/m/#4 Given the Dog a Bone.mp3", S::kPosix,
       "file:///m/%234%20Given%20the%20Dog%20a%20Bone.mp3"},
      {"/m/a%b?c;d=e&f+g,h'i(j)k!l*m@n:o[p]q$r.mp3", S::kPosix,
       "file:///m/a%25b%3Fc%3Bd%3De%26f%2Bg%2Ch%27i%28j%29k%21l%2Am%40n%3Ao%5Bp%5Dq%24r.mp3"},
      {"/m/Bj\xC3\xB6rk/\xE5\x9D\x82\xE6\x9C\xAC.mp3", S::kPosix,
       "file:///m/Bj%C3%B6rk/%E5%9D%82%E6%9C%AC.mp3"},        // UTF-8, byte by byte
      {"/m/caf\xE9.mp3", S::kPosix, "file:///m/caf%E9.mp3"},  // no UTF-8: its own byte
      {"/m/back\\slash.mp3", S::kPosix, "file:///m/back%5Cslash.mp3"},
      {"/m/-._~AZaz09.mp3", S::kPosix, "file:///m/-._~AZaz09.mp3"},
      {"/", S::kPosix, "file:///"},
      {"music/a.mp3", S::kPosix, std::nullopt},
      {"./a.mp3", S::kPosix, std::nullopt},
      {"", S::kPosix, std::nullopt},
      // Windows: a drive, a share, the long forms; "\" and "/" both separate.
      {"C:\\Music\\AC DC\\#1.mp3", S::kWindows, "file:///C:/Music/AC%20DC/%231.mp3"},
      {"d:/Music/a.mp3", S::kWindows, "file:///d:/Music/a.mp3"},
      {"\\\\nas\\music\\Bj\xC3\xB6rk\\1.mp3", S::kWindows, "file://nas/music/Bj%C3%B6rk/1.mp3"},
      {"\\\\?\\C:\\Music\\1.mp3", S::kWindows, "file:///C:/Music/1.mp3"},
      {"\\\\?\\UNC\\nas\\music\\1.mp3", S::kWindows, "file://nas/music/1.mp3"},
      {"\\Music\\1.mp3", S::kWindows, std::nullopt},  // no drive
      {"C:Music\\1.mp3", S::kWindows, std::nullopt},  // relative to the drive's folder
      {"Music\\1.mp3", S::kWindows, std::nullopt},
      {"\\\\\\x", S::kWindows, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(FileUri(c.path, c.syntax), c.uri) << c.path;
}

}  // namespace
}  // namespace velmora
