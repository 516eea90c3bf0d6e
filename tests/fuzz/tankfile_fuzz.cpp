// libFuzzer entry: the tank loader takes outside input.

#include "tankfile_check.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxsize);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string what =
        neurotank::fuzzing::checktankinput(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!what.empty()) {
        std::fprintf(stderr, "tank loader: %s\n", what.c_str());
        std::abort();
    }
    return 0;
}

namespace {

// Words that mean something to the loader: counts, flags and the limits.
constexpr std::string_view tokens[] = {"0",          "1",   "2",  "-1",         "10",           "20",
                                       "21",         "22",  "33", "624",        "nan:7fc00000", "2147483646",
                                       "4294967295", "inf", "-0", "connections"};

// A word changed as a person editing a tank would: a whole number one more
// or one less, the word in its place on another line of the same kind (two
// fish with one brain, two networks with one neuron), another word that
// matters, or a few of its bytes changed.
std::string changed(std::string_view word, std::string_view sibling, std::minstd_rand& g)
{
    long long v = 0;
    const auto res = std::from_chars(word.data(), word.data() + word.size(), v);
    const bool whole = res.ec == std::errc{} && res.ptr == word.data() + word.size();
    switch (g() % 6) {
    case 0:
        if (whole) return std::to_string(v + 1);
        break;
    case 1:
        if (whole) return std::to_string(v - 1);
        break;
    case 2:
        if (!sibling.empty()) return std::string(sibling);
        break;
    case 3: return std::string(tokens[g() % std::size(tokens)]);
    default: break;
    }
    std::string out(word);
    out.resize(word.size() + 8);
    out.resize(LLVMFuzzerMutate(reinterpret_cast<std::uint8_t*>(out.data()), word.size(), out.size()));
    return out;
}

std::vector<std::string_view> split(std::string_view line)
{
    std::vector<std::string_view> words;
    for (std::size_t a = 0; a <= line.size();) {
        std::size_t b = line.find(' ', a);
        if (b == std::string_view::npos) b = line.size();
        words.push_back(line.substr(a, b - a));
        a = b + 1;
    }
    return words;
}

std::string joined(const std::vector<std::string_view>& words)
{
    std::string out;
    for (std::size_t k = 0; k < words.size(); ++k) out += (k ? " " : "") + std::string(words[k]);
    return out;
}

// Moves no single word change makes, each leaving a tank whole but for one
// thing a loader check keeps out: one fish's network dropped and the fish
// pointed at another's (the nets then fewer than the fish, as two fish
// sharing a brain need); one fish given another's id, founder, parent and
// depth, its own node dropped (twins); or a node of the lineage dropped. The
// lines as they were if the move does not apply.
bool structuralmove(std::vector<std::string>& lines, std::minstd_rand& g)
{
    std::vector<std::size_t> fish, nets;
    std::size_t allnets = lines.size(), lineage = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].starts_with("fish ")) fish.push_back(i);
        if (lines[i].starts_with("net ")) nets.push_back(i);
        if (lines[i].starts_with("allnets ")) allnets = i;
        if (lines[i].starts_with("lineage ")) lineage = i;
    }
    if (fish.size() < 2) return false;
    const std::size_t a = fish[g() % fish.size()];
    std::size_t b = fish[g() % fish.size()];
    if (a == b) b = a == fish[0] ? fish[1] : fish[0];
    std::vector<std::string> wa, wb;
    for (std::string_view w : split(lines[a])) wa.emplace_back(w);
    for (std::string_view w : split(lines[b])) wb.emplace_back(w);
    if (wa.size() < 12 || wb.size() < 12) return false;
    std::vector<std::string> out;
    const unsigned move = g() % 3;
    if (move == 2) {
        // A node of the lineage dropped, its count made to fit: a fish
        // without a node, or a node hanging from none.
        std::vector<std::size_t> nodes;
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i].starts_with("node ")) nodes.push_back(i);
        if (nodes.empty() || lineage == lines.size()) return false;
        const std::size_t gone = nodes[g() % nodes.size()];
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (i == gone) continue;
            out.push_back(i == lineage ? "lineage " + std::to_string(nodes.size() - 1) : lines[i]);
        }
    } else if (move == 0) {
        const long dropped = std::strtol(wa[11].c_str(), nullptr, 10);
        if (dropped < 0 || static_cast<std::size_t>(dropped) >= nets.size() || allnets == lines.size()) return false;
        const std::size_t netline = nets[static_cast<std::size_t>(dropped)];
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (i == netline) continue;
            if (i == allnets) {
                out.push_back("allnets " + std::to_string(nets.size() - 1));
                continue;
            }
            std::vector<std::string> w;
            for (std::string_view x : split(lines[i])) w.emplace_back(x);
            if (lines[i].starts_with("fish ") && w.size() >= 12) {
                if (i == a) w[11] = wb[11];
                long brain = std::strtol(w[11].c_str(), nullptr, 10);
                if (brain > dropped) w[11] = std::to_string(brain - 1);
                std::vector<std::string_view> v(w.begin(), w.end());
                out.push_back(joined(v));
                continue;
            }
            out.push_back(lines[i]);
        }
    } else {
        if (wa.size() < 19 || wb.size() < 19 || lineage == lines.size()) return false;
        const std::string node = "node " + wa[13] + " ";
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].starts_with(node)) continue;
            if (i == lineage) {
                out.push_back("lineage " + std::to_string(std::strtol(lines[i].c_str() + 8, nullptr, 10) - 1));
                continue;
            }
            if (i == a) {
                for (std::size_t k = 13; k <= 16; ++k) wa[k] = wb[k];
                std::vector<std::string_view> v(wa.begin(), wa.end());
                out.push_back(joined(v));
                continue;
            }
            out.push_back(lines[i]);
        }
    }
    lines = std::move(out);
    return true;
}

}  // namespace

// Most of a small tank's bytes are the random source's line, and most of a
// large one's are brains: byte changes seldom reach a fish's brain or a
// network's positions. So most changes pick a line first, and change one of
// its words, or copy or drop the line.
extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t maxsize,
                                               unsigned int seed)
{
    std::minstd_rand g(seed | 1u);
    if (g() % 4 == 0) return LLVMFuzzerMutate(data, size, maxsize);
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (g() % 8 == 0) {
        std::vector<std::string> whole;
        for (std::size_t a = 0; a < text.size();) {
            std::size_t b = text.find('\n', a);
            if (b == std::string_view::npos) b = text.size();
            whole.emplace_back(text.substr(a, b - a));
            a = b + 1;
        }
        if (structuralmove(whole, g)) {
            std::string out;
            for (const std::string& l : whole) out += l + "\n";
            if (out.size() <= maxsize) {
                std::memcpy(data, out.data(), out.size());
                return out.size();
            }
        }
    }
    std::vector<std::string_view> lines;
    for (std::size_t a = 0; a < text.size();) {
        std::size_t b = text.find('\n', a);
        b = b == std::string_view::npos ? text.size() : b + 1;
        lines.push_back(text.substr(a, b - a));
        a = b;
    }
    if (lines.empty()) return LLVMFuzzerMutate(data, size, maxsize);
    // A kind of line first, then a line of that kind: the two fish lines
    // are as likely to be changed as the two hundred neuron lines.
    const auto kind = [](std::string_view line) { return line.substr(0, line.find_first_of(" \n")); };
    std::vector<std::string_view> kinds;
    for (std::string_view l : lines)
        if (std::find(kinds.begin(), kinds.end(), kind(l)) == kinds.end()) kinds.push_back(kind(l));
    const std::string_view chosen = kinds[g() % kinds.size()];
    std::vector<std::size_t> ofkind;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (kind(lines[i]) == chosen) ofkind.push_back(i);
    const std::size_t at = ofkind[g() % ofkind.size()];
    std::string out;
    out.reserve(size + 64);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i != at) {
            out += lines[i];
            continue;
        }
        switch (g() % 8) {
        case 0:  // drop the line
            break;
        case 1:  // the line twice
            out += lines[i];
            out += lines[i];
            break;
        default: {  // one of its words changed
            std::string_view line = lines[i];
            const bool newline = line.ends_with('\n');
            if (newline) line.remove_suffix(1);
            const auto words = split(line);
            const std::size_t w = g() % words.size();
            // The same word of another line that begins alike, if one does.
            std::string_view sibling;
            std::vector<std::size_t> alike;
            for (std::size_t k = 0; k < lines.size(); ++k)
                if (k != i && lines[k].starts_with(words[0]) && lines[k].size() > words[0].size() &&
                    lines[k][words[0].size()] == ' ')
                    alike.push_back(k);
            if (!alike.empty()) {
                const std::string_view other = lines[alike[g() % alike.size()]];
                const auto theirs = split(other.substr(0, other.find('\n')));
                if (w < theirs.size()) sibling = theirs[w];
            }
            for (std::size_t k = 0; k < words.size(); ++k) {
                if (k) out += ' ';
                if (k == w)
                    out += changed(words[k], sibling, g);
                else
                    out += words[k];
            }
            if (newline) out += '\n';
        }
        }
    }
    if (out.size() > maxsize) return LLVMFuzzerMutate(data, size, maxsize);
    std::memcpy(data, out.data(), out.size());
    return out.size();
}
