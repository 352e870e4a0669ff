// velmora: the Linux program, the main window in Qt 6 Widgets. It opens the window over the
// settings file (velmora.INI beside the executable, or in the user's configuration folder
// when the executable's folder is not writable), connects Create! to the generation run with
// its log beside the settings, and runs until the window closes.

#include <QApplication>

#include "app/main_window_run.h"
#include "logging/log_file.h"
#include "platform/platform.h"
#include "platform/profile.h"
#include "qt/qt_main_window.h"
#include "settings/control_state.h"

int main(int argc, char** argv) {
  using namespace velmora;
  // The folder picker and the message boxes are Qt's own on every desktop: a platform theme's
  // native dialog would not follow the window's rules (and cannot be driven by the tests).
  QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
  QApplication app(argc, argv);
  QGuiApplication::setDesktopFileName(QStringLiteral("velmora"));

  Platform platform = RealPlatform();
  Log log(platform);
  IniControlStore store(RealProfile(), IniFileName(platform.system), &log);
  QtMainWindow window(platform.system);
  ConnectCreateButton(window.model(), platform, log);
  window.Open(store);
  window.show();
  return app.exec();
}
