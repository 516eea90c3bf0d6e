// neurotank on a web page: the desktop window's loop around the frame,
// driven by the page. The page calls in for every animation frame and for
// every key, click and file; nothing calls out to the page within a step.

#include "app/startup.h"
#include "app/viewer.h"
#include "platform/null_platform.h"
#include "platform/web/web_platform.h"
#include "tank/frame.h"
#include "tank/tankfile.h"

#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace neurotank {
namespace {

constexpr const char* program = "neurotank";

// One tank on the page, with its loop; replaced whole when a file loads.
struct tank {
    explicit tank(std::unique_ptr<world> started) : w(*started), owned(std::move(started)) {}
    world& w;
    std::unique_ptr<world> owned;
    std::unique_ptr<viewer> view;
};

class webapp {
public:
    // `benchgenerations`: run flat out to that generation, then report.
    webapp(std::unique_ptr<world> started, std::optional<std::int64_t> benchgenerations)
        : page_(std::make_unique<webplatform>(started->settings.width, started->settings.height)),
          bench_(benchgenerations)
    {
        auto t = std::make_unique<tank>(std::move(started));
        if (bench_) t->w.drawing = 0;
        settle(std::move(t));
    }

    // Runs for about `budgetms`: one turn while frames are shown (the page
    // paints it; the next animation frame brings the next), turns until the
    // time is up while they are not. False once a bench has ended.
    bool tick(double budgetms)
    {
        world& w = tank_->w;
        const double end = emscripten_get_now() + budgetms;
        if (bench_) return benchtick(end);
        // A loaded tank whose counters are at their end goes no further.
        if (atlimit(w)) return true;
        if (w.drawing) {
            tank_->view->turn();
            return true;
        }
        // The clock is asked every 64 turns: a step takes about a microsecond.
        do {
            const std::int64_t turns = std::min<std::int64_t>(64, framesleft(w));
            for (std::int64_t i = 0; i < turns && !w.drawing; ++i) tank_->view->turn();
        } while (!w.drawing && !atlimit(w) && emscripten_get_now() < end);
        return true;
    }

    void key(char32_t c) { page_->keys.press(c); }
    // Pixels of the page's picture, which shows a big tank scaled down.
    void pointer(int x, int y) { page_->mouse = page_->totank({x, y}); }
    void click(int x, int y)
    {
        page_->mouse = page_->totank({x, y});
        ++page_->leftclicks;
    }

    // The Download phylogeny button: every fish this page's run has seen
    // leave the tank, then those in it.
    void phylogeny()
    {
        const world& w = tank_->w;
        webplatform::offer("neurotank-phylogeny.csv",
                           phylogenyheader() + "\n" + out_.closedrows() + openphylogenyrows(w));
    }

    // A saved tank from the page: it replaces the running one, or, if it
    // cannot be read, the page says why and the running one goes on.
    bool load(const std::string& name, std::string_view text)
    {
        auto t = std::make_unique<tank>(std::make_unique<world>(0u));
        if (const auto read = readtank(text, t->w); !read) {
            webplatform::error(read.error().in(name));
            return false;
        }
        webplatform::note(std::string(program) + ": " + continuingnote(t->w, name));
        settle(std::move(t));
        return true;
    }

private:
    void settle(std::unique_ptr<tank> t)
    {
        world& w = t->w;
        // A tank of another size gets a page of its size (the old tank, whose
        // loop draws on the old page, goes first).
        tank_.reset();
        if (page_->tankwidth() != w.settings.width || page_->tankheight() != w.settings.height)
            page_ = std::make_unique<webplatform>(w.settings.width, w.settings.height);
        t->view = std::make_unique<viewer>(w, *page_, *page_, out_, [this, &w] { return save(w); });
        w.events.keepphylogeny(out_.wantsphylogeny());
        weboutput::startdata(datahead(w));
        out_.startphylogeny();
        tank_ = std::move(t);
    }

    // Key s: the tank as a file to download, named after what it holds.
    bool save(const world& w)
    {
        const std::string name = tankfilename(w);
        const result<std::string> text = writetank(w);
        if (!text) {
            webplatform::error(std::string(program) + ": " + text.error());
            return false;
        }
        webplatform::offer(name, *text);
        webplatform::note(std::string(program) + ": " + savednote(w, name));
        return true;
    }

    bool benchtick(double end)
    {
        world& w = tank_->w;
        if (benchstart_ < 0) benchstart_ = emscripten_get_now();
        // As the runner's bench is run with its lines sent to /dev/null: on
        // the null platform, nothing drawn, no line logged.
        nullplatform none;
        nullconsole nolines;
        do {
            benchsteps_ += runfor(w, none, nolines, *bench_, 4096);
        } while (w.generation < *bench_ && emscripten_get_now() < end);
        // The title about once a second: every change of it costs the
        // browser work beside ours.
        if (w.generation < *bench_) {
            if (emscripten_get_now() - benchtitle_ >= 1000) {
                benchtitle_ = emscripten_get_now();
                page_->settitle(titletext(w, "bench"));
            }
            return true;
        }
        webplatform::note(benchline(benchsteps_, (emscripten_get_now() - benchstart_) / 1000.0, w));
        page_->settitle(titletext(w, "bench done"));
        return false;
    }

    weboutput out_;  // before the tank, whose loop writes to it
    std::unique_ptr<webplatform> page_;
    std::unique_ptr<tank> tank_;
    std::optional<std::int64_t> bench_;
    double benchstart_ = -1;
    double benchtitle_ = 0;
    std::int64_t benchsteps_ = 0;
};

}  // namespace
}  // namespace neurotank

using neurotank::webapp;

// What the page calls. Strings arrive as UTF-8 with their lengths.
extern "C" {

// `query`: the page's URL after its "?", which holds the options as the
// command line's ("seed=5&generations=3&bench"). Gives nothing (and the page
// has been told why) for options that are wrong.
EMSCRIPTEN_KEEPALIVE webapp* neurotank_start(const char* query)
{
    using namespace neurotank;
    const auto given = urloptions(query);
    if (!given) {
        webplatform::error(given.error());
        return nullptr;
    }
    const auto opt = readoptions(pageprogram, *given);
    if (!opt) {
        webplatform::error(opt.error());
        return nullptr;
    }
    auto started =
        starttank(*opt, [](const std::string& note) { webplatform::note(std::string(program) + ": " + note); });
    if (!started) {
        webplatform::error(started.error());
        return nullptr;
    }
    return new webapp(std::move(*started), opt->bench ? std::optional(opt->generations) : std::nullopt);
}

EMSCRIPTEN_KEEPALIVE int neurotank_tick(webapp* app, double budgetms)
{
    return app->tick(budgetms) ? 1 : 0;
}

// A key typed `c` (a Unicode code point); counted unless it repeats. Tells
// whether the key means something here, so the page keeps it from the
// browser.
EMSCRIPTEN_KEEPALIVE int neurotank_key(webapp* app, int c, int repeat)
{
    if (c < 0 || !neurotank::keyfor(static_cast<char32_t>(c))) return 0;
    if (!repeat) app->key(static_cast<char32_t>(c));
    return 1;
}

EMSCRIPTEN_KEEPALIVE void neurotank_phylogeny(webapp* app)
{
    app->phylogeny();
}

EMSCRIPTEN_KEEPALIVE void neurotank_pointer(webapp* app, int x, int y)
{
    app->pointer(x, y);
}

EMSCRIPTEN_KEEPALIVE void neurotank_click(webapp* app, int x, int y)
{
    app->click(x, y);
}

EMSCRIPTEN_KEEPALIVE int neurotank_load(webapp* app, const char* name, const char* text, int length)
{
    return app->load(name, std::string_view(text, static_cast<std::size_t>(length))) ? 1 : 0;
}

}  // extern "C"
