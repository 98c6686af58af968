/*
 * Implements the per-parameter surface records and their allocation. Records of exactly
 * ParamTweaks' size share one process-wide block storage; larger derived ones go to the ordinary
 * heap. Publishing is the only change here that notifies observers.
 */
#include "engine/params/ParamTweaks.h"

#include "engine/core/ChangeCodes.h"
#include "engine/params/BulkStorage.h"

namespace
{
/** The storage of every record in the process, for as long as the code is loaded. */
BulkStorage& paramTweaksStorage()
{
    static BulkStorage storage (sizeof (ParamTweaks));
    return storage;
}
} // namespace

ParamTweaks::ParamTweaks (ADspParam* parameterToDescribe) : parameter (parameterToDescribe) {}

ParamTweaks::ParamTweaks (TextViewDefaults)
    : showName (false), showValue (false), parameter (nullptr), graphicsFile ("empty"), pageBits{false, false}
{
}

ParamTweaks::~ParamTweaks()
{
    // Runs after a derived class's own part is destroyed, so observers told here must not use the
    // record as its derived type.
    setPublished (false);
}

void* ParamTweaks::operator new (std::size_t size)
{
    return paramTweaksStorage().allocateObject (size);
}

void ParamTweaks::operator delete (void* block, std::size_t size) noexcept
{
    // The virtual destructor makes size that of the actual object, so it matches the size operator
    // new was given and picks the same source.
    paramTweaksStorage().releaseObject (block, size);
}

void ParamTweaks::setPublished (bool shouldBePublished)
{
    if (published == shouldBePublished)
        return;

    // Stored before the notification, so that an observer asking isPublished() gets the new state.
    published = shouldBePublished;
    notify (ChangeCode::publishedChanged);
}

bool ParamTweaks::isPageVisible (int page) const noexcept
{
    return page >= 0 && page < numPages && pageBits[page];
}

void ParamTweaks::setPageVisible (int page, bool visible) noexcept
{
    if (page >= 0 && page < numPages)
        pageBits[page] = visible;
}

//==============================================================================
TextViewTweak::TextViewTweak() : ParamTweaks (TextViewDefaults{}) {}

TextViewTweak::~TextViewTweak()
{
    params.clear();
}
