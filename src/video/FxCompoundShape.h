#pragma once

#include "video/FxShape.h"

#include <memory>
#include <vector>

/**
    A scene: the ordered layers of one video effect (index 0 is drawn last, on top), the selected
    layer and the effects flag. A top-level scene always holds exactly one projected area (FxVideo),
    at the last index; it is never drawn and never written to XML.

    As a layer inside another scene (element "FxCompoundShape"), a scene is inert: it reads only the
    common attributes, draws nothing and has no editor.

    Threads: every operation runs under the scene lock (SpaceFx): drawing and updating on the render
    thread, loading and editing on the message thread.
*/
class FxCompoundShape : public FxShape
{
public:
    /** A nested, inert scene layer read from element (null: the defaults). */
    explicit FxCompoundShape (const juce::XmlElement* element = nullptr);
    ~FxCompoundShape() override;

    /** A new top-level scene: enabled, holding only the projected area, nothing selected. */
    static std::shared_ptr<FxCompoundShape> makeScene();

    /** A scene read from an element "SpaceFx": its flag ("fxEnabled" above 0, on when missing) and
        one layer per child whose tag names a layer type, in document order. */
    static std::shared_ptr<FxCompoundShape> makeSceneFromXml (const juce::XmlElement& element);

    /** The first element "SpaceFx" at or below the element (a preset's state holds it nested), or null. */
    static const juce::XmlElement* findSceneElement (const juce::XmlElement& root);

    std::unique_ptr<FxShape> clone() const override;
    void render (juce::Graphics&, bool) override {}

    /** Deletes every layer, then adds the projected area. */
    void clear();

    /** Appends the layer (ownership passes), selects it and moves it to the top, keeping the
        projected area last; returns the selected index. */
    int addShape (std::unique_ptr<FxShape> layer);

    /** Adds a layer for the element's tag at the bottom (above the projected area); elements whose
        tag names no layer type are skipped. An "FxVideo" element makes a projected area only when
        the scene has none. */
    void addShapeFromXml (const juce::XmlElement& element);

    /** Moves the first projected area to the last index, keeping the selected index value. */
    void keepProjectedAreaLast();

    /** Copies the selected layer, names it "... (copy)", "(copy 2)" ..., and puts it on top. */
    void duplicateSelected();

    void moveSelectedUp();
    void moveSelectedDown();
    void moveSelectedToTop();
    void moveSelectedToBottom();

    /** Deletes the selected layer unless it is the projected area; the selected index then names
        the layer after it. Clears the editor's current property when it belonged to that layer. */
    void deleteSelected();

    /** Takes the selected layer out of the scene as deleteSelected() does and hands it to the
        caller, who deletes it (outside the scene lock: a video layer stops its decoder thread);
        null when nothing is selected or the projected area is. */
    std::unique_ptr<FxShape> removeSelected();

    /** Writes "x", "y", "w", "h" into the selected layer's tree. */
    void setSelectedBounds (float x, float y, float w, float h);

    /** Reads "x", "y", "w", "h" of the selected layer; false when nothing is selected. */
    bool getSelectedBounds (float& x, float& y, float& w, float& h) const;

    /** Adds a star with 6 points and weight 0.5; returns its index. */
    int addStar();

    /** Adds a starfield of 300 dots of size 0.02. */
    void addStarField();

    /** Adds a projected area; returns its index. */
    int addProjectedArea();

    void updateEmptyFlag();

    /** Sets the crossfade alpha of every layer. */
    void setFadeAlpha (float alpha);

    /** Hands every layer and then its modifiers the time and levels of the frame and advances them. */
    void updateTrackers (float elapsedMilliseconds, float subLevel, float loLevel, float midLevel, float hiLevel);

    /** Draws the layers from the last to the first, skipping the projected area. */
    void draw (juce::Graphics& g, bool isOutput, float width, float height);

    /** Restarts the oscillators of every layer. */
    void resyncLayerOscillators();

    /** The scene as an element "SpaceFx" with "fxEnabled" and one child per layer but the
        projected area. */
    std::unique_ptr<juce::XmlElement> createSpaceFxXml() const;

    int getNumLayers() const noexcept { return (int) layers.size(); }
    FxShape* getLayer (int index) const noexcept;
    FxShape* getSelectedLayer() const noexcept { return getLayer (selectedIndex); }

    /** Selects a layer; an index outside the list selects nothing (-1). */
    void select (int index) noexcept;

    bool enabled = true;
    int selectedIndex = -1;
    bool empty = true;

private:
    bool isValidIndex (int index) const noexcept { return index >= 0 && index < (int) layers.size(); }
    void swapLayers (int a, int b) noexcept;
    bool hasProjectedArea() const noexcept;

    std::vector<std::unique_ptr<FxShape>> layers;
};
