/*
 * Carries pictures, text and files from the program to JavaScript functions on the page. A picture
 * is first composed with an overlay, then painted from the shown pixel buffer; the other methods
 * pass their bytes straight on.
 */
#include "platform/web/web_platform.h"

#include <emscripten.h>

namespace {

// The page's side: `Module.page` is set up by the page before the program
// starts (see app/web/page.js). Text crosses as a pointer and a length.
// (What EM_JS holds is JavaScript, which clang-format would write as C++.)
// clang-format off
EM_JS(void, pagepaint, (const unsigned char* pixels, int width, int height),
      { Module.page.paint(HEAPU8.subarray(pixels, pixels + width * height * 4), width, height); });
EM_JS(void, pageline, (const char* text, int length), { Module.page.line(UTF8ToString(text, length)); });
EM_JS(void, pagetitle, (const char* text, int length), { Module.page.title(UTF8ToString(text, length)); });
EM_JS(void, pagenote, (const char* text, int length), { Module.page.note(UTF8ToString(text, length)); });
// A fresh value of 1 comes from startdata with the head, 0 from writedata with a further row.
EM_JS(void, pagedata, (const char* text, int length, int fresh),
      { Module.page.data(UTF8ToString(text, length), fresh !== 0); });
EM_JS(void, pageerror, (const char* text, int length), { Module.page.error(UTF8ToString(text, length)); });
// The file's bytes are copied by slice, so the page can keep them after the program reuses that
// memory.
EM_JS(void, pageoffer, (const char* name, int namelength, const char* data, int length),
      { Module.page.offer(UTF8ToString(name, namelength), HEAPU8.slice(data, data + length)); });
// clang-format on

int length(std::string_view s)
{
    return static_cast<int>(s.size());
}

}  // namespace

namespace neurotank {

void weboutput::writedata(std::string_view row)
{
    pagedata(row.data(), length(row), 0);
}

void weboutput::startdata(std::string_view head)
{
    pagedata(head.data(), length(head), 1);
}

void webplatform::present()
{
    compose(overlay_);
    paint();
}

// Uses the overlay given here for this one picture; the stored overlay_ stays in place for the
// next present().
void webplatform::refresh(const overlay& draw)
{
    compose(draw);
    paint();
}

void webplatform::paint()
{
    // The page gets a view into the program's memory, not a copy, so it must use the pixels before
    // the call returns. At four bytes a pixel, 800 x 600 makes 1,920,000 bytes.
    pagepaint(shown().pixels(), shown().width(), shown().height());
}

void weboutput::writeline(std::string_view line)
{
    pageline(line.data(), length(line));
}

void webplatform::settitle(const std::string& title)
{
    pagetitle(title.data(), length(title));
}

void webplatform::note(std::string_view message)
{
    pagenote(message.data(), length(message));
}

void webplatform::error(std::string_view message)
{
    pageerror(message.data(), length(message));
}

void webplatform::offer(std::string_view name, std::string_view contents)
{
    pageoffer(name.data(), length(name), contents.data(), length(contents));
}

}  // namespace neurotank
