#pragma once

#include "engine/params/ADspParam.h"

#include <atomic>
#include <memory>

/**
    A choice among named entries, stored as a value 0..1.

    With stepCount 0 the range is divided by the number of entries n: the first entry sits on 0, the
    last on 1, the others in the middle of their steps. A positive stepCount s divides the range into
    m = max(s, n) steps and puts each entry a quarter step into its own, so that an entry's value does
    not move when entries are added (lists that grow, such as banks and presets, use 100).

    Not smoothed, not exposed.
*/
class EnumParam : public ADspParam
{
public:
    /** The first numItems texts of items are the entries (items may be null when numItems is 0). Message thread. */
    EnumParam (ADspModule* owner, const juce::String& name, const char* const* items, int numItems);

    //==============================================================================
    /** The value of entry index (the index clamped to the entries when stepCount is 0). */
    float normalisedForIndex (int index) const noexcept;

    /**
        The selected entry: of the value at the first sample of the slice when firstSample is set,
        else of getValue(). With stepCount 0 and rounded set, values round to the nearest entry's
        position instead of truncating. Audio or message thread.
    */
    int getIndex (bool firstSample, bool rounded) const noexcept;

    /** Selects an entry with the code; nothing when it is already selected (at the first sample). Any thread. */
    void setIndex (int index, int code);

    /** Selects an entry with ChangeCode::valueChanged, telling the observers even when it was selected. */
    void forceIndex (int index);

    /** The text of the entry selected at the first sample of the slice; empty with no entries. */
    juce::String getSelectedText() const;

    /** The index of the first entry equal to the text, -1 when none. */
    int indexOfText (const juce::String& text) const;

    /** The entry at index clamped to the entries; empty text when there are none. */
    juce::String getItemText (int index) const;

    /** The entry at index, or "Default" when index is not an entry. */
    juce::String getItemTextOrDefault (int index) const;

    /** An immutable list of entries that any number of parameters can hold without copying it. */
    using SharedItems = std::shared_ptr<const juce::StringArray>;

    /** Replaces all entries, then notifies ChangeCode::itemsReplaced. The value stays as it is. Message thread. */
    void setItems (const juce::StringArray& newItems);

    /**
        Replaces all entries with a list shared with other parameters instead of a copy of it (a
        later addItem() copies it first), then notifies ChangeCode::itemsReplaced, as setItems()
        does. A null list is no entries. Message thread.
    */
    void setSharedItems (SharedItems sharedItems);

    /** Appends one entry without notification. Message thread. */
    void addItem (const juce::String& text);

    /** The entries. The reference holds until the entries are next replaced or added to. */
    const juce::StringArray& getItems() const noexcept { return *items; }

    int getNumItems() const noexcept { return itemCount.load (std::memory_order_relaxed); }

    /** 0: steps follow the number of entries; s > 0: at least s steps. */
    void setStepCount (int steps) noexcept { stepCount = steps; }

    int getStepCount() const noexcept { return stepCount; }

    //==============================================================================
    /** The text of the entry of the value. */
    juce::String format (float value, bool raw) override;

    /** The value of the first entry equal to the text, else of entry 0. */
    float parse (const juce::String& text) override;

private:
    int indexOfValue (float value) const noexcept;
    void replaceItems (SharedItems newItems);

    // The entries are replaced whole on the message thread; the audio thread's index readers only
    // take their number, which is kept apart for them.
    SharedItems items;
    std::atomic<int> itemCount{0};
    int stepCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EnumParam)
};
