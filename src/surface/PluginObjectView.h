#pragma once

#include "surface/PluginImage.h"
#include "surface/PluginObject.h"

#include <memory>

class PluginObjectListener;

/**
    The base of every control-surface view: a PluginObject with a listener that receives its events,
    a selection flag (set by the container in design mode, drawn as a yellow outline) and the
    frames of its image, which it owns.

    Message thread only.
*/
class PluginObjectView : public PluginObject
{
public:
    /** The colour of the selection outline. */
    static constexpr juce::uint32 selectionColour = 0xFFFFFF00;

    /** A view reporting to the listener (not owned; may be null). */
    explicit PluginObjectView (PluginObjectListener* listener = nullptr);
    ~PluginObjectView() override;

    /** Draws the selection outline while selected; nothing otherwise. */
    void paint (juce::Graphics& g) override;

    /** Stores the flag; the view and its children take mouse clicks only while active, so that
        clicks on an inactive view fall through to the component behind it. */
    void setActive (bool shouldBeActive) override;

    /** Stores the tag and tells the listener (tagChanged), when there is one. */
    void setTag (int newTag) override;

    /** The frame that shows the current value; a null image here. */
    virtual juce::Image getCurrentImage();

    /** New frames of the image of that path (the caller keeps them, normally as the view's images). */
    virtual std::unique_ptr<PluginImages> createImages (const juce::String& imagePath);

    PluginObjectListener* getListener() const noexcept { return listener; }
    void setListener (PluginObjectListener* newListener) noexcept { listener = newListener; }

    /** Sets the selection flag and repaints when it changes. */
    void setSelected (bool shouldBeSelected);
    bool isSelected() const noexcept { return selected; }

    /** The view's own frames; null when it has none. */
    const PluginImage* getImages() const noexcept { return images.get(); }

protected:
    /** Draws the 1-pixel selection outline round the view's bounds. */
    void paintSelection (juce::Graphics& g) const;

    PluginObjectListener* listener = nullptr;
    bool selected = false;
    std::unique_ptr<PluginImage> images;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginObjectView)
};
