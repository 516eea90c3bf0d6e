#pragma once
// What the simulation has to say during its frames (the log's lines, the
// data row of a finished generation, the phylogeny's rows of the fish that
// leave the tank), kept in order in the world until the program drains
// them into its outputs: after every frame, and before any save,
// checkpoint or exit. So every program (the window at any speed, the
// runner, the page, a film, a benchmark) hears the same things in the same
// order, and none of them forwards output on another's behalf. Draining
// keeps the buffer's memory, so a warm run allocates nothing for it.

#include "base/console.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace neurotank {

class eventbuffer final : public console {
public:
    enum class kind : std::uint8_t { line, data, phylogeny };

    void writeline(std::string_view line) override { add(kind::line, line); }
    void writedata(std::string_view row) override { add(kind::data, row); }
    // The phylogeny's rows are made only while some output keeps them.
    bool wantsphylogeny() const override { return phylogeny_; }
    void writephylogeny(std::string_view row) override { add(kind::phylogeny, row); }
    void keepphylogeny(bool on) { phylogeny_ = on; }

    bool empty() const { return entries_.empty(); }
    // Hands every event to `out` in the order they came, and forgets them.
    void drain(console& out)
    {
        for (const entry& e : entries_) {
            const std::string_view text(text_.data() + e.from, e.size);
            switch (e.what) {
            case kind::line: out.writeline(text); break;
            case kind::data: out.writedata(text); break;
            case kind::phylogeny: out.writephylogeny(text); break;
            }
        }
        entries_.clear();
        text_.clear();
    }

private:
    struct entry {
        kind what;
        std::size_t from, size;
    };
    void add(kind what, std::string_view text)
    {
        entries_.push_back({what, text_.size(), text.size()});
        text_.append(text);
    }

    std::vector<entry> entries_;
    std::string text_;
    bool phylogeny_ = false;
};

}  // namespace neurotank
