/*
 * Keeps a scene's layers in a vector whose order is the stacking order, and edits, draws and saves
 * the scene from it. addShape appends a layer, walks it to the top by swaps of neighbours and then
 * puts the projected area back at the end. Drawing and saving follow the vector and not the order
 * of the child trees, so a move changes the vector alone. The selected index, the empty flag and
 * the global fx::currentFxProperty have to be kept in step when layers come and go.
 */
#include "video/FxCompoundShape.h"

#include "video/FxDrawnLayers.h"
#include "video/FxEnvironment.h"
#include "video/FxLayerRegistry.h"
#include "video/FxVideo.h"

namespace
{
bool isProjectedArea (const FxShape& layer) noexcept
{
    return layer.type == FxShape::projectedAreaLayer;
}

/** The suffix of a copy of a layer named n: "(copy)", or the next number after the first
    "(copy", "(copy 2" ... "(copy 19" that n contains. */
juce::String copySuffixFor (const juce::String& n)
{
    if (n.contains ("(copy)"))
        return "(copy 2)";

    for (int k = 2; k <= 19; ++k)
        if (n.contains ("(copy " + juce::String (k)))
            return "(copy " + juce::String (k + 1) + ")";

    return "(copy)";
}
} // namespace

FxCompoundShape::FxCompoundShape (const juce::XmlElement* element) : FxShape (compoundLayer, "FxCompoundShape", {})
{
    loadXml (element);
}

FxCompoundShape::~FxCompoundShape() = default;

std::shared_ptr<FxCompoundShape> FxCompoundShape::makeScene()
{
    auto scene = std::make_shared<FxCompoundShape>();
    scene->enabled = true;
    scene->empty = true;
    scene->selectedIndex = -1;
    scene->clear();
    return scene;
}

const juce::XmlElement* FxCompoundShape::findSceneElement (const juce::XmlElement& root)
{
    if (root.hasTagName ("SpaceFx"))
        return &root;

    for (const auto* child : root.getChildIterator())
        if (const auto* found = findSceneElement (*child))
            return found;

    return nullptr;
}

std::shared_ptr<FxCompoundShape> FxCompoundShape::makeSceneFromXml (const juce::XmlElement& element)
{
    auto scene = makeScene();
    // A missing attribute means on; "0", a negative number or text that is no number means off.
    scene->enabled = !element.hasAttribute ("fxEnabled") || element.getIntAttribute ("fxEnabled") > 0;

    for (const auto* child : element.getChildIterator())
        scene->addShapeFromXml (*child);

    // addShape selects what it adds, so the selection is dropped once the children are in.
    scene->selectedIndex = -1;
    return scene;
}

std::unique_ptr<FxShape> FxCompoundShape::clone() const
{
    const auto xml = createXml();
    return std::make_unique<FxCompoundShape> (xml.get());
}

FxShape* FxCompoundShape::getLayer (int index) const noexcept
{
    return isValidIndex (index) ? layers[(size_t) index].get() : nullptr;
}

void FxCompoundShape::select (int index) noexcept
{
    selectedIndex = isValidIndex (index) ? index : -1;
}

bool FxCompoundShape::hasProjectedArea() const noexcept
{
    for (const auto& layer : layers)
        if (isProjectedArea (*layer))
            return true;

    return false;
}

//==============================================================================
void FxCompoundShape::clear()
{
    // The current property may belong to a layer deleted below, so the pointer is dropped before
    // it can dangle.
    fx::currentFxProperty.store (nullptr);

    // The child trees are found through the layers, so they are taken out while the layers still
    // exist.
    for (const auto& layer : layers)
        tree.removeChild (layer->tree, nullptr);

    layers.clear();
    updateEmptyFlag();
    addProjectedArea();
}

int FxCompoundShape::addShape (std::unique_ptr<FxShape> layer)
{
    if (layer == nullptr)
        return selectedIndex;

    // A ValueTree can have only one parent, so a tree that already hangs under another is not
    // appended.
    if (!layer->tree.getParent().isValid())
        tree.appendChild (layer->tree, nullptr);

    // With A, P in the list (P the projected area), adding B gives A, P, B, and the move to the
    // top gives B, A, P with index 0 selected. The others keep their order, as only neighbours are
    // swapped.
    layers.push_back (std::move (layer));
    selectedIndex = (int) layers.size() - 1;
    moveSelectedToTop();
    keepProjectedAreaLast();
    updateEmptyFlag();
    return selectedIndex;
}

void FxCompoundShape::addShapeFromXml (const juce::XmlElement& element)
{
    std::unique_ptr<FxShape> layer;

    if (element.hasTagName ("FxVideo"))
    {
        // A scene keeps exactly one projected area, whatever a file holds.
        if (hasProjectedArea())
            return;

        layer = std::make_unique<FxVideo>();
    }
    else
    {
        layer = FxLayerTypes::create (element);
    }

    if (layer == nullptr)
        return;

    addShape (std::move (layer));
    // This keeps document order. With A, P in the list, addShape gives B, A, P, the move to the
    // bottom A, P, B, and the last step A, B, P.
    moveSelectedToBottom();
    keepProjectedAreaLast();
}

void FxCompoundShape::keepProjectedAreaLast()
{
    const int previousSelection = selectedIndex;

    for (int i = 0; i < (int) layers.size(); ++i)
    {
        if (!isProjectedArea (*layers[(size_t) i]))
            continue;

        // Moving the area down one place at a time shifts the layers below it up by one and keeps
        // their order; a plain swap with the last layer would not.
        for (int k = i; k < (int) layers.size() - 1; ++k)
            swapLayers (k, k + 1);

        break;
    }

    selectedIndex = previousSelection;
}

void FxCompoundShape::swapLayers (int a, int b) noexcept
{
    std::swap (layers[(size_t) a], layers[(size_t) b]);
}

void FxCompoundShape::duplicateSelected()
{
    auto* selected = getSelectedLayer();

    // The projected area stays the scene's only one.
    if (selected == nullptr || isProjectedArea (*selected))
        return;

    const auto n = selected->getName();
    auto copy = selected->clone();

    if (copy == nullptr)
        return;

    const auto suffix = copySuffixFor (n);
    // An old suffix is cut off before the new one is added: "Star" becomes "Star (copy)", then
    // "Star (copy 2)", then "Star (copy 3)".
    const auto base = n.matchesWildcard ("* (copy*)", false) ? n.upToFirstOccurrenceOf (" (copy", false, false) : n;
    copy->setName (base + " " + suffix);

    layers.push_back (std::move (copy));
    selectedIndex = (int) layers.size() - 1;
    // The walk to the top pushes the other layers down by one, so a projected area that was last
    // is last again.
    moveSelectedToTop();
    updateEmptyFlag();
}

void FxCompoundShape::moveSelectedUp()
{
    if (selectedIndex >= 1 && selectedIndex < (int) layers.size())
    {
        swapLayers (selectedIndex, selectedIndex - 1);
        --selectedIndex;
    }
}

void FxCompoundShape::moveSelectedDown()
{
    if (selectedIndex >= 0 && selectedIndex < (int) layers.size() - 1)
    {
        swapLayers (selectedIndex, selectedIndex + 1);
        ++selectedIndex;
    }
}

void FxCompoundShape::moveSelectedToTop()
{
    // The check also lets the loop end: with an index past the list moveSelectedUp changes
    // nothing, and the loop would run forever.
    if (!isValidIndex (selectedIndex))
        return;

    while (selectedIndex > 0)
        moveSelectedUp();
}

void FxCompoundShape::moveSelectedToBottom()
{
    // As above, but for -1: moveSelectedDown would leave it unchanged, and the loop would not end.
    if (!isValidIndex (selectedIndex))
        return;

    while (selectedIndex < (int) layers.size() - 1)
        moveSelectedDown();
}

void FxCompoundShape::deleteSelected()
{
    removeSelected();
}

std::unique_ptr<FxShape> FxCompoundShape::removeSelected()
{
    if (!isValidIndex (selectedIndex))
        return nullptr;

    auto layer = std::move (layers[(size_t) selectedIndex]);

    // The projected area cannot be deleted.
    if (isProjectedArea (*layer))
    {
        // The layer was moved out of its slot, so it has to go back; otherwise the list would hold
        // a null pointer.
        layers[(size_t) selectedIndex] = std::move (layer);
        return nullptr;
    }

    // The caller may delete the layer at once, so the global pointer must let go of its property
    // here.
    if (layer->ownsProperty (fx::currentFxProperty.load()))
        fx::currentFxProperty.store (nullptr);

    tree.removeChild (layer->tree, nullptr);
    // The index is left alone and so names the next layer: taking B out of A, B, C at index 1
    // leaves C selected.
    layers.erase (layers.begin() + selectedIndex);
    updateEmptyFlag();
    return layer;
}

void FxCompoundShape::setSelectedBounds (float newX, float newY, float newW, float newH)
{
    if (auto* layer = getSelectedLayer())
        layer->setBounds (newX, newY, newW, newH);
}

bool FxCompoundShape::getSelectedBounds (float& outX, float& outY, float& outW, float& outH) const
{
    const auto* layer = getSelectedLayer();

    if (layer == nullptr)
        return false;

    outX = (float) fx::readNumber (layer->tree.getProperty ("x"), 0.0);
    outY = (float) fx::readNumber (layer->tree.getProperty ("y"), 0.0);
    outW = (float) fx::readNumber (layer->tree.getProperty ("w"), 0.0);
    outH = (float) fx::readNumber (layer->tree.getProperty ("h"), 0.0);
    return true;
}

int FxCompoundShape::addStar()
{
    auto star = std::make_unique<FxStar>();
    // The reference stays good after the move: only the pointer changes hands, while the star
    // itself stays where it is on the heap.
    auto& starTree = star->tree;
    const int index = addShape (std::move (star));
    starTree.setProperty ("npoints", 6, nullptr);
    starTree.setProperty ("weight", 0.5, nullptr);
    return index;
}

void FxCompoundShape::addStarField()
{
    auto field = std::make_unique<FxStarField>();
    field->tree.setProperty ("numStars", 300, nullptr);
    field->tree.setProperty ("starSize", (double) 0.02f, nullptr);
    addShape (std::move (field));
}

int FxCompoundShape::addProjectedArea()
{
    return addShape (std::make_unique<FxVideo>());
}

void FxCompoundShape::updateEmptyFlag()
{
    // A scene with nothing but its projected area counts as empty, as it has nothing to draw.
    empty = layers.empty() || (layers.size() == 1 && layers.front()->tree.hasType ("FxVideo"));
}

//==============================================================================
void FxCompoundShape::setFadeAlpha (float alpha)
{
    for (const auto& layer : layers)
        layer->fadeAlpha = alpha;
}

void FxCompoundShape::updateTrackers (float ms, float subLevel, float loLevel, float midLevel, float hiLevel)
{
    for (const auto& layer : layers)
    {
        // The levels go in before update, because the layer's properties read them while they
        // advance.
        layer->setLevels (ms, subLevel, loLevel, midLevel, hiLevel);
        layer->update (ms);
        layer->updateModifiers (ms, subLevel, loLevel, midLevel, hiLevel);
    }
}

void FxCompoundShape::draw (juce::Graphics& g, bool isOutput, float width, float height)
{
    // Backwards, so that index 0 is painted last and covers the others.
    for (int i = (int) layers.size() - 1; i >= 0; --i)
        if (!isProjectedArea (*layers[(size_t) i]))
            layers[(size_t) i]->draw (g, isOutput, width, height);
}

void FxCompoundShape::resyncLayerOscillators()
{
    for (const auto& layer : layers)
        layer->resyncOscillators();
}

std::unique_ptr<juce::XmlElement> FxCompoundShape::createSpaceFxXml() const
{
    auto element = std::make_unique<juce::XmlElement> ("SpaceFx");
    element->setAttribute ("fxEnabled", enabled ? 1 : 0);

    // Children are written from top to bottom. addShapeFromXml puts each at the bottom, so loading
    // them in that order restores the same stack. The new element takes ownership of each released
    // child.
    for (const auto& layer : layers)
        if (!layer->tree.hasType ("FxVideo") && layer->tree.isValid())
            element->addChildElement (layer->tree.createXml().release());

    return element;
}
