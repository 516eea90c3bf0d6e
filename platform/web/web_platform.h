#pragma once
// The web page: frames drawn into a pixel buffer that the page paints on
// its canvas, input from the page's keyboard and mouse, lines to the
// browser's console and the page's log, files offered as downloads.

#include "base/console.h"
#include "platform/pixel_canvas.h"
#include "platform/screen.h"

#include <string>
#include <string_view>

namespace neurotank {

class webplatform final : public pixelplatform, public screen {
public:
    // A tank larger than a big screen is drawn scaled down: its picture
    // crosses to the page every frame.
    static constexpr int mostwidth = 1600, mostheight = 1200;
    webplatform(int width, int height) : webplatform(width, height, fitted(width, height, mostwidth, mostheight)) {}
    int tankwidth() const { return tankwidth_; }
    int tankheight() const { return tankheight_; }

    void present() override;

    void settitle(const std::string& title) override;
    void setoverlay(overlay draw) override { overlay_ = std::move(draw); }
    void refresh(const overlay& draw) override;

    // A message for the user that is not part of the log: on the page, and
    // in the console at the info level.
    static void note(std::string_view message);
    // A failure the user must see (a file that would not load).
    static void error(std::string_view message);
    // Offers `contents` as a file named `name` to download.
    static void offer(std::string_view name, std::string_view contents);

private:
    webplatform(int width, int height, shownsize shown)
        : pixelplatform(shown.width, shown.height), tankwidth_(width), tankheight_(height)
    {
        setscale(width, height, shown);
    }
    void paint();

    int tankwidth_, tankheight_;
    overlay overlay_;
};

// The page's outputs: lines to the browser's console and the page's log,
// data rows kept by the page for its Download data button, and the rows of
// the fish that have left the tank for its Download phylogeny button (the
// fish still in it follow them there).
class weboutput final : public console {
public:
    void writeline(std::string_view line) override;
    void writedata(std::string_view row) override;
    // A new tank starts the data anew with its head.
    static void startdata(std::string_view head);
    bool wantsphylogeny() const override { return true; }
    void writephylogeny(std::string_view row) override
    {
        closedrows_ += row;
        closedrows_ += '\n';
    }
    const std::string& closedrows() const { return closedrows_; }
    // A new run's phylogeny starts empty.
    void startphylogeny() { closedrows_.clear(); }

private:
    std::string closedrows_;
};

}  // namespace neurotank
