#pragma once

// Where a program keeps its settings file and its log. Beside the executable, as on Windows,
// when this user may create files there. An installed program on a POSIX system lives in a
// folder such as /usr/bin that its users cannot write; its files then go to the user's
// configuration folder instead, ${XDG_CONFIG_HOME:-$HOME/.config}/velmora. Both files are
// always decided by the same rule, so they stay side by side.

#include <string>
#include <string_view>

namespace velmora {

/// The folder below the user's configuration folder that takes the files of an installed
/// program.
inline constexpr std::string_view kDataFolderName = "velmora";

/// The folder, without a trailing separator, for the settings file and the log of the
/// executable in `executable_folder` (ExecutableName::folder). It is `executable_folder` itself
/// unless the system refuses this user the creation of files in it (no write or no search
/// permission, or a read-only file system), or it is one of the system's program folders (/usr
/// and below, /bin, /sbin), which no run writes into, not even root's. Then, on POSIX, it is
/// the "velmora" folder of the user's configuration folder: $XDG_CONFIG_HOME when that is an
/// absolute path, else $HOME/.config (the home folder of the user's account when HOME is not
/// absolute either); the folders missing on the way are made, with mode 0700. When no
/// configuration folder can be named, `executable_folder` is kept. A folder that cannot be
/// tested for another reason (it does not exist, say) is kept as it is, and so is the root
/// folder (""). On Windows the result is always `executable_folder`.
std::string DataFolder(const std::string& executable_folder);

}  // namespace velmora
