// The profile functions of Windows, GetPrivateProfileStringA and WritePrivateProfileStringA,
// used as they are. Their texts are in the ANSI code page: names, values and the file name
// are converted from UTF-8 on the way in and back on the way out.

#include <vector>

#include "platform/profile.h"
#include "platform/utf16-win32.h"

namespace velmora {
namespace {

using win32::Ansi;

class Win32Profile final : public Profile {
 public:
  // The buffer is counted in the code page's characters, as the system counts it.
  std::string Read(const std::string& section, const std::string& key, const std::string& fallback,
                   const std::string& file, std::size_t buffer_size) override {
    if (buffer_size == 0) return {};
    const DWORD size = buffer_size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<DWORD>(buffer_size);
    std::vector<char> buffer(size, '\0');
    const DWORD n =
        GetPrivateProfileStringA(Ansi(section).c_str(), Ansi(key).c_str(), Ansi(fallback).c_str(),
                                 buffer.data(), size, Ansi(file).c_str());
    return win32::AnsiToUtf8(std::string_view(buffer.data(), n < size ? n : size - 1));
  }

  bool Write(const std::string& section, const std::string& key, const std::string& value,
             const std::string& file) override {
    return WritePrivateProfileStringA(Ansi(section).c_str(), Ansi(key).c_str(), Ansi(value).c_str(),
                                      Ansi(file).c_str()) != 0;
  }
};

}  // namespace

Profile& RealProfile() {
  static Win32Profile profile;
  return profile;
}

}  // namespace velmora
