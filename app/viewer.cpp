#include "app/viewer.h"

#include "app/startup.h"

#include "platform/null_platform.h"
#include "tank/frame.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>
#include <cstdio>
#include <utility>

namespace neurotank {

namespace {

// The frames between two shown ones: nothing of them is drawn, and the
// user's input waits for the shown frame, which reads it as the frame
// always does. (What they say is drained as every frame's is.)
class betweenframes final : public nullplatform {
public:
    explicit betweenframes(platform& p) : p_(p) {}

    // The drawing state carries over to the frames that are shown.
    void beginframe(bool) override { p_.beginframe(false); }
    void setcolour(int r, int g, int b) override { p_.setcolour(r, g, b); }
    void setalpha(float a) override { p_.setalpha(a); }
    void setblend() override { p_.setblend(); }

private:
    platform& p_;
};

}  // namespace

viewer::viewer(world& w, platform& frames, screen& window, console& out, saver save, recorder record)
    : w_(w), frames_(frames), window_(window), out_(out), save_(std::move(save)), record_(std::move(record))
{
    window_.setoverlay([this](canvas& c) { drawoverlay(c); });
    window_.settitle(titletext(w_));
}

void viewer::step(platform& p)
{
    frame(w_, p);
    drain(w_, out_);
    ++count_;
}

void viewer::turn()
{
    if (w_.drawing && speed_ > 1) {
        betweenframes between(frames_);
        w_.drawing = 0;
        // The shown frame is the last before a counter's end, if that comes first.
        const std::int64_t skipped = std::min<std::int64_t>(speed_, framesleft(w_)) - 1;
        for (std::int64_t i = 0; i < skipped; ++i) step(between);
        w_.drawing = 1;
    }
    step(frames_);
    // The window's own keys and the clock: at every shown frame, and every
    // 64 otherwise (the window system's queue is read every few
    // milliseconds then anyway, and presses wait to be counted).
    if (w_.drawing || (count_ & 63) == 0) {
        handlekeys();
        everysecond();
    }
}

bool viewer::run()
{
    while (!frames_.closerequested()) {
        if (atlimit(w_)) {
            // The counters' end: the tank stays as it is and says so, shown
            // at the frames' pace until the window is closed.
            if (message_.empty()) say("The counters are at their end: this tank goes no further.");
            w_.drawing = 1;
            frames_.beginframe(true);
            frames_.present();
            handlekeys();
            continue;
        }
        turn();
    }
    return saved_;
}

void viewer::handlekeys()
{
    if (frames_.presses(key::save) > 0) {
        saved_ = save_();
        if (saved_) {
            ++saves_;
            say({});
        }
    }
    for (int n = frames_.presses(key::faster); n > 0 && speed_ < fastest; --n) speed_ *= 2;
    for (int n = frames_.presses(key::slower); n > 0 && speed_ > 1; --n) speed_ /= 2;
    if (frames_.presses(key::lineage) % 2) w_.byfounder = !w_.byfounder;
    if (frames_.presses(key::video) % 2 && record_) say(record_());
    bool shown = false;
    for (auto [k, on] :
         {std::pair{key::chart, &chart_on_}, std::pair{key::brain, &brain_on_}, std::pair{key::help, &help_on_}})
        if (frames_.presses(k) % 2) *on = !*on, shown = true;
    // With drawing off, what the keys show (or hide) does so at once.
    if (shown && !w_.drawing) window_.refresh([this](canvas& c) { drawoverlay(c); });
}

// About once a second: the title, and with drawing off and the chart on, a
// fresh look at the chart over the tank's frozen picture.
void viewer::everysecond()
{
    if (notice_) {
        std::string m = notice_();
        if (!m.empty() && m != message_) say(std::move(m));
    }
    const auto now = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(now - then_).count();
    if (seconds < 1.0) return;
    const double rate = static_cast<double>(count_ - countthen_) / seconds;
    countthen_ = count_;
    then_ = now;
    const std::string title = titletext(w_, !w_.drawing || speed_ > 1 ? speedtext(rate) : "");
    window_.settitle(title);
    if (!w_.drawing && (chart_on_ || brain_on_)) {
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

void viewer::say(std::string message)
{
    message_ = std::move(message);
    if (!w_.drawing) window_.refresh([this](canvas& c) { drawoverlay(c); });
}

namespace {

// `text` in lines of at most `columns` characters, broken at blanks where
// it can be.
std::vector<std::string> wrapped(const std::string& text, std::size_t columns)
{
    std::vector<std::string> lines;
    std::string_view rest = text;
    while (rest.size() > columns) {
        std::size_t cut = rest.rfind(' ', columns);
        if (cut == std::string_view::npos || cut == 0) cut = columns;
        lines.emplace_back(rest.substr(0, cut));
        rest = rest.substr(cut);
        if (rest.starts_with(' ')) rest.remove_prefix(1);
    }
    lines.emplace_back(rest);
    return lines;
}

// The keys and what they do, on a dark panel at the top left.
void drawkeyhelp(canvas& c, float width)
{
    std::vector<std::string> lines{"Keys (h again hides this):"};
    const std::size_t columns = static_cast<std::size_t>(std::max(20.0f, (width - 30) / 8));
    const auto add = [&](std::string_view label, std::string_view does) {
        const std::string head = std::string(label) + std::string(label.size() < 10 ? 10 - label.size() : 1, ' ');
        bool first = true;
        for (const std::string& l : wrapped(std::string(does), columns > 12 ? columns - 10 : 10)) {
            lines.push_back((first ? head : std::string(10, ' ')) + l);
            first = false;
        }
    };
    for (const keybinding& k : keytable) add(k.label, k.does);
    add("click", "select the fish under the pointer (its brain beside it); open water clears");
    c.setblend();
    c.setalpha(0.85f);
    c.setcolour(0, 0, 0);
    c.fillrect(4, 38, width - 8, 12.0f * static_cast<float>(lines.size()) + 10);
    c.setalpha(1.0f);
    c.setcolour(255, 255, 255);
    for (std::size_t i = 0; i < lines.size(); ++i) c.text(10, 43 + 12.0f * static_cast<float>(i), lines[i]);
}

// A ring around the fish whose brain is shown.
void markfish(canvas& c, const Fish& f)
{
    c.setcolour(255, 230, 0);
    constexpr int segments = 24;
    constexpr float r = 28, turn = 6.2831853f / segments;
    for (int i = 0; i < segments; ++i)
        c.line(f.x + r * std::cos(turn * static_cast<float>(i)), f.y + r * std::sin(turn * static_cast<float>(i)),
               f.x + r * std::cos(turn * static_cast<float>(i + 1)),
               f.y + r * std::sin(turn * static_cast<float>(i + 1)));
}

}  // namespace

void viewer::drawoverlay(canvas& c) const
{
    const float width = static_cast<float>(w_.settings.width);
    if (!message_.empty()) {
        // Wrapped to the tank's width, the last line at the foot.
        const auto lines = wrapped(message_, static_cast<std::size_t>(std::max(10.0f, width / 8 - 1)));
        c.setcolour(255, 96, 96);
        for (std::size_t i = 0; i < lines.size(); ++i)
            c.text(1, 588 - 12.0f * static_cast<float>(lines.size() - 1 - i), lines[i]);
    }
    if (speed_ > 1 && w_.drawing) {
        c.setcolour(255, 255, 255);
        c.text(1, 39, "Speed: " + std::to_string(speed_) + " steps per frame");
    }
    if (chart_on_) drawchart(c, w_.history);
    if (brain_on_) {
        // On its own panel at the top right, over everything else.
        const float left = std::max(0.0f, width - brainpicture::width - 4), top = 38;
        if (w_.selected) {
            markfish(c, *w_.selected);
            drawbrainpicture(c, brainview(*w_.selected), left, top);
        } else {
            c.setblend();
            c.setalpha(1.0f);
            c.setcolour(32, 32, 40);
            c.fillrect(left, top, brainpicture::width, 24);
            c.setcolour(255, 255, 255);
            c.text(left + 6, top + 8, "Click a fish to see its brain");
        }
    }
    if (help_on_) drawkeyhelp(c, width);
    // The clicked fish's line, beside its panel in the tank.
    if (w_.selected && w_.selected->alive) {
        const Fish& f = *w_.selected;
        c.setcolour(255, 255, 255);
        c.text(1, 570,
               "fish " + std::to_string(f.id) + "  parent " + (f.parent ? std::to_string(f.parent) : "none") +
                   "  founder " + std::to_string(f.founder) + "  born in generation " + std::to_string(f.gen));
    }
}

}  // namespace neurotank
