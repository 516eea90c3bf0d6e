#pragma once
// No window: draws nothing, reads no input, never asks to close.

#include "base/console.h"
#include "platform/platform.h"

namespace neurotank {

class nullplatform : public platform {
public:
    void beginframe(bool) override {}
    void clear() override {}
    void setcolour(int, int, int) override {}
    void setalpha(float) override {}
    void setblend() override {}
    void fillellipse(float, float, float, float) override {}
    void fillrect(float, float, float, float) override {}
    void line(float, float, float, float) override {}
    void text(float, float, std::string_view) override {}
    void present() override {}

    int spacepresses() override { return 0; }
    int clicks() override { return 0; }
    point pointer() override { return {}; }
    bool closerequested() override { return false; }
};

// What nobody keeps: lines and rows go nowhere.
class nullconsole final : public console {
public:
    void writeline(std::string_view) override {}
};

}  // namespace neurotank
