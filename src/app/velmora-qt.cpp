// velmora: the Linux program, the main window in Qt 6 Widgets. It opens the window over the
// settings file (velmora.INI beside the executable, or in the user's configuration folder
// when the executable's folder is not writable), connects Create! to the generation run with
// its log beside the settings, and runs until the window closes. --help and --version print
// and exit before any display is asked for; other arguments are ignored, with one line.

#include <QApplication>
#include <cstdio>
#include <string>
#include <vector>

#include "app/main_window_run.h"
#include "app/window_arguments.h"
#include "logging/log_file.h"
#include "platform/platform.h"
#include "platform/profile.h"
#include "qt/qt_main_window.h"
#include "settings/control_state.h"
#include "ui/app_title.h"

int main(int argc, char** argv) {
  using namespace velmora;
  const WindowArguments given = ParseWindowArguments({argv + (argc > 0 ? 1 : 0), argv + argc});
  if (given.action != WindowArguments::Action::kOpen) {
    const std::string text =
        given.action == WindowArguments::Action::kHelp ? WindowUsage() : AppTitle() + "\n";
    std::fputs(text.c_str(), stdout);
    return 0;
  }
  // The folder picker and the message boxes are Qt's own on every desktop: a platform theme's
  // native dialog would not follow the window's rules (and cannot be driven by the tests).
  QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
  QApplication app(argc, argv);
  QGuiApplication::setDesktopFileName(QStringLiteral("velmora"));
  // What Qt did not take as its own.
  std::vector<std::string> rest;
  for (const QString& arg : QCoreApplication::arguments().mid(1)) rest.push_back(arg.toStdString());
  if (const WindowArguments left = ParseWindowArguments(rest); !left.ignored.empty()) {
    std::fputs(IgnoredArgumentsLine(left.ignored).c_str(), stderr);
  }

  Platform platform = RealPlatform();
  Log log(platform);
  IniControlStore store(RealProfile(), IniFileName(platform.system), &log);
  QtMainWindow window(platform.system);
  ConnectCreateButton(window.model(), platform, log);
  window.Open(store);
  window.show();
  return app.exec();
}
