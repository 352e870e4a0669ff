#pragma once

// Where a program keeps its settings file and its log. Beside the executable, as the design
// has it, when this user may create files there (a portable folder, a build folder). An
// installed program lives in a folder that its users cannot write (C:\Program Files\Velmora,
// /usr/bin); its files then go to the user's own folder instead: %APPDATA%\Velmora on Windows,
// ${XDG_CONFIG_HOME:-$HOME/.config}/velmora on POSIX. Both files are always decided by the
// same rule, once per start, so they stay side by side.

#include <string>
#include <string_view>

namespace velmora {

/// The folder below the user's configuration folder that takes the files of an installed
/// program on POSIX.
inline constexpr std::string_view kDataFolderName = "velmora";

/// The folder, without a trailing separator, for the settings file and the log of the
/// executable in `executable_folder` (ExecutableName::folder). It is `executable_folder` itself
/// unless the system refuses this user the creation of files in it.
///
/// On POSIX: refused means no write or no search permission, or a read-only file system; and
/// the system's program folders (/usr and below, /bin, /sbin), which no run writes into, not
/// even root's, count as refused. The result is then the "velmora" folder of the user's
/// configuration folder: $XDG_CONFIG_HOME when that is an absolute path, else $HOME/.config
/// (the home folder of the user's account when HOME is not absolute either); the folders
/// missing on the way are made, with mode 0700. When no configuration folder can be named,
/// `executable_folder` is kept.
///
/// On Windows: refused means that a file cannot be created there (the folder's rights, a
/// read-only medium or share); the answer comes from creating a hidden temporary file, which
/// is gone again at once. The result is then the "Velmora" folder of the user's roaming
/// application data (%APPDATA%), made when missing; when the system names no such folder,
/// `executable_folder` is kept.
///
/// Everywhere, a folder that cannot be tested for another reason (it does not exist, say) is
/// kept as it is, and so is the root folder ("").
std::string DataFolder(const std::string& executable_folder);

/// The folder that DataFolder turns to, as a user would write it: "%APPDATA%\\Velmora" on
/// Windows, "${XDG_CONFIG_HOME:-$HOME/.config}/velmora" on POSIX.
std::string_view UserDataFolderText();

/// DataFolder(`executable_folder`) as it was decided at the first call of this process for
/// that folder: the log and the settings file of one start ask the system once and land in
/// the same folder, whatever changes meanwhile. Safe to call from several threads.
std::string DataFolderOfThisStart(const std::string& executable_folder);

}  // namespace velmora
