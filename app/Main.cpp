// Program entry.
#include <cstdio>

int main()
{
  std::puts("Ampwise: the main window is not built yet.");
  return 0;
}
