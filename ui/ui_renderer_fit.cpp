// Lines fitted into a box: flowed on into an empty next line, drawn smaller, or cut.
#include "ui/ui_renderer.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

struct Span {
    float left, right, centre;
};

// The ink of `text` centred on the span at `size`.
UiRect centredInk(const UiRenderer& ui, std::string_view text, const Span& span, float y, float size) {
    return ui.textInk(text, span.centre - ui.textWidth(text, size) / 2, y, size, true);
}

bool fits(const UiRenderer& ui, std::string_view text, const Span& span, float y, float size) {
    const UiRect ink = centredInk(ui, text, span, y, size);
    return ink.x0 >= span.left && ink.x1 <= span.right;
}

// Where each word of `text` ends (one past its last character).
std::vector<std::size_t> wordEnds(std::string_view text) {
    std::vector<std::size_t> ends;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != ' ' && (i + 1 == text.size() || text[i + 1] == ' ')) ends.push_back(i + 1);
    }
    return ends;
}

// The longest run of whole words from the start that fits; at least the first word.
std::size_t fittingPrefix(const UiRenderer& ui, std::string_view text, const Span& span, float y, float size) {
    const std::vector<std::size_t> ends = wordEnds(text);
    if (ends.empty()) return text.size();
    std::size_t kept = ends.front();
    for (std::size_t end : ends) {
        if (!fits(ui, text.substr(0, end), span, y, size)) break;
        kept = end;
    }
    return kept;
}

// The text cut after a word (or, for one long word, after a character) with "..." that fits.
std::string cutToFit(const UiRenderer& ui, std::string_view text, const Span& span, float y, float size) {
    const std::vector<std::size_t> ends = wordEnds(text);
    for (std::size_t k = ends.size(); k-- > 1;) {
        std::string candidate = std::string(text.substr(0, ends[k - 1])) + "...";
        if (fits(ui, candidate, span, y, size)) return candidate;
    }
    std::string word(text.substr(0, ends.empty() ? text.size() : ends.front()));
    while (!word.empty() && !fits(ui, word + "...", span, y, size)) word.pop_back();
    return word + "...";
}

// The text cut in the middle with "..." so that its start and its end fit.
std::string cutKeepingEnds(const UiRenderer& ui, std::string_view text, const Span& span, float y, float size) {
    for (float width = span.right - span.left;; width -= size / 2) {
        std::string candidate = ui.shortenKeepingEnds(text, size, width);
        if (width <= size || fits(ui, candidate, span, y, size)) return candidate;
    }
}

}  // namespace

void UiRenderer::drawDescription(const UiRect& box, float padding, std::initializer_list<UiTextLine> given,
                                 const UiFit& fit) {
    const Span span{box.x0 + padding, box.x1 - padding, (box.x0 + box.x1) / 2};
    std::vector<UiTextLine> lines(given);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        UiTextLine& line = lines[i];
        if (line.text.empty()) continue;
        if (!fits(*this, line.text, span, line.y, line.size) && i + 1 < lines.size() && lines[i + 1].text.empty()) {
            // Flow on into the empty next line, in this line's size and colour.
            const std::size_t kept = fittingPrefix(*this, line.text, span, line.y, line.size);
            const std::size_t next = line.text.find_first_not_of(' ', kept);
            if (next != std::string_view::npos) {
                lines[i + 1] = UiTextLine{line.text.substr(next), lines[i + 1].y, line.size, line.colour};
                line.text = line.text.substr(0, kept);
            }
        }
        float size = line.size;
        const float smallest = line.size * fit.smallestShare;
        for (int step = 0; step < 4 && !fits(*this, line.text, span, line.y, size); ++step) {
            // The side that reaches further out decides: the shadow makes the ink lean right.
            const UiRect ink = centredInk(*this, line.text, span, line.y, size);
            const float share = std::min((span.right - span.centre) / (ink.x1 - span.centre),
                                         (span.centre - span.left) / (span.centre - ink.x0));
            size = std::max(smallest, size * share * 0.999f);
        }
        // A smaller line keeps its middle where it was.
        const float y = line.y + (line.size - size) / 2;
        std::string shown(line.text);
        if (!fits(*this, shown, span, y, size)) {
            shown = fit.keepEnds ? cutKeepingEnds(*this, line.text, span, y, size)
                                 : cutToFit(*this, line.text, span, y, size);
        }
        drawTextSolid(shown, span.centre - textWidth(shown, size) / 2, y, size, line.colour, true);
    }
}

std::string UiRenderer::cutToWidth(std::string_view text, float size, float maxWidth) const {
    if (textWidth(text, size) <= maxWidth) return std::string(text);
    std::string start(text);
    while (!start.empty() && textWidth(start + "...", size) > maxWidth) start.pop_back();
    while (!start.empty() && start.back() == ' ') start.pop_back();
    return start + "...";
}
