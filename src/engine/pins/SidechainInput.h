#pragma once

/**
    What the engine needs of a side-chain bus module: the compound finds the first child that has
    this interface and feeds the host's side-chain input into it, one 64-sample slice at a time, just
    before it pushes the slice's main input. Audio thread.
*/
class SidechainInput
{
public:
    virtual ~SidechainInput() = default;

    /** A new host block of numSamples samples begins. */
    virtual void startHostBlock (int numSamples) = 0;

    /** Takes one slice of the host's side-chain (left channel) into the mono form. */
    virtual int processMono (const float* samples, int numSamples, int latency, bool silent) = 0;

    /** Takes one slice of the host's side-chain into the stereo form. */
    virtual int processStereo (const float* left, const float* right, int numSamples, int latency, bool silent) = 0;

    /** True for the stereo form. */
    virtual bool isStereo() const = 0;

    /** True while the module's direct side-chain setting is on, so the host feeds it. */
    virtual bool isDirectSidechain() const = 0;

    /** Marks that the host fed the module in the current slice. */
    virtual void setHostFed() = 0;
};
