#include "surface/look/PopupLF.h"

PopupLF& PopupLF::getInstance()
{
    // Deliberately never deleted: menus shown asynchronously keep a pointer to it.
    static auto* instance = new PopupLF();
    return *instance;
}

void PopupLF::applyTo (juce::PopupMenu& menu)
{
    menu.setLookAndFeel (&getInstance());
}

juce::Font PopupLF::getPopupMenuFont()
{
    return juce::Font (fontHeight, juce::Font::plain);
}
