/*
 * Keeps a layer's shared state in a value tree and mirrors its name and rectangle into members
 * that drawing can read cheaply. Setters and loadXml write the tree, and the tree listener then
 * refreshes the mirror, so the listener has to be attached before the first bounds are written.
 * For a frame, update advances the layer's own properties and updateModifiers the four modifiers,
 * while draw turns the rectangle into pixels, clips to it and passes the rotator's angle to the
 * scroller. Properties are owned by unique_ptr slots, and typeProperties holds plain pointers that
 * must be kept in step with them.
 */
#include "video/FxShape.h"

#include "video/FxEnvironment.h"
#include "video/FxLayerRegistry.h"

namespace
{
const juce::Identifier nameId ("name");
const juce::Identifier xId ("x");
const juce::Identifier yId ("y");
const juce::Identifier wId ("w");
const juce::Identifier hId ("h");

/** A layer position or size as pixels may take it: limited to +-16 frames, 0 when no number. */
float limitedPosition (float value) noexcept
{
    // False for NaN alone, which jlimit would pass on to the integer conversion in draw.
    // Infinities are caught by the limits.
    if (!(value == value))
        return 0.0f;

    return juce::jlimit (-fx::positionLimit, fx::positionLimit, value);
}
} // namespace

FxShape::FxShape (int typeNumber, const juce::Identifier& className, const juce::String& layerName)
    : FxAudioTracker (className), type (typeNumber), scroller (*this)
{
    colour.setColours (juce::Colour (0xFFFF0000), juce::Colour (0xFF0000FF));
    // Sets the cached name without writing it to the tree; refreshCachedValues relies on that
    // distinction.
    name = layerName.isNotEmpty() ? layerName : className.toString();

    // Attached before any bounds are written, since x, y, w and h are filled through the listener.
    tree.addListener (this);
    // Named explicitly because a virtual call in a constructor can't reach a derived class's
    // override.
    FxShape::createCommonProperties();

    // Children share their data with the modifiers' own trees, so later modifier changes show up
    // in createXml without copying.
    tree.appendChild (colour.tree, nullptr);
    tree.appendChild (scroller.tree, nullptr);
    tree.appendChild (rotator.tree, nullptr);
    tree.appendChild (trails.tree, nullptr);

    // Replaces the full-frame rectangle that createCommonProperties has just set; the layer now
    // covers 0.1 to 0.9 of the frame both ways.
    setBounds (0.1f, 0.1f, 0.8f, 0.8f);
}

FxShape::~FxShape()
{
    tree.removeListener (this);
}

void FxShape::createCommonProperties()
{
    // Building a property writes its defaults into the tree, so calling this again resets the
    // three properties and their modulation, and pointers to the old ones become invalid.
    opacity = std::make_unique<FxProperty> (this, "Effect : Mix", "opacity", 1.0f, 0.0f, 1.0f);
    video = std::make_unique<FxProperty> (this, "Effect : Video", "video", 1.0f, 0.0f, 1.0f);
    lights = std::make_unique<FxProperty> (this, "Effect : Lights", "lights", 1.0f, 0.0f, 1.0f);
    setBounds (0.0f, 0.0f, 1.0f, 1.0f);
}

void FxShape::update (float ms)
{
    // Modifiers are not advanced here; updateModifiers does that, as they also need the audio
    // levels.
    opacity->update (ms);
    video->update (ms);
    lights->update (ms);

    for (auto* property : typeProperties)
        property->update (ms);
}

void FxShape::resyncOscillators()
{
    rotator.resyncOscillators();
    scroller.resyncOscillators();
    trails.resyncOscillators();
    colour.resyncOscillators();

    opacity->restart();
    video->restart();
    lights->restart();

    for (auto* property : typeProperties)
        property->restart();
}

juce::Component* FxShape::createPanel()
{
    return FxLayerPanels::createPanel (*this);
}

void FxShape::setName (const juce::String& newName)
{
    name = newName;
    tree.setProperty (nameId, newName, nullptr);
}

void FxShape::setBounds (float newX, float newY, float newW, float newH)
{
    // A write that changes a side calls the listener at once, so between these lines the cached
    // rectangle mixes old and new sides.
    tree.setProperty (xId, newX, nullptr);
    tree.setProperty (yId, newY, nullptr);
    tree.setProperty (wId, newW, nullptr);
    tree.setProperty (hId, newH, nullptr);
}

void FxShape::valueTreePropertyChanged (juce::ValueTree& changedTree, const juce::Identifier& property)
{
    // A tree also reports changes in its children, so a modifier's property with a matching name
    // must not refresh the layer's rectangle.
    if (changedTree != tree)
        return;

    if (property == nameId || property == xId || property == yId || property == wId || property == hId)
        refreshCachedValues();
}

void FxShape::refreshCachedValues()
{
    // A value that is no finite number counts as missing: the rectangle keeps what it had.
    x = (float) fx::readNumber (tree.getProperty (xId), (double) x);
    y = (float) fx::readNumber (tree.getProperty (yId), (double) y);
    w = (float) fx::readNumber (tree.getProperty (wId), (double) w);
    h = (float) fx::readNumber (tree.getProperty (hId), (double) h);

    // Without this test, the first bounds written in the constructor would replace the cached name
    // with an empty one, as the tree has no name yet.
    if (tree.hasProperty (nameId))
        name = tree.getProperty (nameId).toString();
}

void FxShape::loadXml (const juce::XmlElement* element)
{
    if (element == nullptr)
        return;

    for (const auto* id : {&xId, &yId, &wId, &hId, &nameId})
    {
        const auto text = element->getStringAttribute (id->toString());

        // Stored as text and converted when the listener refreshes the cache; a missing or empty
        // attribute leaves the value alone.
        if (text.isNotEmpty())
            tree.setProperty (*id, text, nullptr);
    }

    opacity->loadXml (*element);
    video->loadXml (*element);
    lights->loadXml (*element);

    const auto loadModifier = [element] (FxModifier& modifier, const char* tag)
    {
        // A missing child element leaves that modifier at its current settings.
        if (const auto* child = element->getChildByName (tag))
            modifier.loadXml (*child);
    };

    loadModifier (colour, "FxColour");
    loadModifier (rotator, "FxRotator");
    loadModifier (scroller, "FxScroller");
    loadModifier (trails, "FxTrails");
}

float FxShape::getEffectiveOpacity (bool isOutput) const noexcept
{
    const float a = opacity->getValue();
    // Both switches end at 1, so truncation lets the layer show only at the full value: 0.99
    // becomes 0 and hides it. Modulating a switch therefore makes the layer blink.
    const int passSwitch = fx::truncateToInt (isOutput ? video->getValue() : lights->getValue());

    // With a fade alpha of 0.5 and an opacity of 0.8, the result is 0.4.
    if (passSwitch != 0 && a != 0.0f && fadeAlpha != 0.0f && !hidden)
        return fadeAlpha * a;

    return 0.0f;
}

void FxShape::draw (juce::Graphics& g, bool isOutput, float width, float height)
{
    // In a 1920 x 1080 target, the default bounds give 192, 108, 1536, 864. Limiting first keeps
    // the products within the range of an int for ordinary frame sizes.
    pixelBounds = {fx::truncateToInt ((double) (width * limitedPosition (x))),
                   fx::truncateToInt ((double) (height * limitedPosition (y))),
                   fx::truncateToInt ((double) (width * limitedPosition (w))),
                   fx::truncateToInt ((double) (height * limitedPosition (h)))};

    const auto [px, py, pw, ph] = pixelBounds;

    // Restores the clip region and transform on leaving, so they don't carry over to whatever is
    // drawn next.
    juce::Graphics::ScopedSaveState state (g);
    // Set before the rotation, so the clip rectangle stays upright while the content turns inside
    // it.
    g.reduceClipRegion (px, py, pw, ph);

    const float angle = rotator.advanceAngle();
    scroller.draw (g, (float) px, (float) py, (float) pw, (float) ph, angle, isOutput);
}

void FxShape::updateModifiers (float ms, float subLevel, float loLevel, float midLevel, float hiLevel)
{
    // The casts give the list one element type, which it can't deduce from four different classes.
    for (FxModifier* modifier : {static_cast<FxModifier*> (&rotator), static_cast<FxModifier*> (&scroller),
                                 static_cast<FxModifier*> (&trails), static_cast<FxModifier*> (&colour)})
    {
        // Levels go in first so that update works with this frame's audio rather than the last
        // one's.
        modifier->setLevels (ms, subLevel, loLevel, midLevel, hiLevel);
        modifier->update (ms);
    }
}

std::vector<FxProperty*> FxShape::getAllProperties() const
{
    // The pointers are not owned and become invalid when a property is replaced, so fetch the list
    // again after createCommonProperties or makeTypeProperty.
    std::vector<FxProperty*> all{opacity.get(), video.get(), lights.get()};

    for (const FxModifier* modifier :
         {static_cast<const FxModifier*> (&colour), static_cast<const FxModifier*> (&scroller),
          static_cast<const FxModifier*> (&rotator), static_cast<const FxModifier*> (&trails)})
        all.insert (all.end(), modifier->getProperties().begin(), modifier->getProperties().end());

    all.insert (all.end(), typeProperties.begin(), typeProperties.end());
    return all;
}

bool FxShape::ownsProperty (const FxProperty* property) const noexcept
{
    if (property == nullptr)
        return false;

    // Compares owners instead of searching the lists, but reads the property to do so, so the
    // pointer must still be alive.
    const auto* owner = property->getOwner();
    return owner == this || owner == &colour || owner == &scroller || owner == &rotator || owner == &trails;
}

FxProperty* FxShape::makeTypeProperty (std::unique_ptr<FxProperty>& slot, const juce::String& displayName,
                                       const juce::String& id, float defaultValue, float minimum, float maximum)
{
    // The old pointer must leave the list before the slot is reassigned, as that destroys the
    // property and would leave a dangling entry. A replaced property moves to the end of the list.
    if (slot != nullptr)
        typeProperties.erase (std::remove (typeProperties.begin(), typeProperties.end(), slot.get()),
                              typeProperties.end());

    slot = std::make_unique<FxProperty> (this, displayName, id, defaultValue, minimum, maximum);
    typeProperties.push_back (slot.get());
    return slot.get();
}

void FxShape::loadTypeProperties (const juce::XmlElement* element)
{
    if (element == nullptr)
        return;

    // Run after the type has made its properties, since creating one writes defaults over loaded
    // values.
    for (auto* property : typeProperties)
        property->loadXml (*element);
}
