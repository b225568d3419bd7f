// Preloaded into the tool by the tests: kills the process with SIGKILL just before its N-th
// rename (N from TARVEX_KILL_AT_RENAME, counted over every thread), so that a test can stop an
// update at each step that replaces a file. Without the variable, renames pass untouched.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <signal.h>
#include <stdatomic.h>
#include <stdlib.h>
#include <unistd.h>

static atomic_long renames;

int rename(const char* from, const char* to) {
    static int (*next)(const char*, const char*);
    if (!next) next = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
    const char* at = getenv("TARVEX_KILL_AT_RENAME");
    if (at && atomic_fetch_add(&renames, 1) + 1 == atol(at)) kill(getpid(), SIGKILL);
    return next(from, to);
}
