#pragma once
// Drives the real program in a real X window, as a person would: starts it,
// presses keys and clicks through XTest, reads the window's pixels back and
// collects its standard output.

#include "platform/input.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct _XDisplay;

namespace neurotank::e2e {

// X keysyms of the keys the program answers, from the program's key table:
// a printable character's keysym is its code. Faster is pressed as '=',
// the unshifted key that types '+'.
inline constexpr unsigned long spacekey = static_cast<unsigned char>(characterof(std::nullopt));
inline constexpr unsigned long equalkey = '=';
inline constexpr unsigned long minuskey = static_cast<unsigned char>(characterof(key::slower));
inline constexpr unsigned long chartkey = static_cast<unsigned char>(characterof(key::chart));
inline constexpr unsigned long lineagekey = static_cast<unsigned char>(characterof(key::lineage));
inline constexpr unsigned long videokey = static_cast<unsigned char>(characterof(key::video));
inline constexpr unsigned long savekey = static_cast<unsigned char>(characterof(key::save));
static_assert(keyfor(equalkey) == keyfor(static_cast<unsigned char>(characterof(key::faster))));

struct pixel {
    int r = 0, g = 0, b = 0;
    bool operator==(const pixel&) const = default;
};

struct screenshot {
    int width = 0, height = 0;
    std::vector<pixel> pixels;
    pixel at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
    bool operator==(const screenshot&) const = default;
    int count(const std::function<bool(pixel)>& test, int x0 = 0, int y0 = 0, int x1 = -1, int y1 = -1) const;
    // Writes a binary PPM (for looking at a failure, or for the README).
    bool save(const std::string& path) const;
};

// The program, running.
class program {
public:
    // Where its standard output goes: a pipe read here, /dev/full, nowhere
    // (closed), or a pipe whose reader has gone.
    enum class stdoutto { pipe, full, closed, brokenpipe };
    // Starts `path` with `args`, in this process's environment less the
    // variables named in `unsetenv`.
    program(const std::string& path, const std::vector<std::string>& args = {},
            const std::vector<std::string>& unsetenv = {}, stdoutto out = stdoutto::pipe);
    ~program();
    program(const program&) = delete;
    program& operator=(const program&) = delete;

    // Everything it has written to standard output so far.
    std::string output();
    std::string errors() const;
    bool running();
    // Waits for the exit; its status, or -1 on a signal or time-out.
    int wait(std::chrono::milliseconds limit);
    void signal(int sig) const;
    long rsskb() const;
    int pid() const { return pid_; }

private:
    int pid_ = -1;
    int outfd_ = -1;
    std::thread reader_;
    std::mutex outlock_;
    std::string out_;
    std::string errpath_;
    int status_ = -2;
};

// The X display and the program's window on it.
class xsession {
public:
    xsession();
    ~xsession();
    bool open() const { return display_ != nullptr; }
    // Finds the window of `owner` whose title begins with `title`, waiting
    // for it to appear and show a picture. Only the owner's: the last
    // program's window may still be on the screen for a moment after it has
    // exited.
    bool findwindow(const std::string& title, const program& owner, std::chrono::milliseconds limit);
    // The window's title now.
    std::string title() const;
    screenshot grab() const;
    void presskey(unsigned long keysym, bool down) const;
    void tapkey(unsigned long keysym) const;
    void movepointer(int x, int y) const;  // window pixels
    void click(int x, int y) const;
    // Asks to close the window as a window manager would.
    void askclose() const;
    void sync() const;

private:
    _XDisplay* display_ = nullptr;
    unsigned long window_ = 0;
    int originx_ = 0, originy_ = 0;
};

void sleepms(int ms);

// Asks `condition` every 20 ms until it holds (true) or `limit` has passed
// (false): tests wait for what they expect to see, not for a fixed time.
bool waituntil(const std::function<bool()>& condition, std::chrono::milliseconds limit);

}  // namespace neurotank::e2e
