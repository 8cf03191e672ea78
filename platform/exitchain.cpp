// The exit-procedure chain and Halt.
#include "platform/exitchain.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/internal.h"
#include "platform/pc.h"
#include "platform/terminal.h"

namespace pc {
namespace {

std::vector<ExitHandler> g_handlers;
std::function<void(int)> g_hook;

}  // namespace

namespace detail {

void ResetExitChain() { g_handlers.clear(); }

}  // namespace detail

void AddExitHandler(ExitHandler h) {
  if (h != nullptr) g_handlers.push_back(h);
}

void Halt(int code) {
  // Each handler leaves the chain before it runs, so a handler that halts
  // again goes on with the ones still waiting.
  while (!g_handlers.empty()) {
    ExitHandler h = g_handlers.back();
    g_handlers.pop_back();
    h();
  }
  detail::FlushAllPrinters();
  if (g_hook) {
    g_hook(code);
    std::fprintf(stderr, "pc::Halt: the halt hook returned (exit code %d)\n", code);
    std::abort();
  }
  detail::LeaveAndShowFinalScreen();
  std::fflush(stdout);
  std::exit(code & 0xFF);
}

void SetHaltHook(std::function<void(int)> hook) { g_hook = std::move(hook); }

}  // namespace pc
