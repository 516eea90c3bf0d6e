#pragma once
// No window: draws nothing, reads no input, never asks to close. Lines go to
// standard output, or nowhere.

#include "platform/platform.h"
#include "system/stdout_lines.h"

#include <optional>

namespace neurotank {

class nullplatform : public platform {
public:
    // Lines go nowhere.
    nullplatform() = default;
    // Lines go to standard output, every write checked.
    explicit nullplatform(stdoutlines out) : out_(std::move(out)) {}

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

    void writeline(std::string_view line) override
    {
        if (out_) out_->writeline(line);
    }
    bool failed() const override { return out_ && out_->failed(); }

private:
    std::optional<stdoutlines> out_;
};

}  // namespace neurotank
