#include <limits>

#include "platform/tag_reader-taglib.h"
#include "platform/utf16-win32.h"

namespace velmora {
namespace {

class Win32Stream : public ReadOnlyStream {
 public:
  Win32Stream(std::wstring path, HANDLE file, long length, const std::atomic<bool>* cancel)
      : ReadOnlyStream(length, cancel), path_(std::move(path)), file_(file) {}
  ~Win32Stream() override { CloseHandle(file_); }
  TagLib::FileName name() const override { return path_.c_str(); }

 private:
  long ReadAt(long offset, char* buffer, long size) override {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    DWORD read = 0;
    if (!ReadFile(file_, buffer, static_cast<DWORD>(size), &read, &at)) return 0;
    return static_cast<long>(read);
  }

  const std::wstring path_;
  const HANDLE file_;
};

}  // namespace

TrackTags ReadFileTags(const std::string& path, const std::atomic<bool>* cancel, bool length) {
  // In the "\\?\" form, as every path goes to the system: any length, every name as written.
  std::wstring wide = win32::WidePath(path);
  const HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  // Only a file on a disk is read: a device name ("CON.mp3") or a pipe is not.
  LARGE_INTEGER size{};
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileSizeEx(file, &size) ||
      size.QuadPart > std::numeric_limits<long>::max()) {
    CloseHandle(file);
    return {};
  }
  Win32Stream stream(std::move(wide), file, static_cast<long>(size.QuadPart), cancel);
  return ReadTagsOf(stream, length);
}

}  // namespace velmora
