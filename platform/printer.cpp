// Parallel printer ports LPT1-LPT4 with a file or spooler sink.
#include "platform/printer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/internal.h"
#include "platform/pc.h"

namespace pc {
namespace {

constexpr int kPorts = 4;
constexpr uint8_t kReady = kPrnSelected | kPrnNotBusy;  // 90h

struct Port {
  std::string pending;  // printed, not yet handed to the sink
  std::string printed;  // everything printed since start-up
  int scripted = -1;    // fixed status for tests, -1 = normal
  bool failed = false;  // the sink could not take the job still in pending
  uint32_t tried = 0;   // tick count of the last hand-over that failed
  std::string sink;     // "" = the default sink
  bool sink_set = false;
};

// A job the sink could not take is offered again at most this often (ticks,
// about one second).
constexpr uint32_t kRetryTicks = 18;

Port g_ports[kPorts];
bool g_test = true;

bool ValidPort(int port) { return port >= 0 && port < kPorts; }

bool OnPath(const std::string& prog) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  std::stringstream ss(path);
  std::string dir;
  while (std::getline(ss, dir, ':')) {
    if (dir.empty()) dir = ".";
    std::string full = dir + "/" + prog;
    if (access(full.c_str(), X_OK) == 0) return true;
  }
  return false;
}

std::string SinkOf(int port) {
  Port& p = g_ports[port];
  if (p.sink_set) return p.sink;
  std::string name = port == 0 ? "PRINTER" : "PRINTER" + std::to_string(port + 1);
  std::string s = Setting(name, port == 0 ? "" : Setting("PRINTER", ""));
  if (!s.empty()) return s;
  return OnPath("lp") ? std::string("|lp") : std::string("paginor-printer.txt");
}

std::vector<std::string> SplitWords(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  std::string w;
  while (in >> w) out.push_back(w);
  return out;
}

bool WriteAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += size_t(n);
  }
  return true;
}

bool AppendToFile(const std::string& path, const std::string& data) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, data);
  if (close(fd) != 0) ok = false;
  return ok;
}

// Runs the spooler command (words split at blanks, no shell) with the job on
// its standard input; its own output is discarded so it cannot disturb the
// screen. True when it ran and ended with status 0.
bool RunSpooler(const std::string& command, const std::string& data) {
  std::vector<std::string> words = SplitWords(command);
  if (words.empty()) return false;
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  struct sigaction ign {
  }, old_pipe{};
  ign.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ign, &old_pipe);
  pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    sigaction(SIGPIPE, &old_pipe, nullptr);
    return false;
  }
  if (pid == 0) {
    signal(SIGPIPE, SIG_DFL);
    dup2(fds[0], 0);
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, 1);
      dup2(null, 2);
    }
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(fds[0]);
  bool ok = WriteAll(fds[1], data);
  close(fds[1]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  sigaction(SIGPIPE, &old_pipe, nullptr);
  return ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

namespace detail {

void ResetPrinter(bool test) {
  g_test = test;
  for (Port& p : g_ports) p = Port{};
}

void FlushAllPrinters() {
  for (int i = 0; i < kPorts; ++i) PrinterFlush(i);
}

}  // namespace detail

uint8_t PrinterStatus(int port) {
  if (!ValidPort(port)) return kPrnTimeout | kPrnIoError;
  Port& p = g_ports[port];
  if (p.scripted >= 0) return uint8_t(p.scripted);
  // The printer comes back once the sink takes the held job (the file can be
  // written again, the spooler runs again).
  if (p.failed && TickCount() - p.tried >= kRetryTicks) PrinterFlush(port);
  if (p.failed) return kPrnIoError | kPrnNotBusy;
  return kReady;
}

uint8_t PrinterOut(int port, uint8_t byte) {
  uint8_t st = PrinterStatus(port);
  if (!ValidPort(port)) return st;
  // A byte reaches the printer only when it is selected, has paper and is free.
  if ((st & (kPrnSelected | kPrnNotBusy)) != (kPrnSelected | kPrnNotBusy) ||
      (st & (kPrnPaperOut | kPrnIoError | kPrnTimeout)) != 0) {
    return uint8_t(st | kPrnTimeout);
  }
  Port& p = g_ports[port];
  p.pending.push_back(char(byte));
  p.printed.push_back(char(byte));
  return PrinterStatus(port);
}

uint8_t PrinterInit(int port) {
  if (ValidPort(port)) {
    // A reset: the job the sink could not take is given up.
    g_ports[port].failed = false;
    g_ports[port].pending.clear();
  }
  return PrinterStatus(port);
}

bool PrinterFlush(int port) {
  if (!ValidPort(port)) return false;
  Port& p = g_ports[port];
  if (p.pending.empty()) {
    p.failed = false;
    return true;
  }
  if (g_test && !p.sink_set) {  // tests read PrintedBytes
    p.pending.clear();
    return true;
  }
  std::string sink = SinkOf(port);
  bool ok = sink[0] == '|' ? RunSpooler(sink.substr(1), p.pending) : AppendToFile(sink, p.pending);
  if (ok) {
    p.pending.clear();
    p.failed = false;
  } else {
    // The job stays, whole, for the next hand-over.
    p.failed = true;
    p.tried = TickCount();
  }
  return ok;
}

void SetPrinterSink(int port, const std::string& sink) {
  if (!ValidPort(port)) return;
  g_ports[port].sink = sink;
  g_ports[port].sink_set = !sink.empty();
}

void ScriptPrinterStatus(int port, int status) {
  if (ValidPort(port)) g_ports[port].scripted = status < 0 ? -1 : (status & 0xFF);
}

const char* PrintedBytes(int port, size_t* len) {
  if (!ValidPort(port)) {
    if (len) *len = 0;
    return "";
  }
  if (len) *len = g_ports[port].printed.size();
  return g_ports[port].printed.c_str();
}

}  // namespace pc
