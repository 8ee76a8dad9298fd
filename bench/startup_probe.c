/* Starts a program on the current X display and reports what its user sees:
   the milliseconds from fork to the last change of its first window's
   pixels (the window is grabbed until its pixels stay unchanged for
   300 ms, shorter than a text cursor's blink), the milliseconds to that
   window's mapping (under a window manager, its frame's), and the
   program's resident and proportional memory (kB) once idle, one second
   after the last change.
   Usage: startup_probe PROGRAM [ARGS...]
   prints "DRAWN_MS RSS_KB MAPPED_MS PSS_KB" */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

enum { kSettledMs = 300, kGiveUpMs = 20000 };

static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

/* A "Key: N kB" line of a /proc file of `pid`. */
static long proc_kb(pid_t pid, const char *file, const char *key) {
    char path[64], line[256];
    snprintf(path, sizeof path, "/proc/%d/%s", (int)pid, file);
    FILE *f = fopen(path, "r");
    long kb = -1;
    const size_t n = strlen(key);
    if (!f) return -1;
    while (fgets(line, sizeof line, f))
        if (strncmp(line, key, n) == 0) kb = strtol(line + n, NULL, 10);
    fclose(f);
    return kb;
}

/* The window may be resized or gone between two grabs. */
static int ignore_errors(Display *d, XErrorEvent *e) {
    (void)d;
    (void)e;
    return 0;
}

/* FNV-1a over the window's pixels and size; 0 when it cannot be read. */
static uint64_t pixels_hash(Display *d, Window w) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable) return 0;
    XImage *img = XGetImage(d, w, 0, 0, (unsigned)a.width, (unsigned)a.height, AllPlanes, ZPixmap);
    if (!img) return 0;
    uint64_t h = 1469598103934665603ULL ^ ((uint64_t)a.width << 32 | (uint64_t)a.height);
    const size_t n = (size_t)img->bytes_per_line * (size_t)img->height;
    for (size_t i = 0; i < n; ++i) h = (h ^ (unsigned char)img->data[i]) * 1099511628211ULL;
    XDestroyImage(img);
    return h;
}

int main(int argc, char **argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: startup_probe PROGRAM [ARGS...]\n");
        return 2;
    }
    Display *d = XOpenDisplay(NULL);
    if (!d) {
        fprintf(stderr, "startup_probe: no display\n");
        return 1;
    }
    XSetErrorHandler(ignore_errors);
    XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
    XSync(d, False);
    double start = now_ms();
    pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[1], argv + 1);
        _exit(127);
    }
    Window w = None;
    while (w == None) {
        if (XPending(d) == 0) {
            /* A program that ends or hangs before showing a window is a
               failed run, not an endless wait. */
            struct pollfd x = {ConnectionNumber(d), POLLIN, 0};
            if (waitpid(pid, NULL, WNOHANG) == pid || now_ms() - start >= kGiveUpMs) {
                fprintf(stderr, "startup_probe: %s showed no window\n", argv[1]);
                kill(pid, SIGKILL);
                return 1;
            }
            poll(&x, 1, 10);
            continue;
        }
        XEvent e;
        XNextEvent(d, &e);
        if (e.type == MapNotify) w = e.xmap.window;
    }
    const double mapped = now_ms();
    uint64_t last = 0;
    double changed = now_ms();
    for (;;) {
        const uint64_t h = pixels_hash(d, w);
        const double t = now_ms();
        if (h != last) {
            last = h;
            changed = t;
        } else if (t - changed >= kSettledMs || t - start >= kGiveUpMs) {
            break;
        }
        usleep(1000);
    }
    sleep(1);
    const long rss = proc_kb(pid, "status", "VmRSS:");
    const long pss = proc_kb(pid, "smaps_rollup", "Pss:");
    kill(pid, SIGTERM);
    waitpid(pid, NULL, 0);
    printf("%.1f %ld %.1f %ld\n", changed - start, rss, mapped - start, pss);
    XCloseDisplay(d);
    return 0;
}
