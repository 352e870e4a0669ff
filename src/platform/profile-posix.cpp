// The profile functions on POSIX: a small INI reader and writer of our own.
//
// The file is lines of "[section]" and "key=value" (LF or CR LF; written with CR LF, as the
// Windows program writes its files). Section and key names are matched without regard to
// ASCII case and with blanks around them ignored; a value is everything after the first "="
// up to the line end, byte for byte, so that a value written comes back exactly. Lines that
// are neither (comments, blank lines, junk) are kept as they are and never match.
//
// A write never leaves a half-written file behind: the new content goes to a temporary file
// beside the old one, which is flushed to the disk and then renamed over it. A crash at any
// moment leaves either the old file or the new one.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/profile.h"
#include "util/text.h"

namespace velmora {
namespace {

constexpr std::string_view kBlanks = " \t";

std::string_view Trim(std::string_view s) {
  const std::size_t first = s.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  const std::size_t last = s.find_last_not_of(kBlanks);
  return s.substr(first, last - first + 1);
}

char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

// One line of the file, without its line end.
struct Line {
  std::string text;
  bool is_section = false;
  bool is_key = false;
  std::string name;  // the section's or the key's name, blanks around it dropped
};

Line Classify(std::string text) {
  Line line;
  line.text = std::move(text);
  const std::string_view t = line.text;
  const std::string_view trimmed = Trim(t);
  if (!trimmed.empty() && trimmed.front() == '[') {
    const std::size_t close = trimmed.find(']');
    line.is_section = true;
    line.name = Trim(trimmed.substr(1, close == std::string_view::npos ? close : close - 1));
  } else if (!trimmed.empty() && trimmed.front() != ';') {
    const std::size_t eq = t.find('=');
    if (eq != std::string_view::npos) {
      line.is_key = true;
      line.name = Trim(t.substr(0, eq));
    }
  }
  return line;
}

std::vector<Line> SplitLines(const std::string& content) {
  std::vector<Line> lines;
  std::size_t at = 0;
  while (at < content.size()) {
    std::size_t end = content.find('\n', at);
    if (end == std::string::npos) end = content.size();
    std::size_t stop = end;
    if (stop > at && content[stop - 1] == '\r') --stop;
    lines.push_back(Classify(content.substr(at, stop - at)));
    at = end + 1;
  }
  return lines;
}

// Where the key line of `key` in `section` is (`key_at`), or where a new one would go
// (`insert_at`, the line after the section's last non-blank line); `section_found` tells
// whether the section exists at all.
struct Place {
  bool section_found = false;
  std::size_t key_at = std::string::npos;
  std::size_t insert_at = 0;
};

Place Locate(const std::vector<Line>& lines, std::string_view section, std::string_view key) {
  Place place;
  std::size_t i = 0;
  while (i < lines.size() && !(lines[i].is_section && SameName(lines[i].name, section))) ++i;
  if (i == lines.size()) return place;
  place.section_found = true;
  place.insert_at = i + 1;
  for (++i; i < lines.size() && !lines[i].is_section; ++i) {
    if (lines[i].is_key && SameName(lines[i].name, key)) {
      place.key_at = i;
      return place;
    }
    if (!Trim(lines[i].text).empty()) place.insert_at = i + 1;
  }
  return place;
}

// Reads the whole file into `content`. Returns 0 or an errno value.
int ReadWhole(const std::string& file, std::string* content) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      return error;
    }
    if (n == 0) break;
    content->append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return 0;
}

int WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Replaces `target` by `content` atomically, giving the new file `mode` (before the umask when
// `mode_is_new`). Returns 0 or an errno value; on failure `target` is untouched.
int ReplaceFile(const std::string& target, std::string_view content, mode_t mode,
                bool mode_is_new) {
  static std::atomic<unsigned> counter{0};
  std::string temp;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    temp = target + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode_is_new ? mode : 0600);
    if (fd < 0 && errno != EEXIST) return errno;
  }
  if (fd < 0) return EEXIST;
  int error = mode_is_new ? 0 : (::fchmod(fd, mode) == 0 ? 0 : errno);
  if (error == 0) error = WriteAll(fd, content);
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temp.c_str(), target.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temp.c_str());
    return error;
  }
  // Make the rename itself durable; the file is complete whether or not this succeeds.
  const int dir = ::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return 0;
}

bool HasLineBreakOrNul(std::string_view s) {
  return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// Names and values that would change other entries of the file are refused.
bool ValidEntry(std::string_view section, std::string_view key, std::string_view value) {
  if (Trim(section).empty() || Trim(key).empty()) return false;
  if (HasLineBreakOrNul(section) || HasLineBreakOrNul(key) || HasLineBreakOrNul(value)) {
    return false;
  }
  if (section.find(']') != std::string_view::npos) return false;
  const std::string_view k = Trim(key);
  return k.find('=') == std::string_view::npos && k.front() != '[' && k.front() != ';';
}

// Writes `section`/`key`=`value` into `file`. Returns 0 or an errno value.
int WriteEntry(const std::string& section, const std::string& key, const std::string& value,
               const std::string& file) {
  if (file.empty() || !ValidEntry(section, key, value)) return EINVAL;

  // Keep a symbolic link in place: replace the file it points to.
  std::string target = file;
  struct stat st {};
  if (::lstat(file.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char resolved[PATH_MAX];
    if (::realpath(file.c_str(), resolved) != nullptr) target = resolved;
  }

  std::string content;
  mode_t mode = 0666;
  bool mode_is_new = true;
  if (::stat(target.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return EISDIR;
    // A read-only file stays as it is, for root as well, as the Windows program's files do.
    if ((st.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0) return EACCES;
    if (const int error = ReadWhole(target, &content); error != 0) return error;
    mode = st.st_mode & 07777;
    mode_is_new = false;
  } else if (errno != ENOENT) {
    return errno;
  }

  std::vector<Line> lines = SplitLines(content);
  const Place place = Locate(lines, section, key);
  const std::string entry = std::string(Trim(key)) + "=" + value;
  if (place.key_at != std::string::npos) {
    lines[place.key_at] = Classify(entry);
  } else if (place.section_found) {
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(place.insert_at), Classify(entry));
  } else {
    lines.push_back(Classify("[" + section + "]"));
    lines.push_back(Classify(entry));
  }

  std::string out;
  out.reserve(content.size() + entry.size() + section.size() + 8);
  for (const Line& line : lines) {
    out += line.text;
    out += "\r\n";
  }
  return ReplaceFile(target, out, mode, mode_is_new);
}

class PosixProfile : public Profile {
 public:
  std::string Read(const std::string& section, const std::string& key, const std::string& fallback,
                   const std::string& file, std::size_t buffer_size) override {
    const std::size_t max_bytes = buffer_size == 0 ? 0 : buffer_size - 1;
    std::string content;
    if (file.empty() || ReadWhole(file, &content) != 0)
      return std::string(Utf8PrefixBytes(fallback, max_bytes));
    const std::vector<Line> lines = SplitLines(content);
    const Place place = Locate(lines, section, key);
    if (place.key_at == std::string::npos) return std::string(Utf8PrefixBytes(fallback, max_bytes));
    const std::string& text = lines[place.key_at].text;
    return std::string(
        Utf8PrefixBytes(std::string_view(text).substr(text.find('=') + 1), max_bytes));
  }

  bool Write(const std::string& section, const std::string& key, const std::string& value,
             const std::string& file) override {
    const int error = WriteEntry(section, key, value, file);
    if (error != 0) errno = error;
    return error == 0;
  }
};

}  // namespace

Profile& RealProfile() {
  static PosixProfile profile;
  return profile;
}

}  // namespace velmora
