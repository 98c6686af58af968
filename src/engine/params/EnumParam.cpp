/*
 * Maps entry indices to values and back. normalisedForIndex() places an entry inside its step, and
 * getIndex() and indexOfValue() recover it by multiplying by the same number of steps and
 * truncating. The entries are an immutable shared list that is swapped whole through
 * replaceItems(), which also updates the separate count that the index arithmetic reads.
 */
#include "engine/params/EnumParam.h"

#include "engine/core/ChangeCodes.h"

#include <algorithm>

namespace
{
/** The list of a parameter with no entries, shared by all of them. */
const EnumParam::SharedItems& noItems()
{
    static const EnumParam::SharedItems empty = std::make_shared<const juce::StringArray>();
    return empty;
}

/** The class name, which is also the help key; one shared copy for every parameter. */
const juce::String& enumParamClassName()
{
    static const juce::String text ("EnumParam");
    return text;
}
} // namespace

EnumParam::EnumParam (ADspModule* ownerModule, const juce::String& paramName, const char* const* itemTexts,
                      int numItems)
    : ADspParam (ownerModule, paramName, 0.0f, 1.0f, 0.0f, false, false)
{
    setClassName (enumParamClassName());
    setHelpKey (enumParamClassName());

    if (numItems <= 0)
    {
        replaceItems (noItems());
        return;
    }

    auto entries = std::make_shared<juce::StringArray>();
    entries->ensureStorageAllocated (numItems);

    for (int i = 0; i < numItems; ++i)
        entries->add (juce::CharPointer_UTF8 (itemTexts[i]));

    replaceItems (std::move (entries));
}

void EnumParam::replaceItems (SharedItems newItems)
{
    // Null becomes the shared empty list, so the other methods can dereference items without a
    // test.
    items = newItems != nullptr ? std::move (newItems) : noItems();
    itemCount.store (items->size(), std::memory_order_relaxed);
}

float EnumParam::normalisedForIndex (int index) const noexcept
{
    const int n = getNumItems();

    // With stepCount 100 and 8 entries, entry 3 gets 3.25 / 100 = 0.0325, and reading it back
    // gives 3.25, truncated to 3. The quarter step keeps float rounding from slipping into the
    // entry below.
    if (stepCount > 0)
        return ((float) index + 0.25f) / (float) std::max (stepCount, n);

    if (n <= 0)
        return 0.0f;

    const int entry = std::clamp (index, 0, n - 1);

    if (entry == 0)
        return 0.0f;

    if (entry == n - 1)
        return 1.0f;

    // Entry 1 of 4 gets 1.5 / 4 = 0.375, which getIndex() turns back into 1.5 and truncates to 1.
    return ((float) entry + 0.5f) / (float) n;
}

int EnumParam::getIndex (bool firstSample, bool rounded) const noexcept
{
    const float v = firstSample ? getValueAt (0) : getValue();
    const int n = getNumItems();

    if (stepCount > 0)
        return (int) (v * (float) std::max (stepCount, n));

    if (v <= 0.0f)
        return 0;

    // Multiplying would give n here, one past the last entry.
    if (v >= 1.0f)
        return n - 1;

    return rounded ? (int) ((float) n * v - 0.5f) : (int) ((float) n * v);
}

void EnumParam::setIndex (int index, int code)
{
    if (index != getIndex (true, false))
        setValue (normalisedForIndex (index), code);
}

void EnumParam::forceIndex (int index)
{
    forceValue (normalisedForIndex (index));
}

juce::String EnumParam::getSelectedText() const
{
    return items->isEmpty() ? juce::String() : (*items)[indexOfValue (getValueAt (0))];
}

int EnumParam::indexOfText (const juce::String& text) const
{
    // Exact comparison, case included.
    for (int i = 0; i < items->size(); ++i)
        if ((*items)[i] == text)
            return i;

    return -1;
}

juce::String EnumParam::getItemText (int index) const
{
    if (items->isEmpty())
        return {};

    return (*items)[std::clamp (index, 0, items->size() - 1)];
}

juce::String EnumParam::getItemTextOrDefault (int index) const
{
    return juce::isPositiveAndBelow (index, items->size()) ? (*items)[index] : juce::String ("Default");
}

void EnumParam::setItems (const juce::StringArray& newItems)
{
    // Since the value stays, the selection can move when stepCount is 0: 0.375 selects entry 1 of
    // 4 but entry 3 of 8.
    replaceItems (std::make_shared<const juce::StringArray> (newItems));
    notify (ChangeCode::itemsReplaced);
}

void EnumParam::setSharedItems (SharedItems sharedItems)
{
    replaceItems (std::move (sharedItems));
    notify (ChangeCode::itemsReplaced);
}

void EnumParam::addItem (const juce::String& text)
{
    // Works on a copy because other parameters may hold the same list and must not see the new
    // entry.
    auto entries = std::make_shared<juce::StringArray> (*items);
    entries->add (text);
    replaceItems (std::move (entries));
}

juce::String EnumParam::format (float v, bool raw)
{
    juce::ignoreUnused (raw);
    return items->isEmpty() ? juce::String() : (*items)[indexOfValue (v)];
}

float EnumParam::parse (const juce::String& text)
{
    // An unknown text gives -1, raised to 0 here so that it selects the first entry.
    return normalisedForIndex (std::max (0, indexOfText (text)));
}

int EnumParam::indexOfValue (float v) const noexcept
{
    const int n = getNumItems();

    if (stepCount > 0)
    {
        const int index = (int) (v * (float) std::max (stepCount, n));
        // Steps beyond the entries read as the last one: with stepCount 100 and 8 entries, 0.5 is
        // step 50 and yields 7. Without entries this would be -1, so callers test for an empty
        // list first.
        return juce::isPositiveAndBelow (index, n) ? index : n - 1;
    }

    if (v >= 1.0f)
        return n - 1;

    return std::max (0, (int) ((float) n * v));
}
