#pragma once

/**
    The change codes that Observable::notify() delivers. The number is the whole message: the
    source tells the receiver which object changed.
*/
namespace ChangeCode
{
/** A name or the tempo changed, or a show was loaded. */
inline constexpr int nameChanged = 0;
/** A value changed without notice: nobody is told. */
inline constexpr int silent = 1;
/** A value or text changed. */
inline constexpr int valueChanged = 2;
/** A published flag changed. */
inline constexpr int publishedChanged = 5;
/** An algorithm was loaded. */
inline constexpr int algorithmLoaded = 6;
/** A DMX channel or fixture name changed. */
inline constexpr int dmxNameChanged = 7;
/** The parameter is about to be destroyed: observers must stop using it. */
inline constexpr int paramDestroyed = 8;
/** A preset was applied. */
inline constexpr int presetApplied = 9;
/** The current bank changed. */
inline constexpr int bankChanged = 10;
/** A parameter's active flag changed. */
inline constexpr int activeChanged = 13;
/** The entries of an enumeration were replaced. */
inline constexpr int itemsReplaced = 14;
/** The preset-page name changed. */
inline constexpr int presetPageChanged = 15;
/** Transport events of the recorder transport. */
inline constexpr int transportEvent1 = 16;
inline constexpr int transportEvent2 = 17;
inline constexpr int transportEvent3 = 18;
/** Displayed settings changed outside a value: views re-read the object. */
inline constexpr int displayChanged = 19;
/** A parameter's selection changed. */
inline constexpr int selectionChanged = 20;
/** The preset controller's state changed. */
inline constexpr int presetControlChanged = 21;
} // namespace ChangeCode
