#pragma once

#include "video/FxModifiers.h"

#include <array>

namespace juce
{
class Component;
}

/**
    The common part of every layer of a scene: its type number, name and normalised rectangle, the
    three common properties (opacity "opacity" and the pass switches "video" and "lights"), the four
    modifiers, the crossfade alpha and the hidden flag. draw() is the pipeline every layer goes
    through: clip to the layer's pixel rectangle, rotation and spin, the scroller's copies, then the
    type's own render().

    Layer types: 0 FxCircle, 1 FxText, 2 FxRect, 3 FxMask, 4 FxVideo (the projected area), 5 FxImage,
    6 FxVPX, 7 FxStar, 8 FxStarField, 9 FxCompoundShape.

    Threads: drawing, update() and the edits all run under the scene lock (SpaceFx); the tree
    listener runs on the thread that writes the tree, which holds that lock.
*/
class FxShape : public FxAudioTracker, public juce::ValueTree::Listener
{
public:
    enum Type
    {
        circleLayer = 0,
        textLayer = 1,
        rectLayer = 2,
        maskLayer = 3,
        projectedAreaLayer = 4,
        imageLayer = 5,
        vpxLayer = 6,
        starLayer = 7,
        starFieldLayer = 8,
        compoundLayer = 9
    };

    /** A layer of the given type whose tree is typed className; an empty name gives the class name. */
    FxShape (int type, const juce::Identifier& className, const juce::String& name);
    ~FxShape() override;

    /** Advances opacity, video and lights; the types add their own properties. */
    void update (float elapsedMilliseconds) override;

    /** A new layer of the same type built from this layer's tree written as XML. */
    virtual std::unique_ptr<FxShape> clone() const = 0;

    /** Restarts the oscillators of the modifiers (rotator, scroller, trails, colour) and of opacity,
        video and lights; the types add their own. */
    virtual void resyncOscillators();

    /** The layer's editor from the panel registry (FxLayerPanels), owned by the caller; null when
        none is registered for its type. */
    virtual juce::Component* createPanel();

    /** Draws the layer's content into pixelBounds under the current transform. */
    virtual void render (juce::Graphics& g, bool isOutput) = 0;

    /** Creates opacity, video and lights (replacing existing ones), then setBounds (0, 0, 1, 1). */
    virtual void createCommonProperties();

    /** Writes "name" into the tree and the cached name. */
    void setName (const juce::String& newName);
    const juce::String& getName() const noexcept { return name; }

    /** Writes "x", "y", "w", "h" into the tree as numbers. */
    void setBounds (float x, float y, float w, float h);

    /** The cached rectangle, fractions of the frame. */
    juce::Rectangle<float> getBounds() const noexcept { return {x, y, w, h}; }

    /** Reads the common attributes and the modifier children; null does nothing. */
    void loadXml (const juce::XmlElement* element);

    /** fadeAlpha x opacity when the pass switch (video for the output, lights for the preview,
        truncated), the opacity and the fade alpha are not 0 and the layer is not hidden; else 0. */
    float getEffectiveOpacity (bool isOutput) const noexcept;

    /** The drawing pipeline into a target of width x height pixels. */
    void draw (juce::Graphics& g, bool isOutput, float width, float height);

    /** Calls FxModifier::update of the rotator, scroller, trails and colour, in this order, after
        handing each the level and time of the frame. */
    void updateModifiers (float elapsedMilliseconds, float subLevel, float loLevel, float midLevel, float hiLevel);

    /** Every property of the layer: common ones, the modifiers' and the type's. */
    std::vector<FxProperty*> getAllProperties() const;

    /** True when the property belongs to this layer or one of its modifiers. */
    bool ownsProperty (const FxProperty* property) const noexcept;

    /** The tree's value changed: refreshes the cached name and bounds. */
    void valueTreePropertyChanged (juce::ValueTree& changedTree, const juce::Identifier& property) override;

    /** Reads the cached rectangle and name from the tree; a side that is no finite number keeps
        its cached value. */
    void refreshCachedValues();

    const int type;

    FxTrails trails;
    FxScroller scroller;
    FxColour colour;
    FxRotator rotator;

    /** Set and cleared by the effect browser's eye icon. */
    bool hidden = false;

    std::unique_ptr<FxProperty> opacity, video, lights;

    /** px, py, pw, ph of the last draw. */
    std::array<int, 4> pixelBounds{};

    /** The crossfade alpha set by the scene. */
    float fadeAlpha = 1.0f;

protected:
    /** The type's own properties, in creation order; the types fill it. */
    std::vector<FxProperty*> typeProperties;

    /** Creates a type property into slot, replacing one held before, and lists it. */
    FxProperty* makeTypeProperty (std::unique_ptr<FxProperty>& slot, const juce::String& displayName,
                                  const juce::String& id, float defaultValue, float minimum, float maximum);

    /** Lets every type property read its attributes (the types' XML constructors call it). */
    void loadTypeProperties (const juce::XmlElement* element);

    /** This layer's tree written as XML, for clone(). */
    std::unique_ptr<juce::XmlElement> createXml() const { return tree.createXml(); }

private:
    juce::String name;
    float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;

    JUCE_DECLARE_NON_COPYABLE (FxShape)
};
