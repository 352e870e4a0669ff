// The window tests' main: the thread is a single-threaded COM apartment, as the program's is,
// and the process sees the screen's real DPI.

#include <gtest/gtest.h>
#include <objbase.h>

int main(int argc, char** argv) {
  SetProcessDPIAware();
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  CoUninitialize();
  return result;
}
