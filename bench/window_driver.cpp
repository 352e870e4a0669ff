// Drives the Linux window for measurements and screenshots; not part of the test run.
//
//   velmora-window-driver run SETTINGS.INI   opens the window over SETTINGS.INI, clicks
//                                            Create! and prints the run's seconds
//   velmora-window-driver compare SETTINGS.INI ROUNDS
//                                            in one process, alternating: the run of the
//                                            window over SETTINGS.INI and the same run over
//                                            the headless window that velmora-cli drives,
//                                            each into a fresh output folder; prints medians
//   velmora-window-driver start              prints the milliseconds from main() to the
//                                            "loaded." status of a shown window, then quits
//   velmora-window-driver grab MAIN.png ABOUT.png
//                                            the window (after a run, when its settings name
//                                            a folder to mirror) and its About box, as pictures
//
// The window is the program's own (QtMainWindow over the real platform, its log beside this
// executable), so a run started here is a run started from the window.

#include <sys/resource.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/main_window_run.h"
#include "median.h"
#include "logging/log_file.h"
#include "platform/platform.h"
#include "platform/profile.h"
#include "qt/qt_main_window.h"
#include "settings/control_state.h"
#include "ui/headless_window.h"

namespace velmora {
namespace {

using bench::Median;

int Usage() {
  std::fputs(
      "usage: velmora-window-driver run SETTINGS.INI | compare SETTINGS.INI ROUNDS | start |\n"
      "       grab MAIN.png ABOUT.png\n",
      stderr);
  return 2;
}

// Presses Create! as the user does: a click on the button's middle.
void ClickCreate(QtMainWindow& window) {
  QTest::mouseClick(window.widget(MainControlId::btnCreateFolder), Qt::LeftButton);
}

// The processor time of the whole process so far (all its threads, user and system), in seconds.
double ProcessorSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

int Run(QtMainWindow& window) {
  QElapsedTimer clock;
  const double processor = ProcessorSeconds();
  clock.start();
  ClickCreate(window);  // returns when the run has ended
  std::printf("run %.6f s, processor %.6f s\n", clock.nsecsElapsed() / 1e9,
              ProcessorSeconds() - processor);
  std::printf("status: %s\n", window.model().control(MainControlId::lblStatus).text.c_str());
  return 0;
}

// The window's run against the headless run, alternating in this one process, so that the
// difference is the window's own: its status line, its repaints and its message processing.
int Compare(QtMainWindow& window, Platform platform, Log& log, int rounds) {
  HeadlessWindow headless;
  headless.keep_records = false;
  MainWindow bare(headless, platform.system);
  for (const MainControlId id :
       {MainControlId::txtFolderToMirror, MainControlId::txtOutPutFolder}) {
    bare.form().SetText(bare.control(id), window.model().control(id).text);
  }
  const QString output =
      QString::fromStdString(window.model().control(MainControlId::txtOutPutFolder).text);
  std::vector<double> in_window;
  std::vector<double> in_headless;
  for (int round = 0; round < rounds; ++round) {
    for (int turn = 0; turn < 2; ++turn) {
      QDir(output).removeRecursively();
      QElapsedTimer clock;
      clock.start();
      if ((round + turn) % 2 == 0) {
        ClickCreate(window);
        in_window.push_back(clock.nsecsElapsed() / 1e9);
      } else {
        GenerateMirror(bare, platform, log);
        in_headless.push_back(clock.nsecsElapsed() / 1e9);
      }
    }
  }
  QDir(output).removeRecursively();
  const double w = Median(in_window);
  const double h = Median(in_headless);
  std::printf("medians of %d runs each: window %.3f s, headless %.3f s, window / headless %.3f\n",
              rounds, w, h, w / h);
  return 0;
}

int Grab(QtMainWindow& window, const QString& main_png, const QString& about_png) {
  if (!window.model().control(MainControlId::txtFolderToMirror).text.empty()) {
    ClickCreate(window);
    QTest::qWait(100);  // the last status line is painted within a screen refresh
  }
  if (!window.grab().save(main_png)) return 1;
  QTest::mouseClick(window.widget(MainControlId::btnAbout), Qt::LeftButton);
  if (!QTest::qWaitFor(
          [&] { return window.about_box() != nullptr && window.about_box()->isVisible(); })) {
    return 1;
  }
  QTest::qWait(50);  // its activation shows the icon
  return window.about_box()->grab().save(about_png) ? 0 : 1;
}

}  // namespace
}  // namespace velmora

int main(int argc, char** argv) {
  using namespace velmora;
  QElapsedTimer since_main;
  since_main.start();
  QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
  QApplication app(argc, argv);
  const QStringList args = app.arguments().mid(1);
  if (args.isEmpty()) return Usage();
  const QString mode = args.front();

  Platform platform = RealPlatform();
  Log log(platform);
  std::string settings = IniFileName(platform.system);
  if (mode == QLatin1String("run") || mode == QLatin1String("compare")) {
    if (args.size() != (mode == QLatin1String("run") ? 2 : 3)) return Usage();
    settings = args[1].toStdString();
  }
  IniControlStore store(RealProfile(), settings);
  QtMainWindow window(platform.system);
  ConnectCreateButton(window.model(), platform, log);
  window.Open(store);
  window.show();

  if (!QTest::qWaitForWindowExposed(&window)) return 1;
  int status = 0;
  if (mode == QLatin1String("start")) {
    std::printf("loaded after %.3f ms: %s\n", since_main.nsecsElapsed() / 1e6,
                window.model().control(MainControlId::lblStatus).text.c_str());
  } else if (mode == QLatin1String("run")) {
    status = Run(window);
  } else if (mode == QLatin1String("compare")) {
    status = Compare(window, platform, log, std::max(1, args[2].toInt()));
  } else if (mode == QLatin1String("grab") && args.size() == 3) {
    status = Grab(window, args[1], args[2]);
  } else {
    return Usage();
  }
  window.close();
  return status;
}
