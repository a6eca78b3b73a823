// A program on our C heap that takes memory from the CRT DLL through
// functions other than malloc: the import check must refuse it. Never run.
// (_dupenv_s, also refused, is not in this runtime's import library; the
// working directory comes from our heap, which defines _wgetcwd itself.)
#include <direct.h>
#include <cstdio>
#include <cstdlib>

int main() {
  wchar_t* cwd = _wgetcwd(nullptr, 0);
  char* full = _fullpath(nullptr, "x", 0);
  char* temp = _tempnam(nullptr, "t");
  std::printf("%p %p %p\n", static_cast<void*>(cwd), static_cast<void*>(full), static_cast<void*>(temp));
  return 0;
}
