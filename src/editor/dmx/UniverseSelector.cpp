/*
 * Builds a column of four buttons and turns their clicks into calls on the fader rack, the
 * overview strip, a menu or a dialog. buttonClicked() tells the buttons apart by address. A menu
 * choice arrives later, in a callback that hands it to chooseUniverse(), which brings the rack and
 * the strip to the new universe. The menu and the configuration dialog are opened through the
 * dialog service with dialogs as their owner, and the destructor closes them before it deletes the
 * children.
 */
#include "editor/dmx/UniverseSelector.h"

#include "dmx/universe/DmxUniverse.h"
#include "editor/dmx/FaderRack.h"
#include "editor/look/GuiColours.h"
#include "editor/look/OrvixButton.h"
#include "editor/dmx/OutputEditor.h"
#include "platform/Settings.h"
#include "surface/dmx/TweakChannelsPanel.h"

#include <algorithm>

namespace
{
using DmxSizes::channelsPerUniverse;
constexpr int menuItemHeight = 20;
constexpr int itemsPerColumn = 8;

/** c × 0.71428573, truncated, for red, green and blue; alpha kept. */
juce::Colour darker (juce::Colour c)
{
    // The cast drops the fraction: 255 gives 182.14 and so 182, 100 gives 71.43 and so 71.
    auto step = [] (juce::uint8 v) { return (juce::uint8) (int) ((float) v * 0.71428573f); };
    return juce::Colour (step (c.getRed()), step (c.getGreen()), step (c.getBlue()), c.getAlpha());
}
} // namespace

UniverseSelector::UniverseSelector (FaderRack& rackToUse, FaderScroller& scrollerToUse)
    : rack (rackToUse), scroller (scrollerToUse)
{
    setName ("UniverseSelector");

    selectButton = new juce::TextButton ("Select\n universe: 1");
    configureButton = new OrvixButton ("Configure\nuniverses");
    configureButton->setTooltip ({});
    modifyButton = new juce::TextButton ("Modify\nchannels");
    hideUnusedButton = new juce::TextButton ("Hide unused\nchannels");
    hideUnusedButton->setClickingTogglesState (true);

    // The buttons are of two classes, so the casts give the braced list the single element type it
    // needs.
    for (juce::Button* button : {static_cast<juce::Button*> (selectButton), static_cast<juce::Button*> (configureButton),
                                 static_cast<juce::Button*> (modifyButton),
                                 static_cast<juce::Button*> (hideUnusedButton)})
    {
        addAndMakeVisible (button);
        button->addListener (this);
    }

    // A stored 1 takes effect at once, through buttonClicked().
    hideUnusedButton->setToggleState (getSettingInt ("hideUnused", 0) == 1, juce::sendNotificationSync);
}

UniverseSelector::~UniverseSelector()
{
    for (juce::Button* button : {static_cast<juce::Button*> (selectButton), static_cast<juce::Button*> (configureButton),
                                 static_cast<juce::Button*> (modifyButton),
                                 static_cast<juce::Button*> (hideUnusedButton)})
        button->removeListener (this);

    // Closed while the buttons still exist, since the menu is shown with selectButton as its
    // target.
    dialogs.closeAll();
    ChannelsWindow::closeCurrent();

    // Counting down keeps the remaining indices valid as children are removed.
    for (int i = getNumChildComponents(); --i >= 0;)
    {
        auto* child = getChildComponent (i);
        removeChildComponent (child);
        delete child;
    }
}

juce::TextButton& UniverseSelector::getConfigureButton() const noexcept
{
    return *configureButton;
}

void UniverseSelector::paint (juce::Graphics& g)
{
    g.fillAll (darker (guiBaseColour()));
}

void UniverseSelector::resized()
{
    const int w = getWidth() > 20 ? getWidth() - 20 : 0;
    const int h = getHeight() > 20 ? getHeight() - 20 : 0;
    // The 40 is the sum of the three gaps (10 + 20 + 10). At a height of 300, h is 280 and b is
    // 60, so the buttons start at 10, 80, 160 and 230 and the last ends at 290, leaving 10 below.
    // Under a height of 64, b is 0 and the buttons have no height.
    const int b = std::max (0, (h - 40) / 4);

    // From the top: select, 10, hide, 20, configure, 10, modify; all shrink to what is left.
    int y = 10;
    int left = h;

    auto place = [&] (juce::Component& c, int gapBefore, int height)
    {
        // Gap and height are each cut to what is left, so left never goes below zero.
        const int gap = std::min (gapBefore, left);
        y += gap;
        left -= gap;
        const int hh = std::min (height, left);
        c.setBounds (10, y, w, hh);
        y += hh;
        left -= hh;
    };

    place (*selectButton, 0, std::min (h, b));
    place (*hideUnusedButton, 10, b);
    place (*configureButton, 20, b);
    place (*modifyButton, 10, b);
}

juce::PopupMenu UniverseSelector::createUniverseMenu() const
{
    juce::PopupMenu menu;
    const auto* u = rack.getDmxUniverse();

    for (int i = 0; i < DmxUniverse::numUniverses; ++i)
    {
        // Fixture channels count from 1 across all universes: with 512 channels each, index 1
        // covers 513 to 1024.
        const int first = i * channelsPerUniverse + 1;
        const int last = first + channelsPerUniverse - 1;
        int count = 0;

        // A fixture that starts in one universe and ends in the next is counted in both. Without a
        // DMX universe the counts stay 0 and the names appear alone.
        if (u != nullptr)
            for (const auto& f : u->getConfig().getFixtures())
                if ((f.from >= first && f.from <= last) || (f.to >= first && f.to <= last))
                    ++count;

        auto text = "Universe " + juce::String (i + 1);

        if (count > 0)
            text << " (" << count << ")";

        // Starts a new column before items 9, 17 and so on.
        if (i > 0 && i % itemsPerColumn == 0)
            menu.addColumnBreak();

        // The id is the index plus 1, because a popup menu returns 0 when it is dismissed.
        menu.addItem (i + 1, text, true, i == universe);
    }

    return menu;
}

void UniverseSelector::chooseUniverse (int newUniverse)
{
    universe = newUniverse;

    // Rack and strip are each compared with their own current universe, so choosing the one
    // already shown rebuilds nothing.
    if (rack.getUniverse() != universe)
    {
        rack.setUniverse (universe);
        rack.rebuild (nullptr, nullptr);
        rack.resized();
    }

    if (scroller.getUniverse() != universe)
    {
        scroller.setUniverse (universe);
        scroller.updateThumbWidth();
        scroller.repaint();
    }

    selectButton->setButtonText ("Universe: " + juce::String (universe + 1));
}

void UniverseSelector::buttonClicked (juce::Button* button)
{
    if (button == hideUnusedButton)
    {
        // The button has already flipped its state when the listener is called, so this reads the
        // new setting.
        const bool hide = hideUnusedButton->getToggleState();
        rack.setHideUnused (hide);
        rack.rebuild (nullptr, nullptr);
        rack.resized();
        scroller.setHideUnused (hide);
    }
    else if (button == selectButton)
    {
        gui::MenuRequest request;
        request.menu = createUniverseMenu();
        request.target = selectButton;
        request.owner = &dialogs;
        request.standardItemHeight = menuItemHeight;

        // The menu answers asynchronously, possibly after this component has been deleted; the
        // safe pointer is then null.
        const SafePointer<UniverseSelector> self (this);
        gui::getGuiDialogService().showMenu (request,
                                             [self] (int result)
                                             {
                                                 // Drops a dismissed menu (0) and undoes the id
                                                 // offset: result 3 chooses index 2, labelled
                                                 // "Universe 3".
                                                 if (self != nullptr && result > 0
                                                     && result <= DmxUniverse::numUniverses)
                                                     self->chooseUniverse (result - 1);
                                             });
    }
    else if (button == configureButton)
    {
        auto* u = rack.getDmxUniverse();

        if (u == nullptr)
            return;

        gui::ContentDialogRequest request;
        request.title = "Configure Universes";
        request.content = std::make_unique<AllOutputs> (*u);
        request.resizable = true;
        request.background = juce::Colour (AllOutputs::backgroundColour);
        request.owner = &dialogs;
        gui::getGuiDialogService().showContentDialog (std::move (request), {});
    }
    else if (button == modifyButton)
    {
        ChannelsWindow::show (rack.getDmxUniverse());
    }
}
