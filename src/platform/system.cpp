/*
 * Holds the services that need no system call: the texts of the program's own error codes, the
 * seconds between two local times and the split of the executable's path. The ErrorText
 * implementations ask OwnErrorText first and turn to the system only when it gives an empty text.
 */
#include "platform/system.h"

#include "platform/file_system.h"

namespace velmora {
namespace {

// Days from 1970-01-01 to the given civil date (proleptic Gregorian calendar).
long long DaysFromCivil(int year, int month, int day) {
  // Years are counted from March, so that a leap day comes last; January and February belong to
  // the year before.
  year -= month <= 2;
  const long long era = (year >= 0 ? year : year - 399) / 400;
  const long long year_of_era = year - era * 400;
  const long long day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const long long day_of_era =
      year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  // For 1970-01-01 the year becomes 1969, in era 4 with day_of_era 135080: 584388 + 135080 -
  // 719468 = 0.
  return era * 146097 + day_of_era - 719468;
}

long long SecondsOf(const LocalTime& t) {
  return DaysFromCivil(t.year, t.month, t.day) * 86400LL + t.hour * 3600LL + t.minute * 60LL +
         t.second;
}

}  // namespace

std::string_view OwnErrorText(int code) {
  switch (code) {
    case kErrorLink:
      return "It is a link (a symbolic link or a junction), which is never followed.";
    case kErrorOtherFileSystem:
      return "It lies on another file system (a mount point, another drive or volume), which "
             "is never entered.";
    case kErrorProtected:
      return "It is the folder to mirror or a folder that holds it, which is never removed.";
    case kErrorMoved:
      return "A folder was moved or replaced while it was being worked in.";
    case kErrorNotRegular:
      return "It is not a regular file.";
    case kErrorTooLarge:
      return "It is too large.";
    case kErrorNotAName:
      return "Its path holds a name \".\" or \"..\" or an empty one, which is never made or "
             "entered.";
    case kErrorLocked:
      return "Another run holds the folder's lock.";
    case kErrorPlacedByRun:
      return "The file in its place was written by this run for another folder, and is never "
             "replaced.";
    case kErrorUntrustedLink:
      return "It is a link that is not written through: the folder that holds it or the file it "
             "points to may be written by others, or that file is not the user's own.";
    default:
      return {};
  }
}

// Negative when `to` is the earlier. Both are taken as plain calendar times, with no regard to
// changes of summer time.
long long SecondsBetween(const LocalTime& from, const LocalTime& to) {
  return SecondsOf(to) - SecondsOf(from);
}

ExecutableName SplitExecutablePath(const std::string& path) {
  const std::size_t slash = path.find_last_of(kPathSeparator);
  if (path.empty() || slash == std::string::npos) return {};
  std::string name = path.substr(slash + 1);
  const std::size_t dot = name.find_last_of('.');
  // Only the last extension goes: "a.b.exe" gives "a.b". A name whose only dot comes first stays
  // whole.
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return {path.substr(0, slash), name};
}

}  // namespace velmora
