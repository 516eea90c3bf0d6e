#pragma once
// A platform that writes down every call, for checking what a frame does and
// in which order. Input is scripted by the test. It is also where the tests
// drain the frames' events: the lines, data rows and phylogeny rows kept.

#include "base/console.h"
#include "platform/platform.h"

#include <string>
#include <utility>
#include <vector>

namespace neurotank::testing {

class recordingplatform : public platform, public console {
public:
    void beginframe(bool shown) override { note(shown ? "beginframe shown" : "beginframe hidden"); }
    void clear() override { note("clear"); }
    void setcolour(int r, int g, int b) override
    {
        note("colour " + std::to_string(r) + " " + std::to_string(g) + " " + std::to_string(b));
    }
    void setalpha(float a) override { note("alpha " + std::to_string(a)); }
    void setblend() override { note("blend"); }
    void fillellipse(float l, float t, float w, float h) override { note("ellipse" + box(l, t, w, h)); }
    void fillrect(float l, float t, float w, float h) override { note("rect" + box(l, t, w, h)); }
    void line(float x1, float y1, float x2, float y2) override { note("line" + box(x1, y1, x2, y2)); }
    void text(float l, float t, std::string_view s) override
    {
        note("text " + std::to_string(l) + " " + std::to_string(t) + " " + std::string(s));
    }
    void present() override { note("present"); }

    int spacepresses() override { return std::exchange(spaces, 0); }
    int clicks() override { return std::exchange(leftclicks, 0); }
    point pointer() override { return mouse; }
    bool closerequested() override { return close; }
    void writeline(std::string_view line) override { lines.emplace_back(line); }
    void writedata(std::string_view row) override { datarows.emplace_back(row); }
    bool wantsphylogeny() const override { return true; }
    void writephylogeny(std::string_view row) override { phylogenyrows.emplace_back(row); }

    int count(std::string_view prefix) const
    {
        int n = 0;
        for (const auto& c : calls) n += c.starts_with(prefix);
        return n;
    }

    std::vector<std::string> calls;
    std::vector<std::string> lines, datarows, phylogenyrows;
    bool record = true;  // off: keep the lines only (long runs)
    int spaces = 0;
    int leftclicks = 0;
    point mouse;
    bool close = false;

private:
    void note(std::string call)
    {
        if (record) calls.push_back(std::move(call));
    }
    static std::string box(float a, float b, float c, float d)
    {
        return " " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c) + " " + std::to_string(d);
    }
};

}  // namespace neurotank::testing
