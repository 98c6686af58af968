#pragma once

#include <cstdint>

/**
    The envelope follower behind sound-to-light: a gated peak follower with separate attack and
    release. The owner sets gain, direction, band and off directly and feeds one sample at a time.
    Allocates nothing; not thread-safe (one owner thread).
*/
class StlFollower
{
public:
    /** Rate 44100, attack 1, release 50. */
    StlFollower();
    virtual ~StlFollower() = default;

    /** Sets the attack (and the input gate that follows from it); nothing when unchanged. */
    void setAttack (float x) noexcept;

    /** Sets the release; nothing when unchanged. */
    void setRelease (float x) noexcept;

    /** Feeds one sample and returns the follower's output. */
    float process (float x) noexcept;

    float attack = 0.0f;
    float attackTime = 0.01f;
    float release = 0.0f;
    float releaseTime = 0.06665f;
    float gain = 0.0f;
    float envelope = 0.0f;
    float attackCoef = 0.0f;
    float releaseCoef = 0.0f;
    /** 0 up, 1 down; read by the owner. */
    std::int32_t direction = 0;
    /** 0 Sub, 1 Lo, 2 Mid, 3 Hi; read by the owner. */
    std::int32_t band = 0;
    std::int32_t rate = 44100;
    /** The follower outputs 0. */
    bool off = false;
    float gate = 0.0f;
};
