/*
 * Gives the generation tests a directory listing with a fixed order, the exact texts a run is
 * expected to show, and readers for what it left behind. The wrapper sits between the run and the
 * real or fault-injecting file system, so that the walk meets folders in a predictable order.
 * After a run, the readers turn the log, status records and playlists into plain vectors that can
 * be compared by equality. A malformed line is reported as a test failure on the spot, and reading
 * goes on.
 */
#include "generation/test_support.h"

#include <algorithm>
#include <filesystem>
#include <regex>

namespace velmora::testing {
namespace {

// The CR LF is cut off each line: "a\r\nb" gives a and b with the flag false, "a\r\n" gives only a
// with the flag true. Empty content gives no lines and a true flag. A lone LF stays inside its
// line.
std::vector<std::string> SplitCrLf(const std::string& content, bool* all_end_with_crlf) {
  std::vector<std::string> lines;
  *all_end_with_crlf = true;
  std::size_t start = 0;
  while (start < content.size()) {
    const std::size_t end = content.find("\r\n", start);
    if (end == std::string::npos) {
      *all_end_with_crlf = false;
      lines.push_back(content.substr(start));
      break;
    }
    lines.push_back(content.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

}  // namespace

std::unique_ptr<DirListing> OrderedFileSystem::ListOpenFolder(Folder& folder, DirEntry* first,
                                                              int* error) {
  {
    // The lock covers only the record, so the listings themselves can run side by side. Recording
    // comes before the inner call, so a folder whose listing fails is in the list too.
    std::lock_guard lock(listed_mutex);
    listed.push_back(folder.path() + kPathSeparator);
  }
  DirEntry entry;
  std::unique_ptr<DirListing> listing = inner().ListOpenFolder(folder, &entry, error);
  if (listing == nullptr) return nullptr;
  std::vector<DirEntry> entries;
  // The inner call has already filled the first entry, so it is stored before Next is asked. That
  // also keeps the vector from being empty when front() is read below.
  do {
    const auto it = attributes.find(entry.name);
    // The match is by bare name, so it applies in whichever folder that name turns up.
    if (it != attributes.end()) entry.attributes = it->second;
    entries.push_back(entry);
  } while (listing->Next(&entry));
  std::sort(entries.begin(), entries.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  if (reverse) std::reverse(entries.begin(), entries.end());
  *first = entries.front();
  return std::make_unique<ReadListing>(std::move(entries));
}

std::string ErrorBox(const std::string& description) {
  return "Error in generating filelist!\r\n" + description +
         "\r\nDo you want to continue with the next folder?";
}

std::string DuringExecution(int errors) {
  return "During execution, " + std::to_string(errors) +
         " error(s) was found! If you have activated logging, you can find the error listed in "
         "the log-file.";
}

std::string Summary(int files, int playlists, int errors) {
  return "Generation completed, " + std::to_string(files) + " files listed in " +
         std::to_string(playlists) + " .m3u-files. Error(s):" + std::to_string(errors) +
         ". Time elapsed 0 seconds.";
}

Strings ErrorLines(const std::string& description, const std::string& playlist,
                   const std::string& folder, const std::string& file) {
  return {kErrorHead + description, kErrorHead + "Last M3UFile(" + playlist + "): ",
          kErrorHead + "Last Dir(" + folder + "): ", kErrorHead + "Last File(" + file + "): "};
}

Strings Concat(std::initializer_list<Strings> parts) {
  Strings all;
  for (const Strings& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

Strings RunFixture::Names(const std::string& relative) const {
  namespace fs = std::filesystem;
  Strings names;
  std::error_code error;
  // With the error code, a folder that cannot be opened gives an empty list instead of an
  // exception.
  for (auto it = fs::directory_iterator(fs::u8path(At(relative)), error);
       !error && it != fs::directory_iterator(); it.increment(error)) {
    names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string RunFixture::Native(std::string relative) {
  std::replace(relative.begin(), relative.end(), '/', kPathSeparator);
  return relative;
}

// The source and output folders are only named here, not made.
RunFixture::RunFixture() {
  dir.MakeFolders("bin");
  system.executable_path = dir / "bin/velmora";
  SetText(Id::txtFolderToMirror, Source());
  SetText(Id::txtOutPutFolder, Output());
}

std::vector<std::string> RunFixture::LogLines() const {
  bool crlf = false;
  std::vector<std::string> lines = SplitCrLf(dir.ReadFile("bin/velmora.LOG"), &crlf);
  EXPECT_TRUE(crlf) << "a log line does not end with CR LF";
  static const std::regex kLine(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d (SYS|MSG|NF0|DBG): )");
  for (std::string& line : lines) {
    std::smatch m;
    if (!std::regex_search(line, m, kLine)) {
      ADD_FAILURE() << "log line without its time stamp: " << line;
      continue;
    }
    // "2005-03-14 15:30:12 SYS: Reading folders.." becomes "SYS: Reading folders..". The new text
    // is complete before the assignment, which matters because the match points into the old line.
    line = m[1].str() + ": " + line.substr(m.length(0));
  }
  return lines;
}

std::vector<std::string> RunFixture::Statuses() const {
  static const std::regex kStamp(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d )");
  std::vector<std::string> out;
  for (const std::string& status : headless.statuses()) {
    std::smatch m;
    if (!std::regex_search(status, m, kStamp)) {
      ADD_FAILURE() << "status line without its time stamp: " << status;
      // Kept whole, so that later entries stay at their positions.
      out.push_back(status);
    } else {
      out.push_back(status.substr(m.length(0)));
    }
  }
  return out;
}

std::vector<std::string> RunFixture::BoxTexts() const {
  std::vector<std::string> texts;
  for (const MessageRecord& box : headless.messages()) texts.push_back(box.text);
  return texts;
}

std::vector<std::string> RunFixture::PlaylistLines(const std::string& relative) const {
  // Tells an absent playlist from an empty one, which gives no lines.
  if (!dir.Exists(relative)) return {"<missing>"};
  bool crlf = false;
  std::vector<std::string> lines = SplitCrLf(dir.ReadFile(relative), &crlf);
  EXPECT_TRUE(crlf) << relative << ": a line does not end with CR LF";
  return lines;
}

}  // namespace velmora::testing
