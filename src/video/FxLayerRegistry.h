#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class FxShape;

namespace juce
{
class Component;
}

/**
    Which layer type a scene element's tag makes. The drawn layers and the nested scene are known
    from the start; later layer types register their tag once at start-up. "FxVideo" is not here:
    the scene makes its own projected area.

    Safe from any thread (a lock guards the table); creating a layer belongs to whoever builds the
    scene.
*/
namespace FxLayerTypes
{
/** Builds a layer from its element (null: the defaults). */
using Factory = std::function<std::unique_ptr<FxShape> (const juce::XmlElement* element)>;

/** Makes tag build layers with factory, replacing an earlier registration of the tag. */
void registerType (const juce::String& tag, Factory factory);

/** A new layer for the element's tag, or null when no layer type has that tag. */
std::unique_ptr<FxShape> create (const juce::XmlElement& element);

/** True when a layer type has that tag. */
bool isRegistered (const juce::String& tag);

/** The tags and factories of the layers that show media files (text, pictures, videos), known from
    the start like the drawn layers; in a source file of their own, so that a program reading
    scenes without touching files (the scene fuzzer) can leave them out. */
std::vector<std::pair<juce::String, Factory>> mediaTypes();
} // namespace FxLayerTypes

/**
    The editors of the layer types, by tree type ("FxCircle" ...). The GUI library registers them;
    the headless scene only asks. Safe from any thread; the editors are made on the message thread.
*/
namespace FxLayerPanels
{
/** Makes the editor of a layer; the caller owns it. */
using Factory = std::function<juce::Component*(FxShape& layer)>;

/** Makes typeName's layers use factory for their editor, replacing an earlier registration. */
void registerPanel (const juce::String& typeName, Factory factory);

/** The layer's editor, or null when none is registered for its tree type. */
juce::Component* createPanel (FxShape& layer);
} // namespace FxLayerPanels
