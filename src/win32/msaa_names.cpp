// A screen reader's view of a window, for the window tests: what MSAA (oleacc) tells of each
// child control of the window whose handle is given, read from this second process as a
// reader reads it. One line per control, in UTF-8, its fields separated by tabs: its control
// id, its role (a ROLE_SYSTEM_ number, -1 when none), its name and its value.
//
// Usage: velmora-msaa-names HWND   (the handle in decimal)

#include <ole2.h>
#include <oleacc.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

std::string Utf8(BSTR text) {
  const int length = text != nullptr ? static_cast<int>(SysStringLen(text)) : 0;
  if (length == 0) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, length, utf8.data(), n, nullptr, nullptr);
  return utf8;
}

BOOL CALLBACK Print(HWND control, LPARAM) {
  IAccessible* object = nullptr;
  // The identifier as oleacc.h declares it with the interface (see accessible_name.cpp).
  if (FAILED(AccessibleObjectFromWindow(control, static_cast<DWORD>(OBJID_CLIENT),
                                        __uuidof(IAccessible),
                                        reinterpret_cast<void**>(&object)))) {
    std::printf("%d\t-1\t\t\n", GetDlgCtrlID(control));
    return TRUE;
  }
  VARIANT self;
  VariantInit(&self);
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  BSTR name = nullptr;
  if (FAILED(object->get_accName(self, &name))) name = nullptr;
  BSTR value = nullptr;
  if (FAILED(object->get_accValue(self, &value))) value = nullptr;
  VARIANT role;
  VariantInit(&role);
  const long role_number =
      SUCCEEDED(object->get_accRole(self, &role)) && role.vt == VT_I4 ? role.lVal : -1;
  std::printf("%d\t%ld\t%s\t%s\n", GetDlgCtrlID(control), role_number, Utf8(name).c_str(),
              Utf8(value).c_str());
  SysFreeString(name);
  SysFreeString(value);
  VariantClear(&role);
  object->Release();
  return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: velmora-msaa-names HWND\n");
    return 2;
  }
  const auto window =
      reinterpret_cast<HWND>(static_cast<INT_PTR>(std::wcstoll(argv[1], nullptr, 10)));
  if (!IsWindow(window)) {
    std::fprintf(stderr, "velmora-msaa-names: no window %ls\n", argv[1]);
    return 1;
  }
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  EnumChildWindows(window, &Print, 0);
  std::fflush(stdout);
  CoUninitialize();
  return 0;
}
