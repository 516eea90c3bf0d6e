#include "app/viewer.h"

#include "platform/null_platform.h"
#include "tank/frame.h"
#include "tank/tankfile.h"

#include <cstdio>
#include <utility>

namespace neurotank {

namespace {

// The frames between two shown ones: nothing of them is drawn, and the
// user's input waits for the shown frame, which reads it as the frame
// always does.
class betweenframes final : public nullplatform {
public:
    explicit betweenframes(platform& p) : p_(p) {}

    // The drawing state carries over to the frames that are shown.
    void beginframe(bool) override { p_.beginframe(false); }
    void setcolour(int r, int g, int b) override { p_.setcolour(r, g, b); }
    void setalpha(float a) override { p_.setalpha(a); }
    void setblend() override { p_.setblend(); }

    void writeline(std::string_view line) override { p_.writeline(line); }
    bool failed() const override { return p_.failed(); }

private:
    platform& p_;
};

}  // namespace

viewer::viewer(world& w, sdlplatform& window, std::string savepath)
    : w_(w), window_(window), savepath_(std::move(savepath))
{
    window_.setoverlay([this](canvas& c) { drawoverlay(c); });
    window_.settitle("neurotank: generation " + std::to_string(w_.generation));
}

void viewer::step(platform& p)
{
    const std::int32_t generation = w_.generation;
    const std::int64_t steps = w_.simstep;
    frame(w_, p);
    ++frames_;
    // The frame of a turnover counts its step before the generation ends.
    if (w_.generation != generation) chart_.add(generation, steps + 1);
}

bool viewer::run()
{
    betweenframes between(window_);
    while (!window_.closerequested()) {
        if (w_.drawing && speed_ > 1) {
            w_.drawing = 0;
            for (int i = 1; i < speed_; ++i) step(between);
            w_.drawing = 1;
        }
        step(window_);
        // The window's own keys and the clock: at every shown frame, and
        // every 64 otherwise (the window system's queue is read every few
        // milliseconds then anyway, and presses wait to be counted).
        if (w_.drawing || (frames_ & 63) == 0) {
            handlekeys();
            everysecond();
        }
    }
    return saved_;
}

void viewer::handlekeys()
{
    if (window_.presses(key::save) > 0) saved_ = save(savepath_);
    for (int n = window_.presses(key::faster); n > 0 && speed_ < fastest; --n) speed_ *= 2;
    for (int n = window_.presses(key::slower); n > 0 && speed_ > 1; --n) speed_ /= 2;
    if (window_.presses(key::chart) % 2) {
        chart_on_ = !chart_on_;
        // With drawing off, the chart shows (or goes) at once.
        if (!w_.drawing) window_.refresh([this](canvas& c) {
            if (chart_on_) drawoverlay(c);
        });
    }
}

// About once a second: the title, and with drawing off and the chart on, a
// fresh look at the chart over the tank's frozen picture.
void viewer::everysecond()
{
    const auto now = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(now - then_).count();
    if (seconds < 1.0) return;
    const double rate = static_cast<double>(frames_ - framesthen_) / seconds;
    framesthen_ = frames_;
    then_ = now;
    std::string title = "neurotank: generation " + std::to_string(w_.generation);
    if (!w_.drawing || speed_ > 1) {
        char buf[64];
        if (rate >= 1e6) std::snprintf(buf, sizeof buf, ", %.1f M steps/s", rate / 1e6);
        else if (rate >= 1e3) std::snprintf(buf, sizeof buf, ", %.1f k steps/s", rate / 1e3);
        else std::snprintf(buf, sizeof buf, ", %.0f steps/s", rate);
        title += buf;
    }
    window_.settitle(title);
    if (!w_.drawing && chart_on_) {
        window_.refresh([this](canvas& c) {
            // The status text as it stands now, over the frozen picture's.
            c.setblend();
            c.setalpha(1.0f);
            c.setcolour(0, 0, 0);
            c.fillrect(0, 0, 8 * 40, 30);
            drawstatus(w_, c);
            drawoverlay(c);
        });
    }
}

void viewer::drawoverlay(canvas& c) const
{
    if (speed_ > 1 && w_.drawing) {
        c.setcolour(255, 255, 255);
        c.text(1, 39, "Speed: " + std::to_string(speed_) + " steps per frame");
    }
    if (chart_on_) chart_.draw(c);
}

bool viewer::save(const std::string& path)
{
    // Without --save: a new file here, whose name says what it holds.
    const std::string target = path.empty() ? "neurotank-generation-" + std::to_string(w_.generation) + "-step-" +
                                                  std::to_string(w_.simstep) + ".tank"
                                            : path;
    std::string error;
    if (!savetank(w_, target, error)) {
        std::fprintf(stderr, "neurotank: %s\n", error.c_str());
        return false;
    }
    std::fprintf(stderr, "neurotank: saved generation %d (step %lld) to %s\n", w_.generation,
                 static_cast<long long>(w_.simstep), target.c_str());
    return true;
}

}  // namespace neurotank
