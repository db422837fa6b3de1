// A second local user for tests of what one user can do to another user's programs: a system
// account without home or shell made with useradd, removed with userdel when the object goes.
// Making it needs root; RunAs runs a body in a fork()ed child as that user.
#pragma once

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include <grp.h>
#include <pwd.h>
#include <sys/types.h>
#include <unistd.h>

#include "support/ForkedChild.h"

namespace ampwise::test {

class TSecondUser {
public:
  // `name`: letters, digits and "-" only; unique for the run (a process id in it).
  explicit TSecondUser(const std::string& name) : FName(name)
  {
    // Another program may hold the user database's lock for a moment: try again.
    for (int attempt = 0; attempt < 50 && !FMade; ++attempt) {
      const int status =
          std::system(("useradd --system --no-create-home --shell /usr/sbin/nologin " + name + " >/dev/null 2>&1").c_str());
      if (status == 0)
        FMade = true;
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (const passwd* entry = FMade ? getpwnam(name.c_str()) : nullptr) {
      FUid = entry->pw_uid;
      FGid = entry->pw_gid;
    } else {
      FMade = false;
    }
  }
  ~TSecondUser()
  {
    if (!FMade)
      return;
    for (int attempt = 0; attempt < 50; ++attempt) {
      if (std::system(("userdel " + FName + " >/dev/null 2>&1").c_str()) == 0)
        return;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  TSecondUser(const TSecondUser&) = delete;
  TSecondUser& operator=(const TSecondUser&) = delete;

  bool Made() const { return FMade; }
  uid_t Uid() const { return FUid; }
  gid_t Gid() const { return FGid; }

  // The exit code of `body` run as this user (-1 when it did not end within `seconds`, 99 when the
  // child could not become the user).
  int RunAs(const std::function<int()>& body, int seconds = 20) const
  {
    pid_t child = SpawnChild([&] {
      if (setgroups(0, nullptr) != 0 || setgid(FGid) != 0 || setuid(FUid) != 0)
        return 99;
      return body();
    });
    return ReapChild(child, seconds);
  }

  // Why a test that needs a second user cannot run here, "" when it can.
  static std::string Unavailable()
  {
    if (geteuid() != 0)
      return "needs root to make a second user";
    if (std::system("command -v useradd >/dev/null 2>&1") != 0)
      return "useradd is missing";
    return "";
  }

private:
  std::string FName;
  bool FMade = false;
  uid_t FUid = 0;
  gid_t FGid = 0;
};

}  // namespace ampwise::test
