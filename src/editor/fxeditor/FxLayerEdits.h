#pragma once

#include <juce_data_structures/juce_data_structures.h>

class FxCompoundShape;
class FxShape;
class SpaceFx;

/**
    The effect browser's edits of the displayed scene's layers. Each runs inside the scene's
    serialisation (SpaceFx::ScopedSceneEdit), so the render thread never draws a layer while it is
    changed, and tells the listeners once the lock is released.

    An answer to a dialog arrives later, when the rows may have moved: such edits name their layer
    by a LayerRef taken when the question was asked, and change that layer or nothing.

    Message thread only.
*/
namespace fxedit
{
/**
    A layer named by identity: its tree, which this handle keeps alive, so no layer made later can
    take its place. Empty for no layer.
*/
struct LayerRef
{
    juce::ValueTree tree;

    bool isEmpty() const noexcept { return !tree.isValid(); }
    bool refersTo (const FxShape& layer) const noexcept;
};

/** The displayed scene's layer at the index (empty when there is none). */
LayerRef layerAt (SpaceFx& spaceFx, int index);

/** The displayed scene's selected layer (empty when none is selected). */
LayerRef selectedLayer (SpaceFx& spaceFx);

/** Where the layer sits in the scene, or -1 when it is not one of its layers. Inside the lock. */
int indexOf (const FxCompoundShape& scene, const LayerRef& layer);

/**
    Takes the layer out of the displayed scene; the selection then names the layer that followed it
    (the projected area when it was the last ordinary layer). The listeners are told while the
    layer still exists, and it is deleted after them, outside the lock. False, changing nothing,
    when the layer is no longer in the displayed scene or is the projected area.
*/
bool deleteLayer (SpaceFx& spaceFx, const LayerRef& layer);

/** Renames the layer when it is still in the displayed scene (any text, an empty one too) and tells
    the listeners in every case. False when the layer is gone. */
bool renameLayer (SpaceFx& spaceFx, const LayerRef& layer, const juce::String& name);

/** Shows or hides the displayed scene's layer at the index and tells the listeners. */
void toggleHidden (SpaceFx& spaceFx, int index);

/** Solo: hides every other layer and shows the one at the index; when every other layer was hidden
    already, shows them all. Tells the listeners. */
void soloLayer (SpaceFx& spaceFx, int index);
} // namespace fxedit
