// The crash handler of the real terminal hands every crash signal on to the
// action that was there before it (a sanitizer's handler prints its report
// there): a fault of the program reaches it with the fault itself, a sent
// signal is raised to it again.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/internal.h"

namespace {

constexpr int kEarlierExit = 42;

void Earlier(int) { _exit(kEarlierExit); }

// Runs what in a child with Earlier installed for sig before the crash
// handler (twice: a second start must not lose the earlier action); the
// child's exit status.
int InChild(int sig, void (*what)()) {
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, STDOUT_FILENO);  // the terminal reset goes there
    struct sigaction earlier {};
    earlier.sa_handler = Earlier;
    sigemptyset(&earlier.sa_mask);
    sigaction(sig, &earlier, nullptr);
    pc::detail::InstallCrashHandlers();
    pc::detail::InstallCrashHandlers();
    what();
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

void Fault() {
  // A page the program may not touch: a real fault, whatever a sanitizer
  // checks before the write.
  void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  *static_cast<volatile char*>(page) = 1;
}
void SendSegv() { kill(getpid(), SIGSEGV); }
void Abort() { abort(); }

TEST(CrashHandler, HandsTheSignalOnToTheEarlierAction) {
  struct Case {
    const char* what;
    int sig;
    void (*crash)();
  } cases[] = {
      {"a fault", SIGSEGV, Fault},
      {"SIGSEGV sent", SIGSEGV, SendSegv},
      {"abort", SIGABRT, Abort},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int status = InChild(c.sig, c.crash);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), kEarlierExit);
  }
}

}  // namespace
