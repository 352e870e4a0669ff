#pragma once

// Windows builds only: a Unix program run from a test under wine, for a state that Win32
// cannot make there (a folder that even root cannot write into, say).

#include <functional>
#include <string>
#include <vector>

namespace velmora::testing {

/// True when the process runs under wine (which gives a Windows path's Unix name).
bool UnderWine();

/// Runs the Unix program /bin/`program` with `option` and the Windows paths `paths` (given to
/// it as their Unix paths), and waits until `done()` holds, since a Unix process gives wine no
/// handle to wait on: at most thirty seconds, in which a start refused by a loaded machine is
/// tried again. False when this is not wine, the program never started, or `done()` never
/// held.
bool RunUnixCommand(const std::wstring& program, const std::wstring& option,
                    const std::vector<std::string>& paths, const std::function<bool()>& done);

}  // namespace velmora::testing
