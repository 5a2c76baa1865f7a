// Times one start of a program: from just before it is executed to the
// moment its first top-level window is mapped on the X display (--window),
// or to its exit (--exit). Prints the time in milliseconds. The display is
// assumed to be a private one (Xvfb) with no window manager, so that the
// first window mapped on it is the program's. After --window the program
// gets SIGTERM; after --window-kill SIGKILL, so that it does nothing more
// once its window is up (for a count of its system calls up to then: under
// strace -D the program is the child, and strace writes its count when the
// program ends).
//
//   startup_timer --window PROGRAM [ARGUMENT...]
//   startup_timer --window-kill PROGRAM [ARGUMENT...]
//   startup_timer --exit PROGRAM [ARGUMENT...]
#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The child's output would mix with the figure; it goes nowhere.
pid_t Start(char** command) {
    const pid_t child = fork();
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execvp(command[0], command);
        _exit(127);
    }
    return child;
}

int Fail(const std::string& why) {
    std::fprintf(stderr, "startup_timer: %s\n", why.c_str());
    return 2;
}

int TimeToExit(char** command) {
    const Clock::time_point start = Clock::now();
    const pid_t child = Start(command);
    int status = 0;
    waitpid(child, &status, 0);
    const double elapsed = MillisecondsSince(start);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return Fail(std::string(command[0]) + " did not exit with status 0");
    }
    std::printf("%.3f\n", elapsed);
    return 0;
}

int TimeToWindow(char** command, int endSignal) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return Fail("no X display");
    }
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, True);
    const Clock::time_point start = Clock::now();
    const pid_t child = Start(command);
    double elapsed = -1;
    while (elapsed < 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MapNotify) {
            elapsed = MillisecondsSince(start);
        }
    }
    kill(child, endSignal);
    int status = 0;
    waitpid(child, &status, 0);
    XCloseDisplay(display);
    std::printf("%.3f\n", elapsed);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        return Fail("usage: startup_timer --window|--window-kill|--exit PROGRAM [ARGUMENT...]");
    }
    if (std::strcmp(argv[1], "--window") == 0) {
        return TimeToWindow(argv + 2, SIGTERM);
    }
    if (std::strcmp(argv[1], "--window-kill") == 0) {
        return TimeToWindow(argv + 2, SIGKILL);
    }
    if (std::strcmp(argv[1], "--exit") == 0) {
        return TimeToExit(argv + 2);
    }
    return Fail(std::string("unknown mode ") + argv[1]);
}
