/*
 * Finds layers of the displayed scene and changes them under its lock. A LayerRef is turned into
 * an index only inside the edit that uses it, because rows may move between edits. The two lookups
 * that return a LayerRef open quiet edits; the four changing functions open edits that tell the
 * listeners, even when no layer is found.
 */
#include "editor/fxeditor/FxLayerEdits.h"

#include "video/FxCompoundShape.h"
#include "video/SpaceFx.h"

namespace fxedit
{
bool LayerRef::refersTo (const FxShape& layer) const noexcept
{
    // Two empty trees compare equal, so without the first test an empty reference could match a
    // layer without a tree.
    return tree.isValid() && layer.tree == tree;
}

LayerRef layerAt (SpaceFx& spaceFx, int index)
{
    const SpaceFx::ScopedSceneEdit edit (spaceFx, false);

    if (const auto* layer = edit.displayed().getLayer (index))
        return {layer->tree};

    return {};
}

LayerRef selectedLayer (SpaceFx& spaceFx)
{
    const SpaceFx::ScopedSceneEdit edit (spaceFx, false);

    if (const auto* layer = edit.displayed().getSelectedLayer())
        return {layer->tree};

    return {};
}

int indexOf (const FxCompoundShape& scene, const LayerRef& layer)
{
    for (int i = 0; i < scene.getNumLayers(); ++i)
        if (const auto* candidate = scene.getLayer (i); candidate != nullptr && layer.refersTo (*candidate))
            return i;

    return -1;
}

bool deleteLayer (SpaceFx& spaceFx, const LayerRef& layer)
{
    std::unique_ptr<FxShape> removed;

    {
        const SpaceFx::ScopedSceneEdit edit (spaceFx);
        auto& scene = edit.displayed();
        const int index = indexOf (scene, layer);

        if (index < 0 || scene.getLayer (index)->type == FxShape::projectedAreaLayer)
            return false;

        // removeSelected() works on the selection, so the layer is selected first. With the
        // projected area at 2, deleting index 1 leaves the projected area selected at 1.
        scene.select (index);
        removed = scene.removeSelected();

        // The layer that followed now has the index (the projected area is always last, so there
        // is one).
        scene.select (index);
    }

    // The edit told the listeners as it ended; the layer goes after them, outside the lock.
    return removed != nullptr;
}

bool renameLayer (SpaceFx& spaceFx, const LayerRef& layer, const juce::String& name)
{
    const SpaceFx::ScopedSceneEdit edit (spaceFx);
    auto& scene = edit.displayed();
    const int index = indexOf (scene, layer);

    if (index < 0)
        return false;

    scene.getLayer (index)->setName (name);
    return true;
}

void toggleHidden (SpaceFx& spaceFx, int index)
{
    const SpaceFx::ScopedSceneEdit edit (spaceFx);

    if (auto* layer = edit.displayed().getLayer (index))
        layer->hidden = !layer->hidden;
}

void soloLayer (SpaceFx& spaceFx, int index)
{
    const SpaceFx::ScopedSceneEdit edit (spaceFx);
    auto& scene = edit.displayed();
    auto* soloed = scene.getLayer (index);

    if (soloed == nullptr)
        return;

    // Of three layers, soloing 1 hides 0 and 2; soloing it again finds both hidden and shows all.
    // The projected area counts as one of the others.
    bool othersHidden = true;

    for (int i = 0; i < scene.getNumLayers(); ++i)
        if (i != index)
            othersHidden = othersHidden && scene.getLayer (i)->hidden;

    for (int i = 0; i < scene.getNumLayers(); ++i)
        scene.getLayer (i)->hidden = !othersHidden;

    // The loop above may have hidden this layer along with the others.
    soloed->hidden = false;
}
} // namespace fxedit
