// lumora_icon_layout_probe: runs the device panel's icon placements on a table of cases and prints
// where every icon went, for icon_layout_reference.py to check against its own computation.
//
// Reads cases from standard input, one per block:
//   case <name> <panelWidth> <panelHeight> <operation> <a> <b> <c> <iconCount>
//   icon <x> <y> <scale> <showLbl> <labelCharacters>      (iconCount lines, in selection order)
// <operation> is row, column, circle, grid (a = row size, b = corner, c = direction), align
// (a = menu item id) or all (the whole-plan grid). Prints for each case:
//   case <name> placed <0|1> charWidth <n> fontHeight <h>
//   icon <x> <y> <head xpos> <head ypos> <head sz> <selected 0|1>
// Exit code 1 on a malformed table.

#include "dmx/fixtures/DmxFixtures.h"
#include "editor/devices/DeviceIcon.h"
#include "editor/devices/IconArrangement.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{
int failWith (const std::string& message)
{
    std::fprintf (stderr, "lumora_icon_layout_probe: %s\n", message.c_str());
    return 1;
}

struct IconSpec
{
    float x = 0.0f, y = 0.0f, scale = 1.0f;
    int showLbl = 0, labelCharacters = 0;
};

bool runCase (const std::string& name, int width, int height, const std::string& operation, int a, int b, int c,
              const std::vector<IconSpec>& specs)
{
    juce::Component panel;
    panel.setSize (width, height);

    std::vector<std::unique_ptr<DmxFixtureHead>> heads;
    std::vector<std::unique_ptr<DeviceIcon>> owned;
    std::vector<DeviceIcon*> icons;

    for (size_t i = 0; i < specs.size(); ++i)
    {
        const auto& spec = specs[i];
        auto head = std::make_unique<DmxFixtureHead> ((int) i * 4 + 1);
        head->xpos = spec.x;
        head->ypos = spec.y;
        head->scale = spec.scale;
        head->showLbl = spec.showLbl;
        owned.push_back (std::make_unique<DeviceIcon> (head.get(), &panel,
                                                       juce::String::repeatedString ("M", spec.labelCharacters),
                                                       (int) i * 4 + 1, (int) i % 6));
        icons.push_back (owned.back().get());
        heads.push_back (std::move (head));
    }

    bool placed = false;
    std::vector<DeviceIcon*> selection;

    if (operation == "row")
        placed = icon_layout::arrangeSelection (icons, icon_layout::Arrangement::row);
    else if (operation == "column")
        placed = icon_layout::arrangeSelection (icons, icon_layout::Arrangement::column);
    else if (operation == "circle")
        placed = icon_layout::arrangeSelection (icons, icon_layout::Arrangement::circle);
    else if (operation == "grid")
        placed = icon_layout::arrangeGrid (icons, a, (icon_layout::GridCorner) b, (icon_layout::GridDirection) c);
    else if (operation == "align")
    {
        icon_layout::alignSelection (icons, a);
        placed = true;
    }
    else if (operation == "all")
        placed = icon_layout::arrangeAllIcons (icons, selection);
    else
        return false;

    const auto* first = owned.empty() ? nullptr : owned.front().get();
    std::printf ("case %s placed %d charWidth %d fontHeight %.9g\n", name.c_str(), placed ? 1 : 0,
                 first != nullptr ? first->charWidth : 0, first != nullptr ? (double) first->fontHeight : 0.0);

    for (auto* icon : icons)
        std::printf ("icon %.9g %.9g %.9g %.9g %.9g %d\n", (double) icon->x, (double) icon->y,
                     (double) icon->getHead()->xpos, (double) icon->getHead()->ypos, (double) icon->getHead()->sz,
                     icon->isSelected() ? 1 : 0);

    return true;
}
} // namespace

int main()
{
    const juce::ScopedJuceInitialiser_GUI gui;
    std::string line;

    while (std::getline (std::cin, line))
    {
        std::istringstream in (line);
        std::string word, name, operation;

        if (!(in >> word) || word != "case")
            continue;

        int width = 0, height = 0, a = 0, b = 0, c = 0, count = 0;

        if (!(in >> name >> width >> height >> operation >> a >> b >> c >> count) || width < 1 || height < 1 ||
            count < 0)
            return failWith ("bad case line: " + line);

        std::vector<IconSpec> specs ((size_t) count);

        for (auto& spec : specs)
        {
            std::string iconLine, tag;

            if (!std::getline (std::cin, iconLine))
                return failWith ("case " + name + " ends early");

            std::istringstream iconIn (iconLine);

            if (!(iconIn >> tag >> spec.x >> spec.y >> spec.scale >> spec.showLbl >> spec.labelCharacters) ||
                tag != "icon")
                return failWith ("bad icon line: " + iconLine);
        }

        if (!runCase (name, width, height, operation, a, b, c, specs))
            return failWith ("unknown operation " + operation);
    }

    std::fflush (stdout);
    return 0;
}
