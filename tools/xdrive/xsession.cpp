#include "xsession.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string_view>
#include <thread>

namespace neurotank::e2e {

void sleepms(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool waituntil(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        sleepms(20);
    }
}

int screenshot::count(const std::function<bool(pixel)>& test, int x0, int y0, int x1, int y1) const
{
    if (x1 < 0) x1 = width - 1;
    if (y1 < 0) y1 = height - 1;
    int n = 0;
    for (int y = std::max(0, y0); y <= std::min(y1, height - 1); ++y)
        for (int x = std::max(0, x0); x <= std::min(x1, width - 1); ++x) n += test(at(x, y));
    return n;
}

bool screenshot::save(const std::string& path) const
{
    std::ofstream f(path, std::ios::binary);
    f << "P6\n" << width << " " << height << "\n255\n";
    for (const pixel& p : pixels) {
        const char rgb[3] = {static_cast<char>(p.r), static_cast<char>(p.g), static_cast<char>(p.b)};
        f.write(rgb, 3);
    }
    return static_cast<bool>(f);
}

program::program(const std::string& path, const std::vector<std::string>& args,
                 const std::vector<std::string>& unsetenv, stdoutto out)
{
    int fds[2];
    if (pipe(fds) != 0) return;
    if (out == stdoutto::brokenpipe) {
        close(fds[0]);  // the reader is gone before the first line
        fds[0] = -1;
    }
    char tmpl[] = "/tmp/neurotank-e2e-XXXXXX";
    const int errfd = mkstemp(tmpl);
    errpath_ = tmpl;
    pid_ = fork();
    if (pid_ == 0) {
        dup2(fds[1], 1);
        if (out == stdoutto::full) {
            const int full = open("/dev/full", O_WRONLY);
            dup2(full, 1);
            close(full);
        }
        dup2(errfd, 2);
        if (fds[0] >= 0) close(fds[0]);
        close(fds[1]);
        if (out == stdoutto::closed) close(1);
        for (const std::string& name : unsetenv) ::unsetenv(name.c_str());
        std::vector<char*> argv{const_cast<char*>(path.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(path.c_str(), argv.data());
        _exit(127);
    }
    close(fds[1]);
    close(errfd);
    outfd_ = fds[0];
    // Read all the time, as a terminal would: a program whose log nobody
    // reads stops at its next line once the pipe is full.
    if (outfd_ >= 0)
        reader_ = std::thread([this] {
            char buf[65536];
            for (;;) {
                const ssize_t n = read(outfd_, buf, sizeof buf);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                const std::lock_guard<std::mutex> hold(outlock_);
                out_.append(buf, static_cast<std::size_t>(n));
            }
        });
}

program::~program()
{
    if (running()) {
        kill(pid_, SIGKILL);
        wait(std::chrono::milliseconds(2000));
    }
    if (reader_.joinable()) reader_.join();
    if (outfd_ >= 0) close(outfd_);
    if (!errpath_.empty()) std::remove(errpath_.c_str());
}

std::string program::output()
{
    const std::lock_guard<std::mutex> hold(outlock_);
    return out_;
}

std::string program::errors() const
{
    std::ifstream f(errpath_);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

bool program::running()
{
    if (status_ != -2) return false;
    int raw = 0;
    if (waitpid(pid_, &raw, WNOHANG) == pid_) {
        status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        return false;
    }
    return true;
}

int program::wait(std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (running() && std::chrono::steady_clock::now() < end) sleepms(10);
    // Once it has exited, the rest of its log is read to the end.
    if (!running() && reader_.joinable()) reader_.join();
    return running() ? -1 : status_;
}

void program::signal(int sig) const
{
    kill(pid_, sig);
}

long program::rsskb() const
{
    std::ifstream f("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

namespace {

// Windows come and go while the tree is walked (the program's own start-up
// windows, the last test's window closing): an error about one of them is
// not a failure, and Xlib's default handler would end the test process.
int ignorexerror(Display*, XErrorEvent*)
{
    return 0;
}

}  // namespace

xsession::xsession()
{
    XSetErrorHandler(ignorexerror);
    // The server may turn a connection away for a moment between tests.
    for (int tries = 0; tries < 50 && !display_; ++tries) {
        display_ = XOpenDisplay(nullptr);
        if (!display_) sleepms(100);
    }
}

xsession::~xsession()
{
    if (display_) XCloseDisplay(display_);
}

namespace {

// The window's title, or nothing.
std::string titleof(Display* d, Window w)
{
    std::string out;
    char* name = nullptr;
    if (XFetchName(d, w, &name) && name) {
        out = name;
        XFree(name);
    }
    return out;
}

// The process that says it owns `w`, or -1.
long ownerpid(Display* d, Window w)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long pid = -1;
    if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL, &type, &format, &count,
                           &after, &data) == Success &&
        data) {
        if (type == XA_CARDINAL && format == 32 && count == 1) pid = *reinterpret_cast<long*>(data);
        XFree(data);
    }
    return pid;
}

Window findtitled(Display* d, Window w, const std::string& title, int pid)
{
    XWindowAttributes a;
    if (titleof(d, w).starts_with(title) && ownerpid(d, w) == pid && XGetWindowAttributes(d, w, &a) &&
        a.map_state == IsViewable)
        return w;
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    Window found = 0;
    if (XQueryTree(d, w, &root, &parent, &children, &n)) {
        for (unsigned i = 0; i < n && !found; ++i) found = findtitled(d, children[i], title, pid);
        if (children) XFree(children);
    }
    return found;
}

}  // namespace

std::string xsession::title() const
{
    return window_ ? titleof(display_, window_) : std::string();
}

bool xsession::findwindow(const std::string& title, const program& owner, std::chrono::milliseconds limit)
{
    // SDL maps a first window and then replaces it with another (for the
    // renderer's visual) before anything is drawn: the program's window is
    // the one that shows a picture. If none does in time, the last found.
    const auto end = std::chrono::steady_clock::now() + limit;
    Window found = 0;
    while (std::chrono::steady_clock::now() < end) {
        window_ = findtitled(display_, DefaultRootWindow(display_), title, owner.pid());
        if (window_) {
            found = window_;
            const screenshot s = grab();
            if (s.count([](pixel p) { return p != pixel{}; }) > 0) break;
        }
        sleepms(50);
    }
    window_ = found;
    if (!found) return false;
    Window child;
    XTranslateCoordinates(display_, window_, DefaultRootWindow(display_), 0, 0, &originx_, &originy_, &child);
    return true;
}

screenshot xsession::grab() const
{
    XWindowAttributes a;
    XGetWindowAttributes(display_, window_, &a);
    screenshot s;
    XImage* img = XGetImage(display_, window_, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height),
                            AllPlanes, ZPixmap);
    if (!img) return s;
    s.width = a.width;
    s.height = a.height;
    s.pixels.resize(static_cast<std::size_t>(s.width * s.height));
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) {
            const unsigned long p = XGetPixel(img, x, y);
            s.pixels[static_cast<std::size_t>(y * s.width + x)] = {static_cast<int>((p & img->red_mask) >> 16),
                                                                   static_cast<int>((p & img->green_mask) >> 8),
                                                                   static_cast<int>(p & img->blue_mask)};
        }
    XDestroyImage(img);
    return s;
}

void xsession::presskey(unsigned long keysym, bool down) const
{
    XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, keysym), down ? True : False, CurrentTime);
    // Waits until the server has taken it: the server stamps the time then,
    // and a release and the next press that a busy server takes together
    // look to SDL like the keyboard's own repeat, and the press is dropped.
    XSync(display_, False);
}

void xsession::tapkey(unsigned long keysym) const
{
    presskey(keysym, true);
    sleepms(30);
    presskey(keysym, false);
}

void xsession::movepointer(int x, int y) const
{
    XTestFakeMotionEvent(display_, DefaultScreen(display_), originx_ + x, originy_ + y, CurrentTime);
    XSync(display_, False);  // taken where the fish is now, as keys are (presskey)
}

void xsession::click(int x, int y) const
{
    movepointer(x, y);
    sleepms(30);
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    XSync(display_, False);
    sleepms(20);
    XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    XSync(display_, False);
}

void xsession::askclose() const
{
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window_;
    e.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, window_, False, NoEventMask, &e);
    XFlush(display_);
}

void xsession::sync() const
{
    XSync(display_, False);
}

}  // namespace neurotank::e2e
