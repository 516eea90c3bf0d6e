#include "platform/random.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace neurotank {

std::uint32_t randomsource::next()
{
    if (queuepos_ < queued_.size()) {
        std::uint32_t u = queued_[queuepos_++];
        if (queuepos_ == queued_.size()) {
            queued_.clear();
            queuepos_ = 0;
        }
        return u;
    }
    return static_cast<std::uint32_t>(gen_());
}

float randomsource::between(double a, double b)
{
    const double lo = std::min(a, b);
    const double hi = std::max(a, b);
    const double f = static_cast<double>(next() >> 8) * 0x1p-24;
    float r = static_cast<float>(lo + f * (hi - lo));
    if (r == static_cast<float>(hi)) r = std::nextafter(static_cast<float>(hi), static_cast<float>(lo));
    return r;
}

void randomsource::queue(std::span<const std::uint32_t> outputs)
{
    queued_.insert(queued_.end(), outputs.begin(), outputs.end());
}

std::uint32_t randomsource::outputfor(double a, double b, double want)
{
    const double lo = std::min(a, b);
    const double hi = std::max(a, b);
    // The smallest fraction at or above `want`, so a truncating caller lands
    // on `want` itself rather than just below it.
    const double bits = std::ceil(std::clamp((want - lo) / (hi - lo), 0.0, 1.0) * 0x1p24);
    return static_cast<std::uint32_t>(std::min(bits, 0x1p24 - 1.0)) << 8;
}

// libstdc++ writes a generator as exactly this state: the block's words,
// then how many are used. Another standard library's text differs (libc++
// writes the 624 latest words alone) and would need converting here.
randomsource::state randomsource::getstate() const
{
    std::stringstream text;
    text << gen_;
    state st;
    for (std::uint32_t& w : st.words) text >> w;
    text >> st.used;
    return st;
}

void randomsource::setstate(const state& st)
{
    std::stringstream text;
    for (std::uint32_t w : st.words) text << w << ' ';
    text << st.used;
    text >> gen_;
    queued_.clear();
    queuepos_ = 0;
}

}  // namespace neurotank
