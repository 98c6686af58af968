// The sampler's edit handlers: a change of one of the edit parameters reaches the selected pad.
#include "modules/sampler/KtSampler.h"

#include "engine/core/ChangeCodes.h"
#include "engine/graph/CompoundModule.h"
#include "engine/graph/EngineRoot.h"
#include "engine/params/ADspParam.h"
#include "engine/params/EnumParam.h"
#include "engine/params/IntegerParam.h"
#include "engine/pins/OutputPinS.h"
#include "modules/processing/ModuleSupport.h"
#include "platform/Folders.h"
#include "platform/Log.h"
#include "platform/MessageThread.h"
#include "sampler/pads/KtLock.h"
#include "sampler/params/KtParams.h"
#include "sampler/store/SampleLibrary.h"

#include <algorithm>
#include <cmath>

//==============================================================================
// The edit handlers

void KtSampler::label (ADspParam& param, int pad)
{
    // The text is the pad's name, a space and the parameter's current value as the parameter
    // itself formats it. The pad index is used unchecked here, so the edit handlers turn negative
    // indexes away before they call this.
    param.setInfoText (pads[(size_t) pad]->displayName() + " " + param.format (param.getValue(), false));
}

namespace
{
namespace sampler_edit_detail
{
/** Half away from zero. */
int roundHalfAway (float x) noexcept
{
    return (int) std::lround (x);
}

/** Whether a change of this kind refreshes the pad's label. */
bool labelsOn (int code) noexcept
{
    // With any other code a handler still stores the value in the pad but leaves the label as it
    // was.
    return code == ChangeCode::valueChanged || code == PadChange::editRefreshed;
}
} // namespace sampler_edit_detail
} // namespace

// A negative index ends the handler before anything is read or written. Any other index goes
// straight into pads, so it must be below the number of pads.
void KtSampler::editVolume (int i, int code)
{
    if (i < 0)
        return;

    // Values outside the range are pulled to its nearest end, so 2.5 is stored as 2.0. Several
    // handlers below ignore such values instead.
    const float v = std::clamp (volume->getValue(), 0.0f, 2.0f);
    auto& pad = *pads[(size_t) i];

    // When the pad already has this volume, the lock is not taken at all.
    if (v != pad.volume)
    {
        KtLock lock (padBusy, KtLock::Mode::wait);
        pad.volume = v;
    }

    if (sampler_edit_detail::labelsOn (code))
        label (*volume, i);
}

void KtSampler::editPan (int i, int code)
{
    if (i < 0)
        return;

    pads[(size_t) i]->setPan (pan->getValue());

    if (sampler_edit_detail::labelsOn (code))
        label (*pan, i);
}

void KtSampler::editAttack (int i, int code)
{
    if (i < 0)
        return;

    {
        // The inner block limits the lock to the one assignment, so the label text is built after
        // the lock is released.
        KtLock lock (padBusy, KtLock::Mode::wait);
        pads[(size_t) i]->attack = attack->getValue();
    }

    if (sampler_edit_detail::labelsOn (code))
        label (*attack, i);
}

void KtSampler::editRelease (int i, int code)
{
    if (i < 0)
        return;

    {
        KtLock lock (padBusy, KtLock::Mode::wait);
        pads[(size_t) i]->release = release->getValue();
    }

    if (sampler_edit_detail::labelsOn (code))
        label (*release, i);
}

void KtSampler::editAmpMod (int i, int code)
{
    if (i < 0)
        return;

    // A value outside 0 to 1 is dropped, not clamped: with 1.2 the pad keeps its old amount. The
    // label below is still refreshed, from the parameter's value.
    if (const float v = ampMod->getValue(); v >= 0.0f && v <= 1.0f)
    {
        KtLock lock (padBusy, KtLock::Mode::wait);
        pads[(size_t) i]->ampMod = v;
    }

    if (sampler_edit_detail::labelsOn (code))
        label (*ampMod, i);
}

void KtSampler::editAttackMod (int i, int code)
{
    if (i < 0)
        return;

    if (const float v = attackMod->getValue(); v >= 0.0f && v <= 1.0f)
        pads[(size_t) i]->attackMod = v;

    if (sampler_edit_detail::labelsOn (code))
        label (*attackMod, i);
}

void KtSampler::editFilterMode (int i, int code)
{
    if (i < 0)
        return;

    // The index and the parameter's raw value are stored together under one lock. selectPad later
    // restores the parameter from the raw value, so the two must stay in step.
    if (const int n = filterMode->getIndex (false, true); n >= 0 && n < 4)
    {
        KtLock lock (padBusy, KtLock::Mode::wait);
        pads[(size_t) i]->filterMode = n;
        pads[(size_t) i]->filterModeValue = filterMode->getValue();
    }

    if (sampler_edit_detail::labelsOn (code))
        label (*filterMode, i);
}

void KtSampler::editFreq (int i, int code)
{
    if (i < 0)
        return;

    // Outside 20 to 20000 the pad keeps its frequency and the voices are not retuned.
    if (const float v = freq->getValue(); v >= 20.0f && v <= 20000.0f)
    {
        {
            KtLock lock (padBusy, KtLock::Mode::wait);
            pads[(size_t) i]->filterFreq = v;
        }

        // The call passes just the pad index, so the new frequency has to be in the pad by now.
        // The lock has already been released at this point.
        retuneVoicesOfPad (i);
    }

    if (sampler_edit_detail::labelsOn (code))
        label (*freq, i);
}

void KtSampler::editFilterQ (int i, int code)
{
    if (i < 0)
        return;

    if (const float v = filterQ->getValue(); v >= 0.5f && v <= 10.0f)
    {
        {
            KtLock lock (padBusy, KtLock::Mode::wait);
            pads[(size_t) i]->filterQ = v;
        }

        // As with the frequency, the stored Q comes first and the retuning follows outside the
        // lock.
        retuneVoicesOfPad (i);
    }

    if (sampler_edit_detail::labelsOn (code))
        label (*filterQ, i);
}

void KtSampler::editFilterVel (int i, int code)
{
    if (i < 0)
        return;

    if (const float v = filterVel->getValue(); v >= 0.0f && v <= 1.0f)
    {
        KtLock lock (padBusy, KtLock::Mode::wait);
        pads[(size_t) i]->filterVel = v;
    }

    if (sampler_edit_detail::labelsOn (code))
        label (*filterVel, i);
}

void KtSampler::editDirection (int i, int code)
{
    if (i < 0)
        return;

    // Index 0 plays forwards and any other index counts as reverse.
    pads[(size_t) i]->setReverse (direction->getIndex (false, true) != 0);

    // This label answers to directionChanged where the other handlers look for valueChanged, so a
    // plain value change sets the direction without refreshing the text here.
    if (code == PadChange::directionChanged || code == PadChange::editRefreshed)
        label (*direction, i);
}

void KtSampler::editCoarse (int i, int code)
{
    if (i < 0)
        return;

    const float v = coarse->getValue();

    // The range test is made on the rounded number: 12.4 becomes 12 and is accepted, 12.6 becomes
    // 13 and leaves both fields untouched. -3.5 is rounded to -4.
    if (const int rounded = sampler_edit_detail::roundHalfAway (v); rounded >= -12 && rounded <= 12)
    {
        // The pad keeps the whole number and, beside it, the unrounded parameter value.
        pads[(size_t) i]->coarse = (float) rounded;
        pads[(size_t) i]->coarseValue = v;
    }

    if (sampler_edit_detail::labelsOn (code))
        label (*coarse, i);
}

void KtSampler::editFine (int i, int code)
{
    if (i < 0)
        return;

    // The value is stored unrounded; selectPad rounds it when it puts it back into the parameter.
    if (const float v = fine->getValue(); v >= -100.0f && v <= 100.0f)
        pads[(size_t) i]->fine = v;

    if (sampler_edit_detail::labelsOn (code))
        label (*fine, i);
}

// The change code is ignored, so the label is refreshed on each call with a valid pad.
void KtSampler::editMuteGroup (int i, int)
{
    if (i < 0)
        return;

    {
        KtLock lock (padBusy, KtLock::Mode::wait);
        // An index outside the nine choices lands on the nearest one, so -1 becomes 0 and 9
        // becomes 8.
        pads[(size_t) i]->muteGroup = std::clamp (muteGroup->getIndex (false, true), 0, 8);
    }

    label (*muteGroup, i);
}

void KtSampler::editTrigger (int i, int)
{
    if (i < 0)
        return;

    {
        KtLock lock (padBusy, KtLock::Mode::wait);
        pads[(size_t) i]->trigger = std::clamp (trigger->getIndex (false, true), 0, 1);
    }

    label (*trigger, i);
}

void KtSampler::editOutput (int i, int)
{
    if (i < 0)
        return;

    pads[(size_t) i]->setOutputPair (output->getIndex (false, true));
    label (*output, i);
}
